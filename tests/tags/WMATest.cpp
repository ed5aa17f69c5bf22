/*
 * Tests TWMAfile's header reading and the ReadWMATags/WriteWMATags pair on a WMA file made fresh
 * for each test. SetUp synthesizes two seconds of stereo 48 kHz sine with sox, and ffmpeg encodes
 * it as wmav2 with a set of text tags. Reads are checked against the tags ffmpeg wrote, and after
 * writing, through probe, against ffprobe's view of the file. TagLib's ASF classes write one
 * numeric attribute directly. A test is skipped when ffmpeg or sox is missing.
 */
#include "TagTestUtil.h"
#include "WMATags.h"
#include "WMAfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>

namespace {
class WMATest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString wma;
    void SetUp() override {
        if (!HaveTool("ffmpeg") || !HaveTool("sox"))
            GTEST_SKIP() << "ffmpeg or sox is not installed";
        const QString wav = dir.filePath("t.wav");
        RunTool("sox",
                {"-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"});
        wma = dir.filePath("t.wma");
        ASSERT_FALSE(RunTool("ffmpeg", {"-v",
                                        "quiet",
                                        "-y",
                                        "-i",
                                        wav,
                                        "-c:a",
                                        "wmav2",
                                        "-b:a",
                                        "64k",
                                        "-metadata",
                                        QString::fromUtf8("title=Tïtle"),
                                        "-metadata",
                                        "artist=Ar",
                                        "-metadata",
                                        "album=Al",
                                        "-metadata",
                                        "genre=Ge",
                                        "-metadata",
                                        "date=2003",
                                        "-metadata",
                                        "track=6",
                                        "-metadata",
                                        "comment=Co",
                                        "-metadata",
                                        "composer=Comp",
                                        "-metadata",
                                        "copyright=Cr",
                                        wma})
                         .isNull());
    }
    // Asks ffprobe for one format tag, printed with no section wrapper and no key, so the trimmed
    // output is the bare value.
    QString probe(const QString& key) {
        const QString out = QString::fromUtf8(
            RunTool("ffprobe", {"-v", "quiet", "-show_entries", "format_tags=" + key, "-of",
                                "default=nw=1:nk=1", wma}));
        return out.trimmed();
    }
};
} // namespace

TEST_F(WMATest, HeaderGivesRateAndChannels) {
    TWMAfile f;
    ASSERT_TRUE(f.ReadFromFile(wma));
    EXPECT_TRUE(f.Valid());
    EXPECT_EQ(f.ChannelModeID(), 2);
    EXPECT_EQ(f.SampleRate(), 48000);
    // FileSize is the whole file on disk, not only the audio.
    EXPECT_EQ(f.FileSize(), QFile(wma).size());

    // Seven channels in the stream properties are not a plausible WMA.
    QByteArray bytes = ReadAll(wma);
    const QByteArray streamProps("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65",
                                 16);
    // Finds the 16-byte marker in the encoded file. The byte 80 past its start holds 2, the
    // channel count the stream was made with, so the edit changes only that.
    const qsizetype at = bytes.indexOf(streamProps);
    ASSERT_GT(at, 0);
    ASSERT_EQ(bytes[at + 80], 2);
    bytes[at + 80] = 7;
    WriteAll(wma, bytes);
    // The read still returns true and only Valid reports the file as implausible. Text with no ASF
    // structure below behaves the same way.
    ASSERT_TRUE(f.ReadFromFile(wma));
    EXPECT_FALSE(f.Valid());

    WriteAll(wma, "not an asf file at all, just some text");
    ASSERT_TRUE(f.ReadFromFile(wma));
    EXPECT_FALSE(f.Valid());
}

TEST_F(WMATest, ReadsAndWritesAttributes) {
    TTagsData d;
    ASSERT_TRUE(ReadWMATags(wma, d));
    EXPECT_EQ(d.Title, QString::fromUtf8("Tïtle"));
    EXPECT_EQ(d.Author, "Ar");
    EXPECT_EQ(d.Album, "Al");
    EXPECT_EQ(d.Genre, "Ge");
    EXPECT_EQ(d.Year, ""); // ffmpeg names it "date", not "WM/Year"
    EXPECT_EQ(d.Track, "6");
    EXPECT_EQ(d.Comments, "Co");
    EXPECT_EQ(d.Composer, "Comp");
    EXPECT_EQ(d.CopyRight, "Cr");
    // Duration is in milliseconds here: the two-second sine, within 100 ms.
    EXPECT_NEAR(double(d.Duration), 2000, 100);
    EXPECT_EQ(d.Filesize, QFile(wma).size());
    EXPECT_GT(d.BitRate, 0u);

    // Writes back everything just read with only the year changed, then reads into the same
    // struct.
    d.Year = "1999";
    ASSERT_TRUE(WriteWMATags(wma, d));
    ASSERT_TRUE(ReadWMATags(wma, d));
    EXPECT_EQ(d.Year, "1999");
    // Non-Latin text checks that Unicode survives, and the cleared year checks that an emptied
    // field removes the value written above.
    d.Title = QString::fromUtf8("東京 ☃");
    d.Year.clear();
    d.Lyrics = "Line one";
    d.Url = "http://example.org";
    ASSERT_TRUE(WriteWMATags(wma, d));
    // filter matches any name containing ".tmp", hidden ones included, so no leftover from the
    // write may remain beside the file.
    EXPECT_EQ(QDir(QFileInfo(wma).path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"),
              QStringList{}); // no temporary file left
    // Reading into a fresh struct means no earlier value can pass for one read back. Author was
    // never changed, so it must survive every rewrite.
    TTagsData back;
    ASSERT_TRUE(ReadWMATags(wma, back));
    EXPECT_EQ(back.Title, QString::fromUtf8("東京 ☃"));
    EXPECT_EQ(back.Year, "");
    EXPECT_EQ(back.Lyrics, "Line one");
    EXPECT_EQ(back.Url, "http://example.org");
    EXPECT_EQ(back.Author, "Ar");
    // Another reader sees the same.
    EXPECT_EQ(probe("title"), QString::fromUtf8("東京 ☃"));
    EXPECT_EQ(probe("artist"), "Ar");

    // Every field empty: the attributes go.
    ASSERT_TRUE(WriteWMATags(wma, TTagsData{}));
    ASSERT_TRUE(ReadWMATags(wma, back));
    EXPECT_EQ(back.Title, "");
    EXPECT_EQ(back.Album, "");
    EXPECT_EQ(back.Comments, "");
    EXPECT_EQ(back.Track, "");
}

TEST_F(WMATest, NumericTrackIsReadAndFailuresAreReported) {
    {
        // TagLib stores the track as an unsigned integer attribute, not text. The scope closes the
        // file before ReadWMATags opens it.
        TagLib::ASF::File f(QFile::encodeName(wma).constData());
        f.tag()->setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(11u));
        ASSERT_TRUE(f.save());
    }
    TTagsData d;
    ASSERT_TRUE(ReadWMATags(wma, d));
    EXPECT_EQ(d.Track, "11");

    QString error;
    // A missing path fails with one error text, and a readable file that is not ASF fails with
    // another.
    EXPECT_FALSE(ReadWMATags(dir.filePath("missing.wma"), d, &error));
    EXPECT_TRUE(error.contains("does'nt exists!")) << error.toStdString();
    const QString text = dir.filePath("text.wma");
    WriteAll(text, "plain text");
    EXPECT_FALSE(ReadWMATags(text, d, &error));
    EXPECT_EQ(error, "Sorry ,Could not load the WMA Tag");
    // A failed write leaves the file byte for byte as it was, and leaves no temporary file beside
    // it.
    EXPECT_FALSE(WriteWMATags(text, d, &error));
    EXPECT_EQ(ReadAll(text), "plain text");
    EXPECT_EQ(QDir(QFileInfo(text).path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"),
              QStringList{});
}

TEST_F(WMATest, ValuesTooLongForTheFormatAreRefusedBeforeWriting) {
    const QByteArray before = ReadAll(wma);
    // The four texts of the content description hold 32,766 UTF-16 units each (a 16-bit
    // byte count with the terminator); one more is refused, whichever of them it is.
    for (QString TTagsData::*field :
         {&TTagsData::Title, &TTagsData::Author, &TTagsData::CopyRight, &TTagsData::Comments}) {
        TTagsData d;
        ASSERT_TRUE(ReadWMATags(wma, d));
        // 32767 units need 65534 bytes plus 2 for the terminator, which is 65536, one past what 16
        // bits hold.
        d.*field = QString(32767, QChar('x'));
        QString error;
        EXPECT_FALSE(WriteWMATags(wma, d, &error));
        EXPECT_TRUE(error.contains("too long")) << error.toStdString();
        // The refusal comes before anything touches the file, so its bytes are unchanged.
        EXPECT_EQ(ReadAll(wma), before);
    }
    // The longest that fits is written and read back whole; so is a long attribute, which
    // goes where a 32-bit count is kept.
    TTagsData d;
    ASSERT_TRUE(ReadWMATags(wma, d));
    // 'é' is one UTF-16 unit, so 32766 of them take 65532 + 2 = 65534 bytes, the longest that
    // fits.
    d.Title = QString(32766, QChar(u'é'));
    // 40000 characters are past the 16-bit limit, yet they must round-trip because they are kept
    // as an attribute.
    d.Lyrics = QString(40000, QChar('l'));
    ASSERT_TRUE(WriteWMATags(wma, d));
    TTagsData back;
    ASSERT_TRUE(ReadWMATags(wma, back));
    EXPECT_EQ(back.Title, d.Title);
    EXPECT_EQ(back.Lyrics, d.Lyrics);
    EXPECT_EQ(back.Author, "Ar");
}
