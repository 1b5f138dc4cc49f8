#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <chrono>
#include <memory>

// The "pis.channel" method channel: how the console makes sure the local print service
// runs before it opens printers.
//
//   "IsServiceRunning" → bool: the print service's port (the one the HTTP client uses, from
//                        "port.config", 19999 without one) accepts a TCP connection on the
//                        loopback address.
//   "InstallService"   → int: starts printService/program of config/vesmar.ini (a relative
//                        path is taken beside the executable) detached, with
//                        printService/arguments as separate arguments (no shell), then waits
//                        a few seconds for the port to accept connections. 0 when the program
//                        runs and listens, -1 when it could not be started or never listened.
//                        A call while a start is under way starts nothing: it waits for that
//                        start and answers its result; a call that finds the service
//                        listening already answers 0 at once.
//
// Any other method name fails with an error.
class PisChannel
{
public:
    static PisChannel &instance();

    // The result of the method, or an invalid QVariant with `error` set.
    QCoro::Task<QVariant> invokeMethod(QString method, QString *error = nullptr);

    // How long a connection attempt may take, and how long InstallService waits for the
    // started program to listen.
    std::chrono::milliseconds connectTimeout {1000};
    std::chrono::milliseconds startWait {8000};

    // The process id of the last program InstallService started (0 when none); for logs and
    // for tests that must stop it again.
    qint64 lastStartedPid() const { return m_lastPid; }

    // The program that InstallService starts, resolved, and its arguments.
    static QString serviceProgram();
    static QStringList serviceArguments();

private:
    struct PendingStart;

    PisChannel() = default;
    QCoro::Task<bool> isServiceRunning();
    QCoro::Task<int> installService(QString *error);
    QCoro::Task<int> startService(QString *error);

    qint64 m_lastPid = 0;
    std::shared_ptr<PendingStart> m_pendingStart; // the start under way, if any
};

// The console's side of the channel. Neither call ever fails: a failure is printed to the
// console and counts as "not running" or -1.
class AiChannel
{
public:
    static AiChannel &instance();
    // "IsServiceRunning"; false on any failure ("get status pis service error:" + reason).
    QCoro::Task<bool> getServiceStatus();
    // "InstallService"; -1 on any failure ("reStart pis service error:" + reason).
    QCoro::Task<int> InstallService();

private:
    AiChannel() = default;
};
