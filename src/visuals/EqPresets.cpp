/*
 * Keeps equalizer presets in an INI file through TIniFile. Every method opens a fresh TIniFile, so
 * the file on disk is the only state. Values read back are clamped to the slider ranges. Save and
 * Delete rewrite sections and then set Count, so the rows stay numbered densely.
 */
#include "EqPresets.h"
#include "CommonProc.h"
#include "IniFile.h"

#include <QFileInfo>

namespace {
const char* kNoName = "no name";
// Band n counts from 0 but keys count from 1: band 0 is EQ1 and band 9 is EQ10.
QString BandKey(int n) {
    return QString("EQ%1").arg(n + 1);
}
} // namespace

QString TEqPresets::DefaultPath() {
    return AppDir + "eqpreset.ini";
}

// Built once, on the first call, as a function-local static. Band values are raw positions, so
// negative numbers boost.
const std::array<TEqPreset, 12>& TEqPresets::BuiltIn() {
    static const std::array<TEqPreset, 12> presets = {{
        {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"Classical", {0, 0, 0, 0, 0, 0, 0, 7, 7, 15}, 4},
        {"Club", {0, 0, 0, -5, -7, -7, -7, -7, -7, 0}, 2},
        {"Dance", {-9, -10, -6, -3, 0, 0, 5, 7, 7, 0}, 2},
        {"Pop", {4, 4, -5, -6, -7, -6, 4, 4, 4, 4}, 0},
        {"Reggae", {0, 0, 0, 4, 6, 0, -7, -7, -7, 0}, 2},
        {"Rock", {-8, -7, -6, 6, 8, 6, -6, -9, -9, -11}, 4},
        {"Techno", {-7, -7, -6, 0, 6, 6, 0, -7, -7, -8}, 2},
        {"Live", {6, 6, 0, -6, -6, -7, -7, -6, -6, -4}, 6},
        {"Full Bass", {-10, -10, -10, -10, -7, -3, 6, 8, 8, 10}, 0},
        {"Full Treble", {15, 15, 14, 14, 5, -2, -6, -10, -10, -10}, 0},
        {"My Favorite Preset", {0, -2, -5, -3, -2, 0, 0, -2, -4, -5}, 2},
    }};
    return presets;
}

bool TEqPresets::FileExists() const {
    return QFileInfo::exists(path_);
}

void TEqPresets::WritePreset(int k, const TEqPreset& p) {
    TIniFile ini(path_);
    const QString s = Section(k);
    ini.WriteString(s, "Name", p.Name);
    for (int n = 0; n < EqBandCount; ++n)
        ini.WriteInteger(s, BandKey(n), p.Bands[size_t(n)]);
    ini.WriteInteger(s, "Reverb", p.Reverb);
}

// Deletes the same keys WritePreset writes, so a section emptied here reads back as "no name" with
// zeros.
void TEqPresets::ErasePresetKeys(int k) {
    TIniFile ini(path_);
    const QString s = Section(k);
    ini.DeleteKey(s, "Name");
    for (int n = 0; n < EqBandCount; ++n)
        ini.DeleteKey(s, BandKey(n));
    ini.DeleteKey(s, "Reverb");
}

void TEqPresets::WriteDefaultPresets() {
    const auto& presets = BuiltIn();
    for (size_t i = 0; i < presets.size(); ++i)
        WritePreset(int(i) + 1, presets[i]);
    TIniFile(path_).WriteInteger("EqPresets", "Count", int(presets.size()));
}

int TEqPresets::Count() const {
    // A negative count lists nothing, like a missing one; an absurd one is not walked.
    return std::clamp(TIniFile(path_).ReadInteger("EqPresets", "Count", 0), 0, MaxPresets);
}

QStringList TEqPresets::Names() const {
    const TIniFile ini(path_);
    QStringList names;
    const int n = Count();
    for (int k = 1; k <= n; ++k)
        names << ini.ReadString(Section(k), "Name", kNoName);
    return names;
}

// An index past Count reads a missing section and so yields "no name" with all zeros.
TEqPreset TEqPresets::Load(int index) const {
    const TIniFile ini(path_);
    const QString s = Section(index + 1);
    TEqPreset p;
    p.Name = ini.ReadString(s, "Name", kNoName);
    for (int n = 0; n < EqBandCount; ++n)
        p.Bands[size_t(n)] =
            std::clamp(ini.ReadInteger(s, BandKey(n), 0), EqSliderMin, EqSliderMax);
    p.Reverb = std::clamp(ini.ReadInteger(s, "Reverb", 0), 0, EqReverbMax);
    return p;
}

int TEqPresets::Save(const TEqPreset& preset) {
    const QStringList names = Names();
    int i = -1;
    // Stops at the first case-insensitive match. With rows Flat and Rock, saving "rock" rewrites
    // Preset2, keeps Count at 2 and returns 1. Saving "Jazz" writes Preset3, sets Count to 3 and
    // returns 2.
    for (int r = 0; r < names.size() && i < 0; ++r)
        if (names[r].compare(preset.Name, Qt::CaseInsensitive) == 0) i = r;
    const int n = int(names.size());
    const int k = i < 0 ? n + 1 : i + 1;
    WritePreset(k, preset);
    TIniFile(path_).WriteInteger("EqPresets", "Count", i < 0 ? n + 1 : n);
    return k - 1;
}

bool TEqPresets::Delete(int index) {
    const int n = Count();
    if (index < 0 || index >= n) return false;
    ErasePresetKeys(index + 1);
    // Copies run upward, so each section is read before it is overwritten. With 4 rows, deleting
    // row 1 copies Preset3 to Preset2 and Preset4 to Preset3, then erases Preset4 and sets Count
    // to 3.
    for (int j = index + 1; j <= n - 1; ++j) {
        TEqPreset p = Load(j); // section Preset(j + 1), read first
        WritePreset(j, p);
    }
    ErasePresetKeys(n);
    TIniFile(path_).WriteInteger("EqPresets", "Count", n - 1);
    return true;
}
