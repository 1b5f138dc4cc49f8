/*
 * Turns SIGINT and SIGTERM into an ordinary close of the window: the handler only writes a byte to
 * a socket pair, and a notifier in the event loop reads it and closes the window.
 */
#include "gui/shell/quit_on_signal.h"

#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe calls here: the event loop picks the byte up.
void onSignal(int number)
{
    std::signal(number, SIG_DFL); // a second one ends the program at once
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void closeWindowOnSignal(QWidget *window)
{
    // Installs once: an existing pair or a failed socketpair leaves the signals untouched.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [notifier, target] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        // Disabled after the first byte, so the close is requested once; the window may be gone by
        // then.
        notifier->setEnabled(false);
        if (target)
            target->close();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

#else

void closeWindowOnSignal(QWidget *) { }

#endif
