/*
 * Reads SubRip subtitles: each line shaped like "HH:MM:SS,mmm --> HH:MM:SS,mmm" starts a cue, and
 * the non-blank lines after it are its text. Cues are kept sorted by start, and LinesAt returns
 * the text of every cue covering a moment. ParseBytes decodes raw bytes first, Load reads a file,
 * and FindSubtitleBeside looks for a same-named .srt beside a video.
 */
#include "SubRip.h"
#include "SafeFile.h"
#include "TextFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

int64_t ParseSubtitleClock(QStringView t) {
    // Accepts exactly "HH:MM:SS", so hours run from 00 to 99.
    if (t.size() != 8 || t[2] != u':' || t[5] != u':') return -1;
    auto two = [&](int at) -> int {
        const QChar a = t[at], b = t[at + 1];
        // isDigit also accepts non-ASCII digits. The range test keeps only ASCII 0–9.
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9') return -1;
        return (a.unicode() - '0') * 10 + (b.unicode() - '0');
    };
    const int h = two(0), m = two(3), s = two(6);
    if (h < 0 || m < 0 || s < 0 || m > 59 || s > 59) return -1;
    // For example, "01:02:03" gives (62 * 60 + 3) * 1000 = 3723000.
    return ((int64_t(h) * 60 + m) * 60 + s) * 1000;
}

namespace {
// Three ASCII digits after the comma; anything else adds nothing.
int Millis(QStringView field) {
    // Fields other than three characters long, such as "5", add 0.
    if (field.size() != 3) return 0;
    int v = 0;
    for (QChar c : field) {
        if (c.unicode() < '0' || c.unicode() > '9') return 0;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

bool IsInteger(const QString& s) {
    bool ok = false;
    s.toLongLong(&ok);
    return ok;
}
} // namespace

TSubtitleTrack TSubtitleTrack::Parse(const QStringList& lines) {
    TSubtitleTrack track;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString s = lines[i].trimmed();
        // Skips cue numbers and blank lines.
        if (s.isEmpty() || IsInteger(s)) continue;
        const QStringView v(s);
        const int64_t start = ParseSubtitleClock(v.left(8));
        if (start < 0) continue;
        // Fixed positions: in "00:00:01,000 --> 00:00:04,000" the end clock starts at index 17 and
        // its milliseconds at index 26.
        const int64_t end = s.size() >= 25 ? ParseSubtitleClock(v.mid(17, 8)) : -1;
        if (end < 0) continue;
        TSubtitleCue cue;
        cue.StartMs = start + (s.size() >= 12 ? Millis(v.mid(9, 3)) : 0);
        cue.EndMs = end + (s.size() >= 29 ? Millis(v.mid(26, 3)) : 0);
        // The text runs to the next blank line. The outer loop visits those lines too but skips
        // them unless one parses as a time line.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString text = lines[j].trimmed();
            if (text.isEmpty()) break;
            cue.Lines << text;
        }
        // A cue that ends before it starts can never be due.
        if (cue.EndMs > cue.StartMs) track.Cues.push_back(std::move(cue));
    }
    // A stable sort keeps cues with equal starts in file order, which sets the order of their
    // lines in LinesAt.
    std::stable_sort(track.Cues.begin(), track.Cues.end(),
                     [](const TSubtitleCue& a, const TSubtitleCue& b) { return a.StartMs < b.StartMs; });
    return track;
}

TSubtitleTrack TSubtitleTrack::ParseBytes(const QByteArray& bytes) {
    return Parse(SplitTextLines(DecodeTextAutoDetect(bytes)));
}

bool TSubtitleTrack::Load(const QString& fileName) {
    QByteArray bytes;
    // On a failed read the track keeps its previous cues.
    if (ReadRegularFile(fileName, MaxFileBytes, &bytes) != TReadStatus::Ok) return false;
    *this = ParseBytes(bytes);
    return true;
}

QStringList TSubtitleTrack::LinesAt(int64_t ms) const {
    QStringList out;
    // Relies on Cues being sorted by StartMs: cues after last start later than ms. The end is
    // exclusive, so at ms == EndMs the cue is over.
    const auto last = std::upper_bound(Cues.begin(), Cues.end(), ms,
                                       [](int64_t t, const TSubtitleCue& c) { return t < c.StartMs; });
    for (auto it = Cues.begin(); it != last; ++it)
        if (ms < it->EndMs) out << it->Lines;
    return out;
}

QString FindSubtitleBeside(const QString& videoPath) {
    const QFileInfo video(videoPath);
    const QString wanted = video.completeBaseName() + ".srt";
    const QString exact = video.dir().filePath(wanted);
    // The exact name comes first. Otherwise the first case-insensitive match in name order is
    // used, for example "Film.SRT" for "Film.mp4".
    if (PathKindOf(exact) == TPathKind::Regular) return exact;
    const QStringList names = video.dir().entryList({"*"}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return video.dir().filePath(name);
    return QString();
}
