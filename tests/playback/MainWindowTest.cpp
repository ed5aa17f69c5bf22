// The main window and its transport on the engine's null device: entries start, pause,
// resume, stop, repeat at the end, answer action codes and refuse what they cannot play.
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "Engine.h"
#include "EngineTagReader.h"
#include "IniFile.h"
#include "MainWidgets.h"
#include "MainWindowHarness.h"
#include "RunEvents.h"
#include "WaitUntil.h"
#include "TMain.h"
#include "TempoPanel.h"
#include "TickSlider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSignalSpy>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        player_ = new TMainWindowHarness(dir_->path(), 0); // the null device
        Main = player_->Main.get();
        ASSERT_TRUE(player_->EngineStarted());
    }
    static void TearDownTestSuite() {
        delete player_;
        Main = nullptr;
        delete dir_;
    }
    void SetUp() override { player_->Codes.clear(); }
    void TearDown() override {
        Main->StopItem();
        Main->RepeatIt(false);
        if (Main->Settings.Mute) Main->SetMuted(false);
    }
    static TPlaylistItem entry(const QString& file, int seconds) { return TestEntry(file, seconds); }
    static QString fixture(const char* name, double seconds) {
        const QString path = dir_->filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(MakeSine(path.toStdString(), 1000, seconds));
        }
        return path;
    }
    static const QStringList& sent() { return player_->Codes; }
    static uint32_t MainChannel() { return player_->Transport->Channel(); }
    static const TPlaylistItem* CurrentItem() { return player_->Transport->Current(); }
    static QTemporaryDir* dir_;
    static TMainWindowHarness* player_;
    static TMain* Main;
};
QTemporaryDir* MainWindowTest::dir_ = nullptr;
TMainWindowHarness* MainWindowTest::player_ = nullptr;
TMain* MainWindowTest::Main = nullptr;

// The widgets of the window (itself too) that repaint() paints, by object name.
QMap<QString, int> PaintedBy(QWidget* window, const std::function<void()>& repaint) {
    struct TPaintCounter : QObject {
        QMap<QString, int> Painted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Painted[o->objectName()];
            return false;
        }
    } counter;
    const QList<QWidget*> all = window->findChildren<QWidget*>() << window;
    for (QWidget* w : all)
        w->installEventFilter(&counter);
    repaint();
    for (QWidget* w : all)
        w->removeEventFilter(&counter);
    return counter.Painted;
}
} // namespace

TEST_F(MainWindowTest, AnEntryStartsPausesResumesAndStops) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&e);
    ASSERT_NE(MainChannel(), 0u);
    EXPECT_EQ(CurrentItem(), &e);
    EXPECT_TRUE(e.fShufflePlayed);
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
    EXPECT_EQ(Main->lblInfos->text(), "Stereo @ 44.1KHz");
    EXPECT_EQ(Main->MarqueeText(), "Artist - Title [ 00:00:03 ]");
    EXPECT_TRUE(WaitUntil([] { return Main->currentSongPos > 0; }, std::chrono::seconds(3)));
    EXPECT_TRUE(Main->TimeLabelText().contains("of 00:00:03"));

    Main->PauseItem();
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PAUSED));
    Main->PauseItem(); // pausing a paused entry resumes it
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
    Main->StopItem();
    EXPECT_EQ(MainChannel(), 0u);
    EXPECT_TRUE(Main->MarqueeText().startsWith("--- Orvessa Player"));
    EXPECT_EQ(sent(), (QStringList{"102", "101", "105"}));
}

namespace {
// Runs events until `done` holds or `ms` passed; whether it holds.
template <typename F>
bool runEventsUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}
} // namespace

TEST_F(MainWindowTest, TimersRunOnlyWhileSomethingMoves) {
    Main->show();
    // The marquee moves only text wider than its box, and never in the still mode.
    const int mode = Main->Settings.ScrollTextMode;
    Main->Settings.ScrollTextMode = 0;
    Main->ShowMarqueeMessage("Hi");
    EXPECT_FALSE(Main->SongLabelMoveTimer->IsActive());
    const QString wide(300, QChar('W'));
    Main->ShowMarqueeMessage(wide);
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());
    Main->Settings.ScrollTextMode = 3;
    Main->UpdateMarqueeMotion();
    EXPECT_FALSE(Main->SongLabelMoveTimer->IsActive());

    // With nothing playing a wide text makes one pass in each moving mode and rests at the
    // start; the pointer coming over it starts another pass. (Quick ticks: a pass of the
    // real one takes seconds.)
    TFrameClock::Shared().SetIntervalMs(1);
    const QString wider = "--- " + QString(60, QChar('x')) + " ---";
    for (int m : {0, 1, 2}) {
        Main->Settings.ScrollTextMode = m;
        Main->ShowMarqueeMessage(wider + QString::number(m));
        ASSERT_GT(Main->Marquee->TextSize().width(), Main->Marquee->width());
        EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive()) << "mode " << m;
        bool moved = false;
        EXPECT_TRUE(runEventsUntil(
            [&] {
                moved = moved || Main->Marquee->TextPosition.x() != 0;
                return !Main->SongLabelMoveTimer->IsActive();
            },
            20000))
            << "mode " << m;
        EXPECT_TRUE(moved) << "mode " << m;
        EXPECT_EQ(Main->Marquee->TextPosition.x(), 0) << "mode " << m;
    }
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(Main->Marquee, &enter);
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());

    // While sound plays a wide text moves on and on, and the display with it: both on the
    // one frame clock, the display drawn at most once a frame. A hidden or minimised window
    // moves nothing.
    Main->Settings.ScrollTextMode = 0;
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    e.SetTitle(QString(80, QChar('T')));
    Main->RenderMyItem(&e);
    ASSERT_GT(Main->Marquee->TextSize().width(), Main->Marquee->width());
    struct TPaintCounter : QObject {
        int Painted = 0;
        bool eventFilter(QObject*, QEvent* ev) override {
            if (ev->type() == QEvent::Paint) ++Painted;
            return false;
        }
    } frames;
    Main->PaintFrame->installEventFilter(&frames);
    runEventsFor(50); // the first frames, and the paint of the new title
    frames.Painted = 0;
    const uint64_t frame0 = TFrameClock::Shared().Frames();
    runEventsFor(400); // far longer than a pass at this rate
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());
    EXPECT_TRUE(Main->DisplayTimer->IsActive());
    EXPECT_TRUE(Main->DisplayAnimates());
    EXPECT_GT(frames.Painted, 5);
    EXPECT_LE(uint64_t(frames.Painted), TFrameClock::Shared().Frames() - frame0 + 1);
    // No window timer of its own wakes for them: only the position's runs beside the clock.
    for (const QTimer* t : Main->findChildren<QTimer*>())
        if (t->isActive()) {
            EXPECT_EQ(t, Main->TrackBarTimer) << t->objectName().toStdString();
        }
    const auto nothingTicks = [&] {
        return !Main->SongLabelMoveTimer->IsActive() && !Main->DisplayTimer->IsActive() &&
               !TFrameClock::Shared().IsActive();
    };
    Main->hide();
    EXPECT_TRUE(nothingTicks());
    Main->show();
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());
    EXPECT_TRUE(Main->DisplayAnimates());
    Main->showMinimized();
    EXPECT_TRUE(nothingTicks());
    Main->showNormal();
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());
    EXPECT_TRUE(Main->DisplayAnimates());
    TFrameClock::Shared().SetIntervalMs(TFrameClock::DefaultIntervalMs);
    Main->Settings.ScrollTextMode = mode;

    // A title that fits stands still: the display's own timer draws it.
    Main->ShowMarqueeMessage("Hi");
    EXPECT_FALSE(Main->SongLabelMoveTimer->IsActive());
    EXPECT_TRUE(Main->DisplayTimer->IsActive());
    frames.Painted = 0;
    runEventsFor(300);
    EXPECT_GT(frames.Painted, 3);
    Main->PaintFrame->removeEventFilter(&frames);

    // The display and the position follow the sound: they stop with it.
    EXPECT_TRUE(Main->TrackBarTimer->isActive());
    Main->PauseItem();
    EXPECT_TRUE(WaitUntil([] { return !Main->DisplayTimer->IsActive(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(Main->DisplayAnimates());
    EXPECT_TRUE(Main->TrackBarTimer->isActive()); // the digits blink while paused
    Main->PauseItem();
    EXPECT_TRUE(Main->DisplayTimer->IsActive());
    Main->StopItem();
    EXPECT_TRUE(WaitUntil([] { return !Main->DisplayTimer->IsActive(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(Main->TrackBarTimer->isActive());
    Main->hide();
}

TEST_F(MainWindowTest, TheDisplayRepaintsOnlyItself) {
    Main->show();
    runEventsFor(50);
    // No control lies over the display: its 33 ms repaint would paint that control too.
    const QRect frame(Main->PaintFrame->mapTo(Main, QPoint(0, 0)), Main->PaintFrame->size());
    for (QWidget* w : Main->findChildren<QWidget*>()) {
        if (!w->isVisible() || w == Main->PaintFrame || w->isAncestorOf(Main->PaintFrame))
            continue;
        const QRect r(w->mapTo(Main, QPoint(0, 0)), w->size());
        EXPECT_FALSE(r.intersects(frame)) << w->objectName().toStdString() << " at " << r.x()
                                          << "," << r.y() << " " << r.width() << "x" << r.height()
                                          << " over the display at " << frame.x() << ","
                                          << frame.y();
    }
    // One repaint of the display paints no other widget.
    QMap<QString, int> painted = PaintedBy(Main, [] { Main->PaintFrame->repaint(); });
    EXPECT_EQ(painted.value("PaintFrame"), 1);
    painted.remove("PaintFrame");
    EXPECT_TRUE(painted.isEmpty()) << painted.firstKey().toStdString();
    Main->hide();
}

// A step of the moving title repaints the title box alone, over its own copy of what lies
// behind it, and looks exactly as when the window painted that background. The copy follows
// a skin change and a new size (a noisy tiled background shows a stale or misplaced copy).
TEST_F(MainWindowTest, TheMovingTitleRepaintsOnlyItselfAndLooksTheSame) {
    const QString sheet = Main->styleSheet();
    const int mode = Main->Settings.ScrollTextMode;
    const QSize size = Main->size();
    Main->Settings.ScrollTextMode = 3; // still: the test moves the text itself
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    Main->ShowMarqueeMessage("--- " + QString(60, QChar('x')) + " ---");
    TMarqueeBox* box = Main->Marquee;
    const auto shot = [box] {
        runEventsFor(30);
        const QImage all = Main->screen()->grabWindow(Main->winId()).toImage();
        const qreal dpr = all.devicePixelRatio();
        return all.copy(QRect(box->mapTo(Main, QPoint(0, 0)) * dpr, box->size() * dpr));
    };
    const auto noise = [&](uint32_t seed) {
        QImage tile(17, 11, QImage::Format_RGB32);
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                tile.setPixel(x, y, 0xff000000u | (seed >> 8));
            }
        const QString file = dir_->filePath(QString("noise%1.png").arg(seed));
        ASSERT_TRUE(tile.save(file));
        Main->setStyleSheet(sheet + QString("QWidget#Content { background-image: url(%1); }")
                                        .arg(file));
    };
    const auto sameAsThePaintedWindow = [&](QPoint at, const char* step) {
        // Without a copy the window paints behind the box: that is the reference.
        EXPECT_FALSE(box->HasBackground()) << step;
        box->TextPosition = at;
        box->update();
        const QImage reference = shot();
        box->MoveText(at);
        EXPECT_TRUE(box->HasBackground()) << step;
        EXPECT_EQ(shot(), reference) << step;
        return reference;
    };

    noise(1);
    const QImage first = sameAsThePaintedWindow({-37, 1}, "first look");

    QMap<QString, int> painted = PaintedBy(Main, [box] {
        box->MoveText({-120, 1});
        box->repaint();
    });
    EXPECT_EQ(painted.value("Marquee"), 1);
    painted.remove("Marquee");
    EXPECT_TRUE(painted.isEmpty()) << painted.firstKey().toStdString();

    noise(2);
    EXPECT_NE(sameAsThePaintedWindow({-37, 1}, "after a skin change"), first);
    Main->resize(Main->width() + 60, Main->height());
    sameAsThePaintedWindow({-37, 1}, "after a resize");

    Main->setStyleSheet(sheet);
    Main->resize(size);
    Main->Settings.ScrollTextMode = mode;
    Main->hide();
}

// While sound plays, each frame paints the moving title and the display and nothing else:
// the rest of the window repaints only as often as the position moves (400 ms).
TEST_F(MainWindowTest, AFramePaintsOnlyWhatMoves) {
    const int mode = Main->Settings.ScrollTextMode;
    Main->Settings.ScrollTextMode = 0;
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    e.SetTitle(QString(80, QChar('T')));
    Main->RenderMyItem(&e);
    runEventsFor(200);
    ASSERT_TRUE(Main->SongLabelMoveTimer->IsActive());
    const uint64_t frame0 = TFrameClock::Shared().Frames();
    QMap<QString, int> painted = PaintedBy(Main, [] { runEventsFor(1000); });
    const int frames = int(TFrameClock::Shared().Frames() - frame0);
    ASSERT_GT(frames, 10);
    for (const char* moving : {"Marquee", "PaintFrame"}) {
        EXPECT_GT(painted.value(moving), frames / 2) << moving;
        EXPECT_LE(painted.value(moving), frames + 1) << moving;
        painted.remove(moving);
    }
    for (auto it = painted.cbegin(); it != painted.cend(); ++it)
        EXPECT_LE(it.value(), 4) << it.key().toStdString() << " painted with the frames";
    Main->StopItem();
    Main->Settings.ScrollTextMode = mode;
    Main->hide();
}

TEST_F(MainWindowTest, ActionCodesDriveTheTransportBothWays) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&e);
    Main->ProcessAction("102");
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PAUSED));
    Main->ProcessAction("101"); // play while paused resumes
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
    Main->ProcessAction("10345");
    EXPECT_EQ(Main->volumeTrackBar->value(), 45);
    float volume = 0;
    ASSERT_TRUE(OrvChannelGetAttribute(MainChannel(), ORV_ATTRIB_VOLUME, &volume));
    EXPECT_NEAR(volume, 0.45, 0.001);
    Main->ProcessAction("104"); // mute toggles
    ASSERT_TRUE(OrvChannelGetAttribute(MainChannel(), ORV_ATTRIB_VOLUME, &volume));
    EXPECT_EQ(volume, 0);
    Main->ProcessAction("104");
    for (const char* ignored : {"12", "999", "abc", ""})
        Main->ProcessAction(ignored);
    EXPECT_EQ(sent(), (QStringList{"102", "101", "10345", "104-1", "1040"}));
    Main->volumeTrackBar->setValue(82);
}

TEST_F(MainWindowTest, RepeatRestartsTheTrackAtItsEnd) {
    TPlaylistItem e = entry(fixture("short.wav", 0.6), 1);
    Main->RepeatIt(true);
    Main->RenderMyItem(&e);
    const uint32_t channel = MainChannel();
    // The position runs towards the end and then starts again from the top.
    uint64_t furthest = 0;
    const bool wrapped = WaitUntil(
        [&] {
            const uint64_t pos = OrvChannelGetPosition(MainChannel(), ORV_POS_BYTE);
            if (furthest > 0 && pos + 4096 < furthest) return true;
            furthest = std::max(furthest, pos);
            return false;
        },
        std::chrono::seconds(4));
    EXPECT_TRUE(wrapped) << "furthest position " << furthest;
    EXPECT_EQ(MainChannel(), channel); // the same channel, started again
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
}

TEST_F(MainWindowTest, RefusalsShowTheirTextAndLeavePlaybackAlone) {
    TPlaylistItem playing = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&playing);
    const uint32_t channel = MainChannel();

    TPlaylistItem missing = entry(dir_->filePath("gone.mp3"), 0);
    Main->RenderMyItem(&missing);
    EXPECT_EQ(Main->MarqueeText(), "File not found: " + dir_->filePath("gone.mp3"));
    EXPECT_EQ(MainChannel(), channel);
    EXPECT_EQ(CurrentItem(), &playing);

    // A file no decoder takes: nothing plays, the marquee says so.
    const QString bad = dir_->filePath("bad.mp3");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4000, 'x'));
    f.close();
    TPlaylistItem broken = entry(bad, 0);
    Main->RenderMyItem(&broken);
    EXPECT_EQ(Main->MarqueeText(), "Error loading file");
    EXPECT_EQ(MainChannel(), 0u);
    Main->RenderMyItem(nullptr);
}

TEST_F(MainWindowTest, BarsActOnTheChannel) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&e);
    Main->Balance->setValue(7); // snaps to the centre
    EXPECT_EQ(Main->Balance->value(), 0);
    EXPECT_EQ(Main->lbInfoGen->text(), "Balance: center");
    Main->Balance->setValue(-35);
    EXPECT_EQ(Main->lbInfoGen->text(), "Balance: 35% left");
    float pan = 0;
    ASSERT_TRUE(OrvChannelGetAttribute(MainChannel(), ORV_ATTRIB_PAN, &pan));
    EXPECT_NEAR(pan, -0.35, 0.001);
    Main->TbTempo->setValue(-10);
    float tempo = 0;
    ASSERT_TRUE(OrvChannelGetAttribute(MainChannel(), ORV_ATTRIB_TEMPO, &tempo));
    EXPECT_NEAR(tempo, 10, 0.001);
    EXPECT_EQ(Main->lbInfoGen->text(), "Tempo: 10%");
    EXPECT_EQ(Main->tbSamplerate->minimum(), 30870);
    EXPECT_EQ(Main->tbSamplerate->maximum(), 57330);
    Main->Balance->setValue(0);
    Main->TbTempo->setValue(0);
}

TEST_F(MainWindowTest, TagReaderReadsLengthTagsAndModuleNames) {
    const std::string wav = dir_->filePath("tagged.wav").toStdString();
    const std::string mp3 = dir_->filePath("tagged.mp3").toStdString();
    ASSERT_TRUE(MakeSine(wav, 440, 2));
    ASSERT_TRUE(MakeTaggedMp3(wav, mp3, "Änne", "Song", "Album", "2001", "7", "Rock"));
    const auto r = ReadTagsThroughEngine(QString::fromStdString(mp3));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->Seconds, 2.0, 0.1);
    EXPECT_EQ(r->Artist, "Änne");
    EXPECT_EQ(r->Title, "Song");
    EXPECT_EQ(r->Album, "Album");
    EXPECT_EQ(r->Year, "2001");
    EXPECT_EQ(r->Track, "7");
    EXPECT_TRUE(r->MusicName.isEmpty());

    const std::string mod = dir_->filePath("tune.mod").toStdString();
    ASSERT_TRUE(MakeModFile(mod, "Tiny tune", "square"));
    const auto m = ReadTagsThroughEngine(QString::fromStdString(mod));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->MusicName, "Tiny tune");
    EXPECT_GT(m->Seconds, 0);
    EXPECT_FALSE(ReadTagsThroughEngine(dir_->filePath("none.mp3")));

    // The tag editor's module page.
    TModuleTags tags;
    ASSERT_TRUE(ReadModuleTagsThroughEngine(QString::fromStdString(mod), tags));
    EXPECT_EQ(tags.Name, "Tiny tune");
    EXPECT_TRUE(tags.Samples.contains("square") || tags.Instruments.contains("square"));
    EXPECT_FALSE(ReadModuleTagsThroughEngine(QString::fromStdString(mp3), tags));
}

TEST_F(MainWindowTest, StreamTitlesUpdateOnlyTheCurrentEntry) {
    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&e);
    Main->ProcessStreamMetaOnUi(e.Filename(), {"New Artist", "New Song"});
    EXPECT_EQ(e.Artist(), "New Artist");
    EXPECT_EQ(e.Title(), "New Song");
    Main->ProcessStreamMetaOnUi(e.Filename(), {"", "Only Title"}); // keeps the artist
    EXPECT_EQ(e.Artist(), "New Artist");
    EXPECT_EQ(e.Title(), "Only Title");
    // Titles of a stream that is no longer current change the marquee only.
    Main->ProcessStreamMetaOnUi("http://old.example/stream", {"Other", "Tune"});
    EXPECT_EQ(e.Title(), "Only Title");
    EXPECT_TRUE(Main->MarqueeText().startsWith("Other - Tune"));
}

TEST_F(MainWindowTest, BarKeysMoveByOneLine) {
    const auto press = [](QWidget* w, int key) {
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    };
    const int volume = Main->volumeTrackBar->value();
    press(Main->volumeTrackBar, Qt::Key_Up);
    EXPECT_EQ(Main->volumeTrackBar->value(), volume + 1);
    press(Main->volumeTrackBar, Qt::Key_Down);
    EXPECT_EQ(Main->volumeTrackBar->value(), volume);
    press(Main->TbTempo, Qt::Key_Left); // vertical: Left raises the position
    EXPECT_EQ(Main->TbTempo->value(), 1);
    press(Main->TbTempo, Qt::Key_Right);
    EXPECT_EQ(Main->TbTempo->value(), 0);
}

TEST_F(MainWindowTest, SpacePausesAndResumesButATextBoxKeepsTheKey) {
    Main->show();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    Main->volumeTrackBar->setFocus();
    QTest::keyClick(Main->volumeTrackBar, Qt::Key_Space); // nothing plays: nothing happens
    EXPECT_EQ(MainChannel(), 0u);
    EXPECT_TRUE(sent().isEmpty());

    TPlaylistItem e = entry(fixture("sine.wav", 3), 3);
    Main->RenderMyItem(&e);
    ASSERT_NE(MainChannel(), 0u);
    const int volume = Main->volumeTrackBar->value();
    QTest::keyClick(Main->volumeTrackBar, Qt::Key_Space);
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PAUSED));
    Main->btnPlay->setFocus(); // a focused button does not take the key for a click
    QTest::keyClick(Main->btnPlay, Qt::Key_Space);
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
    EXPECT_EQ(Main->volumeTrackBar->value(), volume);

    auto* box = new QLineEdit(Main->Content());
    box->show();
    box->setFocus();
    QTest::keyClicks(box, "a b");
    EXPECT_EQ(box->text(), "a b");
    EXPECT_EQ(OrvChannelIsActive(MainChannel()), uint32_t(ORV_ACTIVE_PLAYING));
    delete box;
    Main->hide();
}

TEST_F(MainWindowTest, AClickOnTheVolumeOrBalanceGrooveSetsTheClickedValue) {
    Main->show();
    const auto clickAt = [](QSlider* bar, double fraction) {
        // Along the way the thumb's centre travels, from one end of the groove to the other.
        const TTickBarInfo info = static_cast<TTickSlider*>(bar)->BarInfo();
        const int travel = info.Channel.width() - info.ThumbLength;
        const QPoint at(info.Channel.left() + info.ThumbLength / 2 + int(fraction * travel),
                        bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
    };
    Main->volumeTrackBar->setValue(10);
    clickAt(Main->volumeTrackBar, 0.75);
    EXPECT_NEAR(Main->volumeTrackBar->value(), 75, 4);
    EXPECT_EQ(Main->Transport().Volume(), Main->volumeTrackBar->value());
    Main->Balance->setValue(0);
    clickAt(Main->Balance, 0.75); // three quarters of -100..100
    EXPECT_NEAR(Main->Balance->value(), 50, 4);
    EXPECT_EQ(Main->Transport().BalancePosition(), Main->Balance->value());
    EXPECT_EQ(Main->lbInfoGen->text(), QString("Balance: %1% right").arg(Main->Balance->value()));
    clickAt(Main->Balance, 0.5); // the middle snaps to the centre
    EXPECT_EQ(Main->Balance->value(), 0);
    Main->hide();
}

TEST_F(MainWindowTest, TheTempoPanelWidensTheWindowInsteadOfSqueezingIt) {
    ASSERT_FALSE(Main->Settings.TempoVisible);
    Main->resize(Main->minimumSize());
    Main->show();
    QApplication::processEvents();
    const auto widths = [] {
        return std::vector<int>{Main->Marquee->width(), Main->lbl_songTime->width(),
                                Main->volumeTrackBar->width(), Main->Balance->width(),
                                Main->lbInfoGen->width(), Main->PaintFrame->width()};
    };
    const std::vector<int> designed = widths();
    const int narrow = Main->width();

    Main->ShowHideTempoPanelBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(Main->TempoPanel->isVisible());
    EXPECT_EQ(Main->width(), narrow + TTempoPanel::PanelWidth);
    EXPECT_LE(Main->width(), Main->maximumWidth());
    EXPECT_EQ(widths(), designed) << "the controls keep their size";
    // Each bar has its name under it, whole, and as its hint.
    const QSlider* bars[] = {Main->TbTempo, Main->PitchBar, Main->tbSamplerate};
    const char* names[] = {"Tempo", "Pitch", "Sample"};
    for (int i = 0; i < 3; ++i) {
        const QLabel* c = Main->TempoPanel->Caption(i);
        EXPECT_EQ(c->text(), names[i]);
        EXPECT_LE(c->fontMetrics().horizontalAdvance(c->text()), c->width()) << names[i];
        EXPECT_GE(c->font().pointSizeF(), 6);
        EXPECT_EQ(bars[i]->toolTip(), names[i]);
        EXPECT_GT(bars[i]->height(), 60) << "a bar, not a stub";
    }
    // The window cannot be made narrower than the controls and the panel need.
    Main->resize(Main->minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(widths(), designed);

    Main->ShowHideTempoPanelBtn->click();
    QApplication::processEvents();
    EXPECT_FALSE(Main->TempoPanel->isVisible());
    EXPECT_EQ(Main->width(), narrow);
    EXPECT_EQ(Main->minimumWidth(), narrow);
    Main->hide();
}

// Minimising and restoring is told once each way (the visualizer follows it); other state
// changes are not.
TEST_F(MainWindowTest, MinimisingAndRestoringAreToldOnce) {
    Main->show();
    QSignalSpy told(Main, &TMain::MinimizedChanged);
    Main->setWindowState(Qt::WindowMinimized);
    Main->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(told.at(0).at(0).toBool());
    Main->setWindowState(Qt::WindowMaximized);
    Main->setWindowState(Qt::WindowNoState);
    ASSERT_EQ(told.count(), 2);
    EXPECT_FALSE(told.at(1).at(0).toBool());
    Main->hide();
}
