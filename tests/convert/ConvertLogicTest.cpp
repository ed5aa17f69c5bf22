// The converter's rules without a run: the quality table and labels, the encoder argument
// lists, and the output naming with "(n)" on real folders.

#include "ConvertFormats.h"
#include "ConvertRun.h"
#include "PulseTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Each row pairs a format and a slider position with the label text and the encoder arguments that
// position yields. Wav has a single row at position 1: it shows no kbps and gives an empty
// argument list, so it sends no quality option.
TEST(ConvertFormats, QualityLabelsAndSettingsPerFormat) {
    const struct {
        TConvertFormat format;
        int position;
        const char* label;
        QStringList setting;
    } rows[] = {
        {TConvertFormat::Mp3, 0, "Quality : Normal (192 kbps)", {"--alt-preset", "standard"}},
        {TConvertFormat::Mp3, 1, "Quality : Extreme (256 kbps)", {"--alt-preset", "extreme"}},
        {TConvertFormat::Mp3, 2, "Quality : Insane (320 kbps)", {"--alt-preset", "insane"}},
        {TConvertFormat::Ogg, 0, "Quality : Normal (128 kbps)", {"-q", "4"}},
        {TConvertFormat::Ogg, 1, "Quality : Extreme (192 kbps)", {"-q", "6"}},
        {TConvertFormat::Ogg, 2, "Quality : Insane (320 kbps)", {"-q", "9"}},
        {TConvertFormat::Flac, 0, "Quality : Normal", {"-2"}},
        {TConvertFormat::Flac, 1, "Quality : Extreme", {"-5"}},
        {TConvertFormat::Flac, 2, "Quality : Insane", {"-7"}},
        {TConvertFormat::Wav, 1, "Quality : Extreme", {}},
    };
    for (const auto& r : rows) {
        // The trace prints the format's enum value and the position, for example "2/1" for Ogg
        // Extreme, so a failing row can be found without the table index.
        SCOPED_TRACE(QString("%1/%2").arg(int(r.format)).arg(r.position).toStdString());
        EXPECT_EQ(QualityLabel(r.format, r.position), r.label);
        EXPECT_EQ(EncoderSetting(r.format, r.position), r.setting);
    }
    // Out of range positions fall back to the nearest end instead of reading past the table.
    EXPECT_EQ(EncoderSetting(TConvertFormat::Ogg, 7), QStringList({"-q", "9"}));
    // The clamp works at both ends: -1 gives the first Ogg entry ("-q 4") and 7 gives the last
    // ("-q 9").
    EXPECT_EQ(EncoderSetting(TConvertFormat::Ogg, -1), QStringList({"-q", "4"}));
}

TEST(ConvertFormats, ParsesFormatNamesAndWidths) {
    TConvertFormat f{};
    // Upper-case "FLAC" is accepted. The format stays in f only when the call returns true.
    EXPECT_TRUE(ParseConvertFormat("FLAC", &f));
    EXPECT_EQ(f, TConvertFormat::Flac);
    // An unknown name and the empty string both return false, so a caller must check the result
    // before reading f.
    EXPECT_FALSE(ParseConvertFormat("aac", &f));
    EXPECT_FALSE(ParseConvertFormat("", &f));
    // BitsPosition and BitsAt map between a sample width and its position in the width list. 24
    // bits sits at position 2, position 0 is 8 bits and position 3 is 32 bits. A width not in the
    // list, such as 12, gives -1.
    EXPECT_EQ(BitsPosition(24), 2);
    EXPECT_EQ(BitsPosition(12), -1);
    EXPECT_EQ(BitsAt(0), 8);
    EXPECT_EQ(BitsAt(3), 32);
}

// Each value reaches the encoder as one argument, whatever it holds: a quote, a trailing
// backslash or something that looks like an option cannot shift the argument boundaries.
TEST(ConvertFormats, ArgumentListsKeepEachTagOneArgument) {
    TTagItem t;
    // The expected argument lists below use t.fTitle and t.fArtist unchanged, so quotes,
    // backslashes and a leading dash pass through as they are.
    t.fTitle = "Say \"hi\" \\";                  // quotes and a trailing backslash
    t.fArtist = "-o /tmp/evil.mp3";              // looks like an option
    t.fAlbum = QString("Al\nbum\r\t") + QChar(0) + QChar(0x1b) + "[31m"; // controls
    t.fYear = "1999";
    // An empty genre adds no genre option in any of the three lists below; no row has a genre
    // flag.
    t.fGenre = "";                               // left out
    t.fTrack = "3/12";
    // The output path holds a blank and quotes. It still appears as one list element, placed where
    // each encoder expects it: last for lame after "-" (stdin), after "-o" for oggenc and flac.
    const QString out = "/music/out dir/My \"song\".tmp";
    const QString album = "Album[31m";
    const struct {
        TConvertFormat format;
        int quality;
        QStringList args;
    } rows[] = {
        {TConvertFormat::Mp3, 1,
         {"--alt-preset", "extreme", "--quiet", "--tt", t.fTitle, "--ta", t.fArtist, "--tl", album,
          "--ty", "1999", "--tn", "3/12", "--add-id3v2", "--id3v2-utf16", "--ignore-tag-errors",
          "-", out}},
        {TConvertFormat::Ogg, 2,
         {"-q", "9", "--quiet", "-t", t.fTitle, "-a", t.fArtist, "-l", album, "-d", "1999", "-N",
          "3/12", "-o", out, "-"}},
        {TConvertFormat::Flac, 0,
         {"-2", "-T", "TITLE=" + t.fTitle, "-T", "ARTIST=" + t.fArtist, "-T", "ALBUM=" + album,
          "-T", "DATE=1999", "-T", "TRACKNUMBER=3/12", "-f", "-s", "-", "-o", out}},
        {TConvertFormat::Wav, 0, {}},
    };
    // Wav yields an empty list because no encoder is run for it. The other rows fix the exact
    // order of preset, tags, stdin marker and output.
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.format));
        EXPECT_EQ(EncoderArguments(r.format, r.quality, t, out), r.args);
    }
    // CleanTagValue drops both control characters, so "a", 0x85, 0x7f, "bé" becomes "abé".
    // Non-ASCII letters such as é are kept.
    EXPECT_EQ(CleanTagValue(QString("a") + QChar(0x85) + QChar(0x7f) + "b\u00e9"), "ab\u00e9");
}

// Only a plain run of digits in parentheses after the last blank is counted up, as in "song (9)" →
// "song (10)" and also "a(3)" → "a(4)". Anything else, such as a letter, a sign, empty parentheses
// or a number too large to hold, keeps the name and appends " (1)".
TEST(ConvertFormats, NumberedNames) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"song", "song (1)"},
        {"song (1)", "song (2)"},
        {"song (9)", "song (10)"},
        {"live (a)", "live (a) (1)"},
        {"my song", "my song (1)"},
        {"a(3)", "a(4)"},
        {"song (1) x", "song (1) x (1)"},
        {"song (-1)", "song (-1) (1)"},
        {"song ( 1)", "song ( 2)"}, // the number follows the last blank
        {"song ()", "song () (1)"},
        {"x (99999999999999999999)", "x (99999999999999999999) (1)"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(NextNumberedName(r.in), r.out) << r.in;
}

class ConvertNaming : public ::testing::Test {
protected:
    // Each test gets its own fresh folder, and TearDown removes it with everything the
    // reservations created.
    void SetUp() override { dir = QString::fromStdString(MakeTempFolder("orv-convert-names-")); }
    void TearDown() override { RemoveTree(dir.toStdString()); }
    // Touch writes "old" by default so later checks can prove that an existing file was not
    // truncated or replaced.
    void Touch(const QString& name, const QByteArray& content = "old") {
        QFile f(dir + '/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString dir;
};

TEST_F(ConvertNaming, ReservesTheFirstFreeNameInTheFolder) {
    const struct {
        QStringList existing;
        const char* source;
        TConvertFormat format;
        const char* expected;
    } rows[] = {
        {{}, "/x/song.mp3", TConvertFormat::Ogg, "song.ogg"},
        {{"song.ogg", "song (1).ogg"}, "/x/song.mp3", TConvertFormat::Ogg, "song (2).ogg"},
        {{"live (a).mp3"}, "/x/live (a).wav", TConvertFormat::Mp3, "live (a) (1).mp3"},
        {{"song.mp3"}, "/x/song.mp3", TConvertFormat::Flac, "song.flac"},
        {{"Track01.wav"}, "/dev/sr0/Track01.cda", TConvertFormat::Wav, "Track01 (1).wav"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        // The folder is emptied and recreated for each row so that the file reserved by one row
        // does not take a name from the next.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString& e : r.existing)
            Touch(e);
        QString path;
        // A reservation creates the file itself at once, empty, and returns its full path. The two
        // checks below confirm this through isFile and a size of 0.
        ASSERT_EQ(ReserveOutputName(dir, r.source, r.format, &path), TReserveStatus::Reserved);
        EXPECT_EQ(path, dir + '/' + r.expected);
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QFileInfo(path).size(), 0);
        // The files that were there keep their content.
        for (const QString& e : r.existing) {
            QFile f(dir + '/' + e);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), "old");
        }
    }
}

TEST_F(ConvertNaming, PastTheLimitTheSourceFailsAndNothingIsReplaced) {
    Touch("song.ogg");
    // With "song.ogg" and "song (1)" through "song (kMaxRenumberings - 1)" taken, exactly one
    // numbered name is left. The expectation below names it "song (255)".
    for (int n = 1; n <= kMaxRenumberings - 1; ++n)
        Touch(QString("song (%1).ogg").arg(n));
    QString path;
    // 254 numbered names taken: the last one still fits.
    ASSERT_EQ(ReserveOutputName(dir, "song.mp3", TConvertFormat::Ogg, &path),
              TReserveStatus::Reserved);
    EXPECT_EQ(QFileInfo(path).fileName(), "song (255).ogg");
    // path is cleared so that the isEmpty check proves a failed reservation does not write the
    // output argument.
    path.clear();
    EXPECT_EQ(ReserveOutputName(dir, "song.mp3", TConvertFormat::Ogg, &path),
              TReserveStatus::NoFreeName);
    EXPECT_TRUE(path.isEmpty());
    QFile f(dir + "/song (255).ogg");
    EXPECT_EQ(f.size(), 0); // the reservation above, untouched
}

TEST_F(ConvertNaming, ALinkOrAFolderUnderTheNameIsNeverOpened) {
    const QString victim = dir + "/victim.txt";
    Touch("victim.txt", "keep");
    // "song.wav" is a symlink to victim.txt and "song (1).wav" is a folder. Neither counts as
    // free, so the first usable name is "song (2).wav", and victim.txt keeps "keep".
    ASSERT_TRUE(QFile::link(victim, dir + "/song.wav"));
    QDir(dir).mkdir("song (1).wav");
    QString path;
    ASSERT_EQ(ReserveOutputName(dir, "a/song.mp3", TConvertFormat::Wav, &path),
              TReserveStatus::Reserved);
    EXPECT_EQ(QFileInfo(path).fileName(), "song (2).wav");
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
}

TEST(ConvertRules, CdSourcesAndTheFailureMessage) {
    // The ".cda" check on the file name ignores case (".CDA" matches). A folder named "cda" in the
    // path does not make a source a CD track.
    EXPECT_TRUE(HasCdSource({"/a.mp3", "/dev/sr0/Track02.CDA"}));
    EXPECT_FALSE(HasCdSource({"/a.mp3", "/cda/b.flac"}));
    // The message lists the base names of the failed sources, each followed by ", ", including the
    // last one. The reasons are not shown.
    EXPECT_EQ(FailureMessage({{"/m/a.xyz", "no decoder"}, {"/m/b c.mp3", "lame failed"}}),
              "Cannot decode the stream for:: a.xyz, b c.mp3, ");
    TConvertSettings s;
    // With default settings one worker is used, with or without a CD source among the inputs.
    EXPECT_EQ(ConvertWorkers({"/a.mp3", "/dev/sr0/Track01.cda"}, s), 1);
    EXPECT_EQ(ConvertWorkers({"/a.mp3"}, s), 1);
}

} // namespace

namespace {
// While running, the file gauge reads "Opening file..." at 0 and "Closing File." at 100, and a
// percentage between. Once stopped, the total gauge reads "Canceled" if canceled, otherwise
// "Ready" at 0, "Done" at 100 and a percentage between.
TEST(ConvertFormats, GaugeTexts) {
    const struct {
        bool running, canceled;
        int value;
        const char* file;
        const char* total;
    } rows[] = {
        {true, false, 0, "Opening file...", "Total: 0%"},
        {true, false, 42, "Current file: 42%", "Total: 42%"},
        {true, false, 100, "Closing File.", "Total: 100%"},
        {false, false, 0, "Current file: 0%", "Ready"},
        {false, false, 100, "Current file: 100%", "Done"},
        {false, false, 50, "Current file: 50%", "Total: 50%"},
        {false, true, 0, "Current file: 0%", "Canceled"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FileGaugeText(r.running, r.value), r.file) << r.value;
        EXPECT_EQ(TotalGaugeText(r.running, r.canceled, r.value), r.total) << r.value;
    }
    // A file whose length is not known has no percentage to show.
    EXPECT_EQ(FileGaugeText(true, -1), "Current file");
}
} // namespace
