#pragma once
// The main window's and the mini player's settings in config.ini: read with their defaults
// and clamps when the windows are created, written by the main window's close.

#include <QPoint>
#include <QString>
#include <QSize>

class TIniFile;

struct TMainSettings {
    int Top = 0;
    int Left = 0;
    int ScrollTextMode = 0; // General/SongBar Moves, 0..3
    bool SongTimeInversed = false;
    int VisualMode = 1; // General/Spectrum Style, 0..3
    bool TempoVisible = false;
    int Balance = 0; // -100..100
    bool Repeat = false;
    bool Mute = false;
    int Volume = 82; // 0..100
    int Tempo = 0;   // -28..28
    int Samplerate = 44100;
    int Pitch = 0;            // -24..24
    int OutFrequency = 44100; // Playback/Frequency
    int MyOutput = 1;         // Playback/SelectedOutput
    QString MyOutputName;     // Playback/SelectedOutputName: the sink, found again by name
    bool Random = false;      // Playlist/Random
    bool IsMiniMode = false;  // MiniGeneral/MiniMode

    // Defaults that depend on the screen: the window sits at the screen's centre minus its
    // own size.
    void Load(const TIniFile& ini, QSize screen, QSize window);
};

// Visibility of the four secondary windows in standard mode.
struct TWindowVisibility {
    bool Eq = true;
    bool Playlist = true;
    bool Visualizer = true;
    bool MediaLibrary = true;
};

TWindowVisibility ReadWindowVisibility(const TIniFile& ini);
void WriteWindowVisibility(TIniFile& ini, const TWindowVisibility& v);

// Writes everything in the designed order. The visibility keys (the main window's and the
// four others') are written only in standard mode.
void SaveMainSettings(TIniFile& ini, const TMainSettings& s, bool mainVisible,
                      const TWindowVisibility& windows);

// The mini player's position (MiniGeneral Top/Left), centred by default.
QPoint ReadMiniPosition(const TIniFile& ini, QSize screen, QSize window);
void WriteMiniPosition(TIniFile& ini, QPoint topLeft);
