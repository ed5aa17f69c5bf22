/*
 * Checks the Vorbis comment reader and writer against the vorbis-tools programs, on a one-second
 * generated tone copied into a fresh scratch folder for each test. Comments are written and listed
 * with vorbiscomment, and oggdec output compared before and after a save shows whether the audio
 * survived. expectSoundPages walks every page from the first "OggS", recomputing each CRC and
 * following the page numbers, so each save can be checked to leave a well-formed stream.
 */
#include "OggVorbis.h"
#include "OggPages.h"
#include "TagSource.h"
#include "TagTestUtil.h"

#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
class OggVorbisTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ogg;
    void SetUp() override {
        if (!HaveTool("oggenc") || !HaveTool("vorbiscomment"))
            GTEST_SKIP() << "vorbis-tools are not installed";
        ogg = MakeOgg(dir.path());
        ASSERT_FALSE(ogg.isEmpty());
    }
    void writeComments(const QStringList& comments) {
        // Through a file: a cover image is longer than a command-line argument may be.
        const QString list = dir.filePath("comments.txt");
        // One NAME=value per line; vorbiscomment -w replaces the comments rather than adding to
        // them.
        WriteAll(list, comments.join('\n').toUtf8() + '\n');
        // RunTool gives a null array on a failed run, so a failed write stops the test here.
        ASSERT_FALSE(RunTool("vorbiscomment", {"-w", "-c", list, ogg}).isNull());
    }
    QStringList listed() {
        // SkipEmptyParts drops the entry after the trailing newline, so a file without comments
        // gives an empty list.
        return QString::fromUtf8(RunTool("vorbiscomment", {"-l", ogg}))
            .split('\n', Qt::SkipEmptyParts);
    }
    // Decoded PCM on standard output; equal bytes before and after a save show the audio pages
    // were left intact.
    QByteArray decoded() { return RunTool("oggdec", {"-Q", "-o", "-", ogg}); }
};

// Every page of the file: its checksum verifies and the page numbers of each stream run
// without gaps.
void expectSoundPages(const QString& file) {
    const QByteArray bytes = ReadAll(file);
    TTagSource source(bytes);
    // Starting at the first page marker keeps bytes in front of the stream from being read as a
    // page.
    int64_t pos = bytes.indexOf("OggS");
    ASSERT_GE(pos, 0);
    uint32_t expected = 0;
    int pages = 0;
    while (pos < bytes.size()) {
        TOggHeader h;
        ASSERT_TRUE(ReadOggHeader(source, pos, h)) << "no page at " << pos;
        ASSERT_LE(h.End(), bytes.size());
        QByteArray page = bytes.mid(pos, h.End() - pos);
        // Bytes 22 to 25 hold the checksum, and Ogg computes it with that field zeroed, so the
        // copy is cleared before OggCRC runs.
        page.replace(22, 4, QByteArray(4, '\0'));
        EXPECT_EQ(OggCRC(page.constData(), page.size()), h.Checksum) << "page " << pages;
        // The first page must be number 0 and each later page must follow the one before it by
        // one.
        EXPECT_EQ(h.PageNumber, expected) << "page " << pages;
        expected = h.PageNumber + 1;
        pos = h.End();
        ++pages;
    }
}
} // namespace

TEST_F(OggVorbisTest, ReadsParametersAndCommentsWithTheirFallbacks) {
    // TITLE twice, lower- and mixed-case names, a non-ASCII album, a track of the form n/total,
    // and a field with no member of its own.
    writeComments({"TITLE=First", "TITLE=Second", "performer=P",
                   "Album=" + QString::fromUtf8("Ålbum 東"), "TRACKNUMBER=3/12", "DATE=2001",
                   "GENRE=Ambient", "DESCRIPTION=Desc", "REPLAYGAIN_TRACK_GAIN=-3.2 dB",
                   "COMPOSER=C", "LYRICS=La", "URL=http://u", "COPYRIGHT=(c)"});
    expectSoundPages(ogg); // our CRC agrees with libogg's
    TOggVorbis t;
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_TRUE(t.Valid());
    // The tone has 2 channels at 44100 Hz and lasts one second, so Samples is 44100 and Duration
    // 1.0.
    EXPECT_EQ(t.ChannelModeID(), 2);
    EXPECT_EQ(t.SampleRate(), 44100);
    EXPECT_EQ(t.Samples(), 44100);
    EXPECT_NEAR(t.Duration(), 1.0, 0.001);
    EXPECT_GT(t.BitRateNominal(), 0);
    // The later TITLE wins, and performer in any case fills Artist when no ARTIST is given.
    EXPECT_EQ(t.Title, "Second");
    EXPECT_EQ(t.Artist, "P");
    EXPECT_EQ(t.Album, QString::fromUtf8("Ålbum 東"));
    EXPECT_EQ(t.Track, 3);
    EXPECT_EQ(t.Date, "2001");
    EXPECT_EQ(t.Genre, "Ambient");
    EXPECT_EQ(t.Comment, "Desc");
    EXPECT_EQ(t.Composer, "C");
    EXPECT_EQ(t.Lyrics, "La");
    EXPECT_EQ(t.URL, "http://u");
    EXPECT_EQ(t.Copyright, "(c)");
    // The one field without a member lands in ExtraTag as written.
    EXPECT_EQ(t.ExtraTag, "REPLAYGAIN_TRACK_GAIN=-3.2 dB");
    EXPECT_TRUE(t.Vendor.startsWith("Xiph.Org libVorbis")) << t.Vendor.toStdString();

    // ARTIST takes precedence over PERFORMER, and a track that is not a number reads as 0.
    writeComments({"ARTIST=A", "PERFORMER=P", "TRACKNUMBER=x"});
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_EQ(t.Artist, "A");
    EXPECT_EQ(t.Track, 0);
}

TEST_F(OggVorbisTest, SaveKeepsOtherCommentsAndTheAudio) {
    // PERFORMER and DESCRIPTION must come back as ARTIST and COMMENT; the lower-case and unknown
    // names must come back unchanged.
    writeComments({"PERFORMER=P", "DESCRIPTION=D", "replaygain_album_gain=-1 dB", "MOOD=calm"});
    const QByteArray audio = decoded();
    TOggVorbis t;
    ASSERT_TRUE(t.ReadFromFile(ogg));
    t.Title = QString::fromUtf8("Tïtle ☃");
    t.Track = 7;
    ASSERT_TRUE(t.SaveTag(ogg));
    const QStringList c = listed();
    EXPECT_TRUE(c.contains(QString::fromUtf8("TITLE=Tïtle ☃")));
    EXPECT_TRUE(c.contains("ARTIST=P"));
    EXPECT_TRUE(c.contains("COMMENT=D"));
    EXPECT_TRUE(c.contains("TRACKNUMBER=7"));
    EXPECT_TRUE(c.contains("replaygain_album_gain=-1 dB")); // name kept as written
    EXPECT_TRUE(c.contains("MOOD=calm"));
    EXPECT_FALSE(c.join(' ').contains("PERFORMER"));
    EXPECT_EQ(decoded(), audio);
    expectSoundPages(ogg);
    // No temporary may be left beside the file once SaveTag returns.
    EXPECT_EQ(QDir(QFileInfo(ogg).path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"),
              QStringList{}); // no temporary file left

    ASSERT_TRUE(t.ReadFromFile(ogg));
    const QString vendor = t.Vendor;
    // ClearTag drops every comment but keeps the vendor string, as the next read shows.
    ASSERT_TRUE(t.ClearTag(ogg));
    EXPECT_TRUE(listed().isEmpty());
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_EQ(t.Vendor, vendor);
    EXPECT_EQ(t.ExtraTag, "");
    EXPECT_EQ(decoded(), audio);
}

TEST_F(OggVorbisTest, LargeCommentsSpanPagesAndSurviveSaves) {
    // Cover art of 300 kB: the comment header takes several pages.
    QByteArray art(300000, 'Q');
    // Each byte is picked from the 64-character alphabet by its index, so the data is not one
    // repeated character.
    for (int i = 0; i < art.size(); ++i)
        art[i] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64];
    writeComments({"TITLE=T", "METADATA_BLOCK_PICTURE=" + QString::fromLatin1(art)});
    const QByteArray audio = decoded();
    TOggVorbis t;
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_EQ(t.Title, "T");
    // The 23 characters of METADATA_BLOCK_PICTURE= plus the 300000 of the value.
    EXPECT_EQ(t.ExtraTag.size(), 23 + art.size());
    t.Title = "Changed";
    ASSERT_TRUE(t.SaveTag(ogg));
    expectSoundPages(ogg);
    EXPECT_EQ(decoded(), audio);
    EXPECT_TRUE(listed().contains("METADATA_BLOCK_PICTURE=" + QString::fromLatin1(art)));
    EXPECT_TRUE(listed().contains("TITLE=Changed"));

    // Shrinking back to one page renumbers the following pages the other way.
    ASSERT_TRUE(t.ReadFromFile(ogg));
    t.ExtraTag.clear();
    ASSERT_TRUE(t.SaveTag(ogg));
    expectSoundPages(ogg);
    EXPECT_EQ(decoded(), audio);
    EXPECT_EQ(listed(), QStringList{"TITLE=Changed"});
    // RunTool returns null on a non-zero exit, so this passes only when ogginfo accepts the file.
    if (HaveTool("ogginfo")) {
        EXPECT_FALSE(RunTool("ogginfo", {ogg}).isNull());
    }
}

TEST_F(OggVorbisTest, LeadingID3v2TagIsSkippedAndKept) {
    writeComments({"ARTIST=A"});
    // The 22 bytes contain zero bytes, so the length is given rather than taken from the first
    // zero.
    const QByteArray id3 = QByteArray("ID3\x03\0\0\0\0\0\x0C"
                                      "TIT2\0\0\0\x02\0\0\0X",
                                      22);
    WriteAll(ogg, id3 + ReadAll(ogg));
    TOggVorbis t;
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_EQ(t.ID3v2Size(), 22);
    EXPECT_EQ(t.Artist, "A");
    t.Artist = "B";
    ASSERT_TRUE(t.SaveTag(ogg));
    const QByteArray bytes = ReadAll(ogg);
    // The save keeps the ID3v2 block in front unchanged.
    EXPECT_EQ(bytes.left(22), id3);
    ASSERT_TRUE(t.ReadFromFile(ogg));
    EXPECT_EQ(t.Artist, "B");
}

TEST_F(OggVorbisTest, OtherFilesAreRefused) {
    const QString mp3 = MakeMp3(dir.path());
    const QByteArray before = ReadAll(mp3);
    TOggVorbis t;
    // An MP3 is refused for reading and saving, and the failed save leaves its bytes untouched.
    EXPECT_FALSE(t.ReadFromFile(mp3));
    EXPECT_FALSE(t.SaveTag(mp3));
    EXPECT_EQ(ReadAll(mp3), before);
    // A Vorbis file cut inside its header pages.
    WriteAll(ogg, ReadAll(ogg).left(200));
    // The first 200 bytes end inside the header pages, so there is no complete comment header to
    // rewrite.
    EXPECT_FALSE(t.SaveTag(ogg));
    EXPECT_FALSE(t.ReadFromFile(dir.filePath("missing.ogg")));
}
