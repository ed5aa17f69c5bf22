/*
 * Connects the transport to the desktop's media controls and to the system-wide hot keys. The
 * constructor builds the MPRIS port callbacks as lambdas over the transport and the windows,
 * creates the service and the key listener, and subscribes to the transport's signals so the
 * service's state follows playback. Start must be called afterwards to register on the bus and
 * grab the keys. Volume changes from outside go through the main window's volume bar when it
 * exists, so the bar's handler stays the one place that sets the volume. A URI sent by the desktop
 * is appended to the playlist and played at once.
 */
#include "RemoteControls.h"
#include "AppWindows.h"
#include "ExtLists.h"
#include "LangConsts.h"
#include "MprisService.h"
#include "TMain.h"
#include "TPlaylist.h"
#include "Transport.h"
#include "USingleInst.h"

#include <QAction>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSlider>
#include <QUrl>
#include <cmath>

namespace {
// Maps each supported extension to a MIME type by file name alone, so ".mp3" is probed as "x.mp3".
// Types the database does not know (the default type) are dropped, a type reached by several
// extensions is listed once, and the result is sorted.
QStringList supportedMimeTypes() {
    QMimeDatabase db;
    QStringList types;
    for (const QString& ext : VextSupported) {
        const QString e = ext.startsWith('.') ? ext.mid(1) : ext;
        const QMimeType t = db.mimeTypeForFile("x." + e, QMimeDatabase::MatchExtension);
        if (t.isValid() && !t.isDefault() && !types.contains(t.name())) types << t.name();
    }
    types.sort();
    return types;
}
} // namespace

TRemoteControls::TRemoteControls(TAppWindows& windows) : w(windows) {
    TTransport* player = w.Transport.get();
    TMprisPorts ports;
    ports.Raise = [] { SingleInstance().RestoreMainWindow(); };
    ports.Quit = [this] {
        if (w.Main) w.Main->close();
    };
    // Play resumes a paused item, starts one when nothing is active, and does nothing while
    // already playing, so a repeated Play never restarts the track.
    ports.Play = [player] {
        if (player->IsPaused())
            player->UnpauseItem();
        else if (!player->IsActive())
            player->PlayItem();
    };
    // Pause acts only while playing and not paused, so it never toggles back to playing the way
    // PlayPause does.
    ports.Pause = [player] {
        if (player->IsActive() && !player->IsPaused()) player->PauseItem();
    };
    ports.PlayPause = [player] { player->PlayPauseItem(); };
    ports.Stop = [player] { player->StopItem(); };
    ports.Next = [player] { player->PlayNext(); };
    ports.Previous = [player] { player->PlayPrev(); };
    // The service counts microseconds and the transport milliseconds: 1500 ms is reported as
    // 1,500,000 µs, and a seek to 2,345,678 µs goes to 2345 ms by integer division.
    ports.PositionUs = [player] { return qint64(player->PositionMs()) * 1000; };
    ports.SetPositionUs = [player](qint64 us) { player->SeekToMs(us / 1000); };
    ports.OpenUri = [this](const QString& uri) { openUri(uri); };
    ports.SetVolume = [this, player](double v) {
        // The service's volume runs from 0.0 to 1.0; 0.456 rounds to 46.
        const int level = int(std::lround(v * 100));
        // Through the bar, whose handler sets the volume, as the player's own keys do.
        if (w.Main)
            w.Main->volumeTrackBar->setValue(level);
        else
            player->SetVolume(level);
    };
    ports.SetRepeat = [player](bool on) { player->RepeatIt(on); };
    ports.SetShuffle = [player](bool on) { player->ShuffleIt(on); };

    TMprisIdentity identity;
    identity.identity = LangText(SApplicationName);
    identity.desktopEntry = "orvessa";
    identity.uriSchemes = {"file", "http", "https"};
    identity.mimeTypes = supportedMimeTypes();
    mpris_ = std::make_unique<TMprisService>(identity, ports, LogDebug);
    keys_ = std::make_unique<TGlobalKeys>(LogDebug);
    // Queued: a row may open a dialog, which must not run inside the key's event handling.
    connect(keys_.get(), &TGlobalKeys::Activated, this, &TRemoteControls::Run,
            Qt::QueuedConnection);
    // Needs mpris_ to exist, so it runs only after the service is made.
    connectTransport();
}

TRemoteControls::~TRemoteControls() = default;

void TRemoteControls::Start() {
    mpris_->Start();
    keys_->Start();
}

TMprisTrack TRemoteControls::TrackFor(const TPlaylistItem& entry, int id, double channelSeconds) {
    TMprisTrack t;
    t.id = id;
    // The entry's own length wins when it has one, else the open channel's. For example, 3.5 s
    // becomes 3,500,000 µs, and a length that is not positive is sent as 0.
    const double seconds = entry.fSongLenght > 0 ? entry.fSongLenght : channelSeconds;
    t.lengthUs = seconds > 0 ? qint64(std::llround(seconds * 1e6)) : 0;
    // An untagged file is known by its name.
    t.title = entry.Title().isEmpty() && !IsUrl(entry.Filename())
                  ? QFileInfo(entry.Filename()).completeBaseName()
                  : entry.Title();
    t.artist = entry.Artist();
    t.album = entry.Album();
    // Local files go out as fully encoded file: URLs; stream addresses are passed on as they are.
    t.url = IsUrl(entry.Filename()) ? entry.Filename()
                                   : QUrl::fromLocalFile(entry.Filename()).toString(QUrl::FullyEncoded);
    return t;
}

void TRemoteControls::connectTransport() {
    TTransport* player = w.Transport.get();
    TMprisService* m = mpris_.get();
    // Seeds the service with the transport's current volume, repeat and shuffle before any signal
    // arrives.
    m->SetVolume(player->Volume() / 100.0);
    m->SetRepeat(player->IsRepeating());
    m->SetShuffle(player->IsShuffling());
    connect(player, &TTransport::PositionRange, this,
            [this](bool, int64_t maximum) { rangeBytes_ = maximum > 0 ? maximum + 1 : 0; });
    auto channelSeconds = [this, player] {
        return rangeBytes_ > 0 ? player->Bytes2Seconds(uint64_t(rangeBytes_)) : 0.0;
    };
    connect(player, &TTransport::Started, this,
            [this, m, channelSeconds](const TPlaylistItem* entry) {
                // Each start takes a fresh id from the counter, so the desktop sees a new track
                // even when the same entry plays again.
                if (entry) m->SetTrack(TrackFor(*entry, ++trackCount_, channelSeconds()));
                m->SetStatus(TMprisStatus::Playing);
            });
    connect(player, &TTransport::TitleChanged, this,
            [m, channelSeconds](const TPlaylistItem* entry) {
                // A title change keeps the current id, so the desktop updates the shown track
                // instead of counting a new one.
                if (entry) m->SetTrack(TrackFor(*entry, m->State().Track().id, channelSeconds()));
            });
    connect(player, &TTransport::Paused, this, [m] { m->SetStatus(TMprisStatus::Paused); });
    connect(player, &TTransport::Resumed, this, [m] { m->SetStatus(TMprisStatus::Playing); });
    connect(player, &TTransport::Stopped, this, [m] { m->SetStatus(TMprisStatus::Stopped); });
    connect(player, &TTransport::VolumeChanged, this, [m](int v) { m->SetVolume(v / 100.0); });
    connect(player, &TTransport::RepeatChanged, this, [m](bool on) { m->SetRepeat(on); });
    connect(player, &TTransport::ShuffleChanged, this, [m](bool on) { m->SetShuffle(on); });
    connect(player, &TTransport::PositionJumped, this,
            [m, player] { m->PositionJumped(qint64(player->PositionMs()) * 1000); });
}

// Only existing regular local files and http or https addresses are taken; other schemes and
// missing files are ignored.
void TRemoteControls::openUri(const QString& uri) {
    const QUrl url(uri);
    QString name;
    if (url.isLocalFile()) {
        name = url.toLocalFile();
        if (!QFileInfo(name).isFile()) return;
    } else if (url.scheme() == "http" || url.scheme() == "https") {
        name = uri;
    } else {
        return;
    }
    TPlaylist* playlist = w.Playlist.get();
    // Nothing is added while the playlist reports something in action.
    if (!playlist || playlist->SomethingInAction()) return;
    TTransportPlaylist& list = playlist->TransportPort();
    const int before = list.Count();
    playlist->AddFileToPlaylist(name);
    // The entry count tells whether the add worked: an unchanged count means the playlist refused
    // the file.
    if (list.Count() <= before) return; // not a kind the player takes
    // The new entry is taken to be the last row; it is selected and made the current index before
    // it plays.
    const int row = list.Count() - 1;
    list.Select(row);
    list.SetPlindex(row);
    w.Transport->PlayEntry(list.Item(row));
}

// Raises and activates the visible main window first, then performs the key's action.
void TRemoteControls::Run(THotKeyAction action) {
    TMain* main = w.Main.get();
    TTransport* player = w.Transport.get();
    if (QWidget* front = ApplicationMainWindow(); front && front->isVisible()) {
        front->raise();
        front->activateWindow();
    }
    // Volume keys step by 5. They go through the bar when the main window exists, otherwise
    // straight to the transport clamped to 0..100, so 98 + 5 gives 100.
    auto moveVolume = [main, player](int delta) {
        if (main)
            main->volumeTrackBar->setValue(main->volumeTrackBar->value() + delta);
        else
            player->SetVolume(std::clamp(player->Volume() + delta, 0, 100));
    };
    switch (action) {
    case THotKeyAction::PlayItem: player->PlayItem(); break;
    case THotKeyAction::PauseItem: player->PauseItem(); break;
    case THotKeyAction::StopItem: player->StopItem(); break;
    case THotKeyAction::VolumeUp: moveVolume(5); break;
    case THotKeyAction::VolumeDown: moveVolume(-5); break;
    case THotKeyAction::PlayPrev: player->PlayPrev(); break;
    case THotKeyAction::PlayNext: player->PlayNext(); break;
    case THotKeyAction::AddFiles:
        if (w.Playlist) w.Playlist->btnAddFile->trigger();
        break;
    case THotKeyAction::Magnifier:
        // The magnifier is looked up by object name among the playlist's children. When the
        // playlist or the action is missing, only a debug line is written.
        if (QAction* magnifier =
                w.Playlist ? w.Playlist->findChild<QAction*>("Magnifier") : nullptr)
            magnifier->trigger();
        else
            LogDebug("Hot key Ctrl+Alt+M: the playlist window has no magnifier");
        break;
    case THotKeyAction::ToggleMute: player->SetMuted(!player->IsMuted()); break;
    case THotKeyAction::PlayPause: player->PlayPauseItem(); break;
    }
}
