// Video: the transport opens video files and DVDs in the media pipeline, the visualizer
// shows its pictures and forwards its strip's buttons and gauge to the main window.
#include "AppWindows.h"
#include "TDataModule1.h"
#include "Engine.h"
#include "FileKinds.h"
#include "PlaylistModel.h"
#include "TPlaylist.h"
#include "MainWidgets.h"
#include "TMain.h"
#include "TOptions.h"
#include "TVisualizer.h"
#include "Transport.h"
#include "VideoPlayer.h"

#include <QThreadPool>

namespace {
// The pipeline's sound goes where the engine's does: the same PulseAudio sink, or nowhere
// on the "No sound" device.
void FollowEngineOutput(TVideoPlayer& video) {
    const uint32_t device = OrvGetDevice();
    TOrvDeviceInfo info{};
    if (device == uint32_t(-1) || !OrvGetDeviceInfo(device, &info) || !info.driver) {
        video.SetAudioOutput(QString(), false);
        return;
    }
    const QString driver = QString::fromUtf8(info.driver);
    video.SetAudioOutput(driver == "null" ? QString() : driver, driver == "null");
}

// GStreamer's decoders cost some 20 MB once loaded, and most lists hold no video: they are
// loaded on a worker as soon as the playlist holds a video or DVD file, so that its first
// picture comes as fast as the next one's, and never for a list of music.
class TVideoWarmer : public QObject {
public:
    explicit TVideoWarmer(TPlaylistModel* model) : QObject(model), Model(model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { Look(first, last); });
        // A bulk change ends with a reset; what it added is at the end of the list.
        connect(model, &QAbstractItemModel::modelReset, this,
                [this] { Look(std::max(0, Model->Count() - kRowsLooked), Model->Count() - 1); });
        Look(0, std::min(Model->Count(), kRowsLooked) - 1);
    }

private:
    static constexpr int kRowsLooked = 5000; // a reset of a huge list is not read whole
    void Look(int first, int last) {
        for (int row = first; row <= last && row - first < kRowsLooked; ++row) {
            const TPlaylistItem* item = Model->ReturnPlItem(row);
            if (item && (IsVideoFile(item->Filename()) || IsDvdFile(item->Filename()))) {
                QThreadPool::globalInstance()->start([] { TVideoPlayer::Warm(); });
                deleteLater(); // once is enough
                disconnect(Model, nullptr, this, nullptr);
                return;
            }
        }
    }
    TPlaylistModel* Model;
};
} // namespace

void TAppWindows::WireVideo() {
    TVideoPlayer* video = VideoPipeline.get();
    TTransport* transport = Transport.get();
    transport->SetVideoPlayer(video);
    // Each item gets a fresh pipeline: the output is looked up again as it opens.
    video->BeforeOpen = [](TVideoPlayer& v) { FollowEngineOutput(v); };
    if (TPlaylist* playlist = Playlist.get()) new TVideoWarmer(playlist->Model());

    TVisualizer* vis = Visualizer.get();
    if (!vis) return;
    vis->SetVideoPlayer(video);
    QObject::connect(transport, &TTransport::VideoOpened, vis, &TVisualizer::VideoOpened);
    QObject::connect(transport, &TTransport::VideoClosed, vis, &TVisualizer::VideoClosed);
    // How long a video takes to show, in the log where the benchmark reads it.
    QObject::connect(vis, &TVisualizer::FirstPictureShown, transport, [transport] {
        LogDebug(QString("Video: first picture %1 ms after the entry was asked for")
                     .arg(transport->MsSinceItemStart()));
    });
    QObject::connect(transport, &TTransport::PluginWanted, vis, [vis](bool start) {
        if (start)
            vis->StartPlugin();
        else
            vis->StopPlugin();
    });
    QObject::connect(transport, &TTransport::PositionRange, vis, [vis](bool enabled, int64_t maximum) {
        vis->ProgressBar1->SetRange64(0, maximum);
        vis->ProgressBar1->SetPosition64(0);
        vis->ProgressBar1->setEnabled(enabled);
    });

    TVisualizerLinks links;
    links.Samples = [transport](TWaveData& wave) {
        const uint32_t ch = transport->Channel();
        if (!ch || OrvChannelIsActive(ch) != ORV_ACTIVE_PLAYING) return false;
        OrvChannelGetData(ch, wave, 2112);
        return true;
    };
    if (TMain* main = Main.get()) {
        links.Prev = [main] { main->PlayPrev(); };
        links.Play = [main] { main->PlayItem(); };
        links.Pause = [main] { main->PauseItem(); };
        links.Stop = [main] { main->StopItem(); };
        links.Next = [main] { main->PlayNext(); };
        // The strip's gauge seeks through the main window's own progress-bar handlers.
        links.SeekPress = [main] {
            if (main->ProgressBar1->OnPress) main->ProgressBar1->OnPress();
        };
        links.SeekDrag = [main](int64_t p) { main->UpdateProgressBar(p); };
        links.SeekRelease = [main] {
            if (main->ProgressBar1->OnRelease) main->ProgressBar1->OnRelease();
        };
        links.TimeText = [main] { return main->TimeLabelText(); };
        links.MainWindowVisible = [main] { return main->isVisible() && !main->IsMiniMode(); };
        QObject::connect(main, &TMain::MinimizedChanged, vis, &TVisualizer::MainWindowMinimized);
        QObject::connect(main, &TMain::TimeLabelChanged, vis, [vis, main] {
            vis->UpdateGauge(main->ProgressBar1->Position64());
        });
    }
    vis->SetLinks(std::move(links));
}

void TAppWindows::WireVisualizerLook(TOptionsPorts& ports) {
    TVisualizer* vis = Visualizer.get();
    if (!vis) return;
    // The oscilloscope's pen is the options' oscilloscope colour, its mode theirs.
    ports.SetRendererColors = [vis, before = ports.SetRendererColors](uint32_t bars, uint32_t tops,
                                                                       uint32_t circle, uint32_t scope) {
        if (before) before(bars, tops, circle, scope);
        vis->SetScopeLook(scope, vis->ScopeDrawType());
    };
    ports.SetDrawingMode = [vis, before = ports.SetDrawingMode](int mode) {
        if (before) before(mode);
        vis->SetScopeLook(vis->ScopePenColor(), mode);
    };
    // The video area's ground is the skin's edit colour, as every renderer's.
    if (TDataModule1* skins = DataModule1.get()) {
        auto apply = [vis, skins] {
            const QColor c = skins->CurrentSkin().activeEdit;
            vis->SetBackColor(MakeColor(c.red(), c.green(), c.blue()));
        };
        apply();
        QObject::connect(skins, &TDataModule1::InterfaceColorsChanged, vis, apply);
    }
}
