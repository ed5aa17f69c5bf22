// The media pipeline on generated clips: pictures, sound on a private PulseAudio sink,
// balance on the right side, seeking, the end, bad files, and a DVD folder.
#include "PulseTestServer.h"
#include "VideoFixtures.h"
#include "VideoPlayer.h"
#include "WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The 3 s clip is made once per suite in a temporary folder that every test shares. Both pointers
// are created in SetUpTestSuite and freed in TearDownTestSuite.
class VideoPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = new QTemporaryDir;
        // This is empty when ffmpeg failed; each test's SetUp skips in that case.
        Clip = new QString(MakeTestClip(Dir->path(), "clip.mp4", 3, 440));
    }
    static void TearDownTestSuite() {
        delete Clip;
        delete Dir;
    }
    // The clip is made even without GStreamer, so each test checks both conditions before running.
    void SetUp() override {
        QString why;
        if (!TVideoPlayer::Available(&why)) GTEST_SKIP() << "no GStreamer: " << why.toStdString();
        if (Clip->isEmpty()) GTEST_SKIP() << "ffmpeg could not make the clip";
    }
    static QTemporaryDir* Dir;
    static QString* Clip;
};
QTemporaryDir* VideoPlayerTest::Dir = nullptr;
QString* VideoPlayerTest::Clip = nullptr;

TEST_F(VideoPlayerTest, PlaysPicturesSeeksAndReportsTheEndOnTheUiThread) {
    TVideoPlayer v;
    v.SetAudioOutput(QString(), true);
    QSignalSpy frames(&v, &TVideoPlayer::FrameReady);
    QSignalSpy ended(&v, &TVideoPlayer::EndOfStream);
    // Open leaves the player paused, with a prerolled picture at the clip's 320x240 default size.
    const auto r = v.Open(*Clip, TVideoKind::File);
    ASSERT_TRUE(r.Ok) << r.Detail.toStdString();
    EXPECT_FALSE(r.Dvd);
    EXPECT_NEAR(double(r.DurationMs), 3000, 100);
    EXPECT_TRUE(v.IsPaused());
    // The prerolled picture is there before playing.
    ASSERT_TRUE(WaitUntil([&] { return !v.CurrentFrame().isNull(); }, 2s));
    EXPECT_EQ(v.CurrentFrame().size(), QSize(320, 240));

    v.Play();
    ASSERT_TRUE(WaitUntil([&] { return frames.count() > 5; }, 5s));
    // A seek to 2000 ms leaves 1 s of the 3 s clip, so EndOfStream must follow within the wait.
    ASSERT_TRUE(v.SeekMs(2000));
    ASSERT_TRUE(WaitUntil([&] { return v.PositionMs() >= 2000; }, 2s)) << v.PositionMs();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }, 5s));
    EXPECT_GT(v.FramesDelivered(), 10u);

    // Back to the start and on again, as repeat does.
    v.Restart();
    // The window from 200 to 2000 ms shows playback began again from the start instead of staying
    // at the end.
    ASSERT_TRUE(WaitUntil([&] { return v.PositionMs() > 200 && v.PositionMs() < 2000; }, 3s));
    v.Pause();
    const int64_t held = v.PositionMs();
    QTest::qWait(300);
    // Paused for 300 ms, the position may drift at most 40 ms.
    EXPECT_NEAR(double(v.PositionMs()), double(held), 40);
    v.Close();
    EXPECT_FALSE(v.IsOpen());
    EXPECT_TRUE(v.CurrentFrame().isNull());
}

TEST_F(VideoPlayerTest, SoundReachesTheSinkAndBalanceSilencesTheFarSide) {
    TPulseTestServer pa;
    if (!pa.Start()) GTEST_SKIP() << "no private PulseAudio: " << pa.Error();
    QTemporaryDir rec;
    struct Case {
        int balance;
        bool leftHeard, rightHeard;
    } cases[] = {{0, true, true}, {-100, true, false}, {100, false, true}};
    // Each balance gets a new player that plays to the private sink while the sink is recorded to
    // its own file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        TVideoPlayer v;
        v.SetAudioOutput(TPulseTestServer::SinkName(), false);
        v.SetBalance(c.balance);
        const std::string wav = rec.filePath(QString("b%1.wav").arg(c.balance)).toStdString();
        ASSERT_TRUE(v.Open(*Clip, TVideoKind::File).Ok);
        ASSERT_TRUE(pa.StartRecording(wav));
        v.Play();
        // The position follows the sink's clock: past 1.5 s the tone has been heard a while,
        // however long the server took to start the stream.
        ASSERT_TRUE(WaitUntil([&] { return v.PositionMs() >= 1500; }, 6s));
        QTest::qWait(200);
        pa.StopRecording();
        v.Close();
        // The first call is used only for the recording's length. The window given by length - 0.9
        // and 0.6 is placed from the end, so stream start-up delay does not move it.
        const double length = AnalyseWav(wav, 0, 0, 0).length;
        ASSERT_GT(length, 1.0);
        const TSoxStats all = AnalyseWav(wav, 0, length - 0.9, 0.6);
        const TSoxStats left = AnalyseWav(wav, 1, length - 0.9, 0.6);
        const TSoxStats right = AnalyseWav(wav, 2, length - 0.9, 0.6);
        ASSERT_TRUE(all.ok && left.ok && right.ok);
        EXPECT_NEAR(all.roughFrequency, 440, 40);
        // An RMS above 0.02 counts as heard: at balance -100 only the left side, at 100 only the
        // right, at 0 both.
        EXPECT_EQ(left.rmsAmplitude > 0.02, c.leftHeard) << left.rmsAmplitude;
        EXPECT_EQ(right.rmsAmplitude > 0.02, c.rightHeard) << right.rmsAmplitude;
    }
}

// The bar's -100..100 maps linearly onto -1..1, so -35 gives -0.35, and values past 100 are
// clamped: 250 gives 1.0.
TEST_F(VideoPlayerTest, BalanceMapsTheWholeBarOntoThePanorama) {
    EXPECT_DOUBLE_EQ(TVideoPlayer::PanoramaFor(-100), -1.0);
    EXPECT_DOUBLE_EQ(TVideoPlayer::PanoramaFor(-35), -0.35);
    EXPECT_DOUBLE_EQ(TVideoPlayer::PanoramaFor(100), 1.0);
    EXPECT_DOUBLE_EQ(TVideoPlayer::PanoramaFor(250), 1.0);
}

// Each bad input is opened with a 3000 ms bound and must fail within 4000 ms without leaving the
// player open. It must report at least one failure whose text is not empty; only the lone .ifo has
// its first failure checked exactly.
TEST_F(VideoPlayerTest, BadFilesFailWithinTheBoundAndNeverOpen) {
    QByteArray clip;
    {
        QFile f(*Clip);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        clip = f.readAll();
    }
    auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = Dir->filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    QByteArray noise(200000, 0);
    // The bytes come from a fixed formula, so every run feeds the same noise.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919) ^ (i >> 3));
    struct Case {
        QString path;
        TVideoKind kind;
        TVideoFailure expected; // None: any failure will do
    } cases[] = {
        {write("noise.mp4", noise), TVideoKind::File, TVideoFailure::None},
        {write("empty.mkv", QByteArray()), TVideoKind::File, TVideoFailure::None},
        // The index of an MP4 is at its end: cut off, nothing can be played.
        {write("cut.mp4", clip.left(clip.size() / 3)), TVideoKind::File, TVideoFailure::None},
        {write("lone.ifo", QByteArray("DVDVIDEO-VTS")), TVideoKind::Dvd, TVideoFailure::VolumeNotFound},
        {Dir->filePath("missing.mp4"), TVideoKind::File, TVideoFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TVideoPlayer v;
        v.SetAudioOutput(QString(), true);
        QElapsedTimer t;
        t.start();
        const auto r = v.Open(c.path, c.kind, 3000);
        EXPECT_LT(t.elapsed(), 4000);
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(v.IsOpen());
        ASSERT_FALSE(r.Failures.empty());
        if (c.expected != TVideoFailure::None) {
            EXPECT_EQ(r.Failures.front(), c.expected);
        }
        EXPECT_FALSE(VideoFailureText(r.Failures.front()).isEmpty());
    }
}

// A VOB inside VIDEO_TS resolves to the DVD folder. The same bytes copied alone resolve to a
// program stream, which opens with Dvd false and refuses DVD commands.
TEST_F(VideoPlayerTest, LoneVobPlaysAsProgramStreamAndDvdFolderThroughTheDvdSource) {
    QTemporaryDir work;
    const QString ts = MakeTestDvd(work.path(), 5);
    if (ts.isEmpty()) GTEST_SKIP() << "ffmpeg or dvdauthor could not make a DVD";
    const QString vob = QDir(ts).filePath("VTS_01_1.VOB");
    ASSERT_TRUE(QFile::exists(vob));
    EXPECT_EQ(ResolveDvdTarget(vob).Kind, TDvdTarget::Folder);
    EXPECT_EQ(ResolveDvdTarget(QDir(ts).filePath("VIDEO_TS.IFO")).Location, ts);

    // The same file alone in a folder is an MPEG program stream.
    const QString lone = work.filePath("lone.vob");
    ASSERT_TRUE(QFile::copy(vob, lone));
    EXPECT_EQ(ResolveDvdTarget(lone).Kind, TDvdTarget::ProgramStream);
    {
        TVideoPlayer v;
        v.SetAudioOutput(QString(), true);
        const auto r = v.Open(lone, TVideoKind::Dvd);
        ASSERT_TRUE(r.Ok) << r.Detail.toStdString();
        EXPECT_FALSE(r.Dvd);
        EXPECT_FALSE(v.DvdControl(TDvdCommand::NextChapter)); // not a DVD: nothing
    }

    TVideoPlayer v;
    v.SetAudioOutput(QString(), true);
    QSignalSpy frames(&v, &TVideoPlayer::FrameReady);
    const auto r = v.Open(vob, TVideoKind::Dvd, 8000);
    ASSERT_TRUE(r.Ok) << r.Detail.toStdString();
    EXPECT_TRUE(r.Dvd);
    v.Play();
    ASSERT_TRUE(WaitUntil([&] { return frames.count() > 3; }, 8s));
    // 720 is the width of the NTSC DVD encode, unlike the 320 of the ordinary clip.
    EXPECT_EQ(v.CurrentFrame().width(), 720);
    // The second chapter starts at 2 s: the jump gets there long before playing would.
    const int64_t before = v.PositionMs();
    ASSERT_LT(before, 1000);
    EXPECT_TRUE(v.DvdControl(TDvdCommand::NextChapter));
    // Starting below 1000 ms, playing would need at least 900 ms more to reach 1900, so arriving
    // within 700 ms proves the chapter jump.
    EXPECT_TRUE(WaitUntil([&] { return v.PositionMs() >= 1900; }, 700ms)) << v.PositionMs();
}

namespace {
// The share of the picture that is the menu's plain blue.
double BlueShare(const QImage& frame) {
    // A null frame gives -1. Every 16th pixel in each direction is sampled, so a 720x480 frame
    // gives 45 x 30 = 1350 samples, and a sample counts when blue is above 180 and red and green
    // are below 60.
    if (frame.isNull()) return -1;
    int blue = 0, all = 0;
    for (int y = 0; y < frame.height(); y += 16)
        for (int x = 0; x < frame.width(); x += 16, ++all) {
            const QRgb p = frame.pixel(x, y);
            blue += qBlue(p) > 180 && qRed(p) < 60 && qGreen(p) < 60;
        }
    return double(blue) / all;
}
} // namespace

// The menu counts as up while more than 80% of the samples are blue. The title's test picture
// drops that share below 0.5, and TitleMenu must bring the blue back.
TEST_F(VideoPlayerTest, DvdMenuButtonIsActivatedByTheMouseAndTheTitleMenuComesBack) {
    QTemporaryDir work;
    const QString ts = MakeTestDvdWithMenu(work.path());
    if (ts.isEmpty()) GTEST_SKIP() << "ffmpeg, spumux or dvdauthor could not make a DVD menu";
    TVideoPlayer v;
    v.SetAudioOutput(QString(), true);
    const auto r = v.Open(QDir(ts).filePath("VIDEO_TS.IFO"), TVideoKind::Dvd, 8000);
    ASSERT_TRUE(r.Ok) << r.Detail.toStdString();
    v.Play();
    ASSERT_TRUE(WaitUntil([&] { return BlueShare(v.CurrentFrame()) > 0.8; }, 8s))
        << BlueShare(v.CurrentFrame());
    // A click outside the button leaves the menu up; on the button the title starts.
    v.DvdMouse(600, 400, true);
    QTest::qWait(500);
    EXPECT_GT(BlueShare(v.CurrentFrame()), 0.8);
    // At (200,150), inside the button, a call with false comes before the one with true.
    v.DvdMouse(200, 150, false);
    v.DvdMouse(200, 150, true);
    ASSERT_TRUE(WaitUntil([&] { return BlueShare(v.CurrentFrame()) < 0.5; }, 5s));
    EXPECT_TRUE(v.DvdControl(TDvdCommand::TitleMenu));
    EXPECT_TRUE(WaitUntil([&] { return BlueShare(v.CurrentFrame()) > 0.8; }, 5s))
        << BlueShare(v.CurrentFrame());
}
