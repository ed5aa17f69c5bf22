/*
 * Reads and writes the main window's settings through an ini file in a temporary directory. With
 * no file the defaults hold and windows are centred on the given screen. Out-of-range stored
 * values are clamped when loaded. A save in mini mode leaves the stored window visibility as it
 * was.
 */
#include "MainSettings.h"
#include "IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MainSettings, DefaultsWithoutAFile) {
    QTemporaryDir dir;
    const TIniFile ini(dir.filePath("config.ini"));
    TMainSettings s;
    // With no file the window is centred less its whole size: on 1920x1080 with 400x170, Top is
    // 540-170=370 and Left is 960-400=560.
    s.Load(ini, {1920, 1080}, {400, 170});
    EXPECT_EQ(s.Top, 1080 / 2 - 170);
    EXPECT_EQ(s.Left, 1920 / 2 - 400);
    EXPECT_EQ(s.Volume, 82);
    EXPECT_EQ(s.Balance, 0);
    EXPECT_EQ(s.Samplerate, 44100);
    EXPECT_EQ(s.OutFrequency, 44100);
    EXPECT_EQ(s.MyOutput, 1);
    EXPECT_EQ(s.VisualMode, 1);
    EXPECT_FALSE(s.IsMiniMode);
    const TWindowVisibility v = ReadWindowVisibility(ini);
    EXPECT_TRUE(v.Eq && v.Playlist && v.Visualizer && v.MediaLibrary);
    // The mini window is centred by half its size: 69/2 rounds down to 34, giving 814,506.
    const QPoint mini = ReadMiniPosition(ini, {1920, 1080}, {292, 69});
    EXPECT_EQ(mini, QPoint(960 - 146, 540 - 34));
}

TEST(MainSettings, ValuesAreClampedOnReading) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("config.ini"));
    // Each case holds the key, the value written, a member pointer to the field it loads into, and
    // the clamped result.
    const struct {
        const char *section, *key;
        int stored;
        int TMainSettings::*field;
        int expected;
    } cases[] = {
        {"General", "SongBar Moves", 7, &TMainSettings::ScrollTextMode, 3},
        {"General", "Spectrum Style", -2, &TMainSettings::VisualMode, 0},
        {"Playback", "Balance", 300, &TMainSettings::Balance, 100},
        {"Playback", "Tempo", -99, &TMainSettings::Tempo, -28},
        {"Playback", "Pitch", 30, &TMainSettings::Pitch, 24},
        {"Playback", "Volume", -1, &TMainSettings::Volume, 0},
    };
    for (const auto& c : cases)
        ini.WriteInteger(c.section, c.key, c.stored);
    TMainSettings s;
    s.Load(ini, {800, 600}, {400, 170});
    for (const auto& c : cases)
        EXPECT_EQ(s.*c.field, c.expected) << c.key;
}

TEST(MainSettings, MiniModeSaveLeavesVisibilityAlone) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("config.ini"));
    WriteWindowVisibility(ini, {false, true, false, true});
    TMainSettings s;
    s.IsMiniMode = true;
    // Mini mode must keep Eq and Visualizer false as written above and add no General/Visible key.
    SaveMainSettings(ini, s, false, {true, true, true, true});
    const TWindowVisibility v = ReadWindowVisibility(ini);
    EXPECT_FALSE(v.Eq);
    EXPECT_FALSE(v.Visualizer);
    EXPECT_FALSE(ini.ValueExists("General", "Visible"));
    s.IsMiniMode = false;
    // Out of mini mode the visibility passed in is written, and the sections end in this exact
    // order.
    SaveMainSettings(ini, s, true, {true, true, true, true});
    EXPECT_TRUE(ReadWindowVisibility(ini).Eq);
    EXPECT_EQ(ini.ReadSections(), (QStringList{"EQGen", "Playlist", "VisGen", "MediaLib",
                                               "MiniGeneral", "General", "Playback"}));
}
