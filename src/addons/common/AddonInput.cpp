#include "AddonInput.h"

#include "Engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kAheadBytes = 256 * 1024;
}

TAddonInput::~TAddonInput() {
    if (fFd >= 0) close(fFd);
}

bool TAddonInput::Open(bool mem, const void* file, uint64_t offset, uint64_t length) {
    if (mem) {
        // The caller may free its block once the stream exists, so keep a copy.
        if (!file || length == 0 || length > (uint64_t(1) << 31)) {
            OrvSetError(ORV_ERROR_ILLPARAM);
            return false;
        }
        const auto* p = static_cast<const uint8_t*>(file) + offset;
        fMemory.assign(p, p + length);
        fSize = int64_t(length);
        return true;
    }
    struct stat st {};
    const char* path = static_cast<const char*>(file);
    if (path) fFd = open(path, O_RDONLY | O_CLOEXEC);
    if (fFd < 0 || fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode) || offset > uint64_t(st.st_size)) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return false;
    }
    posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fStart = int64_t(offset);
    fSize = st.st_size - int64_t(offset);
    if (length && int64_t(length) < fSize) fSize = int64_t(length);
    return true;
}

// Loads the read-ahead block that starts at `pos`; false when nothing could be read.
bool TAddonInput::FillAt(int64_t pos) {
    const size_t want = size_t(std::min<int64_t>(int64_t(kAheadBytes), fSize - pos));
    fAhead.resize(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n =
            pread(fFd, fAhead.data() + got, want - got, off_t(fStart + pos) + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    fAhead.resize(got);
    fAheadPos = pos;
    return got > 0;
}

size_t TAddonInput::Read(void* buf, size_t n) {
    if (fPos >= fSize || n == 0) return 0;
    n = size_t(std::min<int64_t>(int64_t(n), fSize - fPos));
    if (fFd < 0) {
        std::memcpy(buf, fMemory.data() + fPos, n);
        fPos += int64_t(n);
        return n;
    }
    auto* out = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        const int64_t aheadEnd = fAheadPos + int64_t(fAhead.size());
        if (fPos < fAheadPos || fPos >= aheadEnd) {
            if (n - done >= kAheadBytes) { // a large read goes straight to the caller
                const ssize_t got = pread(fFd, out + done, n - done, off_t(fStart + fPos));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                done += size_t(got);
                fPos += got;
                continue;
            }
            if (!FillAt(fPos)) break;
            continue;
        }
        const size_t take = size_t(std::min<int64_t>(int64_t(n - done), aheadEnd - fPos));
        std::memcpy(out + done, fAhead.data() + (fPos - fAheadPos), take);
        done += take;
        fPos += int64_t(take);
    }
    return done;
}

// Past the end is allowed, as with a file: reads there give nothing. Refusing it made
// demuxers that skip a header by seeking carry on from the wrong place.
bool TAddonInput::Seek(int64_t to) {
    if (to < 0) return false;
    fPos = to;
    return true;
}
