// SubRip parsing and lookup: timing at millisecond resolution, cue order, the bad input a
// hand-edited file brings, and finding the file beside a video.
#include "SubRip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
TSubtitleTrack FromText(const char* text) {
    return TSubtitleTrack::ParseBytes(QByteArray(text));
}
} // namespace

TEST(SubRip, CueStartsAtItsMillisecondNotAtTheWholeSecond) {
    const auto t = FromText("1\n00:01:05,500 --> 00:01:07,000\nFirst line\nSecond line\n\n");
    EXPECT_TRUE(t.LinesAt(65000).isEmpty()); // 65 s < 65.5 s
    EXPECT_TRUE(t.LinesAt(65499).isEmpty());
    EXPECT_EQ(t.LinesAt(65500), QStringList({"First line", "Second line"}));
    EXPECT_EQ(t.LinesAt(66000), QStringList({"First line", "Second line"}));
    EXPECT_TRUE(t.LinesAt(67000).isEmpty()); // the end is exclusive
}

TEST(SubRip, CueShorterThanASecondIsShownInsideIt) {
    const auto t = FromText("1\n00:00:03,200 --> 00:00:03,700\nblink\n");
    EXPECT_TRUE(t.LinesAt(3000).isEmpty());
    EXPECT_EQ(t.LinesAt(3450), QStringList({"blink"}));
    EXPECT_TRUE(t.LinesAt(3700).isEmpty());
}

TEST(SubRip, OverlappingCuesShowEarlierStartFirstWhateverTheFileOrder) {
    // The later cue comes first in the file; equal starts keep the file's order.
    const auto t = FromText("2\n00:00:05,000 --> 00:00:09,000\nsecond\n\n"
                            "1\n00:00:04,000 --> 00:00:08,000\nfirst\n\n"
                            "3\n00:00:05,000 --> 00:00:06,000\nthird\n");
    EXPECT_EQ(t.LinesAt(5500), QStringList({"first", "second", "third"}));
    EXPECT_EQ(t.LinesAt(7000), QStringList({"first", "second"}));
    ASSERT_EQ(t.AllCues().size(), 3u);
    EXPECT_EQ(t.AllCues()[0].StartMs, 4000);
}

TEST(SubRip, MalformedFieldsAreSkippedOrCountAsZeroMilliseconds) {
    struct Case {
        const char* timing;
        int64_t start, end; // -1: no cue at all
    } cases[] = {
        {"00:00:10,5x0 --> 00:00:12,250", 10000, 12250}, // bad start ms: whole second stays
        {"00:00:10,500 --> 00:00:12,-25", 10500, 12000}, // signed ms: ignored
        {"00:00:10,500 --> 00:00:12", 10500, 12000},      // no end ms at all
        {"00:00:10 --> 00:00:12", -1, -1},                 // end not at its column
        {"00:61:10,000 --> 00:62:00,000", -1, -1},         // minutes out of range
        {"0:00:10,000 --> 0:00:12,000", -1, -1},           // short fields shift the columns
        {"00:00:12,000 --> 00:00:10,000", -1, -1},         // ends before it starts
        {"garbage --> more garbage", -1, -1},
    };
    for (const Case& c : cases) {
        const auto t = TSubtitleTrack::Parse({c.timing, "text"});
        SCOPED_TRACE(c.timing);
        if (c.start < 0) {
            EXPECT_TRUE(t.IsEmpty());
            continue;
        }
        ASSERT_EQ(t.AllCues().size(), 1u);
        EXPECT_EQ(t.AllCues()[0].StartMs, c.start);
        EXPECT_EQ(t.AllCues()[0].EndMs, c.end);
        EXPECT_EQ(t.AllCues()[0].Lines, QStringList({"text"}));
    }
}

TEST(SubRip, ByteOrderMarksEncodingsAndLineEndsAllParseTheSame) {
    const QByteArray body = "1\r\n00:00:01,000 --> 00:00:02,000\r\n  Caf\xc3\xa9  \r\n\r\n"
                            "2\r\n00:00:03,000 --> 00:00:04,000\r\nnext\r\n";
    const QString cafe = QString::fromUtf8("Caf\xc3\xa9");
    QByteArray utf16le("\xff\xfe", 2);
    const QString text = QString::fromUtf8(body);
    utf16le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray latin1 = body;
    latin1.replace("\xc3\xa9", "\xe9");
    for (const QByteArray& bytes : {body, QByteArray("\xef\xbb\xbf") + body, utf16le, latin1,
                                    QByteArray(body).replace("\r\n", "\n")}) {
        const auto t = TSubtitleTrack::ParseBytes(bytes);
        ASSERT_EQ(t.AllCues().size(), 2u) << bytes.toHex().left(40).constData();
        EXPECT_EQ(t.LinesAt(1500), QStringList({cafe}));
        EXPECT_EQ(t.LinesAt(3500), QStringList({"next"}));
    }
}

TEST(SubRip, TextRunsToTheEmptyLineOrTheEnd) {
    // A missing blank line between cues: the next cue is still found on its own.
    const auto t = FromText("1\n00:00:01,000 --> 00:00:05,000\nA\nB\n"
                            "2\n00:00:02,000 --> 00:00:03,000\nC");
    EXPECT_EQ(t.LinesAt(1000), QStringList({"A", "B", "2", "00:00:02,000 --> 00:00:03,000", "C"}));
    EXPECT_EQ(t.LinesAt(2000).last(), "C");
}

TEST(SubRip, LoadRefusesOversizedAndNonRegularFilesAndKeepsWhatWasLoaded) {
    QTemporaryDir dir;
    const QString good = dir.filePath("a.srt");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:02,000\nhello\n");
    f.close();
    TSubtitleTrack t;
    ASSERT_TRUE(t.Load(good));
    EXPECT_EQ(t.LinesAt(1000), QStringList({"hello"}));

    const QString big = dir.filePath("big.srt");
    QFile b(big);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    ASSERT_TRUE(b.resize(TSubtitleTrack::MaxFileBytes + 1));
    b.close();
    EXPECT_FALSE(t.Load(big));
    EXPECT_FALSE(t.Load(dir.path()));
    EXPECT_FALSE(t.Load(dir.filePath("missing.srt")));
    EXPECT_EQ(t.LinesAt(1000), QStringList({"hello"}));
}

TEST(SubRip, FileBesideTheVideoIsFoundWithoutRegardToCase) {
    QTemporaryDir dir;
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("Film.Part1.SRT");
    touch("other.srt");
    EXPECT_EQ(FindSubtitleBeside(dir.filePath("film.part1.mp4")), dir.filePath("Film.Part1.SRT"));
    EXPECT_EQ(FindSubtitleBeside(dir.filePath("film.mp4")), QString());
    touch("exact.srt");
    EXPECT_EQ(FindSubtitleBeside(dir.filePath("exact.avi")), dir.filePath("exact.srt"));
    QDir(dir.path()).mkdir("folder.srt"); // a folder of that name is no subtitle file
    EXPECT_EQ(FindSubtitleBeside(dir.filePath("folder.mkv")), QString());
}
