#pragma once

#include "printd/print_daemon.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <functional>
#include <memory>

// A task posted now and answered later, while the test acts as the printer.
struct PendingTask
{
    QJsonObject reply;
    bool done = false;
};

// vesmar-printd's service started in this process on a free loopback port, with short
// time-outs, and a client that posts tasks to it as the console does.
class PrintdHarness
{
public:
    static vesmar::printd::PrintdOptions testOptions();

    explicit PrintdHarness(vesmar::printd::PrintdOptions options = testOptions());

    bool started() const { return m_started; }
    QString startError() const { return m_error; }
    quint16 port() const { return m_daemon->port(); }
    vesmar::printd::PrintDaemon &daemon() { return *m_daemon; }

    // One task, waited for; the reply object ({} when the exchange failed).
    QJsonObject task(const QString &funcname, const QJsonObject &params, const QString &printerId = {});
    // One task, not waited for: `done` gets the reply object.
    QNetworkReply *post(const QString &funcname, const QJsonObject &params, const QString &printerId,
                        std::function<void(const QJsonObject &)> done);
    // One task, not waited for: its reply arrives in the returned record.
    std::shared_ptr<PendingTask> postPending(const QString &funcname, const QJsonObject &params,
                                             const QString &printerId);
    // Opens a network printer; its printer id ("" on failure).
    QString openNet(const QString &ip, quint16 port);

    // A raw HTTP exchange on its own connection: everything the service sent until it
    // closed the connection or a whole response came.
    QByteArray raw(const QByteArray &request);

    static QString hex(const QByteArray &bytes);
    static QByteArray getKey(int id, int length);
    static QByteArray getVal(const QByteArray &name);
    static QByteArray setVal(const QByteArray &name, const QByteArray &value);

private:
    std::unique_ptr<vesmar::printd::PrintDaemon> m_daemon;
    QNetworkAccessManager m_network;
    bool m_started = false;
    QString m_error;
};
