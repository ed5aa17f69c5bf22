// The main window heard through a real (private) PulseAudio server: an entry plays on the
// sink, the balance and the volume change what is recorded.
#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "MainWindowHarness.h"
#include "PulseTestServer.h"
#include "RunEvents.h"
#include "TMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(MainSound, PlaysOnTheSinkAndFollowsBalanceAndVolume) {
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    QTemporaryDir dir;
    TMainWindowHarness player(dir.path(), 1); // the sound server's default sink
    ASSERT_TRUE(player.EngineStarted());

    const std::string sine = dir.filePath("sine.wav").toStdString();
    ASSERT_TRUE(MakeSine(sine, 1000, 12, 0.5));
    TPlaylistItem e;
    e.SetFilename(QString::fromStdString(sine));
    e.SetExtension(".wav");
    e.fSongLenght = 12;
    e.fHaveTag = true;

    const std::string rec1 = dir.filePath("centre.wav").toStdString();
    player.Main->RenderMyItem(&e);
    ASSERT_NE(player.Transport->Channel(), 0u);
    ASSERT_TRUE(pa.StartRecording(rec1));
    runEventsFor(1500);
    pa.StopRecording();
    const TSoxStats centre = AnalyseWav(rec1, 0, 0.2, 1.0);
    ASSERT_TRUE(centre.ok);
    EXPECT_NEAR(centre.roughFrequency, 1000, 60);
    EXPECT_GT(centre.rmsAmplitude, 0.1);

    // Full left: the right channel goes quiet; half volume: about half the level.
    player.Main->Balance->setValue(-100);
    player.Main->volumeTrackBar->setValue(41);
    runEventsFor(300);
    const std::string rec2 = dir.filePath("left.wav").toStdString();
    ASSERT_TRUE(pa.StartRecording(rec2));
    runEventsFor(1500);
    pa.StopRecording();
    const TSoxStats left = AnalyseWav(rec2, 1, 0.2, 1.0);
    const TSoxStats right = AnalyseWav(rec2, 2, 0.2, 1.0);
    ASSERT_TRUE(left.ok && right.ok);
    EXPECT_LT(right.rmsAmplitude, 0.01);
    EXPECT_GT(left.rmsAmplitude, 0.05);
    EXPECT_LT(left.rmsAmplitude, centre.rmsAmplitude * 0.8);

    // Paused: silence.
    player.Main->PauseItem();
    runEventsFor(300);
    const std::string rec3 = dir.filePath("paused.wav").toStdString();
    ASSERT_TRUE(pa.StartRecording(rec3));
    runEventsFor(800);
    pa.StopRecording();
    EXPECT_LT(AnalyseWav(rec3, 0, 0.1, 0.5).rmsAmplitude, 0.01);
}

// The output chosen in the options is a sink; at the next start the window opens that sink
// again by its name, even when the stored device number has moved on.
TEST(MainSound, TheChosenSinkIsFoundByNameAtTheNextStart) {
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    ASSERT_TRUE(pa.AddSink("second"));
    QTemporaryDir dir;
    TMainWindowHarness player(dir.path(), 99, [](TIniFile& ini) {
        ini.WriteString("Playback", "SelectedOutputName", "second");
    });
    ASSERT_TRUE(player.EngineStarted());
    EXPECT_NE(player.Main->Settings.MyOutput, 99);

    const std::string sine = dir.filePath("sine.wav").toStdString();
    ASSERT_TRUE(MakeSine(sine, 1000, 8, 0.5));
    TPlaylistItem e;
    e.SetFilename(QString::fromStdString(sine));
    e.SetExtension(".wav");
    e.fSongLenght = 8;
    e.fHaveTag = true;
    player.Main->RenderMyItem(&e);
    ASSERT_NE(player.Transport->Channel(), 0u);

    const std::string onSecond = dir.filePath("second.wav").toStdString();
    ASSERT_TRUE(pa.StartRecording(onSecond, "second")) << pa.Error();
    runEventsFor(1200);
    pa.StopRecording();
    const TSoxStats heard = AnalyseWav(onSecond, 0, 0.2, 0.8);
    ASSERT_TRUE(heard.ok);
    EXPECT_NEAR(heard.roughFrequency, 1000, 60);
    EXPECT_GT(heard.rmsAmplitude, 0.1);

    const std::string onFirst = dir.filePath("first.wav").toStdString();
    ASSERT_TRUE(pa.StartRecording(onFirst)) << pa.Error();
    runEventsFor(800);
    pa.StopRecording();
    EXPECT_LT(AnalyseWav(onFirst, 0, 0.1, 0.5).rmsAmplitude, 0.01) << "nothing on the other sink";
}
