// The transport's video branch: video and DVD files play in the media pipeline instead of
// an engine channel. The handle is then 0 and DsPackOn() is true.
#include "FileNames.h"
#include "PlaybackTexts.h"
#include "Transport.h"
#include "VideoPlayer.h"

#include <QLocale>
#include <cmath>

void TTransport::SetVideoPlayer(TVideoPlayer* player) {
    if (Video) disconnect(Video, nullptr, this, nullptr);
    Video = player;
    if (!Video) return;
    connect(Video, &TVideoPlayer::EndOfStream, this, [this] {
        if (isDsPack) onTrackEnded();
    });
    connect(Video, &TVideoPlayer::Failed, this, &TTransport::onVideoFailed);
    connect(Video, &TVideoPlayer::DurationKnown, this, &TTransport::onVideoDuration);
}

uint32_t TTransport::openVideo(const QString& path, int mode, TVideoStep step) {
    if (!Video) return 0;
    const TVideoPlayer::TOpenResult r =
        Video->Open(path, step == TVideoStep::Dvd ? TVideoKind::Dvd : TVideoKind::File);
    if (!r.Detail.isEmpty()) LogDebug("Video: " + DisplayFileName(path) + ": " + r.Detail);
    // DVD problems are told one by one; other videos fail quietly ("Error loading file").
    if (step == TVideoStep::Dvd && Message)
        for (const TVideoFailure f : r.Failures) Message(VideoFailureText(f));
    if (!r.Ok) {
        isDsPack = false;
        return 0;
    }
    if (mode != DecodeForConverter) isDsPack = true;
    emit VideoOpened(path);
    return 0;
}

bool TTransport::startVideo(pPlaylistItem Item) {
    if (!Video || !Video->IsOpen()) {
        isDsPack = false;
        return false;
    }
    Freq = OldFreq = 0;
    emit FormatText(LangText(SDSPack) + " @ ");
    const int64_t durationMs = Video->DurationMs();
    // The entry's own length when the tag reader found one, else what the pipeline says.
    SongLenght = Item->fSongLenght > 0 ? Item->fSongLenght
                 : durationMs > 0      ? int(std::lround(durationMs / 1000.0))
                                       : 0;
    emit TrackOpened(SongLenght);
    EnableEffects();
    emit FormatText(LangText(SDSPack) + " @ " +
                    QLocale::c().toString(SampleRateValue / 1000.0, 'f', 1) + "KHz");
    emit PositionRange(true, durationMs > 0 ? std::lround(durationMs / 1000.0) : 0);
    // A video after a video keeps the picture; otherwise the visualizer restarts.
    emit PluginWanted(!VideoWasActive);
    Video->Play();
    if (Video->IsDvd()) Video->DvdControl(TDvdCommand::Normal);
    if (Playlist) Playlist->Repaint();
    emit Started(Item);
    FadeOutTimer.start();
    emit LevelsActive(false);
    UpdateSongLabelInfo(Item);
    return true;
}

void TTransport::clearVideo() {
    const bool was = isDsPack || (Video && Video->IsOpen());
    isDsPack = false;
    if (Video) Video->Close();
    if (was) emit VideoClosed();
}

void TTransport::onVideoFailed(TVideoFailure failure, const QString& detail) {
    if (!isDsPack) return;
    LogDebug("Video failed: " + VideoFailureText(failure) + " " + detail);
    // A file broken half-way ends like a track and the list goes on; repeating it would
    // only fail again.
    if (Repeat)
        StopItem();
    else
        onTrackEnded();
}

void TTransport::onVideoDuration(int64_t ms) {
    if (!isDsPack || ms <= 0) return;
    const int seconds = int(std::lround(ms / 1000.0));
    if (CurrentItem && CurrentItem->fSongLenght <= 0 && SongLenght != seconds) {
        SongLenght = seconds;
        emit TrackOpened(SongLenght);
    }
    emit PositionRange(true, seconds);
}

void TTransport::setVideoVolume(double level) {
    if (Video) Video->SetVolume(level);
}
