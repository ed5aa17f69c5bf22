/*
 * Reads and writes the "Playlist" section of an ini file. The six check boxes are driven from one
 * table of key names, member pointers and defaults, so Load and Save use the same keys. Width and
 * Height are read before Top and Left because those defaults are computed from them.
 */
#include "PlaylistSettings.h"
#include "CommonProc.h"

static const QString Section = QStringLiteral("Playlist");

namespace {
// Field is a pointer to a bool member of TPlaylistSettings, applied to this object with ->*.
struct TBoolKey {
    const char* Key;
    bool TPlaylistSettings::*Field;
    bool Default;
};
const TBoolKey BoolKeys[] = {
    {"Add SubFolder", &TPlaylistSettings::AddSubFolder, true},
    {"Repeat", &TPlaylistSettings::Repeat, false},
    {"Random", &TPlaylistSettings::Random, false},
    {"Reverse", &TPlaylistSettings::Reverse, false},
    {"Counter", &TPlaylistSettings::Counter, true},
    {"ShowSearchEngine", &TPlaylistSettings::ShowSearchEngine, false},
};
} // namespace

void TPlaylistSettings::Load(const TIniFile& ini, int screenWidth, int screenHeight) {
    Width = ini.ReadInteger(Section, "Width", 400);
    Height = ini.ReadInteger(Section, "Height", 170);
    // Example on a 1920×1080 screen with the default size: Top = 540 − 170 + 170 = 540, and Left =
    // 960 − 400 = 560.
    Top = ini.ReadInteger(Section, "Top", screenHeight / 2 - Height + 170);
    Left = ini.ReadInteger(Section, "Left", screenWidth / 2 - Width);
    for (const TBoolKey& k : BoolKeys)
        this->*k.Field = ini.ReadBool(Section, k.Key, k.Default);
    CurrentSong = ini.ReadInteger(Section, "CurrentSong", 0);
    Format = ini.ReadInteger(Section, "Format", 2);
    EnsureInRange(0, Format, 2, 2);
    TotalTimeSongs = ini.ReadInteger(Section, "TotalTimeSongs", 0);
    EnsureInRange(0, TotalTimeSongs, 1, 0);
}

void TPlaylistSettings::Save(TIniFile& ini) const {
    ini.WriteInteger(Section, "Width", Width);
    ini.WriteInteger(Section, "Height", Height);
    ini.WriteInteger(Section, "Top", Top);
    ini.WriteInteger(Section, "Left", Left);
    // The bools are written from the same table, under the same keys that Load reads.
    for (const TBoolKey& k : BoolKeys)
        ini.WriteBool(Section, k.Key, this->*k.Field);
    ini.WriteInteger(Section, "CurrentSong", CurrentSong);
    ini.WriteInteger(Section, "Format", Format);
    ini.WriteInteger(Section, "TotalTimeSongs", TotalTimeSongs);
}
