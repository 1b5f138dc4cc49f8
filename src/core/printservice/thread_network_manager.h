#pragma once

#include <QThreadStorage>

class QNetworkAccessManager;

// One QNetworkAccessManager per thread: a manager serves only the thread that made it, and
// requests are sent from worker threads as well as the UI thread. Each kind of traffic keeps
// its own holder (a function-local static) with its own settings, so that a proxy or redirect
// rule of one never applies to another. A thread's manager is deleted when the thread ends.
class ThreadNetworkManager
{
public:
    // Applied once to each new manager.
    using Setup = void (*)(QNetworkAccessManager &manager);

    explicit ThreadNetworkManager(Setup setup = nullptr);
    ThreadNetworkManager(const ThreadNetworkManager &) = delete;
    ThreadNetworkManager &operator=(const ThreadNetworkManager &) = delete;

    // This thread's manager, made on first use.
    QNetworkAccessManager *get();

private:
    Setup m_setup;
    QThreadStorage<QNetworkAccessManager *> m_managers;
};
