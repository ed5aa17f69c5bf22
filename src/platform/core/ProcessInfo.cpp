#include "ProcessInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

// The whole of a small /proc file; empty when it cannot be read.
std::string readSmallFile(const char* path) {
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20))
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

} // namespace

bool ReadProcessTimes(TProcessTimes* times) {
    const std::string line = readSmallFile("/proc/self/stat");
    // The command name is in parentheses and may hold spaces: fields start after ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) return false;
    // After the name: state(0) ... utime is field 14 of the line, i.e. index 11 here.
    const char* p = line.c_str() + close + 2;
    long long fields[13] = {};
    int count = 0;
    while (count < 13 && *p) {
        const char* end = std::strchr(p, ' ');
        fields[count++] = std::strtoll(p, nullptr, 10);
        if (!end) break;
        p = end + 1;
    }
    if (count < 13) return false;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return false;
    times->user100ns = fields[11] * 10000000 / ticks;
    times->kernel100ns = fields[12] * 10000000 / ticks;
    return true;
}

int64_t ProcessPrivateBytes() {
    FILE* f = std::fopen("/proc/self/smaps_rollup", "rb");
    if (!f) return -1;
    int64_t kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "Private_Clean:", 14) || !std::strncmp(line, "Private_Dirty:", 14))
            kb += std::strtoll(line + 14, nullptr, 10);
    std::fclose(f);
    return kb * 1024;
}

TAllocatorStats AllocatorStats() {
    const struct mallinfo2 mi = mallinfo2();
    // glibc keeps no count of blocks in use; the chunks it does track (mapped blocks and
    // heap free-list chunks) are the nearest figure it offers. The size is exact.
    return {int64_t(mi.hblks) + int64_t(mi.ordblks), int64_t(mi.uordblks + mi.hblkhd)};
}

bool IsElevatedUser() {
    return geteuid() == 0;
}
