#include "QuickTagReader.h"
#include "FileNames.h"

#include "MpegFrameHeader.h"
#include "TagSource.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <taglib/id3v1genres.h>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The start of a file is read in one go; it holds the tags of most files.
constexpr int64_t HeadBlock = 8 * 1024;
// Tag data this reader keeps in memory at most (a tag with cover art is walked frame by frame).
constexpr int64_t MaxWholeTag = 1024 * 1024;
// A comment block or packet beyond this is not read here (it is cover art, or broken).
constexpr int64_t MaxCommentBytes = 16 * 1024 * 1024;

// ---------------- file access ----------------

// Positioned reads of a regular file; every read is bounded by the file's size.
class TQuickFile {
public:
    TQuickFile() = default;
    TQuickFile(const TQuickFile&) = delete;
    TQuickFile& operator=(const TQuickFile&) = delete;
#if defined(Q_OS_UNIX)
    ~TQuickFile() {
        if (fFd >= 0) ::close(fFd);
    }
    bool Open(const QString& name) {
        const QByteArray path = FileNameBytes(name);
        // Without blocking: a pipe named like a media file must not stall the reader.
        fFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fFd < 0) return false;
        struct stat st {};
        if (::fstat(fFd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        fSize = int64_t(st.st_size);
        return true;
    }
    bool ReadAt(int64_t pos, void* dst, int64_t n) {
        if (n < 0 || pos < 0 || pos > fSize || n > fSize - pos) return false;
        auto* p = static_cast<char*>(dst);
        while (n > 0) {
            const ssize_t got = ::pread(fFd, p, size_t(n), off_t(pos));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            pos += got;
            n -= got;
        }
        return true;
    }
#else
    bool Open(const QString& name) {
        fFile.setFileName(name);
        if (!fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
        fSize = fFile.size();
        return true;
    }
    bool ReadAt(int64_t pos, void* dst, int64_t n) {
        if (n < 0 || pos < 0 || pos > fSize || n > fSize - pos) return false;
        return fFile.seek(pos) && fFile.read(static_cast<char*>(dst), n) == n;
    }
#endif
    int64_t Size() const {
        return fSize;
    }

private:
#if defined(Q_OS_UNIX)
    int fFd = -1;
#else
    QFile fFile;
#endif
    int64_t fSize = 0;
};

// Buffers kept per thread: a reader that runs through thousands of files allocates nothing
// for their bytes.
struct TBuffers {
    std::vector<uint8_t> Head, Scratch, Tail;
};
TBuffers& Buffers() {
    thread_local TBuffers b;
    return b;
}
uint8_t* Room(std::vector<uint8_t>& v, int64_t n) {
    if (v.size() < size_t(n)) v.resize(size_t(n));
    return v.data();
}

// The first bytes of the file.
struct THead {
    const uint8_t* p = nullptr;
    size_t n = 0;
    const uint8_t* data() const { return p; }
    size_t size() const { return n; }
    uint8_t operator[](size_t i) const { return p[i]; }
};

// Bytes of the file at [pos, pos + n): from the head block when they lie in it, otherwise
// read into scratch (valid until the next call). Null when they are not all in the file.
class TBytes {
public:
    TBytes(TQuickFile& f, const THead& head) : fFile(f), fHead(head) {}
    const uint8_t* At(int64_t pos, int64_t n) {
        if (n < 0 || pos < 0 || pos > fFile.Size() || n > fFile.Size() - pos) return nullptr;
        if (pos + n <= int64_t(fHead.size())) return fHead.data() + pos;
        // Large blocks (cover art before the comments) are not kept for the thread's life.
        uint8_t* scratch = n > KeptScratch ? Room(fLarge, n) : Room(Buffers().Scratch, n + 1);
        return fFile.ReadAt(pos, scratch, n) ? scratch : nullptr;
    }
    TQuickFile& File() { return fFile; }

private:
    static constexpr int64_t KeptScratch = 256 * 1024;
    TQuickFile& fFile;
    const THead& fHead;
    std::vector<uint8_t> fLarge;
};

// ---------------- text as the tag add-on reads it ----------------

// A text whose UTF-16 form is broken (a lone surrogate) comes out empty from the add-on.
QString Checked(QString s) {
    const QChar* d = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i].isHighSurrogate()) {
            if (i + 1 < n && d[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            return QString();
        }
        if (d[i].isLowSurrogate()) return QString();
    }
    return s;
}

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF): the add-on drops a
// text that is not.
bool ValidUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < size_t(len)) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + size_t(k)] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + size_t(k)] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(len);
    }
    return true;
}

// Text up to its first NUL; invalid UTF-8 gives an empty text.
QString FromUtf8Text(const uint8_t* p, size_t n) {
    if (!ValidUtf8(p, n)) return QString();
    const void* zero = std::memchr(p, 0, n);
    if (zero) n = size_t(static_cast<const uint8_t*>(zero) - p);
    return QString::fromUtf8(reinterpret_cast<const char*>(p), qsizetype(n));
}

QString FromLatin1Text(const uint8_t* p, size_t n) {
    const void* zero = std::memchr(p, 0, n);
    if (zero) n = size_t(static_cast<const uint8_t*>(zero) - p);
    return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
}

// UTF-16 units up to the first zero unit; an odd last byte is dropped.
QString FromUtf16Text(const uint8_t* p, size_t n, bool bigEndian) {
    QString out;
    out.reserve(qsizetype(n / 2));
    for (size_t i = 0; i + 1 < n; i += 2) {
        const char16_t unit =
            bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
        if (unit == 0) break;
        out.append(QChar(unit));
    }
    return out;
}

// The leading number of a text, as the C library reads it (blanks, a sign, digits) and cut
// to an int; ok when the whole text was that number.
int LeadingNumber(const QString& s, bool* ok = nullptr) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto blank = [](char16_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < n && blank(s[i].unicode()))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const qsizetype digits = i;
    long long value = 0;
    bool overflow = false;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value > (LLONG_MAX - 9) / 10) overflow = true;
        if (!overflow) value = value * 10 + (s[i].unicode() - '0');
    }
    if (i == digits) {
        if (ok) *ok = false;
        return 0;
    }
    if (overflow)
        value = negative ? LLONG_MIN : LLONG_MAX;
    else if (negative)
        value = -value;
    if (ok) *ok = !overflow && i == n;
    return int(static_cast<unsigned int>(static_cast<unsigned long long>(value)));
}

// A year or track number as text: the add-on leaves 0 out and prints the number unsigned.
QString NumberText(int value) {
    return value ? QString::number(static_cast<unsigned int>(value)) : QString();
}

QString Joined(const std::vector<QString>& values) {
    QString out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ' ';
        out += values[i];
    }
    return out;
}

const std::vector<QString>& GenreNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const TagLib::String& s : TagLib::ID3v1::genreList())
            list.push_back(QString::fromStdString(s.to8Bit(true)));
        return list;
    }();
    return names;
}

QString GenreName(int index) {
    const std::vector<QString>& names = GenreNames();
    return index >= 0 && size_t(index) < names.size() ? names[size_t(index)] : QString();
}

// ---------------- ID3v2 ----------------

enum TSlot { sTitle, sArtist, sAlbum, sGenre, sDate, sTrack, SlotCount };

struct TID3Found {
    bool Has[SlotCount] = {};
    std::vector<QString> Fields[SlotCount];
};

int SlotOfID(const char* id, int idLen, int version) {
    auto is = [&](const char* name) {
        return int(std::strlen(name)) == idLen && std::memcmp(id, name, size_t(idLen)) == 0;
    };
    if (idLen == 3) {
        if (is("TT2")) return sTitle;
        if (is("TP1")) return sArtist;
        if (is("TAL")) return sAlbum;
        if (is("TCO")) return sGenre;
        if (is("TYE") || is("TRD")) return sDate;
        if (is("TRK")) return sTrack;
        return -1;
    }
    if (is("TIT2")) return sTitle;
    if (is("TPE1")) return sArtist;
    if (is("TALB")) return sAlbum;
    if (is("TCON")) return sGenre;
    if (is("TDRC") || (version == 3 && is("TYER")) || (version == 4 && is("TRDC"))) return sDate;
    if (is("TRCK")) return sTrack;
    return -1;
}

QByteArray Unsynchronised(const uint8_t* p, int64_t n) {
    QByteArray out;
    out.reserve(qsizetype(n));
    for (int64_t i = 0; i < n; ++i) {
        out.append(char(p[i]));
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
    }
    return out;
}

// The values of a text frame's content (encoding byte first): trailing zeros dropped, split
// at the terminators, empty values left out. False for an encoding this reader does not know.
bool TextFields(const uint8_t* c, size_t n, std::vector<QString>& out) {
    out.clear();
    if (n < 2) return true;
    const uint8_t enc = c[0];
    if (enc > 4) return false;
    const size_t align = enc == 0 || enc == 3 ? 1 : 2;
    size_t len = n - 1;
    while (len > 0 && c[len] == 0)
        --len;
    while (len % align)
        ++len;
    const uint8_t* d = c + 1;
    len = std::min(len, n - 1);
    uint16_t firstBom = 0;
    bool first = true;
    size_t start = 0;
    auto piece = [&](size_t from, size_t to) {
        const uint8_t* p = d + from;
        const size_t m = to - from;
        if (m == 0) return;
        QString s;
        if (enc == 0) {
            s = FromLatin1Text(p, m);
        } else if (enc == 3) {
            s = FromUtf8Text(p, m);
        } else if (enc == 2 || enc == 4) {
            s = FromUtf16Text(p, m, enc == 2);
        } else {
            const uint16_t bom = m >= 2 ? uint16_t(p[0] << 8 | p[1]) : 0;
            if (first) firstBom = bom;
            if (bom == 0xFFFE || bom == 0xFEFF)
                s = FromUtf16Text(p + 2, m - 2, bom == 0xFEFF);
            else if (!first && (firstBom == 0xFFFE || firstBom == 0xFEFF))
                s = FromUtf16Text(p, m, firstBom == 0xFEFF); // a later value without its own mark
        }
        first = false;
        out.push_back(s);
    };
    for (size_t i = 0; i + align <= len; i += align) {
        const bool term = align == 1 ? d[i] == 0 : (d[i] == 0 && d[i + 1] == 0);
        if (!term) continue;
        piece(start, i);
        start = i + align;
    }
    if (start < len) piece(start, len);
    return true;
}

// Genre references such as "(17)", "(17)Rock" or "(4)(17)Eurodisco" are split into numbers
// and text first; a reference whose name repeats the text after it is dropped.
std::vector<QString> SplitGenreReferences(const std::vector<QString>& fields) {
    std::vector<QString> out;
    for (QString s : fields) {
        qsizetype end = 0;
        while (!s.isEmpty() && s[0] == '(' && (end = s.indexOf(')', 1)) > 0) {
            const QString code = s.mid(1, end - 1);
            s = s.mid(end + 1);
            bool ok = false;
            const int number = LeadingNumber(code, &ok);
            if ((ok && number >= 0 && number <= 255 && GenreName(number) != s) || code == "RX" ||
                code == "CR")
                out.push_back(code);
        }
        if (!s.isEmpty()) out.push_back(s);
    }
    return out;
}

QString GenreText(const std::vector<QString>& fields) {
    std::vector<QString> genres;
    for (QString field : fields) {
        if (field.isEmpty()) continue;
        bool ok = false;
        const int number = LeadingNumber(field, &ok);
        if (ok && number >= 0 && number <= 255) field = GenreName(number);
        if (std::find(genres.begin(), genres.end(), field) == genres.end()) genres.push_back(field);
    }
    return Joined(genres);
}

bool ValidFrameID(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

int64_t SyncSafe(const uint8_t* p) {
    return int64_t(p[0] & 0x7F) << 21 | int64_t(p[1] & 0x7F) << 14 | int64_t(p[2] & 0x7F) << 7 |
           int64_t(p[3] & 0x7F);
}

uint32_t SynchSafeOrPlain(const uint8_t* p) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return GetBE32(p);
    return uint32_t(SyncSafe(p));
}

// Walks the frames of a tag body held at [0, len) of `at`. False when the tag holds
// something this reader does not follow.
template <class TAt>
bool WalkID3Frames(TAt&& at, int64_t len, int version, bool tagUnsync, TID3Found& found) {
    const int hs = version == 2 ? 6 : 10;
    int64_t pos = 0;
    int seen = 0;
    while (pos + hs < len) {
        if (++seen > 100000) return false;
        const uint8_t* h = at(pos, std::min<int64_t>(len - pos, hs + 4));
        if (!h) return false;
        if (h[0] == 0) break; // padding
        char id[4];
        int idLen = version == 2 ? 3 : 4;
        std::memcpy(id, h, size_t(idLen));
        int64_t size;
        uint16_t flags = 0;
        if (version == 2) {
            size = int64_t(h[3]) << 16 | int64_t(h[4]) << 8 | h[5];
        } else if (version == 3) {
            size = GetBE32(h + 4);
            flags = uint16_t(h[8] << 8 | h[9]);
        } else {
            size = SynchSafeOrPlain(h + 4);
            flags = uint16_t(h[8] << 8 | h[9]);
            // Some writers put plain numbers here: taken when only they lead to a frame.
            if (size > 127) {
                const uint8_t* next = pos + size + 10 + 4 <= len ? at(pos + size + 10, 4) : nullptr;
                if (!next || !ValidFrameID(next, 4)) {
                    const int64_t plain = GetBE32(h + 4);
                    const uint8_t* alt =
                        pos + plain + 10 + 4 <= len ? at(pos + plain + 10, 4) : nullptr;
                    if (alt && ValidFrameID(alt, 4)) size = plain;
                }
                h = at(pos, hs); // the lookups may have reused the scratch
                if (!h) return false;
            }
        }
        const bool dataLength = version == 4 && (flags & 0x0001);
        if (size <= (dataLength ? 4 : 0) || size > len - pos) break;
        int version2Id = version;
        if (version == 3 && id[3] == 0) { // an ID3v2.2 frame inside an ID3v2.3 tag
            idLen = 3;
            version2Id = 2;
        }
        if (!ValidFrameID(reinterpret_cast<const uint8_t*>(id), idLen)) break;
        const int slot = SlotOfID(id, idLen, version2Id);
        if (slot >= 0 && !found.Has[slot]) {
            const bool unsupported = version == 3   ? (flags & 0x00E0) != 0
                                     : version == 4 ? (flags & 0x004D) != 0
                                                    : false;
            if (unsupported || pos + hs + size > len) return false;
            const uint8_t* c = at(pos + hs, size);
            if (!c) return false;
            found.Has[slot] = true;
            if (version == 4 && (tagUnsync || (flags & 0x0002))) {
                const QByteArray plain = Unsynchronised(c, size);
                if (!TextFields(reinterpret_cast<const uint8_t*>(plain.constData()),
                                size_t(plain.size()), found.Fields[slot]))
                    return false;
            } else if (!TextFields(c, size_t(size), found.Fields[slot])) {
                return false;
            }
        }
        pos += hs + size;
    }
    return true;
}

struct TID3v2Info {
    bool Present = false;
    int64_t End = 0; // where the audio starts
};

// Reads the ID3v2 tag at the start of the file into found. False when declined.
bool ReadID3v2(TBytes& bytes, const THead& head, TID3v2Info& info, TID3Found& found) {
    if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) return true;
    info.Present = true;
    const int version = head[3];
    const uint8_t flags = head[5];
    if (version < 2 || version > 4) return false;
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) return false;
    const int64_t tagSize = SyncSafe(head.data() + 6);
    if (flags & 0x50) return false; // an extended header (or 2.2 compression), a footer
    info.End = 10 + tagSize;
    if (info.End > bytes.File().Size()) return false;
    // A second tag right after the first is read as one by the tag add-on.
    const uint8_t* after = bytes.At(info.End, 3);
    if (after && std::memcmp(after, "ID3", 3) == 0) return false;
    if (tagSize == 0) return true;
    const bool unsync = (flags & 0x80) != 0;
    if (unsync && version <= 3) {
        if (tagSize > MaxWholeTag) return false;
        const uint8_t* raw = bytes.At(10, tagSize);
        if (!raw) return false;
        const QByteArray body = Unsynchronised(raw, tagSize);
        const auto* b = reinterpret_cast<const uint8_t*>(body.constData());
        return WalkID3Frames([&](int64_t p, int64_t) { return b + p; }, body.size(), version, false,
                             found);
    }
    if (10 + tagSize <= int64_t(head.size()))
        return WalkID3Frames([&](int64_t p, int64_t) { return head.data() + 10 + p; }, tagSize,
                             version, unsync, found);
    return WalkID3Frames([&](int64_t p, int64_t n) { return bytes.At(10 + p, n); }, tagSize,
                         version, unsync, found);
}

// ---------------- ID3v1 ----------------

struct TID3v1Fields {
    bool Present = false;
    QString Title, Artist, Album, Genre;
    int Year = 0;
    int Track = 0;
};

QString ID3v1Text(const uint8_t* p, int n) {
    QString s = FromLatin1Text(p, size_t(n));
    // The add-on trims these fields of blanks.
    auto blank = [](QChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    qsizetype a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

void ParseID3v1(const uint8_t* t, TID3v1Fields& v1) {
    v1.Present = true;
    v1.Title = ID3v1Text(t + 3, 30);
    v1.Artist = ID3v1Text(t + 33, 30);
    v1.Album = ID3v1Text(t + 63, 30);
    v1.Year = LeadingNumber(ID3v1Text(t + 93, 4));
    if (t[125] == 0 && t[126] != 0) v1.Track = t[126];
    v1.Genre = GenreName(t[127]);
}

// ---------------- MPEG audio ----------------

// The audio properties from the first frames; false when no two matching frames start the
// audio, or when the bit rate varies without a header that counts the frames.
bool ReadMpegAudio(TBytes& bytes, int64_t start, int64_t audioEnd, TQuickTags& out) {
    // Two frames of the highest bit rate fit in this, with room for a little junk first.
    constexpr int64_t Window = 4096;
    const int64_t avail = std::min<int64_t>(Window, audioEnd - start);
    if (avail < 8) return false;
    const uint8_t* buf = bytes.At(start, avail);
    if (!buf) return false;
    for (int64_t i = 0; i + 4 <= avail; ++i) {
        TMpegFrameHeader a;
        if (!ParseMpegFrameHeader(&buf[size_t(i)], a)) continue;
        const int64_t next = i + a.Size;
        TMpegFrameHeader n;
        if (next + 4 > avail || !ParseMpegFrameHeader(&buf[size_t(next)], n) || n.Version != a.Version ||
            n.Layer != a.Layer || n.Rate != a.Rate)
            continue;
        out.Freq = uint32_t(a.Rate);
        out.Chans = uint32_t(a.Chans);
        const uint8_t* f = &buf[size_t(i)];
        const int64_t fsize = std::min<int64_t>(a.Size, avail - i);
        // Xing / Info after the side information; VBRI at a fixed place.
        const int side = a.Version == 3 ? (a.Chans == 1 ? 17 : 32) : (a.Chans == 1 ? 9 : 17);
        const int64_t x = 4 + side;
        if (a.Layer == 3 && x + 8 <= fsize &&
            (std::memcmp(f + x, "Xing", 4) == 0 || std::memcmp(f + x, "Info", 4) == 0)) {
            const uint32_t xflags = GetBE32(f + x + 4);
            int64_t p = x + 8;
            if (!(xflags & 1) || p + 4 > fsize) return false;
            const uint64_t frames = GetBE32(f + p);
            p += 4;
            if (xflags & 2) p += 4;
            if (xflags & 4) p += 100;
            if (xflags & 8) p += 4;
            uint64_t total = frames * uint64_t(a.SamplesPerFrame);
            // The LAME extension: encoder delay and padding, cut by the decoder.
            if (p + 24 <= fsize && f[p] != 0) {
                const uint64_t delay = uint64_t(f[p + 21]) << 4 | f[p + 22] >> 4;
                const uint64_t padding = uint64_t(f[p + 22] & 0x0F) << 8 | f[p + 23];
                total = total > delay + padding ? total - delay - padding : 0;
            }
            out.Frames = total;
            return frames > 0;
        }
        if (4 + 32 + 18 <= fsize && std::memcmp(f + 36, "VBRI", 4) == 0) {
            const uint64_t frames = GetBE32(f + 36 + 14);
            out.Frames = frames * uint64_t(a.SamplesPerFrame);
            return frames > 0;
        }
        // No header: a constant bit rate is assumed, which the next frame has to confirm.
        if (n.Kbps != a.Kbps) return false;
        const double bytesPerFrame = double(a.SamplesPerFrame) / 8.0 * a.Kbps * 1000.0 / a.Rate;
        const int64_t audioBytes = audioEnd - (start + i);
        out.Frames = uint64_t(double(audioBytes) / bytesPerFrame) * uint64_t(a.SamplesPerFrame);
        return true;
    }
    return false;
}

bool ReadMpeg(TQuickFile& file, const THead& head, TQuickTags& out) {
    TBytes bytes(file, head);
    TID3v2Info id3;
    TID3Found v2;
    if (!ReadID3v2(bytes, head, id3, v2)) return false;
    // Without a tag in front the audio must start at once (the add-on looks for tags there).
    TMpegFrameHeader first;
    if (!id3.Present && (head.size() < 4 || !ParseMpegFrameHeader(head.data(), first))) return false;

    // The end: ID3v1, and an APE tag (which the add-on would read too) declines.
    const int64_t size = file.Size();
    uint8_t tail[160] = {};
    const int64_t tailSize = std::min<int64_t>(size, 160);
    if (!file.ReadAt(size - tailSize, tail + (160 - tailSize), tailSize)) return false;
    TID3v1Fields v1;
    int64_t audioEnd = size;
    if (size >= 128 && std::memcmp(tail + 32, "TAG", 3) == 0) {
        ParseID3v1(tail + 32, v1);
        audioEnd -= 128;
    }
    if (std::memcmp(tail + (v1.Present ? 0 : 128), "APETAGEX", 8) == 0) return false;
    if (!ReadMpegAudio(bytes, id3.End, audioEnd, out)) return false;

    auto text = [&](int slot) {
        return v2.Has[slot] ? Checked(Joined(v2.Fields[slot])) : QString();
    };
    auto pick = [](const QString& a, const QString& b) { return a.isEmpty() ? b : a; };
    out.Title = pick(text(sTitle), v1.Title);
    out.Artist = pick(text(sArtist), v1.Artist);
    out.Album = pick(text(sAlbum), v1.Album);
    const QString genre =
        v2.Has[sGenre] ? Checked(GenreText(SplitGenreReferences(v2.Fields[sGenre]))) : QString();
    out.Genre = pick(genre, v1.Genre);
    const int year2 = v2.Has[sDate] ? LeadingNumber(Joined(v2.Fields[sDate]).left(4)) : 0;
    out.Year = NumberText(year2 ? year2 : v1.Year);
    const int track2 = v2.Has[sTrack] ? LeadingNumber(Joined(v2.Fields[sTrack])) : 0;
    out.Track = NumberText(track2 ? track2 : v1.Track);
    out.Format = TQuickTags::FormatMpeg;
    return true;
}

// ---------------- Vorbis comments (Ogg Vorbis and FLAC) ----------------

struct TXiphFields {
    std::vector<QString> Title, Artist, Album, Genre, Date, Year, TrackNumber, TrackNum;
};

// A comment block: vendor, count, then "NAME=value" entries. False when its structure is
// broken.
bool ParseXiph(const uint8_t* d, int64_t n, TXiphFields& x) {
    if (n < 8) return false;
    int64_t pos = 0;
    const int64_t vendor = GetLE32(d);
    pos = 4;
    if (vendor > n - pos - 4) return false;
    pos += vendor;
    const int64_t count = GetLE32(d + pos);
    pos += 4;
    if (count > (n - 8) / 4) return false;
    for (int64_t i = 0; i < count; ++i) {
        if (n - pos < 4) return false;
        const int64_t len = GetLE32(d + pos);
        pos += 4;
        if (len > n - pos) return false;
        const uint8_t* e = d + pos;
        pos += len;
        const void* eq = std::memchr(e, '=', size_t(len));
        if (!eq) continue;
        const int64_t keyLen = static_cast<const uint8_t*>(eq) - e;
        if (keyLen < 1) continue;
        char key[16];
        bool keyOk = true;
        for (int64_t k = 0; k < keyLen; ++k)
            if (e[k] < 0x20 || e[k] > 0x7D) keyOk = false;
        if (!keyOk || keyLen >= int64_t(sizeof key)) continue; // not a name of ours
        for (int64_t k = 0; k < keyLen; ++k)
            key[k] = char(e[k] >= 'a' && e[k] <= 'z' ? e[k] - 32 : e[k]);
        key[keyLen] = 0;
        std::vector<QString>* list = nullptr;
        if (!std::strcmp(key, "TITLE"))
            list = &x.Title;
        else if (!std::strcmp(key, "ARTIST"))
            list = &x.Artist;
        else if (!std::strcmp(key, "ALBUM"))
            list = &x.Album;
        else if (!std::strcmp(key, "GENRE"))
            list = &x.Genre;
        else if (!std::strcmp(key, "DATE"))
            list = &x.Date;
        else if (!std::strcmp(key, "YEAR"))
            list = &x.Year;
        else if (!std::strcmp(key, "TRACKNUMBER"))
            list = &x.TrackNumber;
        else if (!std::strcmp(key, "TRACKNUM"))
            list = &x.TrackNum;
        if (!list) continue;
        QString value = FromUtf8Text(e + keyLen + 1, size_t(len - keyLen - 1));
        if (!value.isEmpty()) list->push_back(std::move(value));
    }
    return true;
}

void TakeXiph(const TXiphFields& x, TQuickTags& out) {
    out.Title = Checked(Joined(x.Title));
    out.Artist = Checked(Joined(x.Artist));
    out.Album = Checked(Joined(x.Album));
    out.Genre = Checked(Joined(x.Genre));
    const std::vector<QString>& year = !x.Date.empty() ? x.Date : x.Year;
    out.Year = year.empty() ? QString() : NumberText(LeadingNumber(year.front()));
    const std::vector<QString>& track = !x.TrackNumber.empty() ? x.TrackNumber : x.TrackNum;
    out.Track = track.empty() ? QString() : NumberText(LeadingNumber(track.front()));
}

// ---------------- Ogg Vorbis ----------------

struct TOggPage {
    uint8_t Flags = 0;
    int64_t Granule = 0;
    uint32_t Serial = 0;
    int Segments = 0;
    const uint8_t* Lacing = nullptr;
    int64_t DataSize = 0;
    int64_t HeaderSize() const { return 27 + Segments; }
};

bool ParseOggPage(const uint8_t* p, int64_t avail, TOggPage& page) {
    if (avail < 27 || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) return false;
    page.Flags = p[5];
    page.Granule = int64_t(GetLE64(p + 6));
    page.Serial = GetLE32(p + 14);
    page.Segments = p[26];
    if (avail < 27 + page.Segments) return false;
    page.Lacing = p + 27;
    page.DataSize = 0;
    for (int i = 0; i < page.Segments; ++i)
        page.DataSize += page.Lacing[i];
    return true;
}

// Granule position of the last page, which has to end the file and belong to the stream.
bool LastGranule(TQuickFile& file, uint32_t serial, int64_t* granule) {
    const int64_t size = file.Size();
    for (int64_t want : {int64_t(8 * 1024), int64_t(65536 + 65536)}) {
        const int64_t n = std::min(size, want);
        uint8_t* tail = Room(Buffers().Tail, n);
        if (!file.ReadAt(size - n, tail, n)) return false;
        for (int64_t i = n - 27; i >= 0; --i) {
            if (tail[i] != 'O' || std::memcmp(tail + i, "OggS", 4) != 0) continue;
            TOggPage page;
            if (!ParseOggPage(tail + i, n - i, page)) continue;
            if (i + page.HeaderSize() + page.DataSize != n) continue;    // not the last page
            if (page.Serial != serial || page.Granule < 0) return false; // chained, or none
            *granule = page.Granule;
            return true;
        }
        if (n == size) break;
    }
    return false;
}

bool ReadVorbis(TQuickFile& file, const THead& head, TQuickTags& out) {
    TBytes bytes(file, head);
    TOggPage first;
    if (!ParseOggPage(head.data(), int64_t(head.size()), first) || !(first.Flags & 0x02) ||
        first.Segments != 1 || first.Lacing[0] != 30)
        return false;
    const uint8_t* ident = bytes.At(first.HeaderSize(), 30);
    if (!ident || ident[0] != 1 || std::memcmp(ident + 1, "vorbis", 6) != 0 ||
        GetLE32(ident + 7) != 0)
        return false;
    const uint32_t chans = ident[11];
    const uint32_t rate = GetLE32(ident + 12);
    if (chans < 1 || chans > 8 || rate < 1000 || rate > 384000) return false;

    // The comment packet: the first packet of the pages that follow. Most often it lies on
    // one page inside the head and is parsed where it is.
    QByteArray joined;
    const uint8_t* c = nullptr;
    int64_t cSize = 0;
    int64_t pos = first.HeaderSize() + 30;
    for (bool done = false, firstPage = true; !done; firstPage = false) {
        const uint8_t* h = bytes.At(pos, 27);
        if (!h) return false;
        const int segs = h[26];
        h = bytes.At(pos, 27 + segs);
        TOggPage page;
        if (!h || !ParseOggPage(h, 27 + segs, page) || page.Serial != first.Serial) return false;
        int64_t take = 0;
        for (int i = 0; i < segs && !done; ++i) {
            take += page.Lacing[i];
            done = page.Lacing[i] < 255;
        }
        const int64_t pageData = page.DataSize;
        if (joined.size() + take > MaxCommentBytes) return false;
        const uint8_t* d = bytes.At(pos + 27 + segs, take);
        if (!d) return false;
        if (done && firstPage) {
            c = d;
            cSize = take;
        } else {
            joined.append(reinterpret_cast<const char*>(d), qsizetype(take));
        }
        pos += 27 + segs + pageData;
    }
    if (!c) {
        c = reinterpret_cast<const uint8_t*>(joined.constData());
        cSize = joined.size();
    }
    if (cSize < 7 || c[0] != 3 || std::memcmp(c + 1, "vorbis", 6) != 0) return false;
    TXiphFields x;
    if (!ParseXiph(c + 7, cSize - 7, x)) return false;

    int64_t granule = 0;
    if (!LastGranule(file, first.Serial, &granule)) return false;
    out.Freq = rate;
    out.Chans = chans;
    out.Frames = uint64_t(granule);
    TakeXiph(x, out);
    out.Format = TQuickTags::FormatVorbis;
    return true;
}

// ---------------- FLAC ----------------

bool ReadFlac(TQuickFile& file, const THead& head, TQuickTags& out) {
    TBytes bytes(file, head);
    const int64_t size = file.Size();
    // An ID3v1 tag at the end would be read too by the tag add-on.
    uint8_t tag[3];
    if (size >= 128 + 4 && file.ReadAt(size - 128, tag, 3) && std::memcmp(tag, "TAG", 3) == 0)
        return false;
    int64_t pos = 4;
    bool haveInfo = false, haveComment = false, last = false;
    TXiphFields x;
    for (int blocks = 0; !last; ++blocks) {
        if (blocks > 4096) return false;
        const uint8_t* h = bytes.At(pos, 4);
        if (!h) return false;
        last = (h[0] & 0x80) != 0;
        const int type = h[0] & 0x7F;
        const int64_t len = int64_t(h[1]) << 16 | int64_t(h[2]) << 8 | h[3];
        pos += 4;
        if (type == 127 || (len == 0 && type != 1 && type != 3)) return false;
        if (len > size - pos) return false;
        if (blocks == 0 && (type != 0 || len < 34)) return false;
        if (type == 0 && blocks == 0) {
            const uint8_t* s = bytes.At(pos, 34);
            if (!s) return false;
            out.Freq = uint32_t(s[10]) << 12 | uint32_t(s[11]) << 4 | s[12] >> 4;
            out.Chans = uint32_t((s[12] >> 1) & 7) + 1;
            out.Frames = uint64_t(s[13] & 0x0F) << 32 | GetBE32(s + 14);
            haveInfo = true;
        } else if (type == 4 && !haveComment) {
            if (len > MaxCommentBytes) return false;
            const uint8_t* c = bytes.At(pos, len);
            if (!c || !ParseXiph(c, len, x)) return false;
            haveComment = true;
        }
        pos += len;
    }
    if (!haveInfo || out.Frames == 0 || out.Freq < 1000 || out.Freq > 384000) return false;
    TakeXiph(x, out);
    out.Format = TQuickTags::FormatFlac;
    return true;
}

} // namespace

bool QuickReadTags(const QString& fileName, TQuickTags& out) {
    out = TQuickTags();
    // The tag add-on picks its reader by the extension: the content has to agree with it.
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0) return false;
    const QString ext = fileName.mid(dot + 1).toLower();
    TQuickTags::TFormat want;
    if (ext == "mp3" || ext == "mp2" || ext == "mp1")
        want = TQuickTags::FormatMpeg;
    else if (ext == "ogg" || ext == "oga")
        want = TQuickTags::FormatVorbis;
    else if (ext == "flac")
        want = TQuickTags::FormatFlac;
    else
        return false;

    TQuickFile file;
    if (!file.Open(fileName)) return false;
    THead head;
    head.n = size_t(std::min<int64_t>(file.Size(), HeadBlock));
    head.p = Room(Buffers().Head, HeadBlock);
    if (head.size() < 32 || !file.ReadAt(0, Buffers().Head.data(), int64_t(head.size())))
        return false;
    bool ok = false;
    if (want == TQuickTags::FormatVorbis)
        ok = std::memcmp(head.data(), "OggS", 4) == 0 && ReadVorbis(file, head, out);
    else if (want == TQuickTags::FormatFlac)
        ok = std::memcmp(head.data(), "fLaC", 4) == 0 && ReadFlac(file, head, out);
    else
        ok = std::memcmp(head.data(), "OggS", 4) != 0 && std::memcmp(head.data(), "fLaC", 4) != 0 &&
             std::memcmp(head.data(), "RIFF", 4) != 0 && ReadMpeg(file, head, out);
    if (!ok || out.Freq == 0 || out.Chans == 0) {
        out = TQuickTags();
        return false;
    }
    return true;
}
