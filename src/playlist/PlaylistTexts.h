#pragma once
// The texts of the playlist's face: a row's text and time, and the counter label.

#include "CommonProc.h"

#include <QString>
#include <functional>

enum TDisplayFormat { dfFullPath = 0, dfFileName = 1, dfArtistTitle = 2 };
enum TCounterMode { cmPosition = 0, cmTotalTime = 1 };

// "[mm:ss]", or "[hh:mm:ss]" from one hour on.
QString RowTimeText(int32_t seconds);
// The row's text: its number and ". " when counter is on, then by format the path (made
// to fit by shortenPath when given), the file name, or the trimmed artist and title.
QString RowText(const TPlaylistItem& e, int row, bool counter, int displayFormat,
                const std::function<QString(const QString&)>& shortenPath = {});
// The counter label: "00003 of 00120" in position mode, "Time [01:02:03]" or
// "Time [02 day(s) 03:04:05]" in time mode.
QString CounterText(int totalTimeSongs, int itemIndex, int count, int32_t totalSeconds);
