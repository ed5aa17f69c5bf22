#pragma once
// Random access to the bytes of a media file or of a memory buffer, for the tag readers.
// Reads near the start of a file are served from one cached block, so reading a tag costs
// one open and usually one read.

#include <QByteArray>
#include <QFile>
#include <cstdint>

class TTagSource {
public:
    TTagSource() = default;
    explicit TTagSource(const QByteArray& data); // reads from memory
    bool OpenFile(const QString& fileName);      // false when it cannot be opened for reading
    void SetData(const QByteArray& data);        // switches to reading from memory
    int64_t Size() const { return fSize; }
    // Exactly n bytes at pos; false when any of them lies outside the data or reading fails.
    bool ReadAt(int64_t pos, void* dst, int64_t n);
    // Up to n bytes at pos (fewer at the end of the data).
    QByteArray ReadAt(int64_t pos, int64_t n);

private:
    bool fill(int64_t pos, int64_t n);
    QFile fFile;
    bool fIsFile = false;
    QByteArray fCache;
    int64_t fCachePos = 0;
    int64_t fSize = 0;
};

// Little- and big-endian numbers from raw bytes.
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t GetLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint64_t GetLE64(const uint8_t* p) {
    return GetLE32(p) | uint64_t(GetLE32(p + 4)) << 32;
}
inline uint32_t GetBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void PutLE32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}
inline void PutBE32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (24 - 8 * i));
}

// ReadFromFile of the tag classes: reset, open, read through ReadFromSource.
template <class TReader> bool ReadTagFile(TReader& reader, const QString& fileName) {
    reader.ResetData();
    TTagSource source;
    return source.OpenFile(fileName) && reader.ReadFromSource(source);
}
