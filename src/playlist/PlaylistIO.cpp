// The own binary format and the file-level read and write of all three formats.
#include "PlaylistIO.h"
#include "FileNames.h"
#include "EntryNames.h"
#include "PlaylistLang.h"
#include "SafeFile.h"

#include <QFile>
#include <QHashFunctions>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Appends records to a byte array through a raw pointer: the array grows by doubling and is
// cut to what was written only by Sync(), so a string costs no resize and no temporary byte
// array, which is what makes a 200,000-entry save cheap.
class TImageWriter {
public:
    explicit TImageWriter(QByteArray& out) : Out(out), Len(out.size()) {}
    ~TImageWriter() { Sync(); }
    TImageWriter(const TImageWriter&) = delete;
    TImageWriter& operator=(const TImageWriter&) = delete;

    qsizetype Size() const { return Len; }
    // The array's size becomes what was written.
    void Sync() { Out.resize(Len); }
    // Forgets what was written (it went to the file); the array keeps its room.
    void Rewind() { Len = 0; }
    const char* Data() const { return Out.constData(); }

    void Int32(int32_t v) {
        put32(room(4), v);
        Len += 4;
    }
    void Byte(bool v) {
        *room(1) = v ? '\1' : '\0';
        Len += 1;
    }

    // One string of the format; a path comes as its folder and name, written as one.
    void String(QAnyStringView text, QAnyStringView more = {}) {
        // Worst case three bytes per UTF-16 unit; a surrogate pair makes four from two.
        char* start = room(4 + 3 * (text.size() + more.size()));
        char* p = encode(start + 4, text);
        p = encode(p, more);
        put32(start, int32_t(p - start - 4));
        Len += p - start;
    }

private:
    char* room(qsizetype n) {
        if (Len + n > Out.size()) Out.resize(std::max(Len + n, 2 * Out.size() + 4096));
        return Out.data() + Len;
    }
    static void put32(char* p, int32_t v) {
        p[0] = char(v & 0xFF);
        p[1] = char((v >> 8) & 0xFF);
        p[2] = char((v >> 16) & 0xFF);
        p[3] = char((uint32_t(v) >> 24) & 0xFF);
    }

    static char* encode(char* p, QAnyStringView any) {
        if (ViewKind(any) == TViewKind::Utf8) {
            std::memcpy(p, any.data(), size_t(any.size()));
            return p + any.size();
        }
        if (ViewKind(any) == TViewKind::Latin1) {
            const auto* s = reinterpret_cast<const unsigned char*>(any.data());
            for (qsizetype i = 0, n = any.size(); i < n; ++i) {
                if (s[i] < 0x80) {
                    *p++ = char(s[i]);
                } else {
                    *p++ = char(0xC0 | (s[i] >> 6));
                    *p++ = char(0x80 | (s[i] & 0x3F));
                }
            }
            return p;
        }
        const QStringView text = Utf16Of(any);
        const qsizetype n = text.size();
        const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
        for (qsizetype i = 0; i < n; ++i) {
            uint32_t c = s[i];
            if (c < 0x80) {
                *p++ = char(c);
                continue;
            }
            if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
                continue;
            }
            if (c >= 0xD800 && c <= 0xDFFF) {
                if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
                    *p++ = char(0xF0 | (c >> 18));
                    *p++ = char(0x80 | ((c >> 12) & 0x3F));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                    continue;
                }
                if (c >= 0xDC80 && c <= 0xDCFF) { // a file name's byte that is not UTF-8
                    *p++ = char(c - 0xDC00);
                    continue;
                }
                c = 0xFFFD; // a lone surrogate has no UTF-8 form
            }
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
        return p;
    }

    QByteArray& Out;
    qsizetype Len;
};

// Folders, artists, albums, genres, years, track numbers and extensions repeat across a
// large list. Each text met once in an image is kept here keyed by its bytes there: a hit
// costs a hash and one compare, with no lock and no string made; only a miss goes to the
// program-wide shared strings. Keys point into the image, which outlives the cache.
class TTextCache {
public:
    template <typename TMake>
    TSharedText Get(const char* p, qsizetype n, TMake make) {
        if (n <= 0) return {};
        const uint32_t h = uint32_t(qHashBits(p, size_t(n), 0x9E3779B9u));
        if (!Slots.empty()) {
            const size_t mask = Slots.size() - 1;
            for (size_t i = h & mask; Slots[i].Key; i = (i + 1) & mask) {
                const TSlot& s = Slots[i];
                if (s.Hash == h && s.Size == n && std::memcmp(s.Key, p, size_t(n)) == 0)
                    return s.Text;
            }
        }
        TSharedText text = make(p, n);
        // A list of only distinct texts gains nothing from the cache: past a bound it
        // stops growing and the rest go to the shared strings directly.
        if (Used >= MaxUsed) return text;
        if ((Used + 1) * 2 > Slots.size()) grow();
        place({p, n, h, text});
        ++Used;
        return text;
    }

private:
    struct TSlot {
        const char* Key = nullptr;
        qsizetype Size = 0;
        uint32_t Hash = 0;
        TSharedText Text;
    };

    void place(TSlot&& slot) {
        const size_t mask = Slots.size() - 1;
        size_t i = slot.Hash & mask;
        while (Slots[i].Key)
            i = (i + 1) & mask;
        Slots[i] = std::move(slot);
    }
    void grow() {
        std::vector<TSlot> old(Slots.empty() ? 16 : Slots.size() * 2);
        old.swap(Slots);
        for (TSlot& s : old)
            if (s.Key) place(std::move(s));
    }

    static constexpr size_t MaxUsed = size_t(1) << 18;
    size_t Used = 0;
    std::vector<TSlot> Slots; // a power of two, at most half full
};

bool isAscii(const char* p, qsizetype n) {
    unsigned char any = 0;
    for (qsizetype i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

// Most names and titles are ASCII: those are taken straight from the image, and only the
// others are decoded (into a buffer kept from entry to entry).
QAnyStringView decodeView(QString& scratch, const char* p, qsizetype n, bool fileName) {
    if (isAscii(p, n)) return QLatin1StringView(p, n);
    scratch = fileName ? FileNameFromBytes(p, n) : QString::fromUtf8(p, n);
    return scratch;
}

// Reads from the loaded image; every read checks what is left first.
class TImageReader {
public:
    TImageReader(const char* data, qsizetype size) : P(data), End(data + size) {}
    bool AtEnd() const { return P >= End; }

    bool Int32(int32_t* v) {
        if (End - P < 4) return false;
        const auto* u = reinterpret_cast<const unsigned char*>(P);
        *v = int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 |
                     uint32_t(u[3]) << 24);
        P += 4;
        return true;
    }
    bool Byte(bool* v) {
        if (P >= End) return false;
        *v = *P++ != 0;
        return true;
    }
    // A string's bytes; a negative count stands for the empty string.
    bool Bytes(const char** bytes, qsizetype* size) {
        int32_t count;
        if (!Int32(&count)) return false;
        if (count <= 0) {
            *bytes = P;
            *size = 0;
            return true;
        }
        if (count > End - P) // more than the file holds: a read error, never an allocation
            return false;
        *bytes = P;
        *size = count;
        P += count;
        return true;
    }
    bool Shared(TSharedText* text, TTextCache& cache) {
        const char* p;
        qsizetype n;
        if (!Bytes(&p, &n)) return false;
        *text = cache.Get(p, n, [](const char* b, qsizetype size) {
            return TSharedText(QString::fromUtf8(b, size));
        });
        return true;
    }

private:
    const char* P;
    const char* End;
};

// One record of the own format, in its field order. The path is split into its folder,
// shared with the entry before when it is the same, and its name.
class TRecordReader {
public:
    explicit TRecordReader(QString folder) : PlaylistFolder(std::move(folder)) {}

    bool Read(TImageReader& r, TPlaylistItem& e) {
        TSharedText artist, album, genre, year, track, extension;
        const char *titleBytes, *path;
        qsizetype titleSize, pathSize;
        if (!(r.Shared(&artist, Texts) && r.Bytes(&titleBytes, &titleSize) &&
              r.Shared(&album, Texts) && r.Shared(&genre, Texts) && r.Shared(&year, Texts) &&
              r.Shared(&track, Texts) && r.Bytes(&path, &pathSize) &&
              r.Shared(&extension, Texts) && r.Int32(&e.fSongLenght) && r.Int32(&e.fSize) &&
              r.Int32(&e.fDate) && r.Byte(&e.fIsZip) && r.Byte(&e.fHaveTag) &&
              r.Byte(&e.fShufflePlayed)))
            return false;
        e.SetArtist(std::move(artist));
        e.SetAlbum(std::move(album));
        e.SetGenre(std::move(genre));
        e.SetYear(std::move(year));
        e.SetTrack(std::move(track));
        e.SetExtension(std::move(extension));
        const QAnyStringView title = decodeView(Title, titleBytes, titleSize, false);
        const bool absolute = pathSize > 0 && path[0] == '/';
        if (pathSize > 0 && !absolute && !isUrl(path, pathSize)) {
            // A relative path may live beside the playlist: the rare case, done in full.
            const QString resolved =
                ResolvePlaylistPath(PlaylistFolder, FileNameFromBytes(path, pathSize));
            const qsizetype cut = FolderPartLength(resolved);
            e.SetFilenameAndTitle(TSharedText(QStringView(resolved).left(cut)),
                                  QStringView(resolved).mid(cut), title);
            return true;
        }
        qsizetype cut = pathSize;
        while (cut > 0 && path[cut - 1] != '/') // '/' is never part of a longer UTF-8 form
            --cut;
        if (cut != LastFolderSize || std::memcmp(path, LastFolderBytes, size_t(cut)) != 0) {
            LastFolderBytes = path;
            LastFolderSize = cut;
            LastFolder = Folders.Get(path, cut, [](const char* b, qsizetype n) {
                return TSharedText(isAscii(b, n) ? QString::fromLatin1(b, n)
                                                 : FileNameFromBytes(b, n));
            });
        }
        e.SetFilenameAndTitle(LastFolder, decodeView(Name, path + cut, pathSize - cut, true),
                              title);
        return true;
    }

private:
    static bool isUrl(const char* p, qsizetype n) {
        for (qsizetype i = 0; i + 3 <= n; ++i)
            if (p[i] == ':' && p[i + 1] == '/' && p[i + 2] == '/') return true;
        return false;
    }

    TTextCache Texts, Folders; // a folder's bytes decode as a file name, the rest as UTF-8
    QString PlaylistFolder;
    QString Title, Name;
    const char* LastFolderBytes = nullptr;
    qsizetype LastFolderSize = -1;
    TSharedText LastFolder;
};

QString formatOf(const QString& fileName) {
    return LowerExt(fileName);
}

TPlaylistIOResult commitImage(const QString& fileName, const QByteArray& image) {
    TPlaylistIOResult result;
    // Through a temporary file and a rename: a failed save never leaves half a playlist
    // where the last good one was.
    QString error;
    if (!ReplaceFileContents(fileName, image, &error)) {
        result.Status = TPlaylistIOStatus::CannotWrite;
        result.Message = error;
    }
    return result;
}

} // namespace

namespace {
void writeRecord(TImageWriter& w, const TPlaylistItem& e) {
    w.String(e.Artist());
    w.String(e.TitleView());
    w.String(e.Album());
    w.String(e.Genre());
    w.String(e.Year());
    w.String(e.Track());
    w.String(e.Folder(), e.NameView());
    w.String(e.Extension());
    w.Int32(e.fSongLenght);
    w.Int32(e.fSize);
    w.Int32(e.fDate);
    w.Byte(e.fIsZip);
    w.Byte(e.fHaveTag);
    w.Byte(e.fShufflePlayed);
}

// The records of an own-format list in row order; after each, drain(writer) may hand the
// bytes gathered so far on (and rewind the writer). False when drain failed.
template <class Drain>
bool writeOplRecords(TImageWriter& w, int count, const TGetItemFunc& getItem,
                     const TProgressFunc& progress, Drain drain) {
    int lastPercent = -1;
    for (int i = 0; i < count; ++i) {
        if (const TPlaylistItem* e = getItem(i)) writeRecord(w, *e);
        if (!drain(w)) return false;
        if (progress) {
            const int percent = int(int64_t(i) * 100 / (int64_t(count) + 1));
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(percent);
            }
        }
    }
    return true;
}

// The own format straight into the temporary file, a megabyte at a time: a large library is
// never held twice, and the buffer stays warm instead of a fresh image being faulted in.
TPlaylistIOResult writeOplFile(const QString& fileName, int count, const TGetItemFunc& getItem,
                               const TProgressFunc& progress) {
    constexpr qsizetype Chunk = qsizetype(1) << 20;
    TPlaylistIOResult result;
    TReplaceFile file(fileName);
    if (!file.Open()) {
        result.Status = TPlaylistIOStatus::CannotWrite;
        result.Message = file.ErrorString();
        return result;
    }
    QByteArray buffer;
    buffer.reserve(Chunk + 4096);
    TImageWriter w(buffer);
    const auto put = [&file](TImageWriter& w) {
        const bool ok = file.Temp().write(w.Data(), w.Size()) == w.Size();
        w.Rewind();
        return ok;
    };
    bool ok = file.Temp().write(OplHeader, 5) == 5 &&
              writeOplRecords(w, count, getItem, progress, [&](TImageWriter& w) {
                  return w.Size() < Chunk || put(w);
              }) &&
              put(w);
    if (!ok) {
        result.Status = TPlaylistIOStatus::CannotWrite;
        result.Message = file.Temp().errorString();
    } else if (!file.Commit()) {
        result.Status = TPlaylistIOStatus::CannotWrite;
        result.Message = file.ErrorString();
    } else {
        result.Entries = count;
    }
    return result;
}
} // namespace

QByteArray BuildOplImage(int count, const TGetItemFunc& getItem, const TProgressFunc& progress) {
    QByteArray image;
    image.reserve(5 + qsizetype(count > 0 ? count : 0) * 160);
    image.append(OplHeader, 5);
    TImageWriter w(image);
    writeOplRecords(w, count, getItem, progress, [](TImageWriter&) { return true; });
    w.Sync();
    return image;
}

TPlaylistIOStatus ParseOplImage(const QByteArray& bytes, const QString& folder,
                                const TAddItemFunc& addItem, int* entries) {
    int added = 0;
    if (entries) *entries = 0;
    char header[5] = {0, 0, 0, 0, 0};
    std::memcpy(header, bytes.constData(), size_t(qMin<qsizetype>(5, bytes.size())));
    if (std::memcmp(header, OplHeader, 5) != 0) return TPlaylistIOStatus::WrongFormat;
    TImageReader r(bytes.constData() + 5, bytes.size() - 5);
    TRecordReader records(folder);
    TPlaylistItem e;
    while (!r.AtEnd()) {
        if (!records.Read(r, e)) return TPlaylistIOStatus::Truncated;
        addItem(e);
        if (entries) *entries = ++added;
    }
    return TPlaylistIOStatus::Ok;
}

TPlaylistIOResult WritePlaylistFile(const QString& fileName, int count, const TGetItemFunc& getItem,
                                    const TLangConst& errorName, const TPlaylistIOHooks& hooks) {
    const QString format = formatOf(fileName);
    // The own format reports its errors to its caller.
    if (format == ".opl") return writeOplFile(fileName, count, getItem, hooks.Progress);
    QByteArray image;
    if (format == ".pls")
        image = BuildPlsText(count, getItem);
    else if (format == ".m3u")
        image = BuildM3uText(count, getItem);
    else
        return {};
    TPlaylistIOResult result = commitImage(fileName, image);
    if (result.Ok()) {
        result.Entries = count;
    } else {
        // The text formats report to the user.
        result.Message = LangText(errorName);
        if (hooks.ShowMessage) hooks.ShowMessage(result.Message);
    }
    return result;
}

TPlaylistIOResult ReadPlaylistFile(const QString& fileName, const TAddItemFunc& addItem,
                                   const TAddRawFileFunc& addRawFile, const TLangConst& errorName,
                                   const TPlaylistIOHooks& hooks) {
    TPlaylistIOResult result;
    const QString format = formatOf(fileName);
    if (format != ".opl" && format != ".pls" && format != ".m3u") return result;
    // Only a regular file: a named pipe would block the open, a device would never end.
    if (const TPathKind kind = PathKindOf(fileName);
        kind != TPathKind::Regular && kind != TPathKind::Missing) {
        result.Status = TPlaylistIOStatus::CannotOpen;
        result.Message = QString("\"%1\" is %2").arg(fileName, PathKindText(kind));
        return result;
    }
    QFile file;
    if (!OpenFileByName(file, fileName, QIODevice::ReadOnly)) {
        result.Status = TPlaylistIOStatus::CannotOpen;
        result.Message = file.errorString();
        return result;
    }
    // Mapped rather than copied: a large library is parsed straight from the page cache.
    QByteArray bytes;
    const qint64 size = file.size();
    uchar* mapped = size > 0 && size < (qint64(1) << 31) ? file.map(0, size) : nullptr;
    if (mapped)
        bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size));
    else
        bytes = file.readAll();
    const QString folder = FolderOf(fileName);
    if (format == ".opl") {
        result.Status = ParseOplImage(bytes, folder, addItem, &result.Entries);
        if (result.Status == TPlaylistIOStatus::WrongFormat) {
            result.Message = LangText(errorName);
            if (hooks.ShowMessage) hooks.ShowMessage(result.Message);
        } else if (result.Status == TPlaylistIOStatus::Truncated) {
            result.Message = LangText(SPlaylistTruncated);
        }
    } else if (format == ".pls") {
        result.Entries = ParsePlsText(bytes, folder, addItem);
    } else {
        result.Entries = ParseM3uText(bytes, folder, addItem, addRawFile);
    }
    return result;
}

TPlaylistStreamWriter::TPlaylistStreamWriter(QString fileName)
    : FileName(std::move(fileName)), Format(formatOf(FileName)) {}

TPlaylistStreamWriter::~TPlaylistStreamWriter() = default;

bool TPlaylistStreamWriter::Open(QString* error) {
    if (Format != ".opl" && Format != ".pls" && Format != ".m3u") {
        if (error) *error = "\"" + FileName + "\" is not a playlist (.opl, .pls or .m3u)";
        return false;
    }
    File = std::make_unique<TReplaceFile>(FileName);
    if (!File->Open()) {
        if (error) *error = File->ErrorString();
        File.reset();
        return false;
    }
    if (Format == ".opl")
        Buffer.append(OplHeader, 5);
    else
        Buffer.append(Format == ".pls" ? "[Playlist]\r\n" : "#EXTM3U\r\n");
    return true;
}

bool TPlaylistStreamWriter::flush(bool force) {
    if (Failed || !File) return false;
    if (!force && Buffer.size() < (1 << 20)) return true;
    if (File->Temp().write(Buffer) != Buffer.size()) Failed = true;
    Buffer.clear();
    return !Failed;
}

bool TPlaylistStreamWriter::Add(const TPlaylistItem& e) {
    if (!File || Failed) return false;
    ++Count_;
    if (Format == ".opl") {
        TImageWriter w(Buffer);
        writeRecord(w, e);
    } else if (Format == ".pls") {
        const QString k = QString::number(Count_);
        Buffer.append(FileNameBytes("File" + k + "=" + e.Filename() + "\r\nTitle" + k + "=" +
                                    e.Title() + "\r\nArtist" + k + "=" + e.Artist() +
                                    "\r\nLenght" + k + "=" + QString::number(e.fSongLenght) +
                                    "\r\n"));
    } else {
        Buffer.append(FileNameBytes("#EXTINF:" + QString::number(e.fSongLenght) + "," +
                                    e.Artist() + " - " + e.Title() + "\r\n" + e.Filename() +
                                    "\r\n"));
    }
    return flush(false);
}

bool TPlaylistStreamWriter::Finish(QString* error) {
    if (!File) return false;
    if (Format == ".pls") Buffer.append(("NumberOfEntries=" + QString::number(Count_) + "\r\n").toUtf8());
    const bool ok = flush(true) && File->Commit();
    if (!ok && error) *error = Failed ? File->Temp().errorString() : File->ErrorString();
    File.reset();
    return ok;
}
