#pragma once

#include <QObject>
#include <QStringList>

class FakePackageKit;

// One transaction of FakePackageKit: InstallFiles records the request and ends the transaction
// right after the call has been answered, as the fake was told.
class FakePackageKitTransaction : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Transaction")
public:
    explicit FakePackageKitTransaction(FakePackageKit &fake);

public slots:
    void InstallFiles(qulonglong transactionFlags, const QStringList &fullPaths);

signals:
    void ErrorCode(uint code, const QString &details);
    void Finished(uint exit, uint runtime);
    void Destroy();

private:
    FakePackageKit &m_fake;
};
