// Starting entries, the transport operations, the end of a track and the fade-out.
#include "AddonLoader.h"
#include "AppWindows.h"
#include "Engine.h"
#include "Equalizer.h"
#include "MainPlaylistLink.h"
#include "MainWidgets.h"
#include "MediaControlNotifier.h"
#include "PlaybackState.h"
#include "PlaybackTexts.h"
#include "TMain.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cmath>

bool TMain::channelActive() const {
    const uint32_t a = MainChannel ? OrvChannelIsActive(MainChannel) : ORV_ACTIVE_STOPPED;
    return a == ORV_ACTIVE_PLAYING || a == ORV_ACTIVE_STALLED || a == ORV_ACTIVE_PAUSED;
}

bool TMain::channelPaused() const {
    return MainChannel && OrvChannelIsActive(MainChannel) == ORV_ACTIVE_PAUSED;
}

int64_t TMain::CurrentPositionMs() const {
    if (!MainChannel) return 0;
    const uint64_t pos = OrvChannelGetPosition(MainChannel, ORV_POS_BYTE);
    if (pos == ORV_POS_ERROR) return 0;
    const double ms = std::round(OrvChannelBytes2Seconds(MainChannel, pos) * 1000);
    return ms < 0 ? 0 : int64_t(ms);
}

void TMain::freeChannel() {
    if (!MainChannel) return;
    OrvStreamFree(MainChannel);
    OrvMusicFree(MainChannel);
    MainChannel = 0;
}

void TMain::setLevelTimer(bool on) {
    if (::Eq) ::Eq->SetLevelTimerActive(on);
}

void TMain::resetProgress(bool enabled, int64_t maximum) {
    ProgressBar1->SetRange64(0, std::max<int64_t>(0, maximum));
    ProgressBar1->SetPosition64(0);
    ProgressBar1->setEnabled(enabled);
}

uint32_t TMain::CreateStream(const QString& songPath, int DecodingMode) {
    // Video has no pipeline here yet: a video file fails like any file no decoder takes.
    uint32_t h = CreateAudioStream(songPath, DecodingMode, Settings.OutFrequency, ModuleFlags);
    if (!h && IsUrl(songPath)) h = CreateUrlStream(songPath, DecodingMode);
    return h;
}

uint32_t TMain::CreateUrlStream(const QString& url, int mode) {
    const uint32_t flags = ORV_UNICODE | (mode == PlayDirect ? 0 : ORV_STREAM_DECODE);
    const uint32_t h = OrvStreamCreateURL(url.toUtf8().constData(), 0, flags, nullptr, nullptr);
    if (h) {
        OrvChannelSetSync(h, ORV_SYNC_META, 0, &TMain::MetaSyncProc, this);
        ProcessStreamMeta(h);
    } else if (mode != DecodeForConverter) {
        QMessageBox::information(this, QString(), LangText(SFileNotFoundServer).replace("%s", url));
    }
    return h;
}

void TMain::EndSyncProc(uint32_t, uint32_t, uint32_t, void* user) {
    // The engine's thread: hand the event to the window's thread and return at once.
    auto* self = static_cast<TMain*>(user);
    QMetaObject::invokeMethod(
        self, [self] { self->OnTrackEnded(); }, Qt::QueuedConnection);
}

void TMain::RenderMyItem(pPlaylistItem Item) {
    if (!Item || Item->fFilename.isEmpty()) return;
    QString path = Item->fFilename;
    const QUrl url(path, QUrl::StrictMode);
    if (!Item->fIsZip && !QFileInfo::exists(path) && !IsUrl(path) && Item->fExtension != ".cda") {
        ShowMarqueeMessage(LangText(SFileNotFound).replace("%s", path));
        return;
    }
    CurrentItem = Item;
    if (!Item->fHaveTag) PlaylistLink::ReadTagsNow(Item);
    Item->fShufflePlayed = true;

    if (MainChannel) {
        freeChannel();
        if (Item->fIsZip) CleanTempFolder();
    }
    resetProgress(false, 0);
    setLevelTimer(false);
    if (::Eq) ::Eq->ResetLevels();
    if (Item->fIsZip) path = PlaylistLink::ExtractZipTempFile(Item);

    MainChannel = CreateStream(path, DecodeForTempo);
    if (!MainChannel) {
        ShowMarqueeMessage(LangText(SErrorLoadingFile));
        return;
    }
    TOrvChannelInfo info{};
    OrvChannelGetInfo(MainChannel, &info);
    freq = oldfreq = float(info.freq);
    if (info.chans > 6) {
        freeChannel();
        QMessageBox::information(this, QString(), LangText(SChannelSupport));
        return;
    }
    lblInfos->setText((info.chans == 1   ? LangText(SMono)
                       : info.chans == 2 ? LangText(SStereo)
                                         : LangText(SSurround)) +
                      " @ ");
    if (info.chans > 2) {
        freeChannel();
        MainChannel = CreateStream(path, PlayDirect);
    } else if (Addon.FX_TempoCreate) {
        const uint32_t tempo = Addon.FX_TempoCreate(MainChannel, ORV_FX_FREESOURCE);
        if (tempo)
            MainChannel = tempo;
        else
            freeChannel();
    }
    if (!MainChannel) {
        ShowMarqueeMessage(LangText(SErrorLoadingFile));
        return;
    }
    currentSongPos = 0;
    currentSongLenght = Item->fSongLenght;
    SongTimeVisible = true;
    UpdateTimeLabel();
    EnableEffects();

    InitSampleRate(int(std::lround(freq)));
    SetSamplerate();
    lblInfos->setText(lblInfos->text() +
                      QLocale::c().toString(tbSamplerate->value() / 1000.0, 'f', 1) + "KHz");
    const uint64_t length = OrvChannelGetLength(MainChannel, ORV_POS_BYTE);
    resetProgress(true, length == ORV_POS_ERROR ? 0 : int64_t(length) - 1);

    if (Item->fExtension == ".adx" && AdxAvailable && length != ORV_POS_ERROR && length > 8)
        OrvChannelSetSync(MainChannel, ORV_SYNC_POS, length - 8, &TMain::EndSyncProc, this);
    else
        OrvChannelSetSync(MainChannel, ORV_SYNC_END, 0, &TMain::EndSyncProc, this);
    OrvChannelPlay(MainChannel, false);

    PlaylistLink::Repaint();
    TrackBarTimer->start();
    fadeOutTimer->start();
    setLevelTimer(true);
    UpdateSongLabelInfo(Item);
}

void TMain::EnableEffects() {
    if (!MainChannel) return;
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME,
                           Settings.Mute ? 0.0f : float(volumeTrackBar->value()) / 100.0f);
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_PAN, float(Balance->value()) / 100.0f);
    if (::Eq) {
        ::Eq->InitEq();
        setLevelTimer(true);
        ::Eq->SetDSP_Auto();
    }
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO_PITCH, float(-PitchBar->value()));
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO, float(-TbTempo->value()));
}

void TMain::PlayItem() {
    if (channelPaused()) {
        UnpauseItem();
        return;
    }
    if (PlaylistLink::Count() == 0) return;
    if (PlaylistLink::SelectedIndex() < 0) PlaylistLink::Select(0);
    PlaylistLink::SetPlindex(PlaylistLink::SelectedIndex());
    RenderMyItem(PlaylistLink::Item(PlaylistLink::Plindex()));
    SendInteger("101");
}

void TMain::PauseItem() {
    if (!MainChannel) return;
    if (channelPaused()) {
        UnpauseItem();
        return;
    }
    OrvChannelPause(MainChannel);
    setLevelTimer(false);
    fadeOutTimer->stop();
    SendInteger("102");
}

void TMain::UnpauseItem() {
    if (!MainChannel) return;
    OrvChannelPlay(MainChannel, false);
    setLevelTimer(true);
    SongTimeVisible = true;
    UpdateTimeLabel();
    fadeOutTimer->start();
    SendInteger("101");
}

void TMain::StopItem() {
    fadeOutTimer->stop();
    if (MainChannel) {
        OrvChannelStop(MainChannel);
        freeChannel();
    }
    ShowMarqueeMessage(IdleMarqueeText());
    SongTimeVisible = true;
    currentSongPos = 0;
    currentSongLenght = 0;
    UpdateTimeLabel();
    resetProgress(false, 0);
    setLevelTimer(false);
    if (::Eq) ::Eq->ResetLevels();
    PaintFrame->ResetSpectrogram();
    SendInteger("105");
}

void TMain::PlayNext() {
    const int count = PlaylistLink::Count();
    if (count == 0) return;
    PlaylistLink::Deselect(PlaylistLink::Plindex());
    PlaylistLink::SetPlindex(NextIndex(PlaylistLink::Plindex(), count));
    PlaylistLink::Select(PlaylistLink::Plindex());
    RenderMyItem(PlaylistLink::Item(PlaylistLink::Plindex()));
    SendInteger("107");
}

void TMain::PlayPrev() {
    const int count = PlaylistLink::Count();
    if (count == 0) return;
    PlaylistLink::Deselect(PlaylistLink::Plindex());
    PlaylistLink::SetPlindex(PreviousIndex(PlaylistLink::Plindex(), count));
    PlaylistLink::Select(PlaylistLink::Plindex());
    RenderMyItem(PlaylistLink::Item(PlaylistLink::Plindex()));
    SendInteger("106");
}

void TMain::OnTrackEnded() {
    if (Settings.Repeat) {
        if (!MainChannel) return;
        OrvChannelPlay(MainChannel, true);
        if (!Settings.Mute) // undo the fade-out
            OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME,
                                   volumeTrackBar->value() / 100.0f);
        return;
    }
    if (Settings.Random) {
        const int index = PlaylistLink::RandomUnplayed();
        PlaylistLink::SetPlindex(index);
        RenderMyItem(PlaylistLink::Item(index));
        PlaylistLink::Select(index);
        return;
    }
    if (PlaylistLink::Reversed())
        PlayPrev();
    else
        PlayNext();
}

void TMain::ApplyFadeOut() {
    if (!MainChannel) return;
    const auto level = FadeOutLevel(int64_t(currentSongLenght) * 1000, CurrentPositionMs(),
                                    FadingTime, Settings.Mute, volumeTrackBar->value());
    if (level)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, float(std::round(*level)) / 100.0f);
}

void TMain::SetVolume(int v) {
    float current = 0;
    const int now = MainChannel && OrvChannelGetAttribute(MainChannel, ORV_ATTRIB_VOLUME, &current)
                        ? int(std::lround(current * 100))
                        : 0;
    if (now == v && MainChannel) return;
    if (MainChannel) OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, float(v) / 100.0f);
    Settings.Volume = v;
    SendInteger("103" + QString::number(v));
    if (volumeTrackBar->value() != v) volumeTrackBar->setValue(v);
    UpdateVolumeHint();
}

void TMain::UpdateVolumeHint() {
    const QString text = VolumeHintText(volumeTrackBar->value());
    volumeTrackBar->setToolTip(text);
    lbInfoGen->setText(text);
}

void TMain::SetMuted(bool value) {
    Settings.Mute = value;
    btnMute->setChecked(value);
    btnMute->setText(value ? "\u00D7" : "\u266B");
    if (MainChannel)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME,
                               value ? 0.0f : volumeTrackBar->value() / 100.0f);
    volumeTrackBar->setEnabled(!value);
    SendInteger(value ? "104-1" : "1040");
}

void TMain::RepeatIt(bool value) {
    Settings.Repeat = value;
    btnRepeat->setChecked(value);
    PlaylistLink::SetRepeatCheck(value);
}

void TMain::ShuffleIt(bool value) {
    Settings.Random = value;
    btnShuffle->setChecked(value);
    PlaylistLink::SetRandomCheck(value);
}

void TMain::SendInteger(const QString& myValue) {
    TMediaControlNotifier::instance().Send(myValue);
}

void TMain::ProcessAction(const QString& action) {
    LogDebug("Action received: " + action);
    const auto a = ParseAction(action);
    if (!a) return;
    switch (a->code) {
    case 101:
        PlayItem();
        break;
    case 102:
        PauseItem();
        break;
    case 103:
        SetVolume(std::clamp(a->volume, 0, 100));
        break;
    case 104:
        Settings.Mute = !Settings.Mute;
        SetMuted(Settings.Mute);
        break;
    case 105:
        StopItem();
        break;
    case 106:
        PlayPrev();
        break;
    case 107:
        PlayNext();
        break;
    }
}

void TMain::MetaSyncProc(uint32_t, uint32_t channel, uint32_t, void* user) {
    static_cast<TMain*>(user)->ProcessStreamMeta(channel);
}

void TMain::ProcessStreamMeta(uint32_t channel) {
    // The entry a stream belongs to is the one whose file name is the stream's address: take
    // the snapshot from the channel, so nothing of the entries is read off the UI thread.
    TOrvChannelInfo info{};
    if (!OrvChannelGetInfo(channel, &info)) return;
    const QString snapshot = QString::fromUtf8(info.filename ? info.filename : "");
    const char* meta = OrvChannelGetTags(channel, ORV_TAG_META);
    if (!meta) return;
    const auto title = ParseStreamTitle(DecodeWindows1252(QByteArray(meta)));
    if (!title) return;
    // Handed over without waiting: the engine's thread never blocks on the window.
    QMetaObject::invokeMethod(
        this, [this, snapshot, t = *title] { ProcessStreamMetaOnUi(snapshot, t); },
        Qt::QueuedConnection);
}
