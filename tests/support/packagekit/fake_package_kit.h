#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class FakePackageKitService;

// A stand-in for PackageKit on a private session bus that the test starts itself
// (dbus-daemon --session), never the system bus. Its service answers CreateTransaction with a
// new transaction object whose InstallFiles records what it was asked (and the bytes the files
// held at that moment) and then ends as `outcome` says. Nothing here names D-Bus types: a test
// links the library without compiling against D-Bus.
class FakePackageKit : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Installed, Failed, Cancelled };

    FakePackageKit();
    ~FakePackageKit() override;

    // Starts the bus and, with `withService`, offers the service on it. Call with QVERIFY.
    bool start(bool withService = true);
    // The private bus, as the installer is told to reach it.
    QString address() const { return m_address; }

    Outcome outcome = Outcome::Installed;
    QString errorDetails = QStringLiteral("Not authorized");

    QList<qulonglong> flags;
    QStringList paths;
    QList<QByteArray> bytes;

private:
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<FakePackageKitService> m_service;
};
