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
#include "WaitUntil.h"
#include "TMain.h"
#include "TMiniMain.h"
#include "TPlaylist.h"
#include "Transport.h"

#include <QAction>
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
