#include "PlaylistSettings.h"
#include "CommonProc.h"

static const QString Section = QStringLiteral("Playlist");

void TPlaylistSettings::Load(const TIniFile& ini, int screenWidth, int screenHeight) {
    Width = ini.ReadInteger(Section, "Width", 400);
    Height = ini.ReadInteger(Section, "Height", 170);
    Top = ini.ReadInteger(Section, "Top", screenHeight / 2 - Height + 170);
    Left = ini.ReadInteger(Section, "Left", screenWidth / 2 - Width);
    AddSubFolder = ini.ReadBool(Section, "Add SubFolder", true);
    Repeat = ini.ReadBool(Section, "Repeat", false);
    Random = ini.ReadBool(Section, "Random", false);
    Reverse = ini.ReadBool(Section, "Reverse", false);
    Counter = ini.ReadBool(Section, "Counter", true);
    CurrentSong = ini.ReadInteger(Section, "CurrentSong", 0);
    Format = ini.ReadInteger(Section, "Format", 2);
    EnsureInRange(0, Format, 2, 2);
    ShowSearchEngine = ini.ReadBool(Section, "ShowSearchEngine", false);
    TotalTimeSongs = ini.ReadInteger(Section, "TotalTimeSongs", 0);
    EnsureInRange(0, TotalTimeSongs, 1, 0);
}

void TPlaylistSettings::Save(TIniFile& ini) const {
    ini.WriteInteger(Section, "Width", Width);
    ini.WriteInteger(Section, "Height", Height);
    ini.WriteInteger(Section, "Top", Top);
    ini.WriteInteger(Section, "Left", Left);
    ini.WriteBool(Section, "Add SubFolder", AddSubFolder);
    ini.WriteBool(Section, "Repeat", Repeat);
    ini.WriteBool(Section, "Random", Random);
    ini.WriteBool(Section, "Reverse", Reverse);
    ini.WriteBool(Section, "Counter", Counter);
    ini.WriteInteger(Section, "CurrentSong", CurrentSong);
    ini.WriteInteger(Section, "Format", Format);
    ini.WriteBool(Section, "ShowSearchEngine", ShowSearchEngine);
    ini.WriteInteger(Section, "TotalTimeSongs", TotalTimeSongs);
}
