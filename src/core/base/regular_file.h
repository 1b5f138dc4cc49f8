#pragma once

#include <QFile>
#include <QString>

// Data files are opened through here. Opening a FIFO or a device for reading blocks until a
// writer appears (forever, at start-up, before the window is shown), and a device can hand
// out endless bytes; only regular files are data. Resource paths (":/...") open as usual.
// Opens `file` (its fileName()) read-only; false, with the reason in `error`, when it is not
// a regular file or cannot be read.
bool openRegularFile(QFile &file, QString *error = nullptr);

// Whether `path` names a regular file that can be opened for reading.
bool isReadableRegularFile(const QString &path);
