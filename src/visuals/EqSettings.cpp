/*
 * Loads and saves the equalizer's window and slider settings with TIniFile. Load sets every field,
 * uses defaults for missing keys, raises the size to the minimum and clamps slider positions.
 */
#include "EqSettings.h"
#include "IniFile.h"

#include <algorithm>

void TEqSettings::Load(const TIniFile& ini, QSize screen) {
    Width = std::max(ini.ReadInteger("EQGen", "Width", 400), MinWidth);
    Height = std::max(ini.ReadInteger("EQGen", "Height", 170), MinHeight);
    // The Top and Left defaults use the already raised size. On a 1920 by 1080 screen with a 400
    // by 170 window they give Top 370 and Left 960.
    Top = ini.ReadInteger("EQGen", "Top", screen.height() / 2 - Height);
    Left = ini.ReadInteger("EQGen", "Left", screen.width() / 2 - Width + 400);
    OnOff = ini.ReadBool("EQGen", "OnOff", true);
    AutoGain = ini.ReadBool("EQGen", "AutoGain", true);
    // The keys are Bar1 to Bar10 for bands 0 to 9.
    for (int n = 0; n < EqBandCount; ++n)
        Bars[size_t(n)] = std::clamp(ini.ReadInteger("Eq", QString("Bar%1").arg(n + 1), 0),
                                     EqSliderMin, EqSliderMax);
    Reverb = std::clamp(ini.ReadInteger("Eq", "Reverb", 0), 0, EqReverbMax);
    Gain = std::clamp(ini.ReadInteger("Eq", "Gain", 0), EqSliderMin, EqSliderMax);
}

void TEqSettings::Save(TIniFile& ini) const {
    ini.WriteInteger("EQGen", "Width", Width);
    ini.WriteInteger("EQGen", "Height", Height);
    ini.WriteInteger("EQGen", "Top", Top);
    ini.WriteInteger("EQGen", "Left", Left);
    ini.WriteBool("EQGen", "OnOff", OnOff);
    ini.WriteBool("EQGen", "AutoGain", AutoGain);
    for (int n = 0; n < EqBandCount; ++n)
        ini.WriteInteger("EQ", QString("Bar%1").arg(n + 1), Bars[size_t(n)]);
    ini.WriteInteger("EQ", "Reverb", Reverb);
    ini.WriteInteger("EQ", "Gain", Gain);
}
