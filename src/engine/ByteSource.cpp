/*
 * Gives decoders one reading interface over either a private copy of memory or a window of an
 * opened file. MediaPathKind tells regular files from folders, pipes and devices before anything
 * opens them. Open checks the arguments and fixes the window's start and size. Read, Seek and Peek
 * then move a position that stays between 0 and the window's size, and file reads add the window's
 * start to it.
 */
#include "ByteSource.h"

#include "Engine.h"
#include "EngineLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TMediaPathKind MediaPathKind(const char* path) {
    struct stat st {};
    // A null path, or one stat cannot read, counts as usable, so the openers report the failure
    // themselves.
    if (!path || stat(path, &st) != 0 || S_ISREG(st.st_mode)) return TMediaPathKind::Usable;
    if (S_ISDIR(st.st_mode)) return TMediaPathKind::Directory;
    if (S_ISFIFO(st.st_mode)) return TMediaPathKind::Fifo;
    if (S_ISSOCK(st.st_mode)) return TMediaPathKind::Socket;
    if (S_ISCHR(st.st_mode)) return TMediaPathKind::CharDevice;
    if (S_ISBLK(st.st_mode)) return TMediaPathKind::BlockDevice;
    return TMediaPathKind::Other;
}

const char* MediaPathKindText(TMediaPathKind kind) {
    switch (kind) {
    case TMediaPathKind::Usable: return "";
    case TMediaPathKind::Directory: return "a folder";
    case TMediaPathKind::Fifo: return "a named pipe";
    case TMediaPathKind::Socket: return "a socket";
    case TMediaPathKind::CharDevice: return "a character device";
    case TMediaPathKind::BlockDevice: return "a block device";
    case TMediaPathKind::Other: break;
    }
    return "not a regular file";
}

std::unique_ptr<TByteSource> TByteSource::Open(bool mem, const void* file, uint64_t offset,
                                               uint64_t length, int32_t* error) {
    std::unique_ptr<TByteSource> s(new TByteSource);
    if (!file) {
        *error = ORV_ERROR_ILLPARAM;
        return nullptr;
    }
    if (mem) {
        // Memory must be 1 to 2^31 bytes. Offset is added to the pointer, so the buffer must cover
        // offset plus length. The copy lets the caller free its buffer after Open.
        if (length == 0 || length > (uint64_t(1) << 31)) {
            *error = ORV_ERROR_ILLPARAM;
            return nullptr;
        }
        const auto* p = static_cast<const uint8_t*>(file);
        s->fMemory.assign(p + offset, p + offset + length);
        s->fSize = int64_t(length);
        return s;
    }
    s->fFileName = static_cast<const char*>(file);
    // Opened without blocking and checked on the descriptor: a pipe put in place of the
    // file cannot stall the caller.
    const int fd = open(s->fFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        LogLine("cannot open \"%s\": %s", s->fFileName.c_str(),
                fd < 0 ? std::strerror(errno) : "not a regular file");
        if (fd >= 0) close(fd);
        *error = ORV_ERROR_FILEOPEN;
        return nullptr;
    }
    // The file is known to be regular now, so reads go back to blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    s->fFile = fdopen(fd, "rb");
    if (!s->fFile) {
        LogLine("cannot open \"%s\": %s", s->fFileName.c_str(), std::strerror(errno));
        close(fd);
        *error = ORV_ERROR_FILEOPEN;
        return nullptr;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    // An offset equal to the file size gives an empty window. For a 1000-byte file at offset 200,
    // a length of 0 or 5000 gives a size of 800, and a length of 300 gives 300.
    if (offset > fileSize) {
        *error = ORV_ERROR_ILLPARAM;
        return nullptr;
    }
    s->fStart = int64_t(offset);
    s->fSize = int64_t(fileSize - offset);
    if (length && length < uint64_t(s->fSize)) s->fSize = int64_t(length);
    return s;
}

TByteSource::~TByteSource() {
    if (fFile) std::fclose(fFile);
}

size_t TByteSource::Read(void* buffer, size_t bytes) {
    if (fPos >= fSize) return 0;
    const size_t n = size_t(std::min<int64_t>(int64_t(bytes), fSize - fPos));
    if (!fFile) {
        std::memcpy(buffer, fMemory.data() + fPos, n);
        fPos += int64_t(n);
        return n;
    }
    // fFilePos starts at -1, so the first read always seeks; after that, only a Seek or Peek makes
    // the two positions differ.
    if (fFilePos != fStart + fPos) {
        if (fseeko(fFile, off_t(fStart + fPos), SEEK_SET) != 0) return 0;
    }
    const size_t got = std::fread(buffer, 1, n, fFile);
    fPos += int64_t(got);
    fFilePos = fStart + fPos;
    return got;
}

bool TByteSource::Seek(int64_t pos, int whence) {
    int64_t target = pos;
    if (whence == SEEK_CUR)
        target += fPos;
    else if (whence == SEEK_END)
        target += fSize;
    // The end itself is a valid place; Read then returns 0.
    if (target < 0 || target > fSize) return false;
    fPos = target;
    return true;
}

std::vector<uint8_t> TByteSource::Peek(size_t bytes) {
    const int64_t keep = fPos;
    std::vector<uint8_t> v(bytes);
    fPos = 0;
    v.resize(Read(v.data(), bytes));
    fPos = keep;
    return v;
}
