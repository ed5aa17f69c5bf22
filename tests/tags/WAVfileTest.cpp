/*
 * Checks TWAVfile against RIFF/WAVE files built byte by byte in memory and written to a temporary
 * file, and against files made by sox and ffmpeg when both are installed. le and wav assemble the
 * bytes. Each table case is written to the same path and read into a fresh TWAVfile, which is then
 * compared on validity, header size, duration and file size.
 */
#include "WAVfile.h"
#include "TagTestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Writes the value little-endian, lowest byte first: le(16, 4) gives the bytes 10 00 00 00 in hex.
// Bits above 8 * bytes are dropped.
QByteArray le(uint32_t v, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char(v >> (8 * i));
    return b;
}

// A RIFF/WAVE file with the given chunks between "fmt " and "data".
QByteArray wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
               const QByteArray& between, uint32_t dataBytes) {
    // This is integer division. 2 channels of 16 bits give 4, but 1 channel of 4 bits gives 0, so
    // that case's byte rate is 0 too.
    const uint16_t align = uint16_t(channels * bits / 8);
    QByteArray fmt = "fmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(rate, 4) +
                     le(rate * align, 4) + le(align, 2) + le(bits, 2);
    QByteArray body = "WAVE" + fmt + between + "data" + le(dataBytes, 4) + QByteArray(dataBytes, 0);
    // The RIFF size counts everything after its own 8 bytes. With nothing between the chunks, the
    // header is 12 + 24 + 8 = 44 bytes before the samples.
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}
} // namespace

TEST(WAVfileTest, HeaderFieldsDurationAndValidity) {
    QTemporaryDir dir;
    const QString f = dir.filePath("t.wav");
    struct Case {
        QByteArray bytes;
        bool valid;
        uint16_t headerSize;
        double duration;
    } cases[] = {
        // "data" right after "fmt ": duration from the data bytes
        {wav(1, 2, 44100, 16, {}, 176400), true, 44, 1.0},
        // a "fact" chunk: duration from its sample count
        {wav(2, 1, 8000, 4, "fact" + le(4, 4) + le(16000, 4), 1000), true, 56, 2.0},
        // a LIST chunk is stepped over, not read as a sample count
        {wav(1, 2, 48000, 16, "LIST" + le(10, 4) + QByteArray("INFOISFT\0\0", 10), 192000), true,
         62, 1.0},
        {wav(1, 1, 96000, 16, {}, 192000), true, 44, 1.0},
        {wav(1, 6, 44100, 16, {}, 1000), false, 0, 0},
        {"RIFX" + wav(1, 2, 44100, 16, {}, 100).mid(4), false, 0, 0},
    };
    // Header sizes are 44, plus 12 for the fact chunk (56), or plus 8 + 10 for the LIST chunk
    // (62). Durations work out as 176400 / 176400 = 1 s, then 16000 fact samples / 8000 Hz = 2 s,
    // and 192000 / (48000 * 4) and 192000 / (96000 * 2) = 1 s each. The six-channel and RIFX files
    // still read, but report invalid with zero header and duration.
    for (const Case& c : cases) {
        WriteAll(f, c.bytes);
        TWAVfile w;
        ASSERT_TRUE(w.ReadFromFile(f));
        EXPECT_EQ(w.Valid(), c.valid);
        EXPECT_EQ(w.HeaderSize(), c.headerSize);
        EXPECT_NEAR(w.Duration(), c.duration, 0.001);
        if (c.valid) {
            EXPECT_EQ(w.FileSize(), uint32_t(c.bytes.size()));
        }
    }
    WriteAll(f, wav(1, 1, 96000, 16, {}, 100));
    TWAVfile w;
    ASSERT_TRUE(w.ReadFromFile(f));
    EXPECT_EQ(w.SampleRate(), 96000u);
    EXPECT_EQ(w.Format(), "Windows PCM");
    EXPECT_EQ(w.ChannelMode(), "Mono");
    EXPECT_EQ(w.BitsPerSample(), 16);
    EXPECT_EQ(w.BlockAlign(), 2);
    // Block align is 1 * 16 / 8 = 2, and the byte rate is 96000 * 2.
    EXPECT_EQ(w.BytesPerSecond(), 192000u);

    // At 39 bytes the file is short of the 44-byte header, and unlike the invalid cases above, the
    // read itself returns false.
    WriteAll(f, wav(1, 1, 96000, 16, {}, 100).left(39));
    EXPECT_FALSE(w.ReadFromFile(f));
    EXPECT_FALSE(w.Valid());
}

TEST(WAVfileTest, ReadsWhatSoxAndFfmpegWrite) {
    if (!HaveTool("sox") || !HaveTool("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg is not installed";
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav");
    ASSERT_FALSE(RunTool("sox", {"-n", "-r", "22050", "-c", "2", "-b", "16", a, "synth", "75.4",
                                 "sine", "300"})
                     .isNull());
    // Resampling to 48000 Hz changes the rate, not the playing time, which both files must report
    // within 10 ms.
    ASSERT_FALSE(RunTool("ffmpeg", {"-v", "quiet", "-y", "-i", a, "-ar", "48000", b}).isNull());
    TWAVfile w;
    ASSERT_TRUE(w.ReadFromFile(a));
    EXPECT_TRUE(w.Valid());
    EXPECT_NEAR(w.Duration(), 75.4, 0.01);
    ASSERT_TRUE(w.ReadFromFile(b));
    EXPECT_TRUE(w.Valid());
    EXPECT_EQ(w.SampleRate(), 48000u);
    EXPECT_NEAR(w.Duration(), 75.4, 0.01);
}
