#pragma once

#include <QTemporaryDir>

// A fresh base folder for one test: every data folder of the console is made inside it,
// the preference store lives in it, and the logs start over.
class TempBase
{
public:
    TempBase();
    ~TempBase();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};
