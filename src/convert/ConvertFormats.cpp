/*
 * Maps each output format to a row of a static table (name, extension, encoder program, three
 * quality settings, three bitrates). It builds the extension, quality label, encoder setting and
 * argument list from that row. The accessors go through Row and ClampQuality, so a format out of
 * range falls back to the WAV row and a quality position is kept within 0..2. It also builds the
 * gauge texts. It reserves an output file by exclusive creation, renumbering the name with
 * NextNumberedName while the name is taken.
 */
#include "ConvertFormats.h"
#include "ConvertLang.h"
#include "FileNames.h"
#include "NamesAndPaths.h"
#include "OptionsLang.h" // SNormal

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// One row per format, looked up by the enum's value; settings and kbps are looked up by quality
// position 0..2.
struct TFormatRow {
    const char* name;
    const char* ext;
    const char* program;
    const char* settings[3];
    int kbps[3]; // 0: no bitrate in the label
};
// The row order must match TConvertFormat's values (Wav 0 to Flac 3), since Row and
// ParseConvertFormat treat the index as the enum value.
const TFormatRow kFormats[] = {
    {"wav", ".wav", "", {"", "", ""}, {0, 0, 0}},
    {"mp3", ".mp3", "lame",
     {"--alt-preset standard", "--alt-preset extreme", "--alt-preset insane"}, {192, 256, 320}},
    {"ogg", ".ogg", "oggenc", {"-q 4", "-q 6", "-q 9"}, {128, 192, 320}},
    {"flac", ".flac", "flac", {"-2", "-5", "-7"}, {0, 0, 0}},
};

const TFormatRow& Row(TConvertFormat f) {
    const int i = int(f);
    // An index outside 0..3 falls back to row 0, the WAV row, whose program and settings are
    // empty.
    return kFormats[i >= 0 && i < 4 ? i : 0];
}

// Positions outside 0..2 go to the nearest end: -1 gives 0, 5 gives 2.
int ClampQuality(int q) { return q < 0 ? 0 : q > 2 ? 2 : q; }
} // namespace

bool ParseConvertFormat(const QString& name, TConvertFormat* format) {
    // The name is matched against the table without regard to case, so "MP3" gives Mp3; on no
    // match *format is left untouched.
    for (int i = 0; i < 4; ++i)
        if (name.compare(QLatin1String(kFormats[i].name), Qt::CaseInsensitive) == 0) {
            *format = TConvertFormat(i);
            return true;
        }
    return false;
}

QString FormatExtension(TConvertFormat format) { return QString::fromLatin1(Row(format).ext); }
QString EncoderProgram(TConvertFormat format) { return QString::fromLatin1(Row(format).program); }

// Positions 0..3 give 8, 16, 24, 32, and any other position gives 16; BitsPosition goes back the
// other way, e.g. 24 gives 2.
int BitsAt(int position) { return position >= 0 && position < 4 ? 8 * (position + 1) : 16; }
int BitsPosition(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits / 8 - 1 : -1;
}

QString QualityLabel(TConvertFormat format, int position) {
    position = ClampQuality(position);
    const TLangConst* names[] = {&SNormal, &SExtreme, &SInsane};
    QString text = LangText(SQuality) + " : " + LangText(*names[position]);
    // The FLAC and WAV rows hold 0 kbps, so their label ends after the quality name: mp3 at 1
    // reads "Quality : Extreme (256 kbps)", flac at 1 "Quality : Extreme".
    if (const int kbps = Row(format).kbps[position]) text += QString(" (%1 kbps)").arg(kbps);
    return text;
}

QStringList EncoderSetting(TConvertFormat format, int position) {
    const QString s = QString::fromLatin1(Row(format).settings[ClampQuality(position)]);
    // Splitting on blanks makes each word its own argument, so "--alt-preset standard" gives two
    // elements; the WAV row's empty string gives an empty list rather than one empty argument.
    return s.isEmpty() ? QStringList() : s.split(' ');
}

QString CleanTagValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value)
        if (c.category() != QChar::Other_Control) out += c;
    return out;
}

QStringList EncoderArguments(TConvertFormat format, int quality, const TTagItem& tags,
                             const QString& output) {
    // Title, artist, album, year, genre, track: the order of every encoder's options.
    const QString values[6] = {CleanTagValue(tags.fTitle), CleanTagValue(tags.fArtist),
                               CleanTagValue(tags.fAlbum), CleanTagValue(tags.fYear),
                               CleanTagValue(tags.fGenre), CleanTagValue(tags.fTrack)};
    // The quality setting comes first; each case then appends its tag options, then its input and
    // output arguments.
    QStringList args = EncoderSetting(format, quality);
    switch (format) {
    case TConvertFormat::Mp3: {
        const char* opts[6] = {"--tt", "--ta", "--tl", "--ty", "--tg", "--tn"};
        args << "--quiet";
        for (int i = 0; i < 6; ++i)
            if (!values[i].isEmpty()) args << opts[i] << values[i];
        // The "-" has the encoder read from standard input; the output path comes last.
        args << "--add-id3v2" << "--id3v2-utf16" << "--ignore-tag-errors" << "-" << output;
        break;
    }
    case TConvertFormat::Ogg: {
        const char* opts[6] = {"-t", "-a", "-l", "-d", "-G", "-N"};
        args << "--quiet";
        for (int i = 0; i < 6; ++i)
            if (!values[i].isEmpty()) args << opts[i] << values[i];
        args << "-o" << output << "-";
        break;
    }
    case TConvertFormat::Flac: {
        const char* fields[6] = {"TITLE", "ARTIST", "ALBUM", "DATE", "GENRE", "TRACKNUMBER"};
        for (int i = 0; i < 6; ++i)
            if (!values[i].isEmpty()) args << "-T" << QString("%1=%2").arg(fields[i], values[i]);
        // -f: the output is our own scratch file, created empty a moment before.
        args << "-f" << "-s" << "-" << "-o" << output;
        break;
    }
    case TConvertFormat::Wav:
        // WAV is written without an encoder, so it has no arguments at all.
        return {};
    }
    return args;
}

QString FileGaugeText(bool running, int value) {
    if (value < 0) return LangText(SCurrentFile); // no end known: the gauge only moves
    if (running && value == 0) return LangText(SOpeningFile);
    if (running && value >= 100) return LangText(SClosingFile);
    return LangText(SCurrentFile) + ": " + QString::number(value) + "%";
}

QString TotalGaugeText(bool running, bool canceled, int value) {
    if (!running) {
        if (canceled) return LangText(SCanceled);
        // An idle run that was not cancelled and sits between 1 and 99 falls through to the
        // percent text, as does any running value.
        if (value <= 0) return LangText(SReady);
        if (value >= 100) return LangText(SDone);
    }
    return LangText(STotal) + ": " + QString::number(value) + "%";
}

QString NextNumberedName(const QString& baseName) {
    // "name (n)": the number after the last blank or "(" goes up by one.
    const qsizetype open = std::max(baseName.lastIndexOf(' '), baseName.lastIndexOf('('));
    if (open >= 0) {
        const qsizetype close = baseName.indexOf(')', open);
        if (close > open) {
            const QString inner = baseName.mid(open + 1, close - open - 1);
            bool ok = false;
            const qlonglong n = inner.toLongLong(&ok);
            // The digit check refuses a sign, and the upper bound keeps n + 1 from overflowing.
            const bool digitsOnly =
                !inner.isEmpty() && std::all_of(inner.begin(), inner.end(),
                                                [](QChar c) { return c >= '0' && c <= '9'; });
            if (ok && digitsOnly && n >= 0 && n < std::numeric_limits<qlonglong>::max())
                return baseName.left(open + 1) + QString::number(n + 1) + baseName.mid(close);
        }
    }
    // Without a numbered suffix the name gains one: "song" becomes "song (1)", and "live (a)"
    // becomes "live (a) (1)".
    return baseName + " (1)";
}

TReserveStatus ReserveOutputName(const QString& folder, const QString& source,
                                 TConvertFormat format, QString* path, QString* error) {
    QString name = NameWithoutExt(QFileInfo(source).fileName());
    // If stripping the extension leaves nothing, the whole file name is used instead.
    if (name.isEmpty()) name = QFileInfo(source).fileName();
    const QString ext = FormatExtension(format);
    const QString dir = QDir(folder).absolutePath();
    // Attempt 0 tries the plain name, then up to kMaxRenumberings numbered names, 256 candidates
    // in all. Each renumbering builds on the last one: "song", "song (1)", "song (2)" and so on.
    for (int attempt = 0; attempt <= kMaxRenumberings; ++attempt) {
        if (attempt) name = NextNumberedName(name);
        const QString candidate = dir + '/' + name + ext;
        // O_EXCL: the test and the creation are one step, so a file that appears meanwhile
        // (another run, the user) is never opened or replaced.
        const int fd = ::open(FileNameBytes(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            *path = candidate;
            return TReserveStatus::Reserved;
        }
        // Any error other than the name being taken, such as a missing folder or no permission,
        // ends the search at once.
        if (errno != EEXIST) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
            return TReserveStatus::Failed;
        }
    }
    return TReserveStatus::NoFreeName;
}
