/*
 * Maps TMainSettings, the four secondary windows' visibility and the mini player's position to
 * config.ini keys. Load reads each key with its default and holds ranged values to their bounds.
 * Saving writes the mode first, the visibility keys only outside mini mode, then the rest.
 */
#include "MainSettings.h"
#include "CommonProc.h"
#include "IniFile.h"

#include <QPoint>

void TMainSettings::Load(const TIniFile& ini, QSize screen, QSize window) {
    // The main window's default subtracts its whole size from the screen's centre. For a 1920x1080
    // screen and a 400x200 window, Top is 340 and Left is 560.
    Top = ini.ReadInteger("General", "Top", screen.height() / 2 - window.height());
    Left = ini.ReadInteger("General", "Left", screen.width() / 2 - window.width());
    ScrollTextMode = ini.ReadInteger("General", "SongBar Moves", 0);
    // Each ClampInt call takes the low bound, the field and the high bound, in that order.
    ClampInt(0, ScrollTextMode, 3);
    SongTimeInversed = ini.ReadBool("General", "Time Format", false);
    VisualMode = ini.ReadInteger("General", "Spectrum Style", 1);
    ClampInt(0, VisualMode, 3);
    TempoVisible = ini.ReadBool("Playback", "TempoVisible", false);
    Balance = ini.ReadInteger("Playback", "Balance", 0);
    ClampInt(-100, Balance, 100);
    Repeat = ini.ReadBool("Playback", "Repeat", false);
    Mute = ini.ReadBool("Playback", "Mute", false);
    Volume = ini.ReadInteger("Playback", "Volume", 82);
    ClampInt(0, Volume, 100);
    Tempo = ini.ReadInteger("Playback", "Tempo", 0);
    ClampInt(-28, Tempo, 28);
    // Samplerate and OutFrequency are read without bounds.
    Samplerate = ini.ReadInteger("Playback", "Samplerate", 44100);
    Pitch = ini.ReadInteger("Playback", "Pitch", 0);
    ClampInt(-24, Pitch, 24);
    OutFrequency = ini.ReadInteger("Playback", "Frequency", 44100);
    MyOutput = ini.ReadInteger("Playback", "SelectedOutput", 1);
    // The stored name is cut to 1024 characters.
    MyOutputName = ini.ReadString("Playback", "SelectedOutputName", "").left(1024);
    Random = ini.ReadBool("Playlist", "Random", false);
    IsMiniMode = ini.ReadBool("MiniGeneral", "MiniMode", false);
}

TWindowVisibility ReadWindowVisibility(const TIniFile& ini) {
    // A missing key counts as shown. The values follow the field order Eq, Playlist, Visualizer,
    // MediaLibrary.
    return {ini.ReadBool("EQGen", "Visible", true), ini.ReadBool("Playlist", "Visible", true),
            ini.ReadBool("VisGen", "Visible", true), ini.ReadBool("MediaLib", "Visible", true)};
}

void WriteWindowVisibility(TIniFile& ini, const TWindowVisibility& v) {
    ini.WriteBool("EQGen", "Visible", v.Eq);
    ini.WriteBool("Playlist", "Visible", v.Playlist);
    ini.WriteBool("VisGen", "Visible", v.Visualizer);
    ini.WriteBool("MediaLib", "Visible", v.MediaLibrary);
}

void SaveMainSettings(TIniFile& ini, const TMainSettings& s, bool mainVisible,
                      const TWindowVisibility& windows) {
    ini.WriteBool("MiniGeneral", "MiniMode", s.IsMiniMode);
    // In mini mode the Visible keys are left alone, so the record taken on entering mini mode is
    // not overwritten by the hidden state.
    if (!s.IsMiniMode) {
        ini.WriteBool("General", "Visible", mainVisible);
        WriteWindowVisibility(ini, windows);
    }
    ini.WriteInteger("General", "Top", s.Top);
    ini.WriteInteger("General", "Left", s.Left);
    ini.WriteInteger("General", "SongBar Moves", s.ScrollTextMode);
    ini.WriteBool("General", "Time Format", s.SongTimeInversed);
    ini.WriteInteger("General", "Spectrum Style", s.VisualMode);
    ini.WriteBool("Playback", "TempoVisible", s.TempoVisible);
    ini.WriteInteger("Playback", "Balance", s.Balance);
    ini.WriteInteger("Playback", "Volume", s.Volume);
    ini.WriteBool("Playback", "Repeat", s.Repeat);
    ini.WriteBool("Playback", "Mute", s.Mute);
    ini.WriteInteger("Playback", "Tempo", s.Tempo);
    ini.WriteInteger("Playback", "Samplerate", s.Samplerate);
    ini.WriteInteger("Playback", "Pitch", s.Pitch);
    ini.WriteInteger("Playback", "Frequency", s.OutFrequency);
    ini.WriteInteger("Playback", "SelectedOutput", s.MyOutput);
}

QPoint ReadMiniPosition(const TIniFile& ini, QSize screen, QSize window) {
    // Centred by default: for a 1920x1080 screen and a 300x100 window, Left is 810 and Top is 490.
    return {ini.ReadInteger("MiniGeneral", "Left", screen.width() / 2 - window.width() / 2),
            ini.ReadInteger("MiniGeneral", "Top", screen.height() / 2 - window.height() / 2)};
}

void WriteMiniPosition(TIniFile& ini, QPoint topLeft) {
    // These keys are kept apart from General Top/Left, which hold the main window's position.
    ini.WriteInteger("MiniGeneral", "Top", topLeft.y());
    ini.WriteInteger("MiniGeneral", "Left", topLeft.x());
}
