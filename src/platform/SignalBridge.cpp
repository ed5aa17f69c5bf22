/*
 * Bridges SIGTERM and SIGINT into the Qt event loop with a socket pair. The handler writes the
 * signal number as one byte into one end. A QSocketNotifier on the other end wakes readSignal on
 * the thread that owns the bridge, and readSignal emits TerminationRequested. The pair is
 * file-scope, shared by the whole process.
 */
#include "SignalBridge.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    const unsigned char b = static_cast<unsigned char>(sig);
    // Only async-signal-safe work here: the UI thread reads the byte.
    [[maybe_unused]] ssize_t n = write(signalPipe[0], &b, 1);
}
} // namespace

TSignalBridge::TSignalBridge(QObject* parent) : QObject(parent) {
    // If the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSignalBridge::readSignal);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

TSignalBridge::~TSignalBridge() {
    // Default handling is restored before the descriptors close, so a late signal is not written
    // to a closed socket.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (signalPipe[0] >= 0) {
        close(signalPipe[0]);
        close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void TSignalBridge::readSignal() {
    unsigned char b = 0;
    if (read(signalPipe[1], &b, 1) == 1) emit TerminationRequested(b);
}
