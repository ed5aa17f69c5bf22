#pragma once
// What the tag editor window decides without a display: which pages an extension fills,
// how values are shown, and the tag record the converter asks for.

#include "CommonProc.h"

#include <QString>
#include <QStringList>
#include <functional>

// Names, message and instrument/sample names of a tracker module, as the engine gives them.
struct TModuleTags {
    QString Name;
    QString Message;
    QStringList Instruments;
    QStringList Samples;
};
// Loads a module and fills its tags; false when the file is not a module the engine plays.
using TModuleTagReader = std::function<bool(const QString& file, TModuleTags& tags)>;

enum TTagPage { tpID3v1, tpID3v2, tpWMA, tpOGG, tpMusic, tpWAV, tpNone = -1 };

// The Save and Remove buttons of the pages.
enum TTagButton : unsigned {
    tbSaveTag = 1,
    tbRemoveTag = 2,
    tbSaveTag2 = 4,
    tbRemoveTag2 = 8,
    tbSaveTagOGG = 16,
    tbRemoveTagOGG = 32,
    tbSaveTagWMA = 64,
    tbRemoveTagWMA = 128,
};

struct TEditorLayout {
    QList<TTagPage> Filled;  // pages to fill from the file, in order
    bool SetButtons = false; // false: leave the buttons as they are
    unsigned Buttons = 0;    // enabled buttons when SetButtons
    TTagPage Front = tpNone; // page brought to front; tpNone leaves the current one
};
// For a lower-case extension with its dot. For MPEG files the front page depends on the
// tags found, so the caller passes whether each exists.
TEditorLayout LayoutForExtension(const QString& ext, bool hasID3v1 = false, bool hasID3v2 = false);

// The vendor text over two labels of about 30 characters.
void SplitVendor(const QString& vendor, QString* first, QString* second);
// Minutes and seconds of a WAV file; empty when it rounds to 0 seconds.
QString FormatWavDuration(double seconds);
// "m:ss" of an Ogg file (minutes within the hour).
QString FormatOggLength(double seconds);
// Length of a WMA file: "m:ss.mmm sec" or "h:mm:ss.mmm sec".
QString FormatWmaLength(int64_t milliseconds);
// A byte count with the locale's thousands separators and the "bytes" text.
QString FormatBytes(int64_t bytes);
// A track number typed by the user: a valid number from 1 to max, else 0.
unsigned TrackFromText(const QString& text, unsigned max);
// Previous and Next with wrap-around; the index stays when there are fewer than two rows.
int PreviousRow(int current, int rowCount);
int NextRow(int current, int rowCount);

// The six tag texts of any file, from its tags or else from its name.
void ExtractTagForFile(const QString& path, TTagItem& tag, const TModuleTagReader& readModule = {});
