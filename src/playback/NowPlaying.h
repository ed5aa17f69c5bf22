#pragma once
// The now-playing panel's texts and motions, and the transport's small rules, kept out of
// the main window so they can be tested without one.

#include <QString>
#include <optional>

// ---- texts ----
QString FormatHMS(int seconds); // "hh:mm:ss"; negative counts as 0
QString IdleMarqueeText();
// "Artist - Title" trimmed, cut to 50 characters plus "...", then " [ hh:mm:ss ]".
QString SongLabelText(const QString& artist, const QString& title, int lengthSeconds);
// The time label's HTML: position (or blanks in the dark blink phase), "of", the length.
QString TimeLabelHtml(int position, int length, bool inversed, bool visible);
QString BalanceText(int position);  // "Balance: center", "Balance: 35% left", ...
QString TempoText(int barPosition); // the bar's minimum is at the top: the value is -position
QString PitchText(int barPosition);
QString SampleRateText(int position); // "Sample: 44.1KHz"
QString VolumeHintText(int volume);   // "Volume : 82%"

// ---- marquee ----
struct TMarqueeMotion {
    int x = 0, y = 0;
    int dx = 2, dy = 0;
    // One 33 ms step in the given mode (0 right, 1 left, 2 bounce, 3 still and centred).
    void Tick(int mode, int boxWidth, int boxHeight, int textWidth, int textHeight);
};

// ---- sample-rate bar ----
struct TSampleRateRange {
    bool enabled = false;
    int minimum = 0, maximum = 0, tick = 1, position = 1;
};
TSampleRateRange SampleRateRange(int rate);

// ---- transport ----
// The fade-out volume level (0..100), or nothing when no fade applies now.
std::optional<double> FadeOutLevel(int64_t lengthMs, int64_t positionMs, int fadingTime, bool muted,
                                   int volumeBar);
int NextIndex(int index, int count);     // wraps from the last to the first
int PreviousIndex(int index, int count); // wraps from the first to the last

struct TAction {
    int code = 0;
    int volume = -1; // for 103
};
// "101" ... "107" (103 followed by the volume); nothing for text that does not parse.
std::optional<TAction> ParseAction(const QString& text);


// ---- live stream titles ----
struct TStreamTitle {
    QString artist;
    QString title;
};
// Artist and title from an ICY meta text ("StreamTitle='Artist - Song';").
std::optional<TStreamTitle> ParseStreamTitle(const QString& meta);
