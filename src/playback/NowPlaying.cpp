/*
 * Builds the now-playing panel's display strings from plain numbers, steps the scrolling marquee,
 * and holds small transport rules: sample-rate bar limits, the fade-out level, wrapping playlist
 * indexes, and parsing of action codes and stream titles. The functions keep no state of their
 * own; only Tick changes anything, the fields of its TMarqueeMotion.
 */
#include "NowPlaying.h"
#include "StationInfo.h"
#include "CommonProc.h"
#include "PlaybackTexts.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>

// Example: 3725 gives "01:02:05". Hours are not capped at two digits.
QString FormatHMS(int seconds) {
    if (seconds < 0) seconds = 0;
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

QString IdleMarqueeText() {
    return "--- " + LangText(SFullApplicationName) + " " + LangText(SBy) + ": " +
           LangText(SAuthorCredit) + " ---";
}

QString SongLabelText(const QString& artist, const QString& title, int lengthSeconds) {
    // An empty artist leaves "- title" after trimming. Text longer than 50 characters is cut and
    // gets "...", so at most 53 characters come before the bracket.
    QString text = (artist + " - " + title).trimmed();
    if (text.size() > 50) text = text.left(50) + "...";
    return text + " [ " + FormatHMS(lengthSeconds) + " ]";
}

QString TimeLabelHtml(int position, int length, bool inversed, bool visible) {
    const QString format = inversed ? "- hh:mm:ss" : "hh:mm:ss";
    // When hidden, the position becomes spaces: 14 for the plain format and 16 for the inverted
    // one.
    const QString shown = !visible ? QString(int(format.size()) + 6, ' ')
                                   : (inversed ? "- " : "") + FormatHMS(position);
    return "<p align=\"right\">" + shown + " " + LangText(SOf) + " " + FormatHMS(length) + "</p>";
}

QString BalanceText(int position) {
    QString text;
    if (position == 0)
        text = LangText(SCenter);
    else if (position == -100)
        text = LangText(SLeft);
    else if (position == 100)
        text = LangText(SRight);
    else
        text = QString::number(std::abs(position)) + "% " +
               (position < 0 ? LangText(SLeft) : LangText(SRight));
    return LangText(SBalance) + ": " + text;
}

QString TempoText(int barPosition) {
    // Example: bar position -10 shows "10%", and +10 shows "-10%".
    return LangText(STempo) + ": " + QString::number(-barPosition) + "%";
}

QString PitchText(int barPosition) {
    return LangText(SPicth) + ": " + QString::number(-barPosition) + "%";
}

QString SampleRateText(int position) {
    // "%2.1n": one decimal with thousands separators, "." as decimal point.
    return LangText(SSampleRate) + ": " + QLocale::c().toString(position / 1000.0, 'f', 1) + "KHz";
}

QString VolumeHintText(int volume) {
    return LangText(SVolume) + " : " + QString::number(volume) + "%";
}

void TMarqueeMotion::Tick(int mode, int boxWidth, int boxHeight, int textWidth, int textHeight) {
    switch (mode) {
    // Modes 0 and 1 force the sign of both steps and keep their size. Mode 2 flips an axis when
    // the next step would cross that edge. Any other mode parks the text at the left, centred
    // vertically, without moving it.
    case 0:
        dx = std::abs(dx);
        dy = std::abs(dy);
        break;
    case 1:
        dx = -std::abs(dx);
        dy = -std::abs(dy);
        break;
    case 2:
        if (x > boxWidth - std::abs(dx) || x < std::abs(dx) - textWidth) dx = -dx;
        if (y > boxHeight - std::abs(dy) || y < std::abs(dy) - textHeight) dy = -dy;
        break;
    default:
        x = 0;
        y = boxHeight / 2 - textHeight / 2;
        return;
    }
    x += dx;
    // Wraparound example: with box width 200, text width 80 and dx 2, x at 199 steps to 201 and
    // jumps to -80, so the text enters again from the left.
    if (x > boxWidth)
        x = -textWidth;
    else if (x < -textWidth)
        x = boxWidth;
    y += dy;
    if (y > boxHeight)
        y = -textHeight;
    else if (y < -textHeight)
        y = boxHeight;
}

TSampleRateRange SampleRateRange(int rate) {
    TSampleRateRange r;
    if (rate == 0) return r;
    r.enabled = true;
    // Example: 44100 gives maximum 57330, minimum 30870, tick 441 and position 44100. A rate of
    // zero leaves the bar disabled with the defaults.
    r.maximum = std::max(2, int(std::lround(rate * 1.3)));
    r.minimum = std::max(0, int(std::lround(rate * 0.7)));
    r.tick = std::max(1, int(std::lround(rate * 0.01)));
    r.position = std::max(1, rate);
    return r;
}

std::optional<double> FadeOutLevel(int64_t lengthMs, int64_t positionMs, int fadingTime, bool muted,
                                   int volumeBar) {
    // Nothing is returned when the length or the fade time is zero, when muted, or when at least
    // the fade time remains.
    if (lengthMs == 0 || fadingTime == 0 || muted || lengthMs - positionMs >= fadingTime)
        return std::nullopt;
    // Example: length 200000, position 197000, fade 5000 and bar 80 give 3000/5001*100*0.8, about
    // 47.99. A position past the end goes negative and clamps to 0.
    const double level =
        double(lengthMs - positionMs) / double(fadingTime + 1) * 100.0 * (volumeBar / 100.0);
    return std::clamp(level, 0.0, 100.0);
}

int NextIndex(int index, int count) {
    // With count 5, index 4 wraps to 0 and PreviousIndex turns 0 into 4. A count of 0 makes
    // PreviousIndex return -1.
    return index >= count - 1 ? 0 : index + 1;
}
int PreviousIndex(int index, int count) {
    return index <= 0 ? count - 1 : index - 1;
}

std::optional<TAction> ParseAction(const QString& text) {
    // Only 103 reads a number after the code. "103" alone fails, because the empty rest does not
    // convert.
    if (text.size() < 3) return std::nullopt;
    bool ok = false;
    const int code = text.left(3).toInt(&ok);
    if (!ok || code < 101 || code > 107) return std::nullopt;
    TAction a{code, -1};
    if (code == 103) {
        a.volume = text.mid(3).toInt(&ok);
        if (!ok) return std::nullopt;
    }
    return a;
}

std::optional<TStreamTitle> ParseStreamTitle(const QString& meta) {
    // The radio page reads the same text: one reading of where the value ends.
    const std::optional<QString> value = RadioStreamTitle(meta.toUtf8());
    if (!value) return std::nullopt;
    // The text is split at the first dash, trimming spaces before it and after it. With no dash,
    // the whole value is the title and the artist stays empty.
    const qsizetype dash = value->indexOf('-');
    TStreamTitle t;
    if (dash >= 0) {
        t.artist = value->left(dash);
        while (t.artist.endsWith(' '))
            t.artist.chop(1);
        t.title = value->mid(dash + 1);
        while (t.title.startsWith(' '))
            t.title.remove(0, 1);
    } else {
        t.title = *value;
    }
    return t;
}
