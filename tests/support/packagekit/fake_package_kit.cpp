/*
 * Runs a private dbus-daemon as a child process and reads the bus address it prints. With
 * `withService`, it then hands that address to a FakePackageKitService that registers on the bus.
 * The destructor removes the service before it stops the daemon.
 */
#include "support/packagekit/fake_package_kit.h"

#include "support/packagekit/fake_package_kit_service.h"

FakePackageKit::FakePackageKit() = default;

FakePackageKit::~FakePackageKit()
{
    // The service goes first so that its connection leaves the bus while the daemon is still
    // running.
    m_service.reset();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Terminate gets five seconds; a daemon still running after that is killed and waited for
        // again.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool FakePackageKit::start(bool withService)
{
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(10000)) {
        qWarning("dbus-daemon does not start: %s", qPrintable(m_daemon.errorString()));
        return false;
    }
    // --print-address writes the address as one line on stdout, so this waits for a whole line
    // rather than the first bytes.
    while (!m_daemon.canReadLine())
        if (!m_daemon.waitForReadyRead(10000)) {
            qWarning("dbus-daemon printed no address: %s", m_daemon.readAllStandardError().constData());
            return false;
        }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (!withService)
        return true;
    m_service = std::make_unique<FakePackageKitService>(*this, m_address);
    return m_service->offer();
}
