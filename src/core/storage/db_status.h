#pragma once

#include <QString>

// Outcome of a database step that yields no value: done, or the reason why not.
struct DbStatus
{
    bool ok = true;
    QString error;
    // The local database file is there but is no (sound) SQLite database; it is left as it is.
    bool damagedFile = false;

    static DbStatus success() { return {}; }
    static DbStatus failure(QString reason) { return {false, std::move(reason)}; }
    explicit operator bool() const { return ok; }
};
