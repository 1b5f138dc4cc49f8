#pragma once

#include <QMetaType>
#include <QString>

// The progress of one printer's transfer (download progress monitor) or of one whole
// download (sequential progress run). A progress row shows `name` and `progressValue`.
struct ProgressFile
{
    QString name; // the printer's name, or ""
    double progressValue = 0; // percent, 0 to 100
    bool isDownloading = false; // the print service still reports the transfer as running
    QString printerId; // polled with "GetProcess"; "" when not known
    QString type; // "firmware", "wifi firmware", "font", "webfile" or ""
    bool failed = false; // ended without reaching 100
    QString failReason; // why, ready to show; "" unless failed
};

Q_DECLARE_METATYPE(ProgressFile)
