#pragma once

#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>

class FakePackageKit;
class FakePackageKitTransaction;

// The object FakePackageKit offers on its private bus as "org.freedesktop.PackageKit": one
// connection of its own, CreateTransaction and the transactions it made.
class FakePackageKitService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")
public:
    FakePackageKitService(FakePackageKit &fake, const QString &address);
    ~FakePackageKitService() override;

    // Registers the object and the service name; false (with a warning) when the bus refuses.
    bool offer();

public slots:
    QDBusObjectPath CreateTransaction();

private:
    FakePackageKit &m_fake;
    QString m_connection;
    QList<FakePackageKitTransaction *> m_transactions;
};
