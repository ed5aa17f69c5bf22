/*
 * Drives playback. It turns playlist entries into an engine channel kept in the shared
 * MainChannel, or into a video when isDsPack is set, applies volume, pan, tempo, pitch and sample
 * rate to it, and reports every change through Qt signals and action codes 101 to 107.
 * RenderMyItem starts each new track: it checks the entry, frees the previous channel, and either
 * opens the file at once through openItem or starts a zip extraction whose completion reaches
 * onExtracted and then openItem. Engine callbacks run on the engine's thread and are queued onto
 * this object's thread. A 200 ms timer lowers the volume during the last FadingTime milliseconds.
 */
#include "Transport.h"
#include "AddonLoader.h"
#include "ArchiveEntries.h"
#include "EntryNames.h"
#include "Engine.h"
#include "FileNames.h"
#include "PlaybackTexts.h"
#include "SafeFile.h"
#include "VideoPlayer.h"
#include "ZipExtraction.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

TTransport::TTransport(TTransportMessageFunc message, QObject* parent)
    : QObject(parent), Message(std::move(message)) {
    FadeOutTimer.setInterval(200);
    connect(&FadeOutTimer, &QTimer::timeout, this, &TTransport::applyFadeOut);
}

TTransport::~TTransport() {
    Release();
}

// Stops the timer before freeing, so no later tick reaches a freed channel. It then drops the
// video, the current extraction and the cancelled jobs kept in Dropped.
void TTransport::Release() {
    FadeOutTimer.stop();
    freeChannel();
    clearVideo();
    // Jobs wait for their workers as they go: nothing is left writing into Temp/.
    Extraction.reset();
    Dropped.clear();
}

// A cancelled job can still report completion with its own pointer, so it is kept alive in Dropped
// until onExtracted sees that report and erases it.
void TTransport::dropExtraction() {
    if (!Extraction) return;
    Extraction->Cancel();
    Dropped.push_back(std::move(Extraction));
    // A copy that was complete just before the cancel is not wanted either.
    RemoveFileByName(std::exchange(ExtractionTarget, QString()));
}

void TTransport::onExtracted(TZipExtraction* job, bool ok) {
    // A job that is not the current one was dropped earlier, and its report only ends its life
    // here.
    if (job != Extraction.get()) {
        std::erase_if(Dropped, [job](const auto& d) { return d.get() == job; });
        return;
    }
    // Moving the job out clears Extraction before openItem runs, and done destroys the finished
    // job on return.
    const std::unique_ptr<TZipExtraction> done = std::move(Extraction);
    const QString path = std::exchange(ExtractionTarget, QString());
    // With no current entry left, for example after EntryReleased or AdoptChannel, the extracted
    // copy is not opened.
    if (!CurrentItem) return;
    if (!ok) {
        openFailed();
        return;
    }
    // A zip member's tags are read here from the extracted copy at path, because RenderMyItem
    // skipped them.
    if (!CurrentItem->fHaveTag && Playlist) Playlist->ReadTagsNow(CurrentItem, path);
    openItem(CurrentItem, path);
}

bool TTransport::IsActive() const {
    // Playing, stalled and paused all count as active. With no channel, the state is taken as
    // stopped.
    if (isDsPack) return Video && Video->IsOpen();
    const uint32_t a = MainChannel ? OrvChannelIsActive(MainChannel) : ORV_ACTIVE_STOPPED;
    return a == ORV_ACTIVE_PLAYING || a == ORV_ACTIVE_STALLED || a == ORV_ACTIVE_PAUSED;
}

bool TTransport::IsPaused() const {
    if (isDsPack) return Video && Video->IsPaused();
    return MainChannel && OrvChannelIsActive(MainChannel) == ORV_ACTIVE_PAUSED;
}

std::optional<uint64_t> TTransport::PositionBytes() const {
    // For a video the value is whole seconds rounded from milliseconds. This matches Bytes2Seconds
    // returning its input for video and SeekTo multiplying by 1000.
    if (isDsPack && Video) return uint64_t(std::llround(double(Video->PositionMs()) / 1000.0));
    if (!MainChannel) return std::nullopt;
    const uint64_t pos = OrvChannelGetPosition(MainChannel, ORV_POS_BYTE);
    if (pos == ORV_POS_ERROR) return std::nullopt;
    return pos;
}

double TTransport::Bytes2Seconds(uint64_t bytes) const {
    if (isDsPack) return double(bytes);
    return MainChannel ? OrvChannelBytes2Seconds(MainChannel, bytes) : 0;
}

int64_t TTransport::PositionMs() const {
    if (isDsPack) return Video ? Video->PositionMs() : 0;
    const auto pos = PositionBytes();
    if (!pos) return 0;
    // Rounds to whole milliseconds and reports a negative result as 0.
    const double ms = std::round(OrvChannelBytes2Seconds(MainChannel, *pos) * 1000);
    return ms < 0 ? 0 : int64_t(ms);
}

// The previous track is gone by now: whoever shows the state learns that nothing plays.
void TTransport::openFailed() {
    emit MarqueeMessage(LangText(SErrorLoadingFile));
    emit Stopped();
}

void TTransport::freeChannel() {
    if (!MainChannel) return;
    // Both free calls are made on the handle, which may come from either the stream or the module
    // loader. Zeroing MainChannel makes every later call see no channel.
    OrvStreamFree(MainChannel);
    OrvMusicFree(MainChannel);
    MainChannel = 0;
}

uint32_t TTransport::CreateStream(const QString& songPath, int DecodingMode) {
    // The order is the audio decoders, then a URL stream only for a URL path, then the video step.
    // The first nonzero handle wins.
    uint32_t h = CreateAudioStream(songPath, DecodingMode, OutFrequency, ModuleFlags);
    if (!h && IsUrl(songPath)) h = CreateUrlStream(songPath, DecodingMode);
    if (!h) {
        const TVideoStep step = VideoStepFor(songPath, DecodingMode);
        if (step != TVideoStep::None) h = openVideo(songPath, DecodingMode, step);
    }
    return h;
}

uint32_t TTransport::CreateUrlStream(const QString& url, int mode) {
    const uint32_t flags = ORV_UNICODE | (mode == PlayDirect ? 0 : ORV_STREAM_DECODE);
    const uint32_t h = OrvStreamCreateURL(url.toUtf8().constData(), 0, flags, nullptr, nullptr);
    if (h) {
        // The meta sync reports each title change. Calling ProcessStreamMeta once now picks up the
        // title present when the stream opens.
        OrvChannelSetSync(h, ORV_SYNC_META, 0, &TTransport::MetaSyncProc, this);
        ProcessStreamMeta(h);
    } else if (mode != DecodeForConverter && Message) {
        // Converter mode fails silently; the other modes tell the user the address.
        Message(LangText(SFileNotFoundServer).replace("%s", url));
    }
    return h;
}

void TTransport::EndSyncProc(uint32_t, uint32_t, uint32_t, void* user) {
    // The engine's thread: hand the event to ours and return at once.
    auto* self = static_cast<TTransport*>(user);
    QMetaObject::invokeMethod(
        self, [self] { self->onTrackEnded(); }, Qt::QueuedConnection);
}

void TTransport::MetaSyncProc(uint32_t, uint32_t channel, uint32_t, void* user) {
    // Runs on the engine's thread; ProcessStreamMeta queues the work that touches entries.
    static_cast<TTransport*>(user)->ProcessStreamMeta(channel);
}

void TTransport::RenderMyItem(pPlaylistItem Item) {
    if (!Item || Item->Filename().isEmpty()) return;
    ItemClock.start();
    // Returning here changes nothing, so whatever plays now keeps playing while a CD is ripped.
    if (Item->Extension() == ".cda" && CdRipping && CdRipping()) {
        if (Message) Message(LangText(SCannotRipCd));
        return;
    }
    // Whatever was being extracted for the entry before is unwanted now.
    dropExtraction();
    const QString path = Item->Filename();
    // Missing local files stop here, before the previous channel is freed. Zip members, URLs and
    // CD tracks are exempt because their paths need not exist on disk.
    if (!Item->fIsZip && PathKindOf(path) == TPathKind::Missing && !IsUrl(path) && Item->Extension() != ".cda") {
        emit MarqueeMessage(LangText(SFileNotFound).replace("%s", DisplayFileName(path)));
        return;
    }
    // The previous video goes whatever comes next.
    VideoWasActive = isDsPack;
    if (isDsPack) clearVideo();
    // CurrentItem is set before any channel exists, so onExtracted and incoming stream titles
    // already match the new entry.
    CurrentItem = Item;
    emit ChannelDropped();
    // A member's tags are read from its copy once that is complete.
    if (!Item->fHaveTag && !Item->fIsZip && Playlist) Playlist->ReadTagsNow(Item, QString());
    Item->fShufflePlayed = true;

    if (MainChannel) {
        freeChannel();
        // Temp files of an earlier member are removed only when the new entry is itself a zip
        // member.
        if (Item->fIsZip) CleanTempFolder();
    }
    emit PositionRange(false, 0);
    emit LevelsActive(false);
    emit LevelsReset();
    if (Item->fIsZip) {
        // A large member takes a while: the window and the socket stay live meanwhile.
        Extraction = StartZipTempExtraction(*Item, this, [this](TZipExtraction* job, bool ok,
                                                                const QString&) {
            onExtracted(job, ok);
        });
        if (!Extraction) {
            openFailed();
            return;
        }
        // Remembered so dropExtraction can delete a copy that finished just before a cancel.
        ExtractionTarget = ZipTempFileName(*Item);
        emit MarqueeMessage(
            LangText(SExtracting).replace("%s", DisplayFileName(PathFileName(path))));
        return;
    }
    openItem(Item, path);
}

void TTransport::openItem(pPlaylistItem Item, const QString& path) {
    // The first attempt decodes for the tempo wrapper. If no stream opens and isDsPack is set,
    // startVideo may still take the entry.
    MainChannel = CreateStream(path, DecodeForTempo);
    if (!MainChannel && isDsPack && startVideo(Item)) return;
    if (!MainChannel) {
        openFailed();
        return;
    }
    TOrvChannelInfo info{};
    OrvChannelGetInfo(MainChannel, &info);
    Freq = OldFreq = float(info.freq);
    // Example: an 8-channel file is freed at once, and Stopped is emitted along with the support
    // message.
    if (info.chans > 6) {
        freeChannel();
        emit Stopped();
        if (Message) Message(LangText(SChannelSupport));
        return;
    }
    // Example: 2 channels give "Stereo @ ", which is later completed to "Stereo @ 44.1KHz".
    const QString format = (info.chans == 1   ? LangText(SMono)
                            : info.chans == 2 ? LangText(SStereo)
                                              : LangText(SSurround)) +
                           " @ ";
    emit FormatText(format);
    if (info.chans > 2) {
        // The tempo wrapper takes stereo at most: more channels play directly.
        freeChannel();
        MainChannel = CreateStream(path, PlayDirect);
    } else if (Addon.FX_TempoCreate) {
        // On success the wrapper handle replaces the source as MainChannel. On failure the source
        // is freed and the null check below reports it.
        const uint32_t tempo = Addon.FX_TempoCreate(MainChannel, ORV_FX_FREESOURCE);
        if (tempo)
            MainChannel = tempo;
        else
            freeChannel();
    }
    if (!MainChannel) {
        openFailed();
        return;
    }
    SongLenght = Item->fSongLenght;
    emit TrackOpened(SongLenght);
    EnableEffects();

    // Example: a 44100 Hz file yields a bar from 30870 to 57330 at position 44100. A zero rate
    // leaves the bar disabled and keeps the previous SampleRateValue.
    const TSampleRateRange range = SampleRateRange(int(std::lround(Freq)));
    if (range.enabled) SampleRateValue = range.position;
    emit SampleRateRangeChanged(range);
    SetSampleRate(SampleRateValue);
    emit FormatText(format + QLocale::c().toString(SampleRateValue / 1000.0, 'f', 1) + "KHz");
    const uint64_t length = OrvChannelGetLength(MainChannel, ORV_POS_BYTE);
    // The bar runs from 0 to the length minus one byte, and an unknown length gives 0.
    emit PositionRange(true, length == ORV_POS_ERROR ? 0 : std::max<int64_t>(0, int64_t(length) - 1));

    // ADX loops: its end sync would never come, so the track ends just before its last bytes.
    if (Item->Extension() == ".adx" && AdxAvailable && length != ORV_POS_ERROR && length > 8)
        OrvChannelSetSync(MainChannel, ORV_SYNC_POS, length - 8, &TTransport::EndSyncProc, this);
    else
        OrvChannelSetSync(MainChannel, ORV_SYNC_END, 0, &TTransport::EndSyncProc, this);
    OrvChannelPlay(MainChannel, false);

    emit PluginWanted(true);
    if (Playlist) Playlist->Repaint();
    emit Started(Item);
    // Fade checks begin only once playback runs; pausing and stopping halt them again.
    FadeOutTimer.start();
    emit LevelsActive(true);
    UpdateSongLabelInfo(Item);
}

// Takes over a channel made elsewhere, with no playlist entry: CurrentItem is cleared and the
// position bar disabled. This method sets no end sync and starts no fade timer. A zero channel
// leaves everything stopped.
void TTransport::AdoptChannel(uint32_t channel) {
    FadeOutTimer.stop();
    dropExtraction();
    freeChannel();
    CurrentItem = nullptr;
    MainChannel = channel;
    if (!MainChannel) return;
    TOrvChannelInfo info{};
    OrvChannelGetInfo(MainChannel, &info);
    Freq = OldFreq = float(info.freq);
    emit PositionRange(false, 0);
    EnableEffects();
    OrvChannelPlay(MainChannel, false);
    emit LevelsActive(true);
}

void TTransport::EnableEffects() {
    if (isDsPack && Video) {
        setVideoVolume(Mute ? 0.0 : VolumeLevel / 100.0);
        Video->SetBalance(Balance);
        return;
    }
    if (!MainChannel) return;
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, Mute ? 0.0f : VolumeLevel / 100.0f);
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_PAN, float(Balance) / 100.0f);
    emit EffectsWanted();
    // Tempo and pitch get the negated bar positions, as SetTempo and SetPitch do.
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO_PITCH, float(-Pitch));
    OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO, float(-Tempo));
}

void TTransport::PlayItem() {
    if (IsPaused()) {
        UnpauseItem();
        return;
    }
    // With nothing selected, the first entry is selected, and Plindex follows the selection.
    if (!Playlist || Playlist->Count() == 0) return;
    if (Playlist->SelectedIndex() < 0) Playlist->Select(0);
    Playlist->SetPlindex(Playlist->SelectedIndex());
    RenderMyItem(Playlist->Item(Playlist->Plindex()));
    emit MediaCode("101");
}

void TTransport::PlayEntry(pPlaylistItem entry) {
    RenderMyItem(entry);
    emit MediaCode("101");
}

void TTransport::PauseItem() {
    // With neither a channel nor a video this does nothing, and on a paused track it resumes
    // instead.
    if (!MainChannel && !isDsPack) return;
    if (IsPaused()) {
        UnpauseItem();
        return;
    }
    if (isDsPack && Video)
        Video->Pause();
    else
        OrvChannelPause(MainChannel);
    emit LevelsActive(false);
    FadeOutTimer.stop();
    emit Paused();
    emit MediaCode("102");
}

void TTransport::PauseResume() {
    if (IsPaused())
        UnpauseItem();
    else if (IsActive())
        PauseItem();
}

void TTransport::UnpauseItem() {
    if (!MainChannel && !isDsPack) return;
    if (isDsPack && Video)
        Video->Play();
    else
        OrvChannelPlay(MainChannel, false);
    // The level meters come back only for audio channels, not for video.
    emit LevelsActive(!isDsPack);
    emit Resumed();
    FadeOutTimer.start();
    emit MediaCode("101");
}

void TTransport::StopItem() {
    FadeOutTimer.stop();
    dropExtraction();
    if (isDsPack) {
        clearVideo();
        emit PluginWanted(true);
    }
    if (MainChannel) {
        OrvChannelStop(MainChannel);
        freeChannel();
    }
    emit ChannelDropped();
    emit MarqueeMessage(IdleMarqueeText());
    emit Stopped();
    emit PositionRange(false, 0);
    emit LevelsActive(false);
    emit LevelsReset();
    emit MediaCode("105");
}

void TTransport::PlayNext() {
    const int count = Playlist ? Playlist->Count() : 0;
    if (count == 0) return;
    Playlist->Deselect(Playlist->Plindex());
    // Example: with 5 entries, index 4 wraps to 0; PlayPrev likewise turns 0 into 4.
    Playlist->SetPlindex(NextIndex(Playlist->Plindex(), count));
    Playlist->Select(Playlist->Plindex());
    RenderMyItem(Playlist->Item(Playlist->Plindex()));
    emit MediaCode("107");
}

void TTransport::PlayPrev() {
    const int count = Playlist ? Playlist->Count() : 0;
    if (count == 0) return;
    Playlist->Deselect(Playlist->Plindex());
    Playlist->SetPlindex(PreviousIndex(Playlist->Plindex(), count));
    Playlist->Select(Playlist->Plindex());
    RenderMyItem(Playlist->Item(Playlist->Plindex()));
    emit MediaCode("106");
}

void TTransport::PlayPauseItem() {
    if (IsActive())
        PauseItem();
    else
        PlayItem();
}

void TTransport::onTrackEnded() {
    // Repeat restarts the same track from the beginning and restores the volume the fade lowered.
    // A muted track stays silent.
    if (Repeat) {
        if (isDsPack && Video) {
            Video->Restart();
            if (!Mute) setVideoVolume(VolumeLevel / 100.0);
            emit PositionJumped();
            return;
        }
        if (!MainChannel) return;
        OrvChannelPlay(MainChannel, true);
        if (!Mute) // undo the fade-out
            OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, VolumeLevel / 100.0f);
        emit PositionJumped();
        return;
    }
    if (Random) {
        if (!Playlist) return;
        // Shuffle takes its index from the playlist. RenderMyItem sets fShufflePlayed on the entry
        // it opens.
        const int index = Playlist->RandomUnplayed();
        Playlist->SetPlindex(index);
        RenderMyItem(Playlist->Item(index));
        Playlist->Select(index);
        return;
    }
    // Otherwise Reverse chooses the direction, and both directions wrap at the ends of the list.
    if (Reverse)
        PlayPrev();
    else
        PlayNext();
}

void TTransport::applyFadeOut() {
    if (!MainChannel && !isDsPack) return;
    // A video's position counts as 0: it fades only when shorter than the fade time.
    const auto level = FadeOutLevel(int64_t(SongLenght) * 1000, isDsPack ? 0 : PositionMs(), FadingTime, Mute,
                                    VolumeLevel);
    // The level is rounded to a whole percent first: 47.99 becomes 48, a volume of 0.48.
    if (level && isDsPack)
        setVideoVolume(std::round(*level) / 100.0);
    else if (level)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, float(std::round(*level)) / 100.0f);
}

void TTransport::BeginSeek() {
    // Records where the seek started, so SeekTo can tell whether the fade had already lowered the
    // volume.
    PositionBeforeSeekMs = PositionMs();
}

void TTransport::SeekTo(uint64_t bytes) {
    // Seeking out of the fade-out zone brings the volume back.
    const int64_t lengthMs = int64_t(SongLenght) * 1000;
    if (isDsPack && Video) {
        if (FadingTime != 0 && !Mute && lengthMs - PositionBeforeSeekMs < FadingTime)
            setVideoVolume(VolumeLevel / 100.0);
        // The bar counts seconds for a video.
        if (Video->SeekMs(int64_t(bytes) * 1000)) emit PositionJumped();
        return;
    }
    // Example: length 200 s, fade 5000 ms and a start at 197000 ms leave 3000 < 5000, so full
    // volume returns before the jump.
    if (FadingTime != 0 && !Mute && MainChannel && lengthMs - PositionBeforeSeekMs < FadingTime)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, VolumeLevel / 100.0f);
    if (MainChannel && OrvChannelSetPosition(MainChannel, bytes, ORV_POS_BYTE))
        emit PositionJumped();
}

void TTransport::SeekToMs(int64_t ms) {
    if (isDsPack && Video) {
        // Negative targets are clamped to 0.
        if (Video->SeekMs(std::max<int64_t>(0, ms))) emit PositionJumped();
        return;
    }
    if (!MainChannel) return;
    // BeginSeek runs first so SeekTo judges the fade zone from the current position.
    BeginSeek();
    SeekTo(OrvChannelSeconds2Bytes(MainChannel, double(std::max<int64_t>(0, ms)) / 1000.0));
}

void TTransport::SetVolume(int v) {
    float current = 0;
    const bool video = isDsPack && Video;
    // Reads the volume actually applied, from the video or the channel attribute. It is 0 when
    // neither can be read.
    const int now = video ? int(std::lround(Video->Volume() * 100))
                    : MainChannel && OrvChannelGetAttribute(MainChannel, ORV_ATTRIB_VOLUME, &current)
                        ? int(std::lround(current * 100))
                        : 0;
    // An unchanged value with a live output skips the update, the signals and the 103 code. With
    // no channel or video, the value is always stored and announced.
    if (now == v && (MainChannel || video)) return;
    if (MainChannel) OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, float(v) / 100.0f);
    if (video) setVideoVolume(v / 100.0);
    VolumeLevel = v;
    // Example: 82 sends "10382", which ParseAction reads back as code 103 with volume 82.
    emit MediaCode("103" + QString::number(v));
    emit VolumeChanged(v);
}

void TTransport::SetMuted(bool value) {
    Mute = value;
    if (MainChannel)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_VOLUME, value ? 0.0f : VolumeLevel / 100.0f);
    if (isDsPack && Video) setVideoVolume(value ? 0.0 : VolumeLevel / 100.0);
    emit MuteChanged(value);
    // ParseAction looks only at the first three characters, so both codes parse as 104, which
    // toggles mute.
    emit MediaCode(value ? "104-1" : "1040");
}

void TTransport::SetBalance(int position) {
    if (MainChannel) OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_PAN, float(position) / 100.0f);
    if (isDsPack && Video) Video->SetBalance(position);
    Balance = position;
}

void TTransport::SetTempo(int barPosition) {
    Tempo = barPosition;
    // Stored even without a channel, so EnableEffects applies it to the next one.
    if (MainChannel) OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO, float(-barPosition));
}

void TTransport::SetPitch(int barPosition) {
    Pitch = barPosition;
    if (MainChannel)
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO_PITCH, float(-barPosition));
}

void TTransport::SetSampleRate(int rate) {
    SampleRateValue = rate;
    if (MainChannel) {
        // OldFreq follows the rate applied to a channel; without a channel, only the value is
        // kept.
        OrvChannelSetAttribute(MainChannel, ORV_ATTRIB_TEMPO_FREQ, float(rate));
        OldFreq = float(rate);
    }
}

void TTransport::RepeatIt(bool value) {
    Repeat = value;
    emit RepeatChanged(value);
    if (Playlist) Playlist->ShowRepeat(value);
}

void TTransport::ShuffleIt(bool value) {
    Random = value;
    emit ShuffleChanged(value);
    if (Playlist) Playlist->ShowShuffle(value);
}

void TTransport::EntryReleased(const TPlaylistItem* entry) {
    // Only the current entry matters here. Dropping its extraction makes the job's later report
    // end up in Dropped instead of opening anything.
    if (!entry || entry != CurrentItem) return;
    CurrentItem = nullptr;
    dropExtraction();
}

void TTransport::ProcessAction(const QString& action) {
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
        // The volume is clamped, so "103150" sets 100 and a negative number sets 0.
        SetVolume(std::clamp(a->volume, 0, 100));
        break;
    case 104:
        SetMuted(!Mute);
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

void TTransport::ProcessStreamMeta(uint32_t channel) {
    // The entry a stream belongs to is the one whose file name is the stream's address: take
    // the snapshot from the channel, so nothing of the entries is read off our thread.
    TOrvChannelInfo info{};
    if (!OrvChannelGetInfo(channel, &info)) return;
    // A null filename gives an empty snapshot. That never equals the current entry's name, since
    // RenderMyItem refuses empty names.
    const QString snapshot = QString::fromUtf8(info.filename ? info.filename : "");
    const char* meta = OrvChannelGetTags(channel, ORV_TAG_META);
    if (!meta) return;
    const auto title = ParseStreamTitle(DecodeWindows1252(QByteArray(meta)));
    if (!title) return;
    // Handed over without waiting: the engine's thread never blocks on us.
    QMetaObject::invokeMethod(
        this, [this, snapshot, t = *title] { ProcessStreamMetaOnUi(snapshot, t); },
        Qt::QueuedConnection);
}

void TTransport::ProcessStreamMetaOnUi(const QString& snapshotFilename, const TStreamTitle& title) {
    // A title for a stream other than the current entry, or with no entry, only updates the label;
    // no entry's tags change.
    if (!CurrentItem || CurrentItem->Filename() != snapshotFilename) {
        UpdateSongLabelFromStrings(title.artist, title.title);
        return;
    }
    // An empty artist, from a title without a dash, keeps the entry's artist, while the title is
    // always replaced.
    if (!title.artist.isEmpty()) CurrentItem->SetArtist(title.artist);
    CurrentItem->SetTitle(title.title);
    UpdateSongLabelInfo(CurrentItem);
    if (Playlist) Playlist->Repaint();
    emit TitleChanged(CurrentItem);
}

void TTransport::UpdateSongLabelInfo(const TPlaylistItem* Item) {
    if (Item) UpdateSongLabelFromStrings(Item->Artist(), Item->Title());
}

void TTransport::UpdateSongLabelFromStrings(const QString& Artist, const QString& Title) {
    // The bracketed length is SongLenght, which is set when the current track opened.
    emit MarqueeMessage(SongLabelText(Artist, Title, SongLenght));
}
