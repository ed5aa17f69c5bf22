/*
 * Formats playlist texts from plain values, with no state of its own. RowTimeText gives a row's
 * time in brackets. RowText gives the row number and then a path, file name or artist and title.
 * CounterText gives either the position out of the count or the list's total time.
 */
#include "PlaylistTexts.h"
#include "EntryNames.h"
#include "FileNames.h"
#include "PlaylistLang.h"

QString RowTimeText(int32_t s) {
    const int h = s / 3600;
    // m is the minutes within the hour. Example: 3725 s gives h 1, m 62 − 60 = 2, sec 5, so
    // "[01:02:05]". 125 s gives "[02:05]".
    const int m = s / 60 - 60 * h;
    const int sec = s % 60;
    if (h <= 0) return QString::asprintf("[%2.2d:%2.2d]", m, sec);
    return QString::asprintf("[%2.2d:%2.2d:%2.2d]", h, m, sec);
}

QString RowText(const TPlaylistItem& e, int row, bool counter, int displayFormat,
                const std::function<QString(const QString&)>& shortenPath) {
    QString text;
    if (counter) text = QString::number(row + 1) + ". ";
    switch (displayFormat) {
    case dfFullPath:
        // Only the full path goes through shortenPath, and that happens before DisplayFileName.
        text += DisplayFileName(shortenPath ? shortenPath(e.Filename()) : e.Filename());
        break;
    case dfFileName:
        text += DisplayFileName(PathFileName(e.Filename()));
        break;
    // Any format value other than 0 or 1 shows the artist and title.
    default:
        text += e.Artist().trimmed() + " - " + e.Title().trimmed();
        break;
    }
    return text;
}

QString CounterText(int totalTimeSongs, int itemIndex, int count, int32_t totalSeconds) {
    if (totalTimeSongs == cmTotalTime) {
        const int t = totalSeconds;
        // Example: 90061 s gives d 1, h 25 − 24 = 1, m 1501 − 1500 = 1, s 1. The days form then
        // shows 01 days and 01:01:01.
        const int d = t / 86400;
        const int h = t / 3600 - 24 * d;
        const int m = t / 60 - 60 * (t / 3600);
        const int s = t % 60;
        const QString clock =
            d <= 0 ? QString::asprintf("[%2.2d:%2.2d:%2.2d]", h, m, s)
                   : QString::asprintf("[%2.2d %s %2.2d:%2.2d:%2.2d]", d,
                                       LangText(SDays).toUtf8().constData(), h, m, s);
        return LangText(STime) + " " + clock;
    }
    auto pad = [](int v) { return QString::number(v).rightJustified(5, '0'); };
    const QString of = " " + LangText(SOf) + " ";
    // With no rows both fields are zero whatever the index. A negative index shows zero as the
    // position.
    if (count <= 0) return "00000" + of + "00000";
    // rightJustified pads to five digits but does not cut, so 123456 prints in full.
    return (itemIndex >= 0 ? pad(itemIndex + 1) : QString("00000")) + of + pad(count);
}
