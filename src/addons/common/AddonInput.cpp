#include "AddonInput.h"

#include "Engine.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

TAddonInput::~TAddonInput() {
    if (fFile) std::fclose(fFile);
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
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || offset > uint64_t(st.st_size) ||
        !(fFile = std::fopen(path, "rb"))) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return false;
    }
    fStart = int64_t(offset);
    fSize = st.st_size - int64_t(offset);
    if (length && int64_t(length) < fSize) fSize = int64_t(length);
    return true;
}

size_t TAddonInput::Read(void* buf, size_t n) {
    if (fPos >= fSize || n == 0) return 0;
    n = size_t(std::min<int64_t>(int64_t(n), fSize - fPos));
    size_t got = n;
    if (fFile) {
        if (fseeko(fFile, off_t(fStart + fPos), SEEK_SET) != 0) return 0;
        got = std::fread(buf, 1, n, fFile);
    } else {
        std::memcpy(buf, fMemory.data() + fPos, n);
    }
    fPos += int64_t(got);
    return got;
}

bool TAddonInput::Seek(int64_t to) {
    if (to < 0 || to > fSize) return false;
    fPos = to;
    return true;
}
