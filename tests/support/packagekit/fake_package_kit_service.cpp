/*
 * Joins the private bus under a connection name of its own and exports itself as the PackageKit
 * service. Each CreateTransaction registers a new transaction object under its own path. The
 * service keeps every transaction it made and deletes them all when it is destroyed.
 */
#include "support/packagekit/fake_package_kit_service.h"

#include "support/packagekit/fake_package_kit_transaction.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUuid>

FakePackageKitService::FakePackageKitService(FakePackageKit &fake, const QString &address)
    : m_fake(fake)
    , m_connection(QStringLiteral("fake-packagekit-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QDBusConnection::connectToBus(address, m_connection);
}

FakePackageKitService::~FakePackageKitService()
{
    QDBusConnection::disconnectFromBus(m_connection);
    qDeleteAll(m_transactions);
}

bool FakePackageKitService::offer()
{
    // A QDBusConnection built from the name refers to the connection the constructor opened; if
    // that connect failed, isConnected is false here.
    QDBusConnection bus(m_connection);
    if (!bus.isConnected()) {
        qWarning("no connection to the private bus: %s", qPrintable(bus.lastError().message()));
        return false;
    }
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/PackageKit"), this,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.PackageKit"))) {
        qWarning("cannot offer the service: %s", qPrintable(bus.lastError().message()));
        return false;
    }
    return true;
}

QDBusObjectPath FakePackageKitService::CreateTransaction()
{
    auto *transaction = new FakePackageKitTransaction(m_fake);
    m_transactions.append(transaction);
    // Paths count from one, so the first transaction is "/1_fake" and the second "/2_fake"; the
    // list only grows, so no path is reused.
    const QString path = QStringLiteral("/%1_fake").arg(m_transactions.size());
    QDBusConnection(m_connection)
        .registerObject(path, transaction,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    return QDBusObjectPath(path);
}
