/*
 * Samples the process's kernel and user times against a millisecond clock, which defaults to a
 * QElapsedTimer and ReadProcessTimes. The constructor takes the first sample, and Value only
 * resamples once 250 ms have passed.
 */
#include "ProcessStats.h"

#include <QElapsedTimer>
#include <memory>

TProcessCpuMeter::TProcessCpuMeter(TClock clock, TTimesSource source)
    : clock_(std::move(clock)), source_(std::move(source)) {
    if (!clock_) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        clock_ = [timer] { return timer->elapsed(); };
    }
    if (!source_) source_ = ReadProcessTimes;
    valid_ = source_(&last_);
    lastTick_ = clock_();
}

float TProcessCpuMeter::Value() {
    if (!valid_) return 0;
    const int64_t now = clock_();
    const int64_t elapsed = now - lastTick_;
    if (elapsed < 250) return usage_;
    TProcessTimes t;
    if (!source_(&t)) return usage_;
    const double used =
        double((t.kernel100ns - last_.kernel100ns) + (t.user100ns - last_.user100ns));
    // used is in 100 ns units, elapsed in ms: used / elapsed / 100 is a percentage.
    usage_ = float(used / double(elapsed) / 100.0 * 0.3 + usage_ * 0.7);
    last_ = t;
    lastTick_ = now;
    return usage_;
}
