// The own binary format and the file-level read and write of all three formats.
#include "PlaylistIO.h"
#include "FileNames.h"
#include "EntryNames.h"
#include "PlaylistLang.h"
#include "SafeFile.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace {

// Appends the UTF-8 form of text straight into the image: no temporary byte array per
// string, which is what makes a 100,000-entry save cheap.
class TImageWriter {
public:
    explicit TImageWriter(QByteArray& out) : Out(out) {}

    void Int32(int32_t v) {
        char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                     char((uint32_t(v) >> 24) & 0xFF)};
        Out.append(b, 4);
    }
    void Byte(bool v) { Out.append(v ? '\1' : '\0'); }

    void String(const QString& text) {
        const qsizetype lenPos = Out.size();
        Int32(0);
        const qsizetype n = text.size();
        if (n == 0) return;
        // Worst case three bytes per UTF-16 unit; a surrogate pair makes four from two.
        const qsizetype start = Out.size();
        Out.resize(start + 3 * n);
        char* p = Out.data() + start;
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
        const qsizetype written = p - (Out.data() + start);
        Out.resize(start + written);
        const int32_t count = int32_t(written);
        char* lp = Out.data() + lenPos;
        lp[0] = char(count & 0xFF);
        lp[1] = char((count >> 8) & 0xFF);
        lp[2] = char((count >> 16) & 0xFF);
        lp[3] = char((count >> 24) & 0xFF);
    }

private:
    QByteArray& Out;
};

// Artists, albums, genres, years, track numbers and extensions repeat across a large list;
// sharing one string per distinct text saves most of the allocations of a load.
class TStringPool {
public:
    // Sized from the image: a few slots for a short list, up to 8192 for a large one, and
    // nothing allocated until the first string arrives.
    explicit TStringPool(qsizetype imageBytes) {
        while (SlotCount < MaxSlots && qsizetype(SlotCount) * 256 < imageBytes)
            SlotCount *= 2;
    }
    QString Get(const char* p, qsizetype n) {
        if (n > 48) return QString::fromUtf8(p, n);
        if (Slots.empty()) Slots.resize(SlotCount);
        // A direct-mapped cache: a hit costs a hash and one compare, a miss just replaces
        // the slot. Keys point into the image, which outlives the pool.
        uint32_t h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 16777619u;
        TSlot& slot = Slots[h & (SlotCount - 1)];
        if (slot.Size == n && slot.Key && std::memcmp(slot.Key, p, size_t(n)) == 0)
            return slot.Text;
        slot.Key = p;
        slot.Size = n;
        slot.Text = QString::fromUtf8(p, n);
        return slot.Text;
    }

private:
    struct TSlot {
        const char* Key = nullptr;
        qsizetype Size = 0;
        QString Text;
    };
    static constexpr size_t MaxSlots = 8192;
    size_t SlotCount = 16; // a power of two
    std::vector<TSlot> Slots;
};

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
    bool String(QString* text, TStringPool* pool = nullptr) {
        int32_t count;
        if (!Int32(&count)) return false;
        if (count <= 0) { // a negative count stands for the empty string
            text->clear();
            return true;
        }
        if (count > End - P) // more than the file holds: a read error, never an allocation
            return false;
        *text = pool ? pool->Get(P, count) : QString::fromUtf8(P, count);
        P += count;
        return true;
    }

    // A file name: bytes that are not UTF-8 were stored as they are on disk.
    bool Path(QString* text) {
        int32_t count;
        if (!Int32(&count)) return false;
        if (count <= 0) {
            text->clear();
            return true;
        }
        if (count > End - P) return false;
        *text = FileNameFromBytes(P, count);
        P += count;
        return true;
    }

private:
    const char* P;
    const char* End;
};

bool readRecord(TImageReader& r, TPlaylistItem& e, TStringPool& pool) {
    return r.String(&e.fArtist, &pool) && r.String(&e.fTitle) && r.String(&e.fAlbum, &pool) &&
           r.String(&e.fGenre, &pool) && r.String(&e.fYear, &pool) && r.String(&e.fTrack, &pool) &&
           r.Path(&e.fFilename) && r.String(&e.fExtension, &pool) && r.Int32(&e.fSongLenght) &&
           r.Int32(&e.fSize) && r.Int32(&e.fDate) && r.Byte(&e.fIsZip) && r.Byte(&e.fHaveTag) &&
           r.Byte(&e.fShufflePlayed);
}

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
    w.String(e.fArtist);
    w.String(e.fTitle);
    w.String(e.fAlbum);
    w.String(e.fGenre);
    w.String(e.fYear);
    w.String(e.fTrack);
    w.String(e.fFilename);
    w.String(e.fExtension);
    w.Int32(e.fSongLenght);
    w.Int32(e.fSize);
    w.Int32(e.fDate);
    w.Byte(e.fIsZip);
    w.Byte(e.fHaveTag);
    w.Byte(e.fShufflePlayed);
}
} // namespace

QByteArray BuildOplImage(int count, const TGetItemFunc& getItem, const TProgressFunc& progress) {
    QByteArray image;
    image.reserve(5 + qsizetype(count > 0 ? count : 0) * 160);
    image.append(OplHeader, 5);
    TImageWriter w(image);
    int lastPercent = -1;
    for (int i = 0; i < count; ++i) {
        if (const TPlaylistItem* e = getItem(i)) writeRecord(w, *e);
        if (progress) {
            const int percent = int(int64_t(i) * 100 / (int64_t(count) + 1));
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(percent);
            }
        }
    }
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
    TStringPool pool(bytes.size());
    TPlaylistItem e;
    while (!r.AtEnd()) {
        if (!readRecord(r, e, pool)) return TPlaylistIOStatus::Truncated;
        e.fFilename = ResolvePlaylistPath(folder, e.fFilename);
        addItem(e);
        if (entries) *entries = ++added;
    }
    return TPlaylistIOStatus::Ok;
}

TPlaylistIOResult WritePlaylistFile(const QString& fileName, int count, const TGetItemFunc& getItem,
                                    const TLangConst& errorName, const TPlaylistIOHooks& hooks) {
    const QString format = formatOf(fileName);
    QByteArray image;
    if (format == ".opl")
        image = BuildOplImage(count, getItem, hooks.Progress);
    else if (format == ".pls")
        image = BuildPlsText(count, getItem);
    else if (format == ".m3u")
        image = BuildM3uText(count, getItem);
    else
        return {};
    TPlaylistIOResult result = commitImage(fileName, image);
    if (result.Ok()) {
        result.Entries = count;
    } else if (format != ".opl") {
        // The text formats report to the user; the own format hands the error to its caller.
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
        Buffer.append(FileNameBytes("File" + k + "=" + e.fFilename + "\r\nTitle" + k + "=" +
                                    e.fTitle + "\r\nArtist" + k + "=" + e.fArtist +
                                    "\r\nLenght" + k + "=" + QString::number(e.fSongLenght) +
                                    "\r\n"));
    } else {
        Buffer.append(FileNameBytes("#EXTINF:" + QString::number(e.fSongLenght) + "," +
                                    e.fArtist + " - " + e.fTitle + "\r\n" + e.fFilename +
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
