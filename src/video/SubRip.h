#pragma once
// SubRip (.srt) subtitles: parsed once into cues sorted by start time, looked up by the
// playing position in milliseconds.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TSubtitleCue {
    int64_t StartMs = 0;
    int64_t EndMs = 0; // exclusive
    QStringList Lines; // trimmed, as in the file
};

class TSubtitleTrack {
public:
    // Files above this are not read at all.
    static constexpr qint64 MaxFileBytes = 16 << 20;

    // The cues of an .srt text. A timing line is "hh:mm:ss,mmm --> hh:mm:ss,mmm" at fixed
    // columns; its text is the lines after it up to an empty one. Lines that do not time
    // anything are skipped; a malformed millisecond field counts as 0.
    static TSubtitleTrack Parse(const QStringList& lines);
    // Decodes (BOM, UTF-8 or Windows-1252) and parses; CR LF and LF both end lines.
    static TSubtitleTrack ParseBytes(const QByteArray& bytes);
    // False (and the track left as it was) for a missing, non-regular or oversized file.
    bool Load(const QString& fileName);

    bool IsEmpty() const { return Cues.empty(); }
    void Clear() { Cues.clear(); }
    const std::vector<TSubtitleCue>& AllCues() const { return Cues; }
    // The lines due at that time: every cue with start <= t < end, earlier starts first
    // (file order among equal starts).
    QStringList LinesAt(int64_t ms) const;

private:
    std::vector<TSubtitleCue> Cues; // sorted by StartMs, stable
};

// "hh:mm:ss" as milliseconds; -1 when the text is not such a time.
int64_t ParseSubtitleClock(QStringView text);

// The .srt file beside a video: same folder, same base name, extension ".srt", the name
// compared without regard to case. Empty when there is none.
QString FindSubtitleBeside(const QString& videoPath);
