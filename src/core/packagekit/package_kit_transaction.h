#pragma once

#include <QObject>
#include <QString>

// The signals of one PackageKit transaction that the installation waits for, received from the
// bus: its error (if any) and its end. A transaction that goes without Finished (the service
// ended) is reported as ended without success.
class PackageKitTransaction : public QObject
{
    Q_OBJECT
public:
    // PackageKit's exit code of a transaction that did what it was asked.
    static constexpr uint kExitSuccess = 1;

    uint exitCode = 0;
    QString errorDetails;
    bool ended = false;

signals:
    void finished();

public slots:
    void onErrorCode(uint code, const QString &details);
    void onFinished(uint exit, uint runtime);
    void onDestroy();
};
