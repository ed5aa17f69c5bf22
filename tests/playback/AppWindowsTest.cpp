// The windows as the program wires them: the main window's buttons play the playlist's
// entries through the transport, the playlist's menu sets the transport's modes, the
// equalizer follows what plays, and the owner takes everything down in order.
#include "AddonLoader.h"
#include "AppWindows.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "EngineEqEffects.h"
#include "Equalizer.h"
#include "IniFile.h"
#include "MainWindowHarness.h"
#include "MainWidgets.h"
#include "TDataModule1.h"
#include "WaitUntil.h"
#include "TMain.h"
#include "TMiniMain.h"
#include "TPlaylist.h"
#include "Transport.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(AppWindows, TheWiredWindowsPlayTheListAndGoInOrder) {
    EnsureApplication();
    QTemporaryDir dir;
    qputenv("ORVESSA_HOME", dir.path().toUtf8());
    InitCommon();
    LoadAddons();
    ConfigIni().WriteInteger("Playback", "SelectedOutput", 0); // the null device
    QStringList files;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        files << dir.filePath(name);
        ASSERT_TRUE(MakeSine(files.back().toStdString(), 440, 2));
    }

    QStringList messages;
    auto w = std::make_unique<TAppWindows>([&](const QString& t) { messages << t; });
    w->Main = std::make_unique<TMain>(false, *w->Transport,
                                      [&](const QString& t) { messages << t; });
    ASSERT_FALSE(w->Main->EngineFailed);
    TMain* player = w->Main.get();
    w->MiniMain = std::make_unique<TMiniMain>(*player);
    w->Playlist = std::make_unique<TPlaylist>(files, w->Transport.get());
    w->Eq = std::make_unique<TEq>(*w->EqEffects);
    w->Wire();

    // Play: the playlist's stored current row (the last one added) is selected and plays.
    TTransport& transport = *w->Transport;
    w->Main->btnPlay->click();
    ASSERT_NE(transport.Channel(), 0u);
    EXPECT_EQ(transport.Current(), w->Playlist->ReturnPlItem(w->Playlist->Plindex()));
    EXPECT_EQ(w->EqEffects->CurrentChannel(), transport.Channel());

    // Next wraps to the first row; with reverse set in the playlist's menu, the end of a
    // track goes back instead.
    w->Playlist->SetPlindex(2);
    w->Main->btnNext->click();
    EXPECT_EQ(w->Playlist->Plindex(), 0);
    EXPECT_EQ(transport.Current(), w->Playlist->ReturnPlItem(0));
    if (!w->Playlist->chbRevPlayList->isChecked()) w->Playlist->chbRevPlayList->trigger();
    EXPECT_TRUE(transport.IsReversed());
    // the first row lasts two seconds
    EXPECT_TRUE(WaitUntil([&] { return w->Playlist->Plindex() == 2; }, std::chrono::seconds(8)));
    EXPECT_EQ(transport.Current(), w->Playlist->ReturnPlItem(2));

    // Repeat from the main window shows in the playlist's menu, and back.
    w->Main->btnRepeat->click();
    EXPECT_TRUE(w->Playlist->chbRepeatPlayList->isChecked());
    w->Playlist->chbRepeatPlayList->trigger();
    EXPECT_FALSE(transport.IsRepeating());
    EXPECT_FALSE(w->Main->btnRepeat->isChecked());

    // The show buttons reach the windows they were handed.
    const bool shown = w->Playlist->isVisible();
    w->Main->PlShowBtn->click();
    EXPECT_NE(w->Playlist->isVisible(), shown);

    // Clearing the list releases the playing entry: the transport no longer refers to it.
    w->Playlist->ClearPlaylist();
    EXPECT_EQ(transport.Current(), nullptr);
    EXPECT_TRUE(messages.isEmpty());

    w->Main->StopItem();
    w->Destroy();
    EXPECT_FALSE(w->Main || w->Playlist || w->Eq || w->MiniMain);
    EXPECT_EQ(transport.Channel(), 0u);
    w.reset();
    UnloadAddons();
    qunsetenv("ORVESSA_HOME");
}

TEST(AppWindows, SkinAndHueChangesRecolourTheTimeLabelCurveAndDisplay) {
    EnsureApplication();
    QTemporaryDir dir;
    qputenv("ORVESSA_HOME", dir.path().toUtf8());
    InitCommon();
    LoadAddons();
    ConfigIni().WriteInteger("Playback", "SelectedOutput", 0);
    auto w = std::make_unique<TAppWindows>([](const QString&) {});
    w->DataModule1 = std::make_unique<TDataModule1>();
    w->Main = std::make_unique<TMain>(false, *w->Transport, [](const QString&) {});
    w->Eq = std::make_unique<TEq>(*w->EqEffects);
    w->Wire();
    w->Eq->resize(w->Eq->sizeHint());
    QWidget* graph = w->Eq->findChild<QWidget*>("PaintEqGraph");
    ASSERT_NE(graph, nullptr);
    TVisualFrame* display = w->Main->PaintFrame;
    ASSERT_NE(display, nullptr);

    QColor lastHighlight;
    struct TCase {
        const char* skin;
        int hue, saturation;
    };
    for (const TCase& c : {TCase{"graphite (internal)", 0, 0}, TCase{"WMP11 (internal)", 0, 0},
                           TCase{"WMP11 (internal)", 120, 40}}) {
        SCOPED_TRACE(std::string(c.skin) + " hue " + std::to_string(c.hue));
        ASSERT_TRUE(w->DataModule1->LoadSkin(c.skin, c.hue, c.saturation));
        const TSkin& skin = w->DataModule1->CurrentSkin();
        EXPECT_NE(skin.highlightFocused.rgb(), lastHighlight.rgb()); // each step is a real change
        lastHighlight = skin.highlightFocused;
        w->Main->lbl_songTime->ensurePolished();
        EXPECT_EQ(w->Main->lbl_songTime->palette().color(QPalette::WindowText).rgb(), skin.fontColor.rgb());
        // The curve panel: skin background, the curve in the focused highlight.
        EXPECT_EQ(w->Eq->CurveBackColor(), skin.base);
        EXPECT_EQ(w->Eq->CurveColor(), skin.highlightFocused);
        const QImage curve = graph->grab().toImage();
        EXPECT_EQ(curve.pixel(1, 1), skin.base.rgb());
        bool curveDrawn = false;
        for (int y = 0; y < curve.height(); ++y)
            curveDrawn |= curve.pixel(curve.width() / 2, y) == skin.highlightFocused.rgb();
        EXPECT_TRUE(curveDrawn);
        // The display's renderers paint on the active edit colour, idle or not.
        const QImage shown = display->grab().toImage();
        EXPECT_EQ(shown.pixel(1, 1), skin.activeEdit.rgb());
    }
}
