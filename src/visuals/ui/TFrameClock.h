#pragma once
// One timer paces every animation of the windows (the title, the display, the scope, the
// level meters). Each animation has a TFrameSubscription and starts or stops it as it
// starts or stops moving; the clock ticks only while at least one subscription is started,
// so one wake draws the whole frame and Qt flushes its windows together.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class TFrameSubscription;

class TFrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 33; // 30 frames a second

    explicit TFrameClock(QObject* parent = nullptr);
    ~TFrameClock() override;

    // The application's clock (made on first use, owned by the application object).
    static TFrameClock& Shared();

    // True while at least one subscription is started: the timer runs.
    bool IsActive() const { return timer_.isActive(); }
    int IntervalMs() const { return timer_.interval(); }
    // Tests shorten the frame to watch many of them quickly.
    void SetIntervalMs(int ms) { timer_.setInterval(ms); }
    // Frames ticked so far.
    uint64_t Frames() const { return frames_; }
    // Ticks every started subscription once, as the timer does.
    void Tick();

private:
    friend class TFrameSubscription;
    void add(TFrameSubscription* s);
    void remove(TFrameSubscription* s);

    QTimer timer_;
    // Started subscriptions in the order they started; a slot emptied during a tick is
    // swept after it.
    std::vector<TFrameSubscription*> subs_;
    int ticking_ = 0;
    uint64_t frames_ = 0;
};

// One animation's place on a clock. Stopping it (or destroying it) during a tick, its own
// or another's, is safe; one started during a tick is first ticked on the next frame.
class TFrameSubscription {
public:
    // clock null: the application's shared clock, looked up when started.
    explicit TFrameSubscription(std::function<void()> onFrame, TFrameClock* clock = nullptr);
    ~TFrameSubscription();
    TFrameSubscription(const TFrameSubscription&) = delete;
    TFrameSubscription& operator=(const TFrameSubscription&) = delete;

    // Starting a started subscription changes nothing: it is ticked once per frame.
    void Start();
    void Stop();
    bool IsActive() const { return active_; }

private:
    friend class TFrameClock;
    TFrameClock* clock();

    std::function<void()> onFrame_;
    TFrameClock* clock_;
    bool active_ = false;
};
