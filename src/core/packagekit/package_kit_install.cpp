/*
 * Installs a local package through PackageKit over D-Bus in one coroutine. It opens the bus,
 * creates a transaction, and connects the transaction's ErrorCode, Finished and Destroy signals to
 * a PackageKitTransaction. It then asks for InstallFiles and waits for finished. Every failure
 * goes through failed, which logs and returns the reason; success needs exit code kExitSuccess.
 */
#include "core/packagekit/package_kit_install.h"

#include "core/base/log_utils.h"
#include "core/packagekit/package_kit_transaction.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QUuid>

#include <QCoroDBusPendingCall>
#include <QCoroSignal>

namespace {

const QString kService = QStringLiteral("org.freedesktop.PackageKit");
const QString kTransactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");

// A connection of its own to the bus at `address`, or the system bus; disconnected when the
// installation ends.
struct BusConnection
{
    QString name;
    QDBusConnection bus;

    // Only a private bus gets a connection name, made unique with a random UUID so that two
    // installations never share one. The system bus connection is never disconnected here.
    explicit BusConnection(const QString &address)
        : name(address.isEmpty()
                   ? QString()
                   : QStringLiteral("vesmar-packagekit-") + QUuid::createUuid().toString(QUuid::Id128))
        , bus(address.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(address, name))
    {
    }
    ~BusConnection()
    {
        if (!name.isEmpty())
            QDBusConnection::disconnectFromBus(name);
    }
};

PackageInstallResult failed(const QString &why)
{
    LogUtils::d(QStringLiteral("update: PackageKit did not install the package: ") + why);
    return PackageInstallResult {false, why};
}

} // namespace

QCoro::Task<PackageInstallResult> installLocalPackage(QString path, QString busAddress)
{
    // The connection lives on the coroutine frame, so a private bus stays open across the awaits
    // and closes at whichever co_return ends the installation.
    BusConnection connection(busAddress);
    QDBusConnection &bus = connection.bus;
    if (!bus.isConnected())
        co_return failed(QStringLiteral("no connection to the bus: ") + bus.lastError().message());

    const QDBusMessage create
        = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/PackageKit"), kService,
                                         QStringLiteral("CreateTransaction"));
    // Named, not temporaries of the co_await expression: GCC 12 destroys those twice.
    const QDBusPendingCall createCall = bus.asyncCall(create);
    const QDBusPendingReply<QDBusObjectPath> created = co_await createCall;
    if (created.isError())
        co_return failed(created.error().message());
    // CreateTransaction answers with the new transaction's object path, and every later call and
    // signal is addressed to that path.
    const QString transactionPath = created.value().path();

    // The signals are listened to before the installation is asked for, so that none is missed.
    PackageKitTransaction transaction;
    // The SLOT signatures must match the argument types of the D-Bus signals, or no connection is
    // made. The receiver lives on the coroutine frame, so the connections end with the coroutine.
    bus.connect(kService, transactionPath, kTransactionInterface, QStringLiteral("ErrorCode"), &transaction,
                SLOT(onErrorCode(uint, QString)));
    bus.connect(kService, transactionPath, kTransactionInterface, QStringLiteral("Finished"), &transaction,
                SLOT(onFinished(uint, uint)));
    bus.connect(kService, transactionPath, kTransactionInterface, QStringLiteral("Destroy"), &transaction,
                SLOT(onDestroy()));

    // The message is built before the call so its arguments can be appended with the types
    // InstallFiles takes: an unsigned 64-bit flags value and a list of paths.
    QDBusMessage install = QDBusMessage::createMethodCall(kService, transactionPath, kTransactionInterface,
                                                          QStringLiteral("InstallFiles"));
    // No transaction flags: the package is not signed for the package manager; its publisher's
    // signature was checked before, and PackageKit asks the person to authenticate.
    install << QVariant::fromValue(qulonglong(0)) << QVariant::fromValue(QStringList {path});
    LogUtils::d(QStringLiteral("update: PackageKit installs ") + path);
    const QDBusPendingCall installCall = bus.asyncCall(install);
    const QDBusPendingReply<> asked = co_await installCall;
    if (asked.isError())
        co_return failed(asked.error().message());
    // The transaction's signals can arrive while the InstallFiles reply is awaited. If Finished or
    // Destroy has already come, waiting for finished would never return.
    if (!transaction.ended) {
        auto ended = qCoro(&transaction, &PackageKitTransaction::finished);
        co_await ended;
    }
    // A Destroy without Finished leaves exitCode at 0, so it fails here with the details that
    // onDestroy set.
    if (transaction.exitCode != PackageKitTransaction::kExitSuccess)
        co_return failed(
            transaction.errorDetails.isEmpty()
                ? QStringLiteral("the transaction ended with exit code %1").arg(transaction.exitCode)
                : transaction.errorDetails);
    LogUtils::d(QStringLiteral("update: PackageKit installed ") + path);
    co_return PackageInstallResult {true, QString()};
}
