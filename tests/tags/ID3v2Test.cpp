/*
 * Tests TID3v2 on tags built byte by byte: be32, frame and tag assemble ID3v2.2, 2.3 and 2.4
 * layouts, written in front of Audio in a temporary folder. Reading tests cover text encodings,
 * which frame fills a field, and odd headers. Writing tests cover the 4096-byte size rule, Latin-1
 * or UTF-16 output, pass-through and conversion to 2.3, and a rewrite failing on a full disk. The
 * last tests exchange files with external tools, each skipped when absent.
 */
#include "ID3v2.h"
#include "TagTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

namespace {
// Most significant byte first. Sync-safe packs 7 bits per byte with the top bit clear, so 4086 =
// 31*128 + 118 gives 00 00 1F 76.
QByteArray be32(uint32_t v, bool syncSafe) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(syncSafe ? (v >> (21 - 7 * i)) & 0x7F : (v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// ID3v2.2 has a 3-byte ID and 3-byte size with no flags. 2.3 and 2.4 use a 4-byte ID, a 4-byte
// size (sync-safe only in 2.4) and two flag bytes. The size counts the content only.
QByteArray frame(int version, const QByteArray& id, const QByteArray& content, uint16_t flags = 0) {
    if (version == 2) {
        const int n = int(content.size());
        return id + char(n >> 16) + char(n >> 8) + char(n) + content;
    }
    return id + be32(uint32_t(content.size()), version == 4) + char(flags >> 8) + char(flags) +
           content;
}

// Header: ID3, major version, revision 0, flags, then a sync-safe size of frames plus padding that
// excludes the 10 header bytes.
QByteArray tag(int version, const QByteArray& frames, int padding = 0, uint8_t flags = 0) {
    return QByteArray("ID3") + char(version) + '\0' + char(flags) +
           be32(uint32_t(frames.size() + padding), true) + frames + QByteArray(padding, '\0');
}

// Low byte first for each QChar, with an optional FF FE mark.
QByteArray utf16le(const QString& s, bool bom = true) {
    QByteArray b = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s)
        b += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    return b;
}

// These bytes follow every tag, so a test can check that saving or removing leaves them intact at
// the end.
const QByteArray Audio = QByteArray(3000, '\x55');

class ID3v2Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QByteArray& bytes, const QString& name = "t.mp3") {
        const QString f = dir.filePath(name);
        WriteAll(f, bytes);
        return f;
    }
    TID3v2 read(const QByteArray& bytes) {
        TID3v2 t;
        EXPECT_TRUE(t.ReadFromFile(file(bytes)));
        return t;
    }
    // True when only t.mp3 is in the folder, hidden entries included, so no temporary or backup
    // file remained.
    bool noTempLeft() {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
               QStringList{"t.mp3"};
    }
};
} // namespace

// Each frame sits before 20 bytes of padding. The cases are encoding 1 with either byte order
// mark, and encoding 0 cut at the first zero byte and trimmed. Then come UTF-8, encoding 2 read as
// big-endian UTF-16 without a mark (6D 71, 00 41), and a 2.2 UTF-16 text with a terminator.
TEST_F(ID3v2Test, TextEncodingsOfAllVersionsAreRead) {
    struct Case {
        int version;
        QByteArray content;
        QString expected;
    } cases[] = {
        {3,
         QByteArray("\x01\xFF\xFE"
                    "A\0B\0",
                    7),
         "AB"},
        {3, QByteArray("\x01\xFE\xFF\0A\0B", 7), "AB"},
        {3, QByteArray("\x00  Plain text \0junk", 19), "Plain text"},
        {4, "\x03" + QString::fromUtf8("Ünïcødé 東京").toUtf8(), QString::fromUtf8("Ünïcødé 東京")},
        {4, QByteArray("\x02\x6D\x71\x00\x41", 5), QString::fromUtf8("浱A")},
        {2,
         QByteArray("\x01\xFF\xFE"
                    "C\0D\0\0\0",
                    9),
         "CD"},
    };
    for (const Case& c : cases) {
        const QByteArray id = c.version == 2 ? "TT2" : "TIT2";
        const TID3v2 t = read(tag(c.version, frame(c.version, id, c.content), 20) + Audio);
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.VersionID(), c.version);
        EXPECT_EQ(t.Title(), c.expected) << c.content.toHex().toStdString();
    }
}

// The track is the number before the slash, and a bracketed genre reference yields the text after
// it. The year is the first four characters of TDRC. TIT1 and TOAL fill title and album when TIT2
// and TALB are absent, and the comment is the COMM with an empty description. Of two TPE1 frames
// the later wins. Size includes the header.
TEST_F(ID3v2Test, FieldRulesAndFallbacks) {
    const QByteArray frames =
        frame(3, "TRCK",
              QByteArray("\0"
                         "3/12",
                         5)) +
        frame(3, "TCON", QByteArray("\0(13)Pop", 8)) +
        frame(3, "TDRC",
              QByteArray("\0"
                         "2004-05-01",
                         11)) +
        frame(3, "TIT1", QByteArray("\0Group", 6)) + frame(3, "TOAL", QByteArray("\0Orig", 5)) +
        frame(3, "COMM", QByteArray("\0engiTunNORM\0 0000 0001", 23)) +
        frame(3, "COMM", QByteArray("\0eng\0The comment", 16)) +
        frame(3, "COMM", QByteArray("\0engOther\0Described", 19)) +
        frame(3, "WXXX", QByteArray("\0\0http://x.org/", 16)) +
        frame(3, "TPE1", QByteArray("\0First", 6)) + frame(3, "TPE1", QByteArray("\0Second", 7));
    const TID3v2 t = read(tag(3, frames, 100) + Audio);
    EXPECT_EQ(t.Track(), 3);
    EXPECT_EQ(t.TrackString(), "3/12");
    EXPECT_EQ(t.Genre(), "Pop");
    EXPECT_EQ(t.Year(), "2004");
    EXPECT_EQ(t.Title(), "Group");
    EXPECT_EQ(t.Album(), "Orig");
    EXPECT_EQ(t.Comment(), "The comment");
    EXPECT_EQ(t.Link(), "http://x.org/");
    EXPECT_EQ(t.Artist(), "Second");
    EXPECT_EQ(t.Size(), 10 + frames.size() + 100);

    // A bare reference gives an empty genre, and track A1 gives 0.
    EXPECT_EQ(read(tag(3, frame(3, "TCON", QByteArray("\0(13)", 5))) + Audio).Genre(), "");
    EXPECT_EQ(read(tag(3, frame(3, "TRCK", QByteArray("\0A1", 3))) + Audio).Track(), 0);
}

TEST_F(ID3v2Test, BrokenAndOddHeaders) {
    // A size beyond the end of the file: the tag exists but has no readable size.
    QByteArray big = tag(3, frame(3, "TIT2", QByteArray("\0Title", 6)));
    // Overwrites the size field at bytes 6 to 9.
    big.replace(6, 4, be32(100000, true));
    TID3v2 t = read(big + Audio);
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Size(), 0);
    EXPECT_EQ(t.Title(), "");

    TID3v2 shortFile;
    // Four bytes cannot hold the 10-byte header, so reading fails.
    EXPECT_FALSE(shortFile.ReadFromFile(file("ID3\x03")));
    EXPECT_FALSE(shortFile.Exists());

    // ID3v2.4 frame sizes are sync-safe: a 200-byte frame followed by another one.
    const QByteArray longTitle(199, 'L');
    // The frame holds 200 bytes, sync-safe 00 00 01 48. Read plainly that is 0x148 = 328 and would
    // overrun TPE1, so finding Art proves the sync-safe reading.
    t = read(tag(4, frame(4, "TIT2", '\0' + longTitle) + frame(4, "TPE1", QByteArray("\0Art", 4))) +
             Audio);
    EXPECT_EQ(t.Title(), QString(longTitle));
    EXPECT_EQ(t.Artist(), "Art");

    // An extended header (ID3v2.3: 6 bytes after its size) is stepped over.
    QByteArray ext = be32(6, false) + QByteArray(6, '\0');
    t = read(tag(3, ext + frame(3, "TALB", QByteArray("\0Alb", 4)), 0, 0x40) + Audio);
    EXPECT_EQ(t.Album(), "Alb");

    // A tag unsynchronised as a whole.
    const QByteArray raw = frame(3, "TIT2",
                                 QByteArray("\x01\xFF\xFE"
                                            "A\0",
                                            5));
    QByteArray unsynced = raw;
    // Unsynchronisation inserts a zero after FF before a byte of E0 or more, so FF FE becomes FF
    // 00 FE. The frame size still counts the bytes before insertion, so the reader must undo flag
    // 0x80 on the whole tag before splitting frames.
    unsynced.replace(QByteArray("\xFF\xFE", 2), QByteArray("\xFF\x00\xFE", 3));
    t = read(tag(3, unsynced, 0, 0x80) + Audio);
    EXPECT_EQ(t.Title(), "A");
}

TEST_F(ID3v2Test, SizeRulePadsTo4096AndReusesRoom) {
    // No tag yet: a 4096-byte tag in front of the unchanged audio.
    QString f = file(Audio);
    TID3v2 t;
    t.SetTitle("  Title  ");
    t.SetArtist("Artist");
    t.SetTrack(7);
    ASSERT_TRUE(t.SaveToFile(f));
    QByteArray bytes = ReadAll(f);
    ASSERT_EQ(bytes.size(), 4096 + Audio.size());
    // Version 2.3, no flags, size 4086: the 4096 bytes less the 10-byte header.
    EXPECT_EQ(bytes.left(10), QByteArray("ID3\x03\0\0", 6) + be32(4086, true));
    EXPECT_EQ(bytes.mid(4096), Audio);
    EXPECT_TRUE(noTempLeft());

    // Room in a 4096-byte tag: written in place, length unchanged.
    t.SetComment("A comment");
    ASSERT_TRUE(t.SaveToFile(f));
    EXPECT_EQ(ReadAll(f).size(), 4096 + Audio.size());
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(f));
    EXPECT_EQ(back.Title(), "Title");
    EXPECT_EQ(back.Comment(), "A comment");
    EXPECT_EQ(back.Track(), 7);

    // A 10000-byte tag shrinks to 4096.
    f = file(tag(3, frame(3, "TIT2", QByteArray("\0Old", 4)), 10000 - 10 - 14) + Audio);
    ASSERT_TRUE(t.SaveToFile(f));
    // The tag shrinks from 10000 to 4096 bytes, so the file loses 5904.
    EXPECT_EQ(ReadAll(f).size(), 10000 + Audio.size() - 5904);
    EXPECT_EQ(ReadAll(f).mid(4096), Audio);

    // Removal takes exactly the tag away; a second removal fails.
    ASSERT_TRUE(t.RemoveFromFile(f));
    EXPECT_EQ(ReadAll(f), Audio);
    // Unlike TID3v1, removal without a tag returns false.
    EXPECT_FALSE(t.RemoveFromFile(f));
    EXPECT_TRUE(noTempLeft());
}

TEST_F(ID3v2Test, TextIsWrittenAsLatin1OrUtf16AndReadBack) {
    const QString f = file(Audio);
    TID3v2 t;
    t.SetTitle(QString::fromUtf8("Café"));
    t.SetArtist(QString::fromUtf8("東京事変"));
    t.SetComment(QString::fromUtf8("Ωmega"));
    t.SetLink("http://example.org/a b");
    ASSERT_TRUE(t.SaveToFile(f));
    const QByteArray bytes = ReadAll(f);
    // Size 5 (encoding byte plus four Latin-1 bytes), zero flags, encoding 0, then Caf and E9: 15
    // bytes.
    EXPECT_TRUE(bytes.contains(QByteArray("TIT2\0\0\0\x05\0\0\0Caf\xE9", 15)));
    // 11 bytes: encoding 1, the FF FE mark, and four characters of two bytes each.
    EXPECT_TRUE(bytes.contains("TPE1" + be32(11, false) + QByteArray(2, '\0') + '\x01' +
                               utf16le(QString::fromUtf8("東京事変"))));
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(f));
    EXPECT_EQ(back.Title(), QString::fromUtf8("Café"));
    EXPECT_EQ(back.Artist(), QString::fromUtf8("東京事変"));
    EXPECT_EQ(back.Comment(), QString::fromUtf8("Ωmega"));
    EXPECT_EQ(back.Link(), "http://example.org/a b");
}

TEST_F(ID3v2Test, UnknownFramesSurviveASaveAndOtherVersionsAreConverted) {
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, '\x07');
    const QByteArray apic23 = QByteArray("\0image/png\0\x03\0", 13) + picture;
    const QByteArray uslt = QByteArray("\0engLyr\0La la la", 16);
    const QByteArray txxx = QByteArray("\0REPLAYGAIN_TRACK_GAIN\0-6.5 dB", 30);
    const QByteArray described = QByteArray("\0engiTunNORM\0 0001", 18);
    QByteArray frames = frame(3, "TIT2", QByteArray("\0Old", 4)) + frame(3, "APIC", apic23) +
                        frame(3, "USLT", uslt) + frame(3, "TXXX", txxx) +
                        frame(3, "COMM", described) +
                        frame(3, "TDRC",
                              QByteArray("\0"
                                         "1999",
                                         5)) +
                        frame(3, "PRIV", "owner\0data", 0x8000); // asks to be dropped
    QString f = file(tag(3, frames) + Audio);
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(f));
    t.SetTitle("New");
    t.SetYear("2020");
    ASSERT_TRUE(t.SaveToFile(f));
    QByteArray bytes = ReadAll(f);
    EXPECT_TRUE(bytes.contains(frame(3, "APIC", apic23)));
    EXPECT_TRUE(bytes.contains(frame(3, "USLT", uslt)));
    EXPECT_TRUE(bytes.contains(frame(3, "TXXX", txxx)));
    EXPECT_TRUE(bytes.contains(frame(3, "COMM", described)));
    // After the save no TDRC remains, nor the PRIV frame flagged 0x8000, nor the old title.
    EXPECT_FALSE(bytes.contains("TDRC"));
    EXPECT_FALSE(bytes.contains("PRIV"));
    EXPECT_FALSE(bytes.contains("Old"));
    EXPECT_TRUE(bytes.endsWith(Audio));

    // ID3v2.4 with UTF-8 texts: frames come over as ID3v2.3 with encodings 0 or 1.
    const QByteArray apic24 = QByteArray("\x03image/jpeg\0\x03", 13) +
                              QString::fromUtf8("Cövér").toUtf8() + QByteArray(1, '\0') + picture;
    frames = frame(4, "TIT2", "\x03Title") + frame(4, "APIC", apic24) +
             frame(4, "TXXX", QByteArray("\x03MusicBrainz Album Id\0abc-123", 29)) +
             frame(4, "TPE2", "\x03" + QString::fromUtf8("Ærtist").toUtf8());
    f = file(tag(4, frames) + Audio);
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.Title(), "Title");
    ASSERT_TRUE(t.SaveToFile(f));
    bytes = ReadAll(f);
    EXPECT_EQ(bytes[3], 3);
    EXPECT_TRUE(bytes.contains(frame(3, "APIC",
                                     QByteArray("\0image/jpeg\0\x03"
                                                "C\xF6v\xE9r\0",
                                                19) +
                                         picture)));
    EXPECT_TRUE(
        bytes.contains(frame(3, "TXXX", QByteArray("\0MusicBrainz Album Id\0abc-123", 29))));
    EXPECT_TRUE(bytes.contains(frame(3, "TPE2", QByteArray("\0\xC6rtist", 7))));
    EXPECT_TRUE(bytes.endsWith(Audio));

    // ID3v2.2: PIC becomes APIC, other frames get their ID3v2.3 names.
    frames = frame(2, "TT2", QByteArray("\0T22", 4)) +
             frame(2, "PIC", QByteArray("\0PNG\x03\0", 6) + picture) +
             frame(2, "TP2", QByteArray("\0Band", 5));
    f = file(tag(2, frames) + Audio);
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.Title(), "T22");
    ASSERT_TRUE(t.SaveToFile(f));
    bytes = ReadAll(f);
    EXPECT_TRUE(bytes.contains(frame(3, "APIC", QByteArray("\0image/png\0\x03\0", 13) + picture)));
    EXPECT_TRUE(bytes.contains(frame(3, "TPE2", QByteArray("\0Band", 5))));
    EXPECT_TRUE(bytes.contains(frame(3, "TIT2", QByteArray("\0T22", 4))));
}

// With RLIMIT_FSIZE at 16 bytes, writes past it fail; ignoring SIGXFSZ turns that into an error
// instead of ending the process. The longer title does not fit the unpadded tag, so the save needs
// a rewrite and fails, as does removal.
TEST_F(ID3v2Test, FailedRewriteLeavesTheOriginal) {
    const QByteArray original = tag(3, frame(3, "TIT2", QByteArray("\0Old", 4))) + Audio;
    const QString f = file(original);
    // A full disk: no file may grow past a few bytes while the rewrite runs.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    TID3v2 t;
    t.SetTitle("A title too long for the old tag");
    const bool saved = t.SaveToFile(f);
    const bool removed = t.RemoveFromFile(f);
    // Restored before any check, so the checks and later tests run without the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(removed);
    EXPECT_EQ(ReadAll(f), original);
    EXPECT_TRUE(noTempLeft());
}

// Zero-separated values of a 2.4 text frame read as one slash-joined string, and it survives a
// save.
TEST_F(ID3v2Test, SeveralValuesOfAnID3v24FrameAreKept) {
    const QString f = file(tag(4, frame(4, "TPE1",
                                        QByteArray("\x03"
                                                   "A\0B\0",
                                                   6))) +
                           Audio);
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.Artist(), "A/B");
    ASSERT_TRUE(t.SaveToFile(f));
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.Artist(), "A/B");
}

// An unchanged number keeps its stored total; a new number is written alone.
TEST_F(ID3v2Test, TrackTotalIsKeptWhileTheNumberIsUnchanged) {
    const QString f = file(tag(3, frame(3, "TRCK",
                                        QByteArray("\0"
                                                   "3/12",
                                                   5))) +
                           Audio);
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(f));
    ASSERT_TRUE(t.SaveToFile(f));
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.TrackString(), "3/12");
    t.SetTrack(4);
    ASSERT_TRUE(t.SaveToFile(f));
    ASSERT_TRUE(t.ReadFromFile(f));
    EXPECT_EQ(t.TrackString(), "4");
}

// ---- round trips with other programs ----

TEST_F(ID3v2Test, ReadsWhatEyeD3WritesAndEyeD3ReadsWhatWeWrite) {
    if (!HaveTool("eyeD3")) GTEST_SKIP() << "eyeD3 is not installed";
    const QString mp3 = MakeMp3(dir.path());
    ASSERT_FALSE(mp3.isEmpty());
    const QString cover = file(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p'), "c.png");
    ASSERT_FALSE(RunTool("eyeD3", {"--quiet",
                                   "--to-v2.4",
                                   "-a",
                                   QString::fromUtf8("Sigur Rós"),
                                   "-t",
                                   QString::fromUtf8("Svefn-g-englar 東"),
                                   "-A",
                                   "Ágætis",
                                   "-n",
                                   "2",
                                   "-N",
                                   "10",
                                   "--recording-date",
                                   "1999",
                                   "-G",
                                   "Post-Rock",
                                   "-c",
                                   "Nice",
                                   "--add-image",
                                   cover + ":FRONT_COVER",
                                   "--user-text-frame",
                                   "MOOD:calm",
                                   mp3})
                     .isNull());
    // eyeD3 stores 02/10 while Track() parses 2.
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(mp3));
    EXPECT_EQ(t.VersionID(), 4);
    EXPECT_EQ(t.Artist(), QString::fromUtf8("Sigur Rós"));
    EXPECT_EQ(t.Title(), QString::fromUtf8("Svefn-g-englar 東"));
    EXPECT_EQ(t.Album(), QString::fromUtf8("Ágætis"));
    EXPECT_EQ(t.Track(), 2);
    EXPECT_EQ(t.TrackString(), "02/10");
    EXPECT_EQ(t.Year(), "1999");
    EXPECT_EQ(t.Genre(), "Post-Rock");
    EXPECT_EQ(t.Comment(), "Nice");

    t.SetTitle(QString::fromUtf8("Ný batterí ☃"));
    t.SetComposer("Composer");
    ASSERT_TRUE(t.SaveToFile(mp3));
    // After our save, eyeD3 reports 2.3 and still lists the picture, user text frame and new
    // composer.
    const QString out = QString::fromUtf8(RunTool("eyeD3", {"--no-color", "-v", mp3}, true));
    EXPECT_TRUE(out.contains(QString::fromUtf8("Ný batterí ☃"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("Sigur Rós"))) << out.toStdString();
    EXPECT_TRUE(out.contains("ID3 v2.3")) << out.toStdString();
    EXPECT_TRUE(out.contains("FRONT_COVER")) << out.toStdString();
    EXPECT_TRUE(out.contains("MOOD")) << out.toStdString();
    EXPECT_TRUE(out.contains("Composer")) << out.toStdString();
    // eyeD3 extracts the picture it wrote, byte for byte.
    const QString pics = dir.filePath("pics");
    QDir().mkpath(pics);
    ASSERT_FALSE(RunTool("eyeD3", {"--quiet", "--write-images", pics, mp3}).isNull());
    const QStringList written = QDir(pics).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(ReadAll(QDir(pics).filePath(written[0])), ReadAll(cover));
}

TEST_F(ID3v2Test, RoundTripWithId3v2Tool) {
    if (!HaveTool("id3v2")) GTEST_SKIP() << "id3v2 is not installed";
    const QString mp3 = MakeMp3(dir.path());
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_FALSE(RunTool("id3v2", {"-2", "-a", "Artist", "-t", "Title", "-A", "Album", "-y", "1988",
                                   "-T", "5/9", "-g", "Rock", "-c", "Comm", "--TCOM", "Comp", mp3})
                     .isNull());
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(mp3));
    EXPECT_EQ(t.Artist(), "Artist");
    EXPECT_EQ(t.Title(), "Title");
    EXPECT_EQ(t.Album(), "Album");
    EXPECT_EQ(t.Year(), "1988");
    EXPECT_EQ(t.Track(), 5);
    EXPECT_EQ(t.Genre(), ""); // id3v2 writes the bare reference "(17)"
    EXPECT_EQ(t.Comment(), "Comm");
    EXPECT_EQ(t.Composer(), "Comp");

    // The unread genre and the 5/9 track go back as they were, beside the new album and encoder.
    t.SetAlbum("Second Album");
    t.SetEncoder("Enc");
    ASSERT_TRUE(t.SaveToFile(mp3));
    const QString out = QString::fromLatin1(RunTool("id3v2", {"-R", mp3}));
    EXPECT_TRUE(out.contains("TALB: Second Album")) << out.toStdString();
    EXPECT_TRUE(out.contains("TPE1: Artist")) << out.toStdString();
    EXPECT_TRUE(out.contains("TENC: Enc")) << out.toStdString();
    EXPECT_TRUE(out.contains("TRCK: 5/9")) << out.toStdString();
    EXPECT_TRUE(out.contains("TCON: Rock (17)")) << out.toStdString(); // kept, not emptied
}

// ffmpeg writes 2.4 with UTF-8 text.
TEST_F(ID3v2Test, ReadsWhatFfmpegWrites) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const QString mp3 = MakeMp3(dir.path());
    const QString out = dir.filePath("ff.mp3");
    ASSERT_FALSE(RunTool("ffmpeg", {"-v", "quiet", "-y", "-i", mp3, "-c", "copy", "-metadata",
                                    QString::fromUtf8("title=Ünï"), "-metadata", "artist=FF",
                                    "-metadata", "track=8", "-metadata", "date=2011", out})
                     .isNull());
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(out));
    EXPECT_EQ(t.VersionID(), 4);
    EXPECT_EQ(t.Title(), QString::fromUtf8("Ünï"));
    EXPECT_EQ(t.Artist(), "FF");
    EXPECT_EQ(t.Track(), 8);
    EXPECT_EQ(t.Year(), "2011");
}

// A tag in front of a FLAC stream leaves it readable. metaflac still lists its comments, flac -t
// decodes it, and removal restores the original bytes.
TEST_F(ID3v2Test, FlacUnderAnID3v2TagStaysIntactForMetaflac) {
    if (!HaveTool("flac") || !HaveTool("metaflac") || !HaveTool("sox"))
        GTEST_SKIP() << "flac or sox is not installed";
    const QString wav = dir.filePath("t.wav"), flac = dir.filePath("t.flac");
    ASSERT_FALSE(RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1",
                                 "sine", "440"})
                     .isNull());
    ASSERT_FALSE(RunTool("flac", {"-s", "-f", "-o", flac, wav}).isNull());
    ASSERT_FALSE(
        RunTool("metaflac", {QString::fromUtf8("--set-tag=ARTIST=Fläc"), "--set-tag=TITLE=T", flac})
            .isNull());
    const QByteArray original = ReadAll(flac);
    TID3v2 t;
    t.SetTitle("Over the top");
    ASSERT_TRUE(t.SaveToFile(flac));
    EXPECT_EQ(QString::fromUtf8(RunTool("metaflac", {"--export-tags-to=-", flac})),
              QString::fromUtf8("ARTIST=Fläc\nTITLE=T\n"));
    EXPECT_FALSE(RunTool("flac", {"-s", "-t", flac}).isNull()); // decodes cleanly
    ASSERT_TRUE(t.RemoveFromFile(flac));
    EXPECT_EQ(ReadAll(flac), original);
}
