// PLS and M3U: text playlists in UTF-8, lines ended by CR LF when written.
#include "EntryNames.h"
#include "PlaylistIO.h"

#include <QHash>
#include <QStringList>
#include <cstring>

namespace {

// Lines split at CR, LF or CR LF, after a UTF-8 byte-order mark is dropped.
QStringList textLines(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
    const QString text = QString::fromUtf8(view);
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

// The same lines one at a time, decoded as they are taken: a list of millions of lines is
// never held twice. CR and LF bytes never occur inside a UTF-8 sequence, so splitting the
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
        *line = QString::fromUtf8(P, e - P);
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
    e.fFilename = path;
    e.fExtension = LowerExt(path);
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
    return text.toUtf8();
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
        lines << "File" + k + "=" + e->fFilename << "Title" + k + "=" + e->fTitle
              << "Artist" + k + "=" + e->fArtist
              << "Lenght" + k + "=" + QString::number(e->fSongLenght);
    }
    lines << "NumberOfEntries=" + QString::number(n);
    return joinCrLf(lines);
}

int ParsePlsText(const QByteArray& bytes, const QString& folder, const TAddItemFunc& addItem) {
    const QStringList lines = textLines(bytes);
    // First line wins for a key; keys compare without case and are not trimmed.
    QHash<QString, QString> values;
    values.reserve(lines.size());
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QString key = line.left(eq).toLower();
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1));
    }
    // The count is outside data: a file can describe at most one entry per line.
    const int n =
        qMin<qsizetype>(qMax(0, toIntOrZero(values.value("numberofentries"))), lines.size());
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        TPlaylistItem e = entryFromPath(ResolvePlaylistPath(folder, values.value("file" + k)));
        e.fArtist = values.value("artist" + k);
        e.fTitle = values.value("title" + k);
        e.fSongLenght = toIntOrZero(values.value("lenght" + k));
        addItem(e);
    }
    return n;
}

QByteArray BuildM3uText(int count, const TGetItemFunc& getItem) {
    QStringList lines{"#EXTM3U"};
    for (int i = 0; i < count; ++i) {
        const TPlaylistItem* e = getItem(i);
        if (!e) continue;
        lines << "#EXTINF:" + QString::number(e->fSongLenght) + "," + e->fArtist + " - " + e->fTitle
              << e->fFilename;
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
            ArtistTitleFromName(name, &e.fArtist, &e.fTitle);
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
