#include "AppWindows.h"
#include "EngineEqEffects.h"
#include "Equalizer.h"
#include "TDataModule1.h"
#include "TDebug.h"
#include "TMain.h"
#include "TMediaLibrary.h"
#include "TMiniMain.h"
#include "TOptions.h"
#include "TPlaylist.h"
#include "TVisualizer.h"
#include "Transport.h"

TAppWindows::TAppWindows(TTransportMessageFunc message)
    : Transport(std::make_unique<TTransport>(std::move(message))) {
    TTransport* transport = Transport.get();
    EqEffects =
        std::make_unique<TEngineEqEffects>([transport] { return transport->Channel(); });
}

TAppWindows::~TAppWindows() {
    Destroy();
}

void TAppWindows::Wire() {
    if (Playlist) Transport->SetPlaylist(&Playlist->TransportPort());
    if (Eq) ConnectEqualizer(*Transport, *Eq);
    if (MediaLibrary) {
        MediaLibrary->SetTransport(Transport.get());
        TLibraryPlaylistLink link;
        if (TPlaylist* playlist = Playlist.get()) {
            link.StartLockedUpdate = [playlist] { return playlist->StartLockedUpdate(); };
            link.Add = [playlist](const TPlaylistItem& e) {
                playlist->Model()->AddItemToListBox(e);
            };
            link.EndLockedUpdate = [playlist] { playlist->EndLockedUpdate(true); };
        }
        MediaLibrary->SetPlaylistLink(std::move(link));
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
        Main->SetPeers(peers);
    }
}

void TAppWindows::Destroy() {
    // Nothing may reach a window that is going.
    if (Main) Main->SetPeers({});
    Transport->SetPlaylist(nullptr);
    // The transport outlives the library: records the library frees still reach it.
    if (MediaLibrary) MediaLibrary->SetPlaylistLink({});
    Options.reset();
    Visualizer.reset();
    Eq.reset();
    MediaLibrary.reset();
    Playlist.reset();
    MiniMain.reset();
    Main.reset();
    Debug.reset();
    DataModule1.reset();
}

void ConnectEqualizer(TTransport& transport, TEq& eq) {
    QObject::connect(&transport, &TTransport::LevelsActive, &eq, &TEq::SetLevelTimerActive);
    QObject::connect(&transport, &TTransport::LevelsReset, &eq, &TEq::ResetLevels);
    QObject::connect(&transport, &TTransport::EffectsWanted, &eq, [&eq] {
        eq.InitEq();
        eq.SetLevelTimerActive(true);
        eq.SetDSP_Auto();
    });
}
