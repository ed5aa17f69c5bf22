#pragma once
// Waiting in tests: poll a condition until it holds or a time limit passes, instead of
// sleeping for a fixed time and hoping it was long enough. When a Qt application object
// exists its events run between polls, so queued calls and timers move on.
#include <chrono>
#include <thread>
#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#endif

// True as soon as pred() is; false when timeout passed without it (pred is asked once
// more at the end, so a limit of zero still looks once).
template <class Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
#if __has_include(<QCoreApplication>)
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(poll.count()));
        }
#endif
        std::this_thread::sleep_for(poll);
    }
    return bool(pred());
}
