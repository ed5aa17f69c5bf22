// The header-only tag reader against the engine's path (decode channel + tag add-on) on the
// same files: MP3 with ID3v2.2/2.3/2.4 and ID3v1 tags as common tools and odd writers leave
// them, Ogg Vorbis and FLAC with comments. What the quick reader takes must read exactly as
// the engine reads it; what it declines must still read through ReadTagsThroughEngine.
#include "QuickTagReader.h"
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "Engine.h"
#include "EngineTagReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QString gDir;

std::string Path(const std::string& name) {
    return (gDir + "/" + QString::fromStdString(name)).toStdString();
}

bool Sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

QByteArray ReadAll(const std::string& file) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const std::string& file, const QByteArray& data) {
    QFile f(QString::fromStdString(file));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray BE32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}
QByteArray SyncSafe(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return b;
}

struct TFrame {
    QByteArray id;
    QByteArray content; // encoding byte first for text frames
    uint16_t flags = 0;
    bool plainSize = false; // an ID3v2.4 frame with a plain (not synch-safe) size
};

// An ID3v2 tag of the given version in front of the audio of `mp3`.
QByteArray Tag(int version, const std::vector<TFrame>& frames, uint8_t tagFlags = 0,
               int padding = 64) {
    QByteArray body;
    for (const TFrame& f : frames) {
        body += f.id;
        const uint32_t n = uint32_t(f.content.size());
        if (version == 2) {
            body += BE32(n).mid(1);
        } else {
            body += version == 4 && !f.plainSize ? SyncSafe(n) : BE32(n);
            body += char(f.flags >> 8);
            body += char(f.flags & 0xFF);
        }
        body += f.content;
    }
    body += QByteArray(padding, '\0');
    QByteArray head("ID3");
    head += char(version);
    head += '\0';
    head += char(tagFlags);
    return head + SyncSafe(uint32_t(body.size())) + body;
}

QByteArray Latin1(const char* s, qsizetype n = -1) {
    return QByteArray(1, '\0') + QByteArray(s, n);
}
QByteArray Utf16(const QString& s) {
    QByteArray b("\x01\xFF\xFE", 3);
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        b += char(c.unicode() >> 8);
    }
    return b;
}
QByteArray Utf8(const char* s, qsizetype n = -1) {
    return QByteArray(1, '\x03') + QByteArray(s, n);
}

QByteArray Unsync(const QByteArray& in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        out += in[i];
        if (uchar(in[i]) == 0xFF &&
            (i + 1 == in.size() || (uchar(in[i + 1]) & 0xE0) == 0xE0 || in[i + 1] == 0))
            out += '\0';
    }
    return out;
}

QByteArray ID3v1(const char* title, const char* artist, const char* year, uint8_t track,
                 uint8_t genre) {
    QByteArray t("TAG");
    auto field = [&](const char* s, int n) { t += QByteArray(s).leftJustified(n, '\0', true); };
    field(title, 30);
    field(artist, 30);
    field("Album One", 30);
    field(year, 4);
    field("", 28);
    t += '\0';
    t += char(track);
    t += char(genre);
    return t;
}

class QuickTagReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "quick_tags_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        dir_ = new QTemporaryDir;
        gDir = dir_->path();
        LoadAddons();
        LoadEnginePlugin("orv_flac.so");
        ASSERT_TRUE(TagsAvailable);
        Addon.TAGS_SetUTF8(true);
        ASSERT_TRUE(MakeSine(Path("stereo.wav"), 440, 3.0));
        ASSERT_TRUE(MakeSine(Path("mono.wav"), 660, 2.5, 0.5, 22050, 1));
        ASSERT_TRUE(Sh("lame --quiet -b 128 " + Path("stereo.wav") + " " + Path("cbr.mp3")));
        audio_ = ReadAll(Path("cbr.mp3"));
        ASSERT_FALSE(audio_.isEmpty());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Both paths on one file: the quick reader takes it (or declines when `declined`), and
    // what it gives equals the engine's reading.
    static void Compare(const std::string& file, bool declined = false) {
        SCOPED_TRACE(file);
        const QString path = QString::fromStdString(file);
        const auto engine = ReadTagsWithEngine(path);
        ASSERT_TRUE(engine) << "the engine does not read the fixture: error " << OrvErrorGetCode();
        TQuickTags q;
        const bool taken = QuickReadTags(path, q);
        ASSERT_EQ(taken, !declined);
        const auto both = ReadTagsThroughEngine(path);
        ASSERT_TRUE(both);
        if (declined) {
            EXPECT_EQ(both->Title, engine->Title);
            EXPECT_NEAR(both->Seconds, engine->Seconds, 1e-9);
            return;
        }
        EXPECT_EQ(q.Title, engine->Title);
        EXPECT_EQ(q.Artist, engine->Artist);
        EXPECT_EQ(q.Album, engine->Album);
        EXPECT_EQ(q.Genre, engine->Genre);
        EXPECT_EQ(q.Year, engine->Year);
        EXPECT_EQ(q.Track, engine->Track);
        EXPECT_NEAR(q.Seconds(), engine->Seconds, 0.1);
        EXPECT_GT(q.Seconds(), 0.5);
        EXPECT_EQ(both->Title, q.Title);
        EXPECT_EQ(both->Seconds, q.Seconds());
    }

    static QTemporaryDir* dir_;
    static QByteArray audio_;
};
QTemporaryDir* QuickTagReaderTest::dir_ = nullptr;
QByteArray QuickTagReaderTest::audio_;

TEST_F(QuickTagReaderTest, Mp3FromCommonTaggingTools) {
    struct TCase {
        const char* name;
        std::string make; // shell command on the copied file; %f stands for it
    };
    const TCase cases[] = {
        {"untagged.mp3", ""},
        {"id3v2tool.mp3", "id3v2 -a Art -t Tit -A Alb -y 1999 -T 3/12 -g 17 %f"},
        {"id3v1only.mp3", "id3v2 -1 -a 'Only V1' -t 'Old Title' -y 1987 -T 9 -g 80 %f"},
        {"eyed3v24.mp3",
         "eyeD3 -Q --to-v2.4 --encoding utf8 -a 'Ärtist' -t 'Títle' -A 'Albüm' -G Rock "
         "--recording-date 2005-06-07 -n 4 %f"},
        {"eyed3v23utf16.mp3",
         "eyeD3 -Q --to-v2.3 --encoding utf16 -a 'Σωκράτης' -t '日本語' -G 'Synthpop' -Y 1990 "
         "-n 12 %f"},
    };
    for (const TCase& c : cases) {
        const std::string f = Path(c.name);
        ASSERT_TRUE(WriteAll(f, audio_));
        std::string cmd = c.make;
        if (const size_t at = cmd.find("%f"); at != std::string::npos) cmd.replace(at, 2, f);
        if (!cmd.empty()) {
            ASSERT_TRUE(Sh(cmd)) << cmd;
        }
        Compare(f);
    }
    // lame's own tags (UTF-16), a VBR file with its Xing header and encoder delay.
    ASSERT_TRUE(MakeTaggedMp3(Path("stereo.wav"), Path("lame.mp3"), "Änne", "Song", "Album", "2001",
                              "7", "Rock"));
    Compare(Path("lame.mp3"));
    ASSERT_TRUE(Sh("lame --quiet -V2 " + Path("stereo.wav") + " " + Path("vbr.mp3")));
    Compare(Path("vbr.mp3"));
    // No Xing/Info frame: the length comes from the bit rate; MPEG-2 mono; Layer II.
    ASSERT_TRUE(Sh("lame --quiet -t -b 160 " + Path("stereo.wav") + " " + Path("bare.mp3")));
    Compare(Path("bare.mp3"));
    ASSERT_TRUE(Sh("lame --quiet -m m -b 64 " + Path("mono.wav") + " " + Path("mono.mp3")));
    Compare(Path("mono.mp3"));
    ASSERT_TRUE(Sh("ffmpeg -v error -y -i " + Path("stereo.wav") + " -c:a mp2 -b:a 192k " +
                   Path("layer2.mp2")));
    Compare(Path("layer2.mp2"));
}

TEST_F(QuickTagReaderTest, Mp3TagsFromOddWriters) {
    QString ff = "Caf\u00e9 \u00ff\u00ff"; // 0xFF bytes in Latin-1 need unsynchronisation
    struct TCase {
        const char* name;
        QByteArray tag;
        QByteArray tail;
        bool declined;
    };
    const QByteArray v23 = Tag(3, {{"TIT2", Latin1("Version 3")},
                                   {"TPE1", Utf16("Ünïcode Artist")},
                                   {"TCON", Latin1("(17)(80)Eurodance")},
                                   {"TYER", Latin1("1984")},
                                   {"TRCK", Latin1(" 05/11")}});
    QByteArray unsyncBody =
        Tag(3, {{"TIT2", QByteArray(1, '\0') + ff.toLatin1()}, {"TPE1", Latin1("\xff\xfe sync")}},
            0, 16);
    QByteArray unsynced = unsyncBody.left(10) + Unsync(unsyncBody.mid(10));
    unsynced[5] = char(0x80);
    const qsizetype bodySize = unsynced.size() - 10;
    unsynced.replace(6, 4, SyncSafe(uint32_t(bodySize)));
    const TCase cases[] = {
        {"v22.mp3",
         Tag(2, {{"TT2", Latin1("Two Two")},
                 {"TP1", Latin1("Old Writer")},
                 {"TCO", Latin1("(4)")},
                 {"TYE", Latin1("1977")},
                 {"TRK", Latin1("2")}}),
         {},
         false},
        {"v23.mp3", v23, {}, false},
        // Values of ID3v2 win field by field; empty ones leave the ID3v1 value.
        {"v23v1.mp3", Tag(3, {{"TIT2", Latin1("From V2")}, {"TPE1", Latin1("")}}),
         ID3v1("From V1", "V1 Artist", "2011", 3, 13), false},
        {"v23unsync.mp3", unsynced, {}, false},
        {"v24multi.mp3",
         Tag(4, {{"TIT2", Utf8("First\0Second", 13)}, // several values in one frame
                 {"TPE1", QByteArray("\x01\xff\xfeO\0n\0e\0\0\0T\0w\0o\0", 19)},
                 {"TCON", Latin1("17\0Rock\0Pop", 12)},
                 {"TDRC", Latin1("2020-01-02")},
                 {"TALB", Latin1(QByteArray(300, 'a').constData()), 0, true}}),
         {},
         false},
        {"v24frameunsync.mp3",
         Tag(4, {{"TIT2", Unsync(QByteArray(1, '\0') + ff.toLatin1()), 0x0002},
                 {"TPE1", Latin1("Plain")}}),
         {},
         false},
        {"genre255.mp3", Tag(3, {{"TCON", Latin1("(255)")}}), ID3v1("", "", "", 0, 254), false},
        // Declined: compressed frames and extended headers; an APE tag at the end.
        {"compressed.mp3", Tag(3, {{"TIT2", Latin1("zzz"), 0x0080}}), {}, true},
        {"extended.mp3", Tag(3, {{"TIT2", Latin1("Extended")}}, 0x40), {}, true},
        {"ape.mp3", Tag(3, {{"TIT2", Latin1("Ape")}}),
         QByteArray("APETAGEX\xd0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32),
         true},
    };
    for (const TCase& c : cases) {
        const std::string f = Path(c.name);
        ASSERT_TRUE(WriteAll(f, c.tag + audio_ + c.tail));
        Compare(f, c.declined);
    }
}

TEST_F(QuickTagReaderTest, OggVorbisAndFlacComments) {
    const std::string ogg = Path("tagged.ogg");
    ASSERT_TRUE(Sh("oggenc -Q -q 4 " + Path("stereo.wav") + " -o " + ogg +
                   " -c 'TITLE=Ogg Title' -c 'title=Second Title' -c 'ARTIST=Ærtist' "
                   "-c 'GENRE=' -c 'DATE=2003-04-05' -c 'TRACKNUMBER=5/10' -c 'ALBUM=Ogg Album'"));
    Compare(ogg);
    const std::string mono = Path("mono.ogg");
    ASSERT_TRUE(
        Sh("oggenc -Q " + Path("mono.wav") + " -o " + mono + " -c YEAR=1999 -c TRACKNUM=3"));
    Compare(mono);
    // A comment packet far larger than one page.
    const std::string big = Path("big.ogg");
    ASSERT_TRUE(WriteAll(Path("filler.txt"), "LYRICS=" + QByteArray(200000, 'x')));
    ASSERT_TRUE(Sh("cp " + ogg + " " + big + " && vorbiscomment -a -R -c " + Path("filler.txt") +
                   " " + big + " -t 'ARTIST=After Filler'"));
    Compare(big);
    // Two streams one after the other: the engine adds their lengths; the quick reader declines.
    const std::string chained = Path("chained.ogg");
    ASSERT_TRUE(Sh("oggenc -Q -q 1 " + Path("stereo.wav") + " -o " + Path("second.ogg")));
    ASSERT_TRUE(WriteAll(chained, ReadAll(ogg) + ReadAll(Path("second.ogg"))));
    Compare(chained, true);

    const std::string flac = Path("tagged.flac");
    ASSERT_TRUE(Sh("flac -s -f " + Path("stereo.wav") + " -o " + flac +
                   " -T 'TITLE=Flac Title' -T 'ARTIST=Flac Artist' -T 'GENRE=Jazz' -T DATE=1969"
                   " -T TRACKNUMBER=08"));
    Compare(flac);
    // A large picture block in front of the comments.
    const std::string pic = Path("picture.flac");
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += QByteArray(300000, 'p');
    ASSERT_TRUE(WriteAll(Path("cover.png"), png));
    ASSERT_TRUE(Sh("flac -s -f " + Path("mono.wav") + " -o " + pic +
                   " --picture='3|image/png||16x16x24|" + Path("cover.png") +
                   "' -T TITLE=Pictured"));
    Compare(pic);
}

TEST_F(QuickTagReaderTest, DeclinesWhatItDoesNotKnow) {
    // Content that does not match the extension, other formats, missing and tiny files.
    const std::string disguised = Path("vorbis.mp3");
    ASSERT_TRUE(Sh("oggenc -Q " + Path("stereo.wav") + " -o " + disguised));
    for (const std::string& f :
         {disguised, Path("stereo.wav"), Path("absent.mp3"), gDir.toStdString()}) {
        TQuickTags q;
        EXPECT_FALSE(QuickReadTags(QString::fromStdString(f), q)) << f;
        EXPECT_TRUE(q.Title.isEmpty());
        EXPECT_EQ(q.Frames, 0u);
    }
    ASSERT_TRUE(WriteAll(Path("tiny.mp3"), QByteArray("ID3\x03\0\0\0\0\0\x7f", 10)));
    TQuickTags q;
    EXPECT_FALSE(QuickReadTags(QString::fromStdString(Path("tiny.mp3")), q));
}

TEST_F(QuickTagReaderTest, DamagedFilesNeverOverrun) {
    // Every cut of a tagged file, and sizes and counts that claim more than there is: the
    // reader declines or reads what is there, and never reads past the data.
    const QByteArray v23 =
        Tag(3, {{"TIT2", Latin1("Cut")}, {"TPE1", Utf16("Cut Artist")}}) + audio_;
    ASSERT_TRUE(Sh("oggenc -Q " + Path("stereo.wav") + " -o " + Path("cut-src.ogg") +
                   " -c TITLE=Cut -c ARTIST=Someone"));
    ASSERT_TRUE(Sh("flac -s -f " + Path("stereo.wav") + " -o " + Path("cut-src.flac") +
                   " -T TITLE=Cut -T ARTIST=Someone"));
    const QByteArray ogg = ReadAll(Path("cut-src.ogg"));
    const QByteArray flac = ReadAll(Path("cut-src.flac"));
    ASSERT_FALSE(ogg.isEmpty());
    ASSERT_FALSE(flac.isEmpty());
    struct TSource {
        const char* ext;
        QByteArray data;
    };
    int taken = 0;
    for (const TSource& s : {TSource{"mp3", v23}, TSource{"ogg", ogg}, TSource{"flac", flac}}) {
        for (qsizetype cut : {qsizetype(0), qsizetype(5), qsizetype(20), qsizetype(40),
                              qsizetype(100), qsizetype(300), qsizetype(1000), qsizetype(5000),
                              s.data.size() / 2, s.data.size() - 1}) {
            const std::string f = Path(std::string("cut.") + s.ext);
            ASSERT_TRUE(WriteAll(f, s.data.left(cut)));
            TQuickTags q;
            if (QuickReadTags(QString::fromStdString(f), q)) {
                ++taken;
                EXPECT_GT(q.Freq, 0u);
            }
        }
        // Lengths blown up at every byte of the first kilobyte.
        for (qsizetype at = 0; at < std::min<qsizetype>(1024, s.data.size()); ++at) {
            QByteArray d = s.data;
            d[at] = char(0xFF - uchar(d[at]) / 2);
            const std::string f = Path(std::string("bent.") + s.ext);
            ASSERT_TRUE(WriteAll(f, d));
            TQuickTags q;
            QuickReadTags(QString::fromStdString(f), q);
        }
    }
    // The half-files with their tags whole are still read (the engine reads them too).
    EXPECT_GT(taken, 0);
}

} // namespace
