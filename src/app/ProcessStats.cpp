#include "ProcessStats.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <malloc.h>
#include <unistd.h>

bool ReadProcessTimes(TProcessTimes* times) {
    QFile f("/proc/self/stat");
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = f.readAll();
    // The command name is in parentheses and may hold spaces: fields start after ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the name: state(0) ... utime is field 14 of the line, i.e. index 11 here.
    if (fields.size() < 13) return false;
    const long ticks = sysconf(_SC_CLK_TCK);
    const int64_t utime = fields[11].toLongLong(), stime = fields[12].toLongLong();
    times->user100ns = utime * 10000000 / ticks;
    times->kernel100ns = stime * 10000000 / ticks;
    return true;
}

int64_t ProcessPrivateBytes() {
    QFile f("/proc/self/smaps_rollup");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    int64_t kb = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.mid(14).trimmed().split(' ').value(0).toLongLong();
    return kb * 1024;
}

TAllocatorStats AllocatorStats() {
    const struct mallinfo2 mi = mallinfo2();
    // glibc keeps no count of blocks in use; the chunks it does track (mapped blocks and
    // heap free-list chunks) are the nearest figure it offers. The size is exact.
    return {int64_t(mi.hblks) + int64_t(mi.ordblks), int64_t(mi.uordblks + mi.hblkhd)};
}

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
