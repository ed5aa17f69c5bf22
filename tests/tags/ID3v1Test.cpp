/*
 * Tests TID3v1 against hand-built 128-byte blocks at the end of a file. The tests cover how bytes
 * 125 and 126 choose version 1.0 or 1.1, reading short or tagless files, truncation on save with
 * exactly one tag kept, Latin-1 conversion and removal. tagBlock supplies raw bytes, file() writes
 * them to t.mp3, and one test exchanges tags with the id3v2 tool.
 */
#include "ID3v1.h"
#include "ID3Genres.h"
#include "TagTestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Layout: TAG at 0, title at 3, artist at 33, year at 93, comment at 97, album left zero, genre
// last. A 30-byte comment fills 97 to 126, so b125 and b126 overwrite its last two bytes.
QByteArray tagBlock(const QByteArray& comment30, char b125, char b126, char genre) {
    QByteArray b(128, '\0');
    b.replace(0, 3, "TAG");
    b.replace(3, 5, "Title");
    b.replace(33, 6, "Artist");
    b.replace(93, 4, "1999");
    b.replace(97, comment30.size(), comment30);
    b[125] = b125;
    b[126] = b126;
    b[127] = genre;
    return b;
}

class ID3v1Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QByteArray& bytes) {
        const QString f = dir.filePath("t.mp3");
        WriteAll(f, bytes);
        return f;
    }
};
} // namespace

// 147 is the last filled index; 148 gives an empty name.
TEST(ID3GenresTest, TableHasTheListedSpellings) {
    EXPECT_EQ(GenreName(0), "Blues");
    EXPECT_EQ(GenreName(1), "Classic Rock");
    EXPECT_EQ(GenreName(67), "Psychadelic");
    EXPECT_EQ(GenreName(85), "Bebob");
    EXPECT_EQ(GenreName(90), "Avantgarde");
    EXPECT_EQ(GenreName(92), "Progessive Rock");
    EXPECT_EQ(GenreName(100), "Humour");
    EXPECT_EQ(GenreName(123), "A capella");
    EXPECT_EQ(GenreName(132), "BritPop");
    EXPECT_EQ(GenreName(144), "Trash Metal");
    EXPECT_EQ(GenreName(146), "JPop");
    EXPECT_EQ(GenreName(147), "Synthpop");
    EXPECT_EQ(GenreName(148), "");
}

// Byte 125 zero with byte 126 nonzero means 1.1, that track and a 28-byte comment. Otherwise the
// tag is 1.0 with track 0: letters stay in a 30-byte comment, and trailing spaces or a zero byte
// end it after 28. Genre byte 17 reads as Rock.
TEST_F(ID3v1Test, VersionTrackAndCommentFollowBytes125And126) {
    struct Case {
        char b125, b126;
        uint8_t version, track;
        QString comment;
    } cases[] = {
        {0, 7, TID3v1::TAG_VERSION_1_1, 7, "abcdefghijklmnopqrstuvwxyzAB"},
        {' ', ' ', TID3v1::TAG_VERSION_1_0, 0, "abcdefghijklmnopqrstuvwxyzAB"},
        {'C', 'D', TID3v1::TAG_VERSION_1_0, 0, "abcdefghijklmnopqrstuvwxyzABCD"},
        {0, 0, TID3v1::TAG_VERSION_1_0, 0, "abcdefghijklmnopqrstuvwxyzAB"},
    };
    for (const Case& c : cases) {
        TID3v1 tag;
        ASSERT_TRUE(
            tag.ReadFromFile(file(QByteArray(300, 'x') +
                                  tagBlock("abcdefghijklmnopqrstuvwxyzABCD", c.b125, c.b126, 17))));
        EXPECT_TRUE(tag.Exists());
        EXPECT_EQ(tag.Version(), c.version) << int(c.b125);
        EXPECT_EQ(tag.Track(), c.track);
        EXPECT_EQ(tag.Comment(), c.comment);
        EXPECT_EQ(tag.Title(), "Title");
        EXPECT_EQ(tag.Artist(), "Artist");
        EXPECT_EQ(tag.Year(), "1999");
        EXPECT_EQ(tag.Genre(), "Rock");
    }
}

// A file under 128 bytes or a missing file fails. A long file without TAG reads successfully but
// has no tag, no genre ID and no genre name.
TEST_F(ID3v1Test, ShortFileFailsAndFileWithoutTagHasNone) {
    TID3v1 tag;
    EXPECT_FALSE(tag.ReadFromFile(file(QByteArray(127, 'x'))));
    EXPECT_FALSE(tag.ReadFromFile(dir.filePath("missing.mp3")));
    EXPECT_TRUE(tag.ReadFromFile(file(QByteArray(500, 'x'))));
    EXPECT_FALSE(tag.Exists());
    EXPECT_EQ(tag.GenreID(), TID3v1::NoGenre);
    EXPECT_EQ(tag.Genre(), "");
}

// Two saves leave one tag: 1000 + 128 = 1128 bytes, with fields at 1000 plus their offset. The
// title is cut to 30 bytes and 20241 to 2024.
TEST_F(ID3v1Test, SaveWritesOneTagAndTrackCutsTheComment) {
    const QByteArray audio(1000, 'a');
    const QString f = file(audio);
    TID3v1 tag;
    tag.SetTitle("A title that is much longer than thirty bytes");
    tag.SetComment("123456789012345678901234567890");
    tag.SetYear("20241");
    tag.SetGenreID(200);
    ASSERT_TRUE(tag.SaveToFile(f));
    ASSERT_TRUE(tag.SaveToFile(f)); // again: still one tag
    QByteArray bytes = ReadAll(f);
    ASSERT_EQ(bytes.size(), 1128);
    EXPECT_EQ(bytes.left(1000), audio);
    EXPECT_EQ(bytes.mid(1003, 30), "A title that is much longer th");
    EXPECT_EQ(bytes.mid(1097, 30), "123456789012345678901234567890");
    EXPECT_EQ(bytes.mid(1093, 4), "2024");

    TID3v1 back;
    ASSERT_TRUE(back.ReadFromFile(f));
    // With track 0 the tag stays 1.0 with the full 30-byte comment. Genre 200 is stored as is.
    EXPECT_EQ(back.Version(), TID3v1::TAG_VERSION_1_0);
    EXPECT_EQ(back.Comment(), "123456789012345678901234567890");
    EXPECT_EQ(back.GenreID(), 200);
    EXPECT_EQ(back.Genre(), "");

    // A track switches to 1.1, which takes bytes 125 and 126 and cuts the comment to 28
    // characters.
    back.SetTrack(5);
    ASSERT_TRUE(back.SaveToFile(f));
    ASSERT_TRUE(back.ReadFromFile(f));
    EXPECT_EQ(back.Version(), TID3v1::TAG_VERSION_1_1);
    EXPECT_EQ(back.Track(), 5);
    EXPECT_EQ(back.Comment(), "1234567890123456789012345678");
    EXPECT_EQ(ReadAll(f).size(), 1128);
}

// Each character outside Latin-1 becomes one question mark, and trailing spaces are trimmed.
TEST_F(ID3v1Test, TextOutsideLatin1BecomesQuestionMarks) {
    TID3v1 tag;
    tag.SetArtist(QString::fromUtf8("Björk 東京  "));
    EXPECT_EQ(tag.Artist(), QString::fromUtf8("Björk ??"));
}

// Removal cuts exactly 128 bytes. Without a tag it succeeds unchanged, and a file too short for a
// tag fails.
TEST_F(ID3v1Test, RemoveCutsTheTagAndLeavesOtherFilesAlone) {
    const QByteArray audio(1000, 'a');
    const QString f = file(audio + tagBlock("c", 0, 1, 0));
    TID3v1 tag;
    ASSERT_TRUE(tag.RemoveFromFile(f));
    EXPECT_EQ(ReadAll(f), audio);
    ASSERT_TRUE(tag.RemoveFromFile(f)); // no tag: nothing happens
    EXPECT_EQ(ReadAll(f), audio);
    EXPECT_FALSE(tag.RemoveFromFile(file("short")));
}

// Café is written in Latin-1, and genre 13 is listed by the tool as Pop.
TEST_F(ID3v1Test, RoundTripWithId3v2Tool) {
    if (!HaveTool("id3v2")) GTEST_SKIP() << "id3v2 is not installed";
    const QString mp3 = MakeMp3(dir.path());
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_FALSE(RunTool("id3v2", {"-1", "-a", "Some Artist", "-t", "Some Title", "-A", "Album",
                                   "-y", "2001", "-T", "4", "-g", "17", "-c", "Note", mp3})
                     .isNull());
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromFile(mp3));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Artist(), "Some Artist");
    EXPECT_EQ(tag.Title(), "Some Title");
    EXPECT_EQ(tag.Album(), "Album");
    EXPECT_EQ(tag.Year(), "2001");
    EXPECT_EQ(tag.Track(), 4);
    EXPECT_EQ(tag.Genre(), "Rock");
    EXPECT_EQ(tag.Comment(), "Note");

    tag.SetTitle(QString::fromUtf8("Café"));
    tag.SetTrack(9);
    tag.SetGenreID(13);
    ASSERT_TRUE(tag.SaveToFile(mp3));
    const QString listed = QString::fromLatin1(RunTool("id3v2", {"-l", mp3}));
    EXPECT_TRUE(listed.contains(QString::fromUtf8("Title  : Café"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Track: 9")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Pop")) << listed.toStdString();
}
