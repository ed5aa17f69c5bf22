#pragma once
// TAppWindows: the long-lived windows and the transport, owned in one place. main.cpp creates
// them in the start order (debug window, skins module, main window, mini player, playlist,
// media library, equalizer, visualizer, options), then Wire() hands each window the others it
// calls. Destruction runs in the order the shutdown needs: options, visualizer, equalizer,
// media library, playlist, mini player, main window, debug window, skins module, transport.

#include "TransportPorts.h"

#include <QString>
#include <memory>

class TDebug;
class TDataModule1;
class TMain;
class TMiniMain;
class TPlaylist;
class TMediaLibrary;
class TEq;
class TVisualizer;
class TOptions;
struct TOptionsPorts;
class TTransport;
class TEqEffects;
class TTrayIcon;
class TLauncherEntry;
class TRemoteControls;
class TVideoPlayer;
class TVisHost;
class TVisDriver;

class TAppWindows {
public:
    // message: how the transport tells the user what it refuses (a message box).
    explicit TAppWindows(TTransportMessageFunc message);
    ~TAppWindows();
    TAppWindows(const TAppWindows&) = delete;
    TAppWindows& operator=(const TAppWindows&) = delete;

    // The calls between windows, once all of them exist.
    void Wire();
    // At start and after a reset: every shown window is kept on a monitor, and the main
    // window (or the mini player) comes to the front when another one overlaps it.
    void KeepLayoutOnScreen();
    // "Reset window layout": every window back to the place and size a fresh settings file
    // gives it.
    void ResetLayout();
    // The desktop's media controls and the hot keys, once the windows are wired.
    void StartRemoteControls();
    // After a skin or hue change: the time label, the equalizer's curve, the renderers' and
    // the options window's backgrounds take the skin's colours.
    void UpdateInterfaceColors();
    // Every window goes, in the order above; safe to call more than once.
    void Destroy();

    // The media pipeline of video files and DVDs; outlives the transport that drives it.
    std::unique_ptr<TVideoPlayer> VideoPipeline;
    std::unique_ptr<TTransport> Transport;
    // The equalizer's access to the engine's effects on the transport's channel.
    std::unique_ptr<TEqEffects> EqEffects;
    std::unique_ptr<TDebug> Debug;
    std::unique_ptr<TDataModule1> DataModule1;
    std::unique_ptr<TMain> Main;
    std::unique_ptr<TMiniMain> MiniMain;
    std::unique_ptr<TPlaylist> Playlist;
    std::unique_ptr<TMediaLibrary> MediaLibrary;
    std::unique_ptr<TEq> Eq;
    std::unique_ptr<TVisualizer> Visualizer;
    std::unique_ptr<TOptions> Options;
    // The notification-area icon and the launcher's progress (made by Wire).
    std::unique_ptr<TTrayIcon> Tray;
    std::unique_ptr<TLauncherEntry> Launcher;
    // The visualisation plug-in drawn in the visualizer, and what starts and stops it (made
    // by Wire; goes before the visualizer).
    std::unique_ptr<TVisHost> VisPlugins;
    TVisDriver* VisDriver = nullptr; // owned by VisPlugins
    // Goes first: it reaches the transport and the windows.
    std::unique_ptr<TRemoteControls> Remote;

private:
    void WireOptions();
    void WireDesktop();
    void WireMusicRip();
    void WireRadio();
    void WireVideo();
    // The visualizer's colours and drawing mode follow the options window's and the skin's.
    void WireVisualizerLook(TOptionsPorts& ports);
    void WireDsp();
    void WireVisPlugins();
};

// The title balloon's text: "Artist: <artist> - Title: <title>".
QString TitleBalloonText(const QString& artist, const QString& title);

// The equalizer follows the transport: its effects go on each new channel, its meters run
// while something plays. Used by the program and by tests that build the two alone.
void ConnectEqualizer(TTransport& transport, TEq& eq);
