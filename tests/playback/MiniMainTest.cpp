// The mini player with the main window on the engine's null device: the mode switch shows
// exactly the windows it should, the gauge follows and seeks, the volume bar pops up, sets
// the volume and goes away, and quitting asks the main window first.
#include "AddonLoader.h"
#include "AppWindows.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "MainSettings.h"
#include "MainWidgets.h"
#include "MainWindowHarness.h"
#include "RunEvents.h"
#include "TMain.h"
#include "TMiniMain.h"
#include "Transport.h"
#include "TrayIcon.h"
#include "USingleInst.h"
#include "WaitUntil.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The program's windows in one place: which of them are shown.
struct TShown {
    bool Main, Mini, Eq, Playlist, Visualizer, MediaLibrary;
    bool operator==(const TShown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TShown& s) {
    return os << "main " << s.Main << " mini " << s.Mini << " eq " << s.Eq << " playlist "
              << s.Playlist << " visualizer " << s.Visualizer << " library " << s.MediaLibrary;
}

// Closes the message boxes the main window shows while a test waits on it.
class TBoxCloser {
public:
    TBoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++Closed;
                box->close();
            }
        });
        timer_.start();
    }
    int Closed = 0;

private:
    QTimer timer_;
};

class MiniMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness_ = std::make_unique<TMainWindowHarness>(dir_.path(), 0);
        ASSERT_TRUE(harness_->EngineStarted());
        Main = harness_->Main.get();
        Mini = std::make_unique<TMiniMain>(*Main);
        for (QWidget*& w : others_) w = new QWidget;
        TMainPeers peers;
        peers.MiniMain = Mini.get();
        peers.Eq = others_[0];
        peers.Playlist = others_[1];
        peers.Visualizer = others_[2];
        peers.MediaLibrary = others_[3];
        peers.Burning = [this] { return burning_; };
        Main->SetPeers(peers);
    }
    void TearDown() override {
        Main->SetPeers({});
        Mini.reset();
        for (QWidget* w : others_) delete w;
        harness_.reset();
    }
    TShown shown() const {
        return {Main->isVisible(),       Mini->isVisible(),       others_[0]->isVisible(),
                others_[1]->isVisible(), others_[2]->isVisible(), others_[3]->isVisible()};
    }
    void showStandard(const TWindowVisibility& v) {
        Main->show();
        Mini->hide();
        others_[0]->setVisible(v.Eq);
        others_[1]->setVisible(v.Playlist);
        others_[2]->setVisible(v.Visualizer);
        others_[3]->setVisible(v.MediaLibrary);
    }
    QString fixture(const char* name, double seconds) {
        const QString path = dir_.filePath(name);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(MakeSine(path.toStdString(), 1000, seconds));
        }
        return path;
    }
    static void mouse(QWidget* w, QEvent::Type type, int x) {
        const QPointF at(x, w->height() / 2);
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void key(QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir_;
    std::unique_ptr<TMainWindowHarness> harness_;
    TMain* Main = nullptr;
    std::unique_ptr<TMiniMain> Mini;
    QWidget* others_[4] = {};
    bool burning_ = false;
};
} // namespace

TEST_F(MiniMainTest, MiniModeAndBackShowExactlyTheWindowsThatWereShown) {
    const TWindowVisibility sets[] = {{true, true, false, false},
                                      {false, false, false, false},
                                      {true, true, true, true},
                                      {false, false, true, false},
                                      {false, true, false, true}};
    for (const TWindowVisibility& before : sets) {
        showStandard(before);
        const TShown standard = shown();
        Main->SetMiniMode(true, false);
        EXPECT_EQ(shown(), (TShown{false, true, false, false, false, false}));
        EXPECT_EQ(ApplicationMainWindow(), Mini.get());
        // A second switch to mini mode finds everything hidden and must not record that.
        Main->SetMiniMode(true, false);
        Main->SetMiniMode(false, false);
        EXPECT_EQ(shown(), standard);
        EXPECT_EQ(ApplicationMainWindow(), Main);
        EXPECT_FALSE(Main->IsMiniMode());
    }
    // The mini player's mode button goes back, the main window's goes to mini mode.
    showStandard({false, true, false, false});
    Main->btnMiniMode->click();
    EXPECT_TRUE(Main->IsMiniMode());
    Mini->btnMiniMode->click();
    EXPECT_EQ(shown(), (TShown{true, false, false, true, false, false}));
}

TEST_F(MiniMainTest, StartingInMiniModeShowsOnlyTheMiniPlayer) {
    // Nothing saved: back in standard mode all four come.
    Main->SetMiniMode(true, true);
    EXPECT_EQ(shown(), (TShown{false, true, false, false, false, false}));
    Main->SetMiniMode(false, false);
    EXPECT_EQ(shown(), (TShown{true, false, true, true, true, true}));

    // Saved from an earlier run: the equalizer alone.
    showStandard({true, false, false, false});
    Main->SetMiniMode(true, false);
    Main->hide();
    Mini->hide();
    Main->SetMiniMode(true, true);
    EXPECT_EQ(shown(), (TShown{false, true, false, false, false, false}));
    Main->SetMiniMode(false, false);
    EXPECT_EQ(shown(), (TShown{true, false, true, false, false, false}));
}

TEST_F(MiniMainTest, GaugeFollowsThePositionShowsTheTimeAndSeeks) {
    Main->SetMiniMode(true, false);
    EXPECT_FALSE(Mini->ProgressBar1->isEnabled());
    TPlaylistItem e = TestEntry(fixture("sine.wav", 4), 4);
    Main->RenderMyItem(&e);
    ASSERT_TRUE(Main->Transport().IsActive());
    EXPECT_TRUE(Mini->ProgressBar1->isEnabled());
    EXPECT_EQ(Mini->ProgressBar1->Maximum64(), Main->ProgressBar1->Maximum64());
    EXPECT_TRUE(WaitUntil([&] { return Mini->ProgressBar1->Position64() > 0; }, 3000ms));
    EXPECT_EQ(Mini->ProgressBar1->Position64(), Main->ProgressBar1->Position64());
    EXPECT_EQ(Mini->ProgressBar1->format(), Main->TimeLabelText());
    EXPECT_TRUE(Mini->ProgressBar1->format().contains("of 00:00:04")) << Mini->ProgressBar1->format().toStdString();

    // A drag to three quarters of the gauge seeks there.
    QWidget* gauge = Mini->ProgressBar1;
    const int x = gauge->width() * 3 / 4;
    mouse(gauge, QEvent::MouseButtonPress, x);
    mouse(gauge, QEvent::MouseMove, x);
    EXPECT_EQ(Mini->ProgressBar1->format(), Main->TimeLabelText());
    EXPECT_TRUE(Mini->ProgressBar1->format().startsWith("00:00:03")) << Mini->ProgressBar1->format().toStdString();
    mouse(gauge, QEvent::MouseButtonRelease, x);
    const double maximum = double(Main->ProgressBar1->Maximum64());
    const auto at = Main->Transport().PositionBytes();
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(double(*at) / maximum, 0.75, 0.05);
    EXPECT_TRUE(Main->TrackBarTimer->isActive());

    Main->StopItem();
    EXPECT_FALSE(Mini->ProgressBar1->isEnabled());
}

TEST_F(MiniMainTest, VolumeBarPopsUpSetsTheVolumeAndGoesAway) {
    Main->SetMiniMode(true, false);
    TTransport& transport = Main->Transport();
    EXPECT_FALSE(Mini->volumeTrackBar->isVisible());
    EXPECT_EQ(Mini->volumeTrackBar->value(), transport.Volume());
    Mini->btnShowVolume->click();
    ASSERT_TRUE(Mini->volumeTrackBar->isVisible());
    // Left of its button, 2 pixels above the button's top.
    const QRect bar = Mini->volumeTrackBar->geometry();
    const QRect button(Mini->btnShowVolume->mapTo(Mini->Content(), QPoint(0, 0)),
                       Mini->btnShowVolume->size());
    EXPECT_EQ(bar.right() + 1, button.left());
    EXPECT_EQ(bar.top(), button.top() - 2);

    // The mini bar drives the main window's bar and the transport; keys move it by one line.
    Mini->volumeTrackBar->setValue(40);
    EXPECT_EQ(transport.Volume(), 40);
    EXPECT_EQ(Main->volumeTrackBar->value(), 40);
    EXPECT_EQ(Mini->volumeTrackBar->toolTip(), VolumeHintText(40));
    key(Mini.get(), Qt::Key_Up);
    EXPECT_EQ(transport.Volume(), 41);
    key(Mini.get(), Qt::Key_Down);
    key(Mini.get(), Qt::Key_Down);
    EXPECT_EQ(Main->volumeTrackBar->value(), 39);
    // And the other way: the main window's volume shows here.
    Main->volumeTrackBar->setValue(70);
    EXPECT_EQ(Mini->volumeTrackBar->value(), 70);

    // The mouse leaving bar and button starts the timer, coming back stops it, and when it
    // runs out the bar goes.
    Mini->VolumeTimer->setInterval(50);
    QEvent leave(QEvent::Leave), enter(QEvent::Enter);
    QApplication::sendEvent(Mini->volumeTrackBar, &leave);
    EXPECT_TRUE(Mini->VolumeTimer->isActive());
    QApplication::sendEvent(Mini->btnShowVolume, &enter);
    EXPECT_FALSE(Mini->VolumeTimer->isActive());
    QApplication::sendEvent(Mini->btnShowVolume, &leave);
    EXPECT_TRUE(WaitUntil([&] { return !Mini->volumeTrackBar->isVisible(); }, 2000ms));
    EXPECT_FALSE(Mini->VolumeTimer->isActive());

    // The button takes it away again, and so does a click on the window's body.
    Mini->btnShowVolume->click();
    Mini->btnShowVolume->click();
    EXPECT_FALSE(Mini->volumeTrackBar->isVisible());
    Mini->btnShowVolume->click();
    mouse(Mini->Content(), QEvent::MouseButtonPress, 2);
    EXPECT_FALSE(Mini->volumeTrackBar->isVisible());

    // Mute, repeat and shuffle go through the main window's handlers and show on both.
    Mini->btnMute->click();
    EXPECT_TRUE(transport.IsMuted());
    EXPECT_TRUE(Main->btnMute->isChecked());
    EXPECT_FALSE(Mini->volumeTrackBar->isEnabled());
    key(Mini.get(), Qt::Key_Up);
    EXPECT_EQ(transport.Volume(), 70); // a muted bar does not move
    Mini->btnMute->click();
    EXPECT_FALSE(transport.IsMuted());
    Mini->btnRepeat->click();
    EXPECT_TRUE(transport.IsRepeating());
    EXPECT_TRUE(Main->btnRepeat->isChecked());
    Main->btnShuffle->click();
    EXPECT_TRUE(Mini->btnShuffle->isChecked());
    Mini->btnShuffle->click();
    EXPECT_FALSE(transport.IsShuffling());
    Main->RepeatIt(false);
}

TEST_F(MiniMainTest, NoTimerRunsInMiniModeWhileNothingPlays) {
    TPlaylistItem e = TestEntry(fixture("sine.wav", 4), 4);
    Main->ShowMarqueeMessage(QString(300, QChar('W'))); // wider than the marquee: it would move
    Main->RenderMyItem(&e);
    Main->SetMiniMode(true, false);
    // While it plays only the position moves; the hidden main window's display rests.
    runEventsFor(100);
    EXPECT_TRUE(Main->TrackBarTimer->isActive());
    EXPECT_FALSE(Main->DisplayTimer->IsActive());
    EXPECT_FALSE(Main->SongLabelMoveTimer->IsActive());
    Mini->btnShowVolume->click();
    Mini->btnShowVolume->click();
    Main->StopItem();
    runEventsFor(150);
    QStringList running;
    for (QObject* owner : {static_cast<QObject*>(Main), static_cast<QObject*>(Mini.get())})
        for (const QTimer* t : owner->findChildren<QTimer*>())
            if (t->isActive())
                running << owner->objectName() + "/" + t->objectName() + QString(" %1 ms").arg(t->interval());
    if (TFrameClock::Shared().IsActive()) running << "frame clock";
    EXPECT_TRUE(running.isEmpty()) << running.join(", ").toStdString();
    // Back in standard mode the display and a long title move again.
    Main->RenderMyItem(&e);
    Main->ShowMarqueeMessage(QString(300, QChar('W')));
    Main->SetMiniMode(false, false);
    EXPECT_TRUE(Main->DisplayAnimates());
    EXPECT_TRUE(Main->DisplayTimer->IsActive());
    EXPECT_TRUE(Main->SongLabelMoveTimer->IsActive());
    Main->StopItem();
}

TEST_F(MiniMainTest, QuitFromTheMiniPlayerAsksTheMainWindowFirst) {
    Main->SetMiniMode(true, false);
    TBoxCloser boxes;
    // A disc is being written: the main window refuses, and the mini player stays.
    burning_ = true;
    Mini->spbtn_close->click();
    EXPECT_TRUE(Main->CloseRefusedWhileBurning);
    EXPECT_GE(boxes.Closed, 1);
    EXPECT_TRUE(Mini->isVisible());
    EXPECT_EQ(ApplicationMainWindow(), Mini.get());

    burning_ = false;
    Mini->spbtn_close->click();
    EXPECT_FALSE(Mini->isVisible());
    EXPECT_FALSE(Main->isVisible());
    // The mini player's place was saved on the way.
    EXPECT_EQ(ReadMiniPosition(ConfigIni(), {1600, 1000}, Mini->size()), Mini->pos());
}

TEST(DesktopTray, MenuDrivesThePlayerAndQuitKeepsAWindowWhenRefused) {
    EnsureApplication();
    QTemporaryDir dir;
    qputenv("ORVESSA_HOME", dir.path().toUtf8());
    InitCommon();
    LoadAddons();
    ConfigIni().WriteInteger("Playback", "SelectedOutput", 0);
    auto w = std::make_unique<TAppWindows>([](const QString&) {});
    w->Main = std::make_unique<TMain>(false, *w->Transport, [](const QString&) {});
    ASSERT_FALSE(w->Main->EngineFailed);
    w->MiniMain = std::make_unique<TMiniMain>(*w->Main);
    w->Wire();
    ASSERT_TRUE(w->Tray);
    TMain* main = w->Main.get();
    TTrayIcon& tray = *w->Tray;
    auto action = [&tray](const char* name) {
        QAction* a = tray.Menu()->findChild<QAction*>(name);
        if (!a)
            for (QAction* each : tray.Menu()->actions())
                if (each->objectName() == name) a = each;
        return a;
    };
    for (const char* name : {"TrayPrevious", "TrayPlayPause", "TrayNext", "TrayResetLayout", "TrayQuit"})
        EXPECT_NE(action(name), nullptr) << name;
    EXPECT_EQ(TitleBalloonText("Band", "Song"), "Artist: Band - Title: Song");

    // The options reach the tray: minimise-to-tray on. The offscreen platform has no tray,
    // so minimising must leave the windows where the user can reach them.
    tray.SetMinimizeToTray(true);
    main->SetMiniMode(false, true);
    main->showMinimized();
    runEventsFor(50);
    EXPECT_TRUE(tray.HiddenWindows().isEmpty());
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(TTrayIcon::HidesOnMinimize(true, false));
    EXPECT_FALSE(TTrayIcon::HidesOnMinimize(false, true));
    EXPECT_TRUE(TTrayIcon::HidesOnMinimize(true, true));
    main->showNormal();

    // Quit while a disc is written: the main window refuses and both windows stay as they were.
    main->SetMiniMode(true, false);
    bool burning = true;
    TMainPeers peers = main->PeerWindows();
    peers.Burning = [&burning] { return burning; };
    main->SetPeers(peers);
    {
        TBoxCloser boxes;
        action("TrayQuit")->trigger();
        EXPECT_GE(boxes.Closed, 1);
    }
    EXPECT_TRUE(main->CloseRefusedWhileBurning);
    EXPECT_TRUE(w->MiniMain->isVisible());
    burning = false;
    action("TrayQuit")->trigger();
    EXPECT_FALSE(w->MiniMain->isVisible());
    EXPECT_FALSE(main->isVisible());

    w->Destroy();
    w.reset();
    UnloadAddons();
    qunsetenv("ORVESSA_HOME");
}
