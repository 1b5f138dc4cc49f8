#pragma once

#include <QString>

// Outcome of a database step that yields no value: done, or the reason why not.
struct DbStatus
{
    bool ok = true;
    QString error;

    static DbStatus success() { return {}; }
    static DbStatus failure(QString reason) { return {false, std::move(reason)}; }
    explicit operator bool() const { return ok; }
};
