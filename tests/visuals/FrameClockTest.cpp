#include "TFrameClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the event loop until done() or ms have passed.
template <typename F>
bool RunUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(FrameClock, RunsExactlyWhileASubscriptionIsStarted) {
    TFrameClock clock;
    int a = 0, b = 0;
    TFrameSubscription subA([&] { ++a; }, &clock);
    auto subB = std::make_unique<TFrameSubscription>([&] { ++b; }, &clock);
    EXPECT_FALSE(clock.IsActive());

    subA.Start();
    subA.Start(); // twice started is still one place on the clock
    EXPECT_TRUE(clock.IsActive());
    subB->Start();
    clock.Tick();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    subA.Stop();
    EXPECT_TRUE(clock.IsActive()) << "B still moves";
    clock.Tick();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    subB.reset(); // a started subscription that goes away leaves the clock
    EXPECT_FALSE(clock.IsActive());
    subA.Stop(); // stopping a stopped one changes nothing
    EXPECT_FALSE(clock.IsActive());

    // Started again after the clock rested: it runs again.
    subA.Start();
    EXPECT_TRUE(clock.IsActive());
    subA.Stop();
    EXPECT_FALSE(clock.IsActive());
}

TEST(FrameClock, TicksEverySubscriberOncePerFrameFromOneTimer) {
    TFrameClock clock;
    clock.SetIntervalMs(2);
    int counts[3] = {};
    TFrameSubscription s0([&] { ++counts[0]; }, &clock);
    TFrameSubscription s1([&] { ++counts[1]; }, &clock);
    TFrameSubscription s2([&] { ++counts[2]; }, &clock);
    s0.Start();
    s1.Start();
    s2.Start();
    ASSERT_TRUE(RunUntil([&] { return clock.Frames() >= 10; }, 5000));
    s1.Stop();
    const uint64_t framesAtStop = clock.Frames();
    const int s1AtStop = counts[1];
    EXPECT_EQ(uint64_t(counts[0]), framesAtStop);
    EXPECT_EQ(uint64_t(s1AtStop), framesAtStop);
    EXPECT_EQ(uint64_t(counts[2]), framesAtStop);

    ASSERT_TRUE(RunUntil([&] { return clock.Frames() >= framesAtStop + 5; }, 5000));
    EXPECT_EQ(counts[1], s1AtStop) << "a stopped subscription is not ticked";
    EXPECT_EQ(uint64_t(counts[0]), clock.Frames());
    s0.Stop();
    s2.Stop();
    EXPECT_FALSE(clock.IsActive());
    const uint64_t rested = clock.Frames();
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(clock.Frames(), rested) << "a clock without subscribers does not wake";
}

// What an animation does from inside its own frame: stop itself, stop or destroy one that
// comes after it, or start another. None of it may tick a stopped one, crash, or leave the
// clock running for nobody.
TEST(FrameClock, SubscriptionsChangedDuringATickAreSafe) {
    TFrameClock clock;
    int first = 0, destroyed = 0, stopped = 0, late = 0, restarted = 0;
    std::unique_ptr<TFrameSubscription> selfStopping, victim, stoppedLater, lateComer, again;
    bool once = true;
    selfStopping = std::make_unique<TFrameSubscription>(
        [&] {
            ++first;
            selfStopping->Stop();
            if (once) {
                once = false;
                victim.reset();        // comes later in this frame
                stoppedLater->Stop();  // so does this one
                lateComer->Start();    // starts now, ticks from the next frame
                again->Stop();         // out and back in within one frame: still once a frame
                again->Start();
            }
        },
        &clock);
    victim = std::make_unique<TFrameSubscription>([&] { ++destroyed; }, &clock);
    stoppedLater = std::make_unique<TFrameSubscription>([&] { ++stopped; }, &clock);
    again = std::make_unique<TFrameSubscription>([&] { ++restarted; }, &clock);
    lateComer = std::make_unique<TFrameSubscription>([&] { ++late; }, &clock);
    for (auto* s : {selfStopping.get(), victim.get(), stoppedLater.get(), again.get()}) s->Start();

    clock.Tick();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(late, 0) << "started during the frame: ticks from the next";
    EXPECT_EQ(restarted, 0) << "left and came back behind the frame's end";
    EXPECT_FALSE(selfStopping->IsActive());
    EXPECT_TRUE(lateComer->IsActive());
    EXPECT_TRUE(again->IsActive());
    EXPECT_TRUE(clock.IsActive());

    clock.Tick();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(late, 1);
    EXPECT_EQ(restarted, 1);

    // The last one leaving during a frame (here by destroying the other and stopping
    // itself) stops the clock with that frame.
    std::unique_ptr<TFrameSubscription> closer;
    closer = std::make_unique<TFrameSubscription>(
        [&] {
            again.reset();
            lateComer->Stop();
            closer->Stop();
        },
        &clock);
    closer->Start();
    clock.Tick();
    EXPECT_EQ(late, 2);
    EXPECT_FALSE(clock.IsActive());
    EXPECT_FALSE(lateComer->IsActive());
}

TEST(FrameClock, SharedClockBelongsToTheApplication) {
    TFrameClock& shared = TFrameClock::Shared();
    EXPECT_EQ(&shared, &TFrameClock::Shared());
    EXPECT_EQ(shared.parent(), QCoreApplication::instance());
    EXPECT_EQ(shared.IntervalMs(), TFrameClock::DefaultIntervalMs);
    int ticks = 0;
    TFrameSubscription onShared([&] { ++ticks; }); // no clock named: the shared one
    onShared.Start();
    EXPECT_TRUE(shared.IsActive());
    ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }, 2000));
    onShared.Stop();
    EXPECT_FALSE(shared.IsActive());
}

TEST(FrameClock, ASubscriptionMayOutliveItsClock) {
    int ticks = 0;
    std::unique_ptr<TFrameSubscription> outliving;
    {
        TFrameClock clock;
        outliving = std::make_unique<TFrameSubscription>([&] { ++ticks; }, &clock);
        outliving->Start();
        clock.Tick();
        EXPECT_EQ(ticks, 1);
    }
    EXPECT_FALSE(outliving->IsActive());
    outliving.reset(); // must not reach for the clock that is gone
}
