#include "termination.h"

#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read by the event loop.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    // Only async-signal-safe work here: the event loop does the rest.
    const int savedErrno = errno;
    stopRequested = 1;
    if (signalPipe[0] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void installTerminationHandlers()
{
    // Non-blocking: a handler never waits on a full socket (one byte there
    // is as good as many). Not inherited by programs the run starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        signalPipe[0] = -1;
        signalPipe[1] = -1;
    }

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signalNumber : stopSignals) {
        sigaction(signalNumber, &action, nullptr);
        sigaddset(&blocked, signalNumber);
    }
    sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
}

bool terminationRequested()
{
    return stopRequested != 0;
}

void closeOnTerminationSignals(QWidget *window)
{
    if (signalPipe[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char bytes[64];
        while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        window->close();
    });
}
