/*
 * Owns the player's windows, the transport and the video pipeline, and wires them to each other
 * once they exist. Wire() links transport, playlist, library, main window and equalizer, sets
 * window snapping, then runs the desktop, video, plug-in and options steps; the options step fans
 * out to the music-rip, radio and DSP pages. Nearly all links are ports of lambdas that hold raw
 * pointers to owned objects, so Destroy() empties those links before it frees the objects in a set
 * order. ResetLayout() and KeepLayoutOnScreen() bring the visible windows back within reach.
 */
#include "AppWindows.h"
#include "EngineEqEffects.h"
#include "Equalizer.h"
#include "TDataModule1.h"
#include "TDebug.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "AddonLoader.h"
#include "DiscBurner.h"
#include "DriveNotices.h"
#include "LibraryDevices.h"
#include "TMiniMain.h"
#include "TOptions.h"
#include "TRadioPage.h"
#include "MusicRipPage.h"
#include "TDspPage.h"
#include "AppPaths.h"
#include "RecordButton.h"
#include "Log.h"
#include "TPlaylist.h"
#include "TVisualizer.h"
#include "VisDriver.h"
#include "VisHost.h"
#include "VideoPlayer.h"
#include "UpdateFlow.h"
#include "Engine.h"
#include "IniFile.h"
#include "MainWidgets.h"
#include "RemoteControls.h"
#include "Transport.h"
#include "EqSettings.h"
#include "IniFile.h"
#include "Lang.h"
#include "Log.h"
#include "MainSettings.h"
#include "LauncherEntry.h"
#include "TrayIcon.h"
#include "WindowPlacement.h"
#include "WindowSnapper.h"

#include <QAction>
#include <QComboBox>
#include <QLayout>

ORV_LANG(SResetWindowLayout, "Reset window layout");

// The transport exists from construction on, before any window, so every later step can capture it
// without a check; the effects ask it for its channel on each call, not once here.
TAppWindows::TAppWindows(TTransportMessageFunc message)
    : VideoPipeline(std::make_unique<TVideoPlayer>()), Transport(std::make_unique<TTransport>(std::move(message))) {
    TTransport* transport = Transport.get();
    EqEffects =
        std::make_unique<TEngineEqEffects>([transport] { return transport->Channel(); });
}

TAppWindows::~TAppWindows() {
    Destroy();
}

// Each window is optional and is checked before use, while the transport always exists. Windows
// must be created before this runs, because the links capture the pointers held at that moment.
void TAppWindows::Wire() {
    if (Playlist) Transport->SetPlaylist(&Playlist->TransportPort());
    if (Eq) ConnectEqualizer(*Transport, *Eq);
    if (MediaLibrary) {
        MediaLibrary->SetTransport(Transport.get());
        TLibraryPlaylistLink link;
        if (TPlaylist* playlist = Playlist.get()) {
            // The library adds to the playlist through these three calls; with no playlist the
            // link stays empty, and Destroy() empties it again.
            link.StartLockedUpdate = [playlist] { return playlist->StartLockedUpdate(); };
            link.Add = [playlist](const TPlaylistItem& e) {
                playlist->Model()->AddItemToListBox(e);
            };
            link.EndLockedUpdate = [playlist] { playlist->EndLockedUpdate(true); };
        }
        MediaLibrary->SetPlaylistLink(std::move(link));
        // Guards against adding a second devices child if Wire() runs again on the same library.
        if (!MediaLibrary->findChild<TLibraryDevices*>()) {
            TCdListingProcs cd;
            // CD listing is filled in only when CdAvailable; track lengths and disc IDs are taken
            // only if the add-on provides them.
            if (CdAvailable) {
                cd.GetTracks = Addon.CD_GetTracks;
                if (Addon.CD_GetTrackLength) cd.GetTrackLength = Addon.CD_GetTrackLength;
                if (Addon.CD_GetID) cd.GetID = Addon.CD_GetID;
            }
            // Owned by the library window (its child).
            new TLibraryDevices(MediaLibrary.get(), CreateDriveSource(), std::move(cd),
                                std::make_unique<TDiscBurner>());
        }
    }
    if (Main) {
        TMainPeers peers;
        peers.MiniMain = MiniMain.get();
        peers.Eq = Eq.get();
        peers.Playlist = Playlist.get();
        peers.Visualizer = Visualizer.get();
        peers.MediaLibrary = MediaLibrary.get();
        peers.Options = Options.get();
        peers.Debug = Debug.get();
        if (TMediaLibrary* library = MediaLibrary.get())
            peers.Burning = [library] { return library->IsBurning(); };
        if (TPlaylist* playlist = Playlist.get())
            peers.AddFiles = [playlist] { playlist->btnAddFile->trigger(); };
        // When the main window switches mode, the launcher entry is made active again.
        peers.ModeSwitched = [this] {
            if (Launcher) Launcher->SetActive(true);
        };
        Main->SetPeers(peers);
        // The way back when saved places put windows out of reach: the main window's menu.
        auto* reset = new QAction(LangText(SResetWindowLayout), Main.get());
        reset->setObjectName("ResetWindowLayout");
        QObject::connect(reset, &QAction::triggered, Main.get(), [this] { ResetLayout(); });
        Main->addAction(reset);
        // With this policy, the main window's own actions, this one included, form its right-click
        // menu.
        Main->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // The player's windows snap to each other and to the screen's edges while shown; the
    // main window and the mini player take the windows docked to them along.
    for (QWidget* w : std::initializer_list<QWidget*>{Main.get(), MiniMain.get(), Playlist.get(),
                                                      MediaLibrary.get(), Eq.get(), Visualizer.get()})
        WindowSnap::SetSnapping(w, true);
    // Leaders move the windows docked to them along with them; the other four windows only snap.
    WindowSnap::SetLeader(Main.get(), true);
    WindowSnap::SetLeader(MiniMain.get(), true);
    // Order matters: WireOptions reads Tray, which WireDesktop makes, and VisPlugins, which
    // WireVisPlugins makes, and it leaves those ports unset if either is still missing.
    WireDesktop();
    WireVideo();
    WireVisPlugins();
    if (Options) WireOptions();
    if (TDataModule1* skins = DataModule1.get()) {
        QObject::connect(skins, &TDataModule1::InterfaceColorsChanged, skins,
                         [this] { UpdateInterfaceColors(); });
        // Applied once here so that the current skin's colours show before the first change signal
        // arrives.
        UpdateInterfaceColors();
    }
}

void TAppWindows::UpdateInterfaceColors() {
    if (!DataModule1) return;
    const TSkin& skin = DataModule1->CurrentSkin();
    if (Main) {
        Main->SetTimeLabelColor(skin.fontColor);
        if (Main->PaintFrame) {
            const QColor c = skin.activeEdit;
            // Packed with red in the low byte and blue in bits 16 to 23: red 0x10, green 0x20 and
            // blue 0x30 give 0x302010.
            Main->PaintFrame->SetBackColor(uint32_t(c.red() | c.green() << 8 | c.blue() << 16));
        }
    }
    if (Eq) Eq->SetCurveColors(skin.base, skin.highlightFocused);
    if (Options) Options->UpdateBackgroundsColor();
}

// Only called when Options exists, and the page helpers called at the end rely on that. Ports stay
// unset when the main window, the skins or the tray are missing.
void TAppWindows::WireOptions() {
    TOptionsPorts ports;
    TTransport* transport = Transport.get();
    TMain* main = Main.get();
    TDataModule1* skins = DataModule1.get();
    if (main) {
        // Output and frequency reach the engine at the next start.
        ports.SetOutput = [main](int device, const QString& id) {
            main->Settings.MyOutput = device;
            main->Settings.MyOutputName = id;
            // Numbers move between runs; the sink name finds the device again.
            TIniFile ini = ConfigIni();
            ini.WriteString("Playback", "SelectedOutputName", id);
        };
        ports.SetOutFrequency = [main](int hz) { main->Settings.OutFrequency = hz; };
        if (TVisualFrame* frame = main->PaintFrame) {
            ports.SetRendererColors = [frame](uint32_t bars, uint32_t tops, uint32_t circle,
                                              uint32_t scope) {
                frame->SetRendererColors(bars, tops, circle, scope);
            };
            ports.SetDrawingMode = [frame](int mode) { frame->SetDrawType(mode); };
        }
    }
    ports.SetModuleFlags = [transport](uint32_t surround, uint32_t fastPro, uint32_t ramping) {
        transport->ModuleFlags = {surround, fastPro, ramping};
    };
    ports.SetFadingTime = [transport](int ms) { transport->FadingTime = ms; };
    // Returns the channel only while it plays or is paused, else 0; with no channel at all the
    // state counts as stopped, so the result is 0 again.
    ports.PlayingChannel = [transport]() -> uint32_t {
        const uint32_t ch = transport->Channel();
        const uint32_t state = ch ? OrvChannelIsActive(ch) : ORV_ACTIVE_STOPPED;
        return state == ORV_ACTIVE_PLAYING || state == ORV_ACTIVE_PAUSED ? ch : 0;
    };
    if (skins) {
        ports.ApplySkin = [skins](const QString& name, int hue, int saturation) {
            skins->LoadSkin(name, hue, saturation);
        };
        ports.CurrentSkin = [skins] { return skins->CurrentSkin().name; };
        ports.ActiveEditColor = [skins] { return skins->CurrentSkin().activeEdit; };
    }
    // The check belongs to the options window: it goes when the window goes.
    auto* update = new TUpdateFlow(Options.get());
    ports.CheckForUpdate = [update](std::function<void()> finished) {
        if (!update->Start(std::move(finished))) LogDebug("Update check already running");
    };
    if (TTrayIcon* tray = Tray.get()) {
        ports.SetMinimizeToTray = [tray](bool on) { tray->SetMinimizeToTray(on); };
        ports.SetNotifications = [tray](bool on) { tray->SetNotifications(on); };
    }
    // Must come after the frame's colour and mode ports are set: it wraps them, so that both the
    // frame and the visualizer follow.
    WireVisualizerLook(ports);
    if (TVisHost* host = VisPlugins.get())
        ports.SetScreenResolution = [host](int w, int h) { host->SetMaxRenderSize(w, h); };
    Options->SetPorts(ports);
    // The About spectrum moves only while a channel is there to show.
    TOptions* options = Options.get();
    // Any start, stop, dropped channel or new position range makes the options window look at the
    // playback again.
    QObject::connect(transport, &TTransport::Started, options, &TOptions::PlaybackChanged);
    QObject::connect(transport, &TTransport::Stopped, options, &TOptions::PlaybackChanged);
    QObject::connect(transport, &TTransport::ChannelDropped, options, &TOptions::PlaybackChanged);
    QObject::connect(transport, &TTransport::PositionRange, options, &TOptions::PlaybackChanged);
    WireMusicRip();
    WireRadio();
    WireDsp();
}

void TAppWindows::WireRadio() {
    TOptions* options = Options.get();
    TTransport* transport = Transport.get();
    // The radio page is optional; without it, ChannelDropped is not tied to the radio either.
    if (!options->Radio) return;
    TRadioPagePorts ports;
    ports.StopMain = [transport] { transport->StopItem(); };
    // The radio's channel becomes the transport's; when the transport drops a channel, the radio
    // is stopped.
    ports.Install = [transport](uint32_t channel) { transport->AdoptChannel(channel); };
    ports.Proxy = [options] { return options->ConnectionProxy(); };
    options->Radio->SetPorts(std::move(ports));
    QObject::connect(transport, &TTransport::ChannelDropped, options, [options] { options->StopRadio(); });
}

void TAppWindows::WireDsp() {
    TTransport* transport = Transport.get();
    // Every new channel gets the running DSP plug-in (nothing runs without the add-on).
    QObject::connect(transport, &TTransport::EffectsWanted, transport,
                     [transport] { DspHost().AttachTo(transport->Channel()); });
    QWidget* host = Options->PageHost("DspSheet");
    if (!host || !TDspHost::Available()) return;
    // The page receives the LADSPA_PATH environment variable, which is empty when unset.
    auto* page = new TDspPage(host, DspHost(), AppDir, qEnvironmentVariable("LADSPA_PATH"));
    host->layout()->addWidget(page);
    TDspPagePorts ports;
    ports.CurrentChannel = [transport] { return transport->Channel(); };
    TOptions* options = Options.get();
    ports.Chosen = [options](int position, int module) {
        options->PageSettings().DspSelection = position;
        options->PageSettings().DspModuleSelection = module;
    };
    // After the page applies a choice, the equalizer re-applies its DSP state.
    if (TEq* eq = Eq.get()) ports.Applied = [eq] { eq->SetDSP_Auto(); };
    page->SetPorts(std::move(ports));
}

void TAppWindows::WireMusicRip() {
    QWidget* host = Options->PageHost("MusicRipSheet");
    if (!host) return;
    TOptions* options = Options.get();
    TTransport* transport = Transport.get();
    TMain* main = Main.get();
    const TOptionsSettings& st = options->Settings();
    // The page starts from the saved Settings(), while its changes go to PageSettings(), as the
    // other pages' choices do.
    auto* page = new TMusicRipPage(host, st.Format, st.InputBits, st.Quality);
    TMusicRipPorts ports;
    ports.MainPlaysCdTrack = [transport] {
        const TPlaylistItem* item = transport->Current();
        // A CD track is recognised by its .cda extension, and only while its channel actually
        // plays; a paused track does not count.
        return item && item->Extension() == ".cda" && transport->Channel() &&
               OrvChannelIsActive(transport->Channel()) == ORV_ACTIVE_PLAYING;
    };
    ports.StopMainItem = [transport] { transport->StopItem(); };
    ports.SetRippingCd = [options](bool on) { options->IsRippingCD = on; };
    // Until the tray shows balloons, the main window's marquee carries the notice.
    if (main) ports.Completed = [main](const QString& text) { main->ShowMarqueeMessage(text); };
    ports.Log = [](const QString& line) { LogDebug(line); };
    ports.SettingsChanged = [options](int format, int bits, int quality) {
        TOptionsSettings& s = options->PageSettings();
        s.Format = format;
        s.InputBits = bits;
        s.Quality = quality;
    };
    page->SetPorts(std::move(ports));
    // The transport asks the options on each call whether a rip is running; Destroy() clears this
    // hook before the options go.
    transport->CdRipping = [options] { return options->IsRippingCD; };
    // The recording input stays as it is while the record button records.
    if (main && main->Recording)
        main->Recording->SetInputPort([options](bool on) {
            if (options->CmbInput) options->CmbInput->setEnabled(on);
        });
}

// The mini player is the front window when it is shown, else the main window; if the front window
// is hidden, nothing moves. Index i of windows, rects and check.Windows names the same window, so
// only windows whose rectangle changed are moved.
void TAppWindows::KeepLayoutOnScreen() {
    QWidget* front = MiniMain && MiniMain->isVisible() ? static_cast<QWidget*>(MiniMain.get())
                                                       : static_cast<QWidget*>(Main.get());
    if (!front || !front->isVisible()) return;
    QList<QWidget*> windows{front};
    for (QWidget* w : std::initializer_list<QWidget*>{Playlist.get(), MediaLibrary.get(), Eq.get(),
                                                      Visualizer.get()})
        if (w && w->isVisible()) windows << w;
    QVector<QRect> rects;
    for (QWidget* w : windows)
        rects << w->geometry();
    const TLayoutCheck check = CheckWindowLayout(rects, MonitorAreas(), PrimaryWorkArea());
    for (qsizetype i = 0; i < windows.size(); ++i)
        if (check.Windows[i] != rects[i]) windows[i]->setGeometry(check.Windows[i]);
    // When the check finds the front window covered, it is brought forward and given focus.
    if (check.MainCovered) {
        front->raise();
        front->activateWindow();
    }
}

// Puts each window at its default place, and also resizes the forms and the equalizer; forms
// without a default placement stay where they are, and the closing KeepLayoutOnScreen() pulls
// anything off-screen back.
void TAppWindows::ResetLayout() {
    const QSize screen = ScreenSize();
    const TIniFile fresh{QString()}; // no file: every place is its default
    if (Main) {
        TMainSettings d;
        d.Load(fresh, screen, Main->size());
        Main->move(d.Left, d.Top);
    }
    if (MiniMain) MiniMain->move(ReadMiniPosition(fresh, screen, MiniMain->size()));
    for (TSkinnedForm* f : std::initializer_list<TSkinnedForm*>{Playlist.get(), MediaLibrary.get(),
                                                                Visualizer.get()})
        if (f && !f->DefaultPlacement().isEmpty()) {
            f->resize(f->DefaultPlacement().size());
            f->move(f->DefaultPlacement().topLeft());
        }
    if (Eq) {
        TEqSettings d;
        d.Load(fresh, screen);
        Eq->resize(d.Width, d.Height);
        Eq->move(d.Left, d.Top);
    }
    KeepLayoutOnScreen();
}

// Created on the first call only; later calls start the same object again.
void TAppWindows::StartRemoteControls() {
    if (!Remote) Remote = std::make_unique<TRemoteControls>(*this);
    Remote->Start();
}

// Called from the destructor. The links go first: peers, the playlist link, the library link and
// the rip hook are emptied so that no lambda reaches a freed window. Then the options go before
// the plug-in host, the host and its driver before the visualizer, and the skin module last.
void TAppWindows::Destroy() {
    Remote.reset();
    // Nothing may reach a window that is going.
    if (Main) Main->SetPeers({});
    Transport->SetPlaylist(nullptr);
    // The transport outlives the library: records the library frees still reach it.
    if (MediaLibrary) MediaLibrary->SetPlaylistLink({});
    Transport->CdRipping = nullptr;
    Tray.reset();
    Launcher.reset();
    Options.reset();
    VisPlugins.reset(); // its view leaves the visualizer first
    VisDriver = nullptr;
    Visualizer.reset();
    Eq.reset();
    MediaLibrary.reset();
    Playlist.reset();
    MiniMain.reset();
    Main.reset();
    Debug.reset();
    DataModule1.reset();
}

// Ties the equalizer's level display and effects to the transport: on each EffectsWanted the
// equalizer re-initialises, starts its level timer and re-applies its DSP.
void ConnectEqualizer(TTransport& transport, TEq& eq) {
    QObject::connect(&transport, &TTransport::LevelsActive, &eq, &TEq::SetLevelTimerActive);
    QObject::connect(&transport, &TTransport::LevelsReset, &eq, &TEq::ResetLevels);
    QObject::connect(&transport, &TTransport::EffectsWanted, &eq, [&eq] {
        eq.InitEq();
        eq.SetLevelTimerActive(true);
        eq.SetDSP_Auto();
    });
}
