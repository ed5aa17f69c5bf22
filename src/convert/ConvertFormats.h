#pragma once
// The converter's formats: the quality table and its label, the encoder program and its
// argument list per format, and the output naming with "(n)".

#include "CommonRecords.h"

#include <QString>
#include <QStringList>

// In the order of the format list ("Wav", "Mp3", "Ogg", "Flac").
enum class TConvertFormat { Wav = 0, Mp3 = 1, Ogg = 2, Flac = 3 };

// "wav", "mp3", "ogg", "flac"; false for anything else.
bool ParseConvertFormat(const QString& name, TConvertFormat* format);
QString FormatExtension(TConvertFormat format); // ".wav", ".mp3", ".ogg", ".flac"
// The sample width list ("8 bits" ... "32 bits") by position: 8, 16, 24, 32.
int BitsAt(int position);
int BitsPosition(int bits); // -1 for a width not in the list

// The quality label under the slider: "Quality : Normal (192 kbps)". Positions 0..2.
QString QualityLabel(TConvertFormat format, int position);
// The encoder's setting for a quality position ("--alt-preset standard", "-q 4", "-5"); empty
// for WAV.
QStringList EncoderSetting(TConvertFormat format, int position);
// The encoder program's bare name: "lame", "oggenc", "flac"; empty for WAV.
QString EncoderProgram(TConvertFormat format);

// A tag value as it may reach an encoder: control characters (NUL, line breaks, escapes)
// removed. Nothing else changes: the value travels as one argument of its own.
QString CleanTagValue(const QString& value);
// The encoder's arguments (without the program) for writing `output` from a WAV stream on
// its standard input, with the six tags. Empty tags are left out.
QStringList EncoderArguments(TConvertFormat format, int quality, const TTagItem& tags,
                             const QString& output);

// The gauges' texts. File gauge: "Current file: 40%", while running "Opening file..." at 0 and
// "Closing File." at 100 (value -1: length unknown, the gauge has no end). Total gauge:
// "Total: 40%", while idle "Canceled" after a cancelled run, else "Ready" at 0, "Done" at 100.
QString FileGaugeText(bool running, int value);
QString TotalGaugeText(bool running, bool canceled, int value);

// The next name of the numbering: "song" -> "song (1)", "song (1)" -> "song (2)",
// "live (a)" -> "live (a) (1)". Works on the name without its extension.
QString NextNumberedName(const QString& baseName);
// How many renumberings are tried before a source fails for want of a free name.
constexpr int kMaxRenumberings = 255;

enum class TReserveStatus { Reserved, NoFreeName, Failed };
// Creates the output file for `source` in `folder` exclusively (never opening or replacing a
// file that exists), numbering the name while it is taken. `path` receives the file created,
// empty; `error` the system's reason on Failed.
TReserveStatus ReserveOutputName(const QString& folder, const QString& source,
                                 TConvertFormat format, QString* path, QString* error = nullptr);
