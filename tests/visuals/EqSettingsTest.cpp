/*
 * Checks that TEqSettings falls back to defaults without a file, round-trips every field through
 * config.ini, and clamps hand-edited values into range.
 */
#include "EqSettings.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(EqSettings, DefaultsWithoutAFile) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("config.ini"));
    TEqSettings s;
    // The screen size is passed in, so the default placement is computed from it.
    s.Load(ini, QSize(1920, 1080));
    EXPECT_EQ(s.Width, 400);
    EXPECT_EQ(s.Height, 170);
    EXPECT_EQ(s.Top, 1080 / 2 - 170);
    // The default left works out to 960 - 400 + 400, so the window starts at the screen's
    // horizontal centre.
    EXPECT_EQ(s.Left, 1920 / 2 - 400 + 400);
    EXPECT_TRUE(s.OnOff);
    EXPECT_TRUE(s.AutoGain);
    for (int b : s.Bars)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(s.Reverb, 0);
    EXPECT_EQ(s.Gain, 0);
}

TEST(EqSettings, RoundTripUnderEQGenAndEQ) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("config.ini"));
    TEqSettings s;
    s.Width = 520;
    s.Height = 200;
    s.Top = 12;
    s.Left = -30;
    s.OnOff = false;
    s.AutoGain = false;
    for (int n = 0; n < EqBandCount; ++n)
        s.Bars[size_t(n)] = n - 5;
    s.Reverb = 9;
    s.Gain = -7;
    s.Save(ini);

    // Section and key names match regardless of case: Save wrote them, and they are read back here
    // as EQ and eqgen. Bar10 holds Bars[9] = 9 - 5 = 4.
    EXPECT_EQ(ini.ReadInteger("EQ", "Bar10", 99), 4);
    EXPECT_EQ(ini.ReadInteger("eqgen", "onoff", 99), 0);

    TEqSettings r;
    r.Load(ini, QSize(800, 600));
    EXPECT_EQ(r.Width, 520);
    EXPECT_EQ(r.Height, 200);
    EXPECT_EQ(r.Top, 12);
    EXPECT_EQ(r.Left, -30);
    EXPECT_FALSE(r.OnOff);
    EXPECT_FALSE(r.AutoGain);
    EXPECT_EQ(r.Bars, s.Bars);
    EXPECT_EQ(r.Reverb, 9);
    EXPECT_EQ(r.Gain, -7);
}

TEST(EqSettings, HandEditedValuesAreBroughtIntoRange) {
    QTemporaryDir dir;
    QFile f(dir.filePath("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Bars clamp to ±15, a non-number reads as 0, a reverb below 0 rises to 0, a gain above 15
    // falls to 15, and a width under the minimum returns to 400.
    f.write("[Eq]\nBar1=40\nBar2=-99\nBar3=abc\nReverb=-3\nGain=16\n[EQGen]\nWidth=10\n");
    f.close();
    TEqSettings s;
    s.Load(TIniFile(f.fileName()), QSize(1920, 1080));
    EXPECT_EQ(s.Bars[0], 15);
    EXPECT_EQ(s.Bars[1], -15);
    EXPECT_EQ(s.Bars[2], 0);
    EXPECT_EQ(s.Reverb, 0);
    EXPECT_EQ(s.Gain, 15);
    EXPECT_EQ(s.Width, 400); // the window's minimum
}
