// PLS and M3U: text playlists in UTF-8, lines ended by CR LF when written. A file name that
// is not UTF-8 is written as its own bytes and read back to the same name.
#include "EntryNames.h"
#include "FileNames.h"
#include "PlaylistIO.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Lines split at CR, LF or CR LF after a UTF-8 byte-order mark is dropped, decoded one at a
// time as they are taken: a list of millions of lines is never held twice. CR and LF bytes never occur inside a UTF-8 sequence, so splitting the
// bytes gives what splitting the decoded text gives.
class TLineReader {
public:
    explicit TLineReader(const QByteArray& bytes) : P(bytes.constData()), End(P + bytes.size()) {
        if (End - P >= 3 && std::memcmp(P, "\xEF\xBB\xBF", 3) == 0) P += 3;
    }
    bool Next(QString* line) {
        if (P >= End) return false;
        const char* e = P;
        while (e < End && *e != '\r' && *e != '\n')
            ++e;
        *line = FileNameFromBytes(P, e - P);
        if (e < End && *e == '\r' && e + 1 < End && e[1] == '\n') ++e;
        P = e < End ? e + 1 : e;
        return true;
    }

private:
    const char* P;
    const char* End;
};

// Spaces and control characters at both ends go; other white space (no-break space) stays.
QString trimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= ' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= ' ')
        --e;
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

int toIntOrZero(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : 0;
}

TPlaylistItem entryFromPath(const QString& path) {
    TPlaylistItem e;
    e.SetFilename(path);
    e.SetExtension(LowerExt(path));
    // A saved archive member ("a.zip/x/y.mp3") must come back as one, or it cannot play.
    e.fIsZip = IsArchiveFile(path) || IsArchiveMemberPath(path);
    return e;
}

QByteArray joinCrLf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return FileNameBytes(text);
}

} // namespace

QByteArray BuildPlsText(int count, const TGetItemFunc& getItem) {
    QStringList lines{"[Playlist]"};
    // Entries that cannot be read are left out; the numbers stay consecutive.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const TPlaylistItem* e = getItem(i);
        if (!e) continue;
        const QString k = QString::number(++n);
        lines << "File" + k + "=" + e->Filename() << "Title" + k + "=" + e->Title()
              << "Artist" + k + "=" + e->Artist()
              << "Lenght" + k + "=" + QString::number(e->fSongLenght);
    }
    lines << "NumberOfEntries=" + QString::number(n);
    return joinCrLf(lines);
}

namespace {
// The "key=value" lines of a PLS file as offsets into its bytes, looked up by key without
// regard to ASCII case; the first line of a key wins. Twenty bytes a line instead of two
// strings: a list of millions of entries is not held several times over.
class TPlsIndex {
public:
    explicit TPlsIndex(const QByteArray& bytes) : Data(bytes.constData()) {
        const char* p = Data;
        const char* end = Data + bytes.size();
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        while (p < end) {
            const char* e = p;
            while (e < end && *e != '\r' && *e != '\n')
                ++e;
            ++LineCount;
            const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(e - p)));
            if (eq)
                Lines.push_back({hashOf(p, eq - p), uint32_t(p - Data), uint32_t(eq - p),
                                 uint32_t(e - eq - 1), uint32_t(Lines.size())});
            if (e < end && *e == '\r' && e + 1 < end && e[1] == '\n') ++e;
            p = e + 1;
        }
        std::sort(Lines.begin(), Lines.end(), [](const TLine& a, const TLine& b) {
            return a.Hash != b.Hash ? a.Hash < b.Hash : a.Order < b.Order;
        });
    }
    qsizetype Lines_() const { return LineCount; }
    // key: lower-case ASCII.
    QString Value(const QByteArray& key) const {
        const uint32_t h = hashOf(key.constData(), key.size());
        auto it = std::lower_bound(Lines.begin(), Lines.end(), h,
                                   [](const TLine& l, uint32_t v) { return l.Hash < v; });
        for (; it != Lines.end() && it->Hash == h; ++it)
            if (it->KeyLen == uint32_t(key.size()) && sameKey(Data + it->Start, key))
                return FileNameFromBytes(Data + it->Start + it->KeyLen + 1, it->ValueLen);
        return {};
    }

private:
    struct TLine {
        uint32_t Hash, Start, KeyLen, ValueLen, Order;
    };
    static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
    static uint32_t hashOf(const char* p, qsizetype n) {
        uint32_t h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ uint8_t(lower(p[i]))) * 16777619u;
        return h;
    }
    static bool sameKey(const char* p, const QByteArray& key) {
        for (qsizetype i = 0; i < key.size(); ++i)
            if (lower(p[i]) != key[i]) return false;
        return true;
    }
    const char* Data;
    std::vector<TLine> Lines;
    qsizetype LineCount = 0;
};
} // namespace

int ParsePlsText(const QByteArray& bytes, const QString& folder, const TAddItemFunc& addItem) {
    // Offsets are 32 bits; the reader maps files below 2 GiB only.
    if (bytes.size() >= (qsizetype(1) << 32)) return 0;
    const TPlsIndex values(bytes);
    // The count is outside data: a file can describe at most one entry per line.
    const int n = int(qMin<qsizetype>(qMax(0, toIntOrZero(values.Value("numberofentries"))),
                                      values.Lines_()));
    for (int i = 1; i <= n; ++i) {
        const QByteArray k = QByteArray::number(i);
        TPlaylistItem e = entryFromPath(ResolvePlaylistPath(folder, values.Value("file" + k)));
        e.SetArtist(values.Value("artist" + k));
        e.SetTitle(values.Value("title" + k));
        e.fSongLenght = toIntOrZero(values.Value("lenght" + k));
        addItem(e);
    }
    return n;
}

QByteArray BuildM3uText(int count, const TGetItemFunc& getItem) {
    QStringList lines{"#EXTM3U"};
    for (int i = 0; i < count; ++i) {
        const TPlaylistItem* e = getItem(i);
        if (!e) continue;
        lines << "#EXTINF:" + QString::number(e->fSongLenght) + "," + e->Artist() + " - " + e->Title()
              << e->Filename();
    }
    return joinCrLf(lines);
}

int ParseM3uText(const QByteArray& bytes, const QString& folder, const TAddItemFunc& addItem,
                 const TAddRawFileFunc& addRawFile) {
    TLineReader lines(bytes);
    int entries = 0;
    QString raw;
    while (lines.Next(&raw)) {
        const QString line = trimControls(raw);
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1String("#EXTINF"), Qt::CaseInsensitive)) {
            // The comma is looked for from the "F" of "#EXTINF" on; the length sits
            // between the colon and that comma.
            const qsizetype comma = line.indexOf(',', 6);
            int duration = 0;
            QString display = line;
            if (comma >= 0) {
                if (comma > 8) duration = toIntOrZero(line.mid(8, comma - 8));
                display = line.mid(comma + 1);
            }
            // The display text is taken as a file name: its extension (from the last dot)
            // goes, which is why "Mr. X - Song" loses all but "Mr".
            QString name =
                display.mid(qMax(display.lastIndexOf('\\'), display.lastIndexOf(':')) + 1);
            const qsizetype dot = name.lastIndexOf('.');
            if (dot >= 0) name.truncate(dot);
            const QString path = lines.Next(&raw) ? trimControls(raw) : QString();
            TPlaylistItem e = entryFromPath(ResolvePlaylistPath(folder, path));
            QString artist, title;
            ArtistTitleFromName(name, &artist, &title);
            e.SetArtist(artist);
            e.SetTitle(title);
            e.fSongLenght = duration;
            addItem(e);
            ++entries;
        } else if (line.startsWith(QLatin1String("#EXTM3U"), Qt::CaseInsensitive)) {
            continue;
        } else {
            if (addRawFile) addRawFile(line);
            ++entries;
        }
    }
    return entries;
}
