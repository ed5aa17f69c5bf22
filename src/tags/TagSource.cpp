/*
 * Serves random reads from one cached block over a file or a memory buffer. ReadAt checks the
 * range against fSize, then fill either finds the bytes already in fCache or, for a file, reloads
 * the cache from pos. For a memory source the cache is the whole buffer at position 0, so fill
 * never has to read.
 */
#include "TagSource.h"
#include "FileNames.h"

#include <cstring>

namespace {
constexpr int64_t CacheBlock = 16 * 1024; // a typical tag in one read, without the audio
}

TTagSource::TTagSource(const QByteArray& data) : fCache(data), fSize(data.size()) {}

void TTagSource::SetData(const QByteArray& data) {
    fFile.close();
    fIsFile = false;
    fCache = data;
    fCachePos = 0;
    fSize = data.size();
}

bool TTagSource::OpenFile(const QString& fileName) {
    if (!OpenFileByName(fFile, fileName, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    fIsFile = true;
    fSize = fFile.size();
    fCache.clear();
    fCachePos = 0;
    return true;
}

bool TTagSource::fill(int64_t pos, int64_t n) {
    // A hit only when the whole range lies inside the cached block.
    if (pos >= fCachePos && pos + n <= fCachePos + fCache.size()) return true;
    if (!fIsFile) return false;
    // At least n bytes, else up to 16 KiB: 20 bytes at 1000 of a 5000-byte file read 4000 bytes; a
    // 100 KiB request reads 100 KiB.
    const int64_t want = std::max(n, std::min(CacheBlock, fSize - pos));
    if (!fFile.seek(pos)) return false;
    fCache.resize(want);
    const int64_t got = fFile.read(fCache.data(), want);
    if (got < 0) {
        fCache.clear();
        return false;
    }
    // A short read keeps what arrived, but fails the request when fewer than n bytes came.
    fCache.resize(got);
    fCachePos = pos;
    return got >= n;
}

bool TTagSource::ReadAt(int64_t pos, void* dst, int64_t n) {
    // Compares n with fSize - pos rather than pos + n with fSize, so a huge n cannot overflow.
    if (n < 0 || pos < 0 || pos > fSize || n > fSize - pos) return false;
    if (n == 0) return true;
    if (!fill(pos, n)) return false;
    std::memcpy(dst, fCache.constData() + (pos - fCachePos), size_t(n));
    return true;
}

QByteArray TTagSource::ReadAt(int64_t pos, int64_t n) {
    if (pos < 0 || pos >= fSize || n <= 0) return {};
    // Clipped at the end: 100 bytes asked at 950 of 1000 give 50.
    n = std::min(n, fSize - pos);
    QByteArray out(n, Qt::Uninitialized);
    if (!ReadAt(pos, out.data(), n)) return {};
    return out;
}
