#include "MediaControlNotifier.h"

TMediaControlNotifier& TMediaControlNotifier::instance() {
    static TMediaControlNotifier notifier;
    return notifier;
}

void TMediaControlNotifier::Send(const QString& code) {
    // Bounded: a long session must not grow this list without end.
    if (sent_.size() >= 1000) sent_.removeFirst();
    sent_ << code;
    emit Sent(code);
}
