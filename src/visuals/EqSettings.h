#pragma once
// The equalizer's settings in config.ini: window placement and switches under "EQGen", the
// slider positions under "EQ". Out-of-range values are brought into the sliders' ranges, as
// the sliders themselves would.

#include "EqMath.h"

#include <QSize>
#include <array>

class TIniFile;

struct TEqSettings {
    static constexpr int MinWidth = 400, MinHeight = 170;

    int Width = MinWidth;
    int Height = MinHeight;
    int Top = 0;
    int Left = 0;
    bool OnOff = true;
    bool AutoGain = true;
    std::array<int, EqBandCount> Bars{}; // Trackbar1 ... Trackbar10 positions
    int Reverb = 0;
    int Gain = 0;

    // screen: the size the default placement is computed from.
    void Load(const TIniFile& ini, QSize screen);
    void Save(TIniFile& ini) const;
};
