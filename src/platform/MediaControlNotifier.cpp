/*
 * Holds the one shared notifier, whose Send re-emits codes as Sent.
 */
#include "MediaControlNotifier.h"

TMediaControlNotifier& TMediaControlNotifier::instance() {
    static TMediaControlNotifier notifier;
    return notifier;
}
