#include "TFrameClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

TFrameClock::TFrameClock(QObject* parent) : QObject(parent) {
    timer_.setInterval(DefaultIntervalMs);
    // Measured while playing: fewer wakes and less CPU than a coarse timer of the same rate.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TFrameClock::Tick);
}

TFrameClock::~TFrameClock() {
    // Subscriptions that outlive their clock fall back to not running.
    for (TFrameSubscription* s : subs_)
        if (s) {
            s->active_ = false;
            s->clock_ = nullptr;
        }
}

TFrameClock& TFrameClock::Shared() {
    static QPointer<TFrameClock> shared;
    if (!shared) {
        // A child of the application goes with it (and its timer with its thread); a test
        // program that builds a new application gets a new clock.
        shared = new TFrameClock(QCoreApplication::instance());
        shared->setObjectName("FrameClock");
    }
    return *shared;
}

void TFrameClock::Tick() {
    ++frames_;
    ++ticking_;
    // Only the subscriptions started before this frame; the vector may grow meanwhile.
    const size_t n = subs_.size();
    for (size_t i = 0; i < n; ++i)
        if (TFrameSubscription* s = subs_[i]) s->onFrame_();
    if (--ticking_ == 0) {
        subs_.erase(std::remove(subs_.begin(), subs_.end(), nullptr), subs_.end());
        if (subs_.empty()) timer_.stop();
    }
}

void TFrameClock::add(TFrameSubscription* s) {
    if (std::find(subs_.begin(), subs_.end(), s) == subs_.end()) subs_.push_back(s);
    if (!timer_.isActive()) timer_.start();
}

void TFrameClock::remove(TFrameSubscription* s) {
    const auto it = std::find(subs_.begin(), subs_.end(), s);
    if (it == subs_.end()) return;
    if (ticking_) {
        *it = nullptr; // the tick's loop still walks the vector
        return;
    }
    subs_.erase(it);
    if (subs_.empty()) timer_.stop();
}

TFrameSubscription::TFrameSubscription(std::function<void()> onFrame, TFrameClock* clock)
    : onFrame_(std::move(onFrame)), clock_(clock) {}

TFrameSubscription::~TFrameSubscription() {
    Stop();
}

TFrameClock* TFrameSubscription::clock() {
    if (!clock_) clock_ = &TFrameClock::Shared();
    return clock_;
}

void TFrameSubscription::Start() {
    if (active_) return;
    active_ = true;
    clock()->add(this);
}

void TFrameSubscription::Stop() {
    if (!active_) return;
    active_ = false;
    if (clock_) clock_->remove(this);
}
