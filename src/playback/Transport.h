#pragma once
// TTransport: what plays now and how it moves on. It owns the main channel and the current
// entry, starts entries (RenderMyItem), runs play/pause/stop/next/previous, the advance at the
// end of a track, repeat/shuffle/reverse, the fade-out, volume/mute/balance/tempo/pitch and
// the action codes. It has no widgets: windows follow its signals and reach it through its
// operations; it reaches the list through TTransportPlaylist.

#include "CommonProc.h"
#include "NowPlaying.h"
#include "StreamCreation.h"
#include "TransportPorts.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class TZipExtraction;
class TVideoPlayer;
enum class TVideoFailure;

class TTransport : public QObject, public TTransportControl {
    Q_OBJECT
public:
    explicit TTransport(TTransportMessageFunc message, QObject* parent = nullptr);
    ~TTransport() override; // frees the channel

    // The list played from; nullptr (the default) is an empty list.
    void SetPlaylist(TTransportPlaylist* playlist) { Playlist = playlist; }

    // ---- what plays ----
    uint32_t Channel() const { return MainChannel; }
    const TPlaylistItem* Current() const { return CurrentItem; }
    bool IsActive() const; // playing, stalled or paused
    bool IsPaused() const;
    int64_t PositionMs() const;
    // The progress bar's unit: the channel's position in bytes, or whole seconds while a
    // video plays; nothing without either or on an engine error.
    std::optional<uint64_t> PositionBytes() const;
    double Bytes2Seconds(uint64_t bytes) const; // 0 without a channel; a video's unit is seconds
    int SongLength() const { return SongLenght; } // seconds, of the entry last started
    float Frequency() const { return Freq; }

    // ---- transport ----
    void PlayItem();
    void PauseItem();
    void UnpauseItem();
    void StopItem();
    void PlayNext();
    void PlayPrev();
    // The taskbar's play button (and the media keys): plays when nothing is playing or
    // paused, otherwise pauses, or resumes what is paused.
    void PlayPauseItem();
    // The one way an entry starts. A missing file or one no decoder takes leaves a marquee
    // message; what played before goes on only when the file is missing. An archive member
    // is extracted on a worker first and starts when its copy is complete, unless another
    // entry, Stop or Release came in between.
    void RenderMyItem(pPlaylistItem Item);
    // An archive member of the current entry is being extracted.
    bool IsExtracting() const { return bool(Extraction); }
    // "101" ... "107" from another program or the desktop; text that does not parse is ignored.
    void ProcessAction(const QString& action);
    // Seeking: where the position was when the user took the bar, and where it was let go.
    void BeginSeek();
    void SeekTo(uint64_t bytes);
    // A jump from outside the window (the desktop's media controls), in milliseconds.
    void SeekToMs(int64_t ms);

    // ---- video and DVD (the media pipeline) ----
    // The pipeline video and DVD files play in; nullptr leaves them to fail like any file
    // no decoder takes.
    void SetVideoPlayer(TVideoPlayer* player);
    TVideoPlayer* VideoPlayer() const { return Video; }
    // The current entry plays in the pipeline.
    bool DsPackOn() const { return isDsPack; }
    // Milliseconds since the current entry was asked for (RenderMyItem); -1 before any.
    int64_t MsSinceItemStart() const { return ItemClock.isValid() ? ItemClock.elapsed() : -1; }

    // ---- modes (TTransportControl) ----
    void PlayEntry(pPlaylistItem entry) override;
    void PauseResume() override;
    bool IsRepeating() const override { return Repeat; }
    void RepeatIt(bool value) override;
    bool IsShuffling() const override { return Random; }
    void ShuffleIt(bool value) override;
    bool IsReversed() const override { return Reverse; }
    void ReverseIt(bool value) override { Reverse = value; }
    void EntryReleased(const TPlaylistItem* entry) override;

    // ---- sound ----
    // The level the volume bar shows (0..100); kept apart from the channel's volume, which
    // the fade-out lowers.
    int Volume() const { return VolumeLevel; }
    void SetVolumeLevel(int v) { VolumeLevel = v; }
    // Sets the channel's volume and reports it ("103<v>"); VolumeChanged asks the bar to follow.
    void SetVolume(int v);
    bool IsMuted() const { return Mute; }
    void SetMuted(bool value);
    void SetBalance(int position); // -100 ... 100
    int BalancePosition() const { return Balance; }
    void SetTempo(int barPosition); // the bars' minimum is at the top: the value is -position
    void SetPitch(int barPosition);
    void SetSampleRate(int rate);
    int SampleRate() const { return SampleRateValue; }
    // Volume, pan, the equalizer's effects, pitch and tempo on the current channel.
    void EnableEffects();
    // Fade-out length in ms; 0 turns fading off.
    int FadingTime = 0;
    int OutFrequency = 44100;
    TModuleFlags ModuleFlags;
    // True while the converter reads from the CD: CD tracks are then refused.
    std::function<bool()> CdRipping;

    // ---- streams ----
    uint32_t CreateStream(const QString& songPath, int DecodingMode);
    uint32_t CreateUrlStream(const QString& url, int mode);
    // Reads a stream's meta data and hands the title to the transport's thread; safe on the
    // engine's thread (it reads nothing of the entries there).
    void ProcessStreamMeta(uint32_t channel);
    void ProcessStreamMetaOnUi(const QString& snapshotFilename, const TStreamTitle& title);
    // The marquee text for an entry ("Artist - Title [ length ]").
    void UpdateSongLabelInfo(const TPlaylistItem* Item);
    void UpdateSongLabelFromStrings(const QString& Artist, const QString& Title);

    // The modes as the settings kept them; nothing is reported.
    void RestoreModes(bool repeat, bool random, bool mute) {
        Repeat = repeat;
        Random = random;
        Mute = mute;
    }
    // Shutdown: the channel goes, nothing is reported.
    void Release();
    // A channel opened elsewhere (the radio page) becomes the main channel: the current one
    // goes, volume and effects apply, and it plays. It belongs to the transport from now on.
    void AdoptChannel(uint32_t channel);

signals:
    void MarqueeMessage(const QString& text);
    // The channel's format: "Stereo @ " first, the sample rate appended once it is known.
    void FormatText(const QString& text);
    // An entry was opened: the time label starts from 0 of this length.
    void TrackOpened(int lengthSeconds);
    // The sample-rate bar's range for the new stream.
    void SampleRateRangeChanged(const TSampleRateRange& range);
    // The progress bar's range; disabled while nothing plays.
    void PositionRange(bool enabled, int64_t maximum);
    void Started(const TPlaylistItem* entry);
    void Paused();
    void Resumed();
    void Stopped();
    // The current entry's title changed (a stream title came in).
    void TitleChanged(const TPlaylistItem* entry);
    void VolumeChanged(int v);
    void MuteChanged(bool muted);
    void RepeatChanged(bool on);
    void ShuffleChanged(bool on);
    // The level meters: run, stop, back to 0.
    void LevelsActive(bool on);
    void LevelsReset();
    // A new channel wants the equalizer's effects.
    void EffectsWanted();
    // The codes for the desktop's media controls ("101" play ... "107" next).
    void MediaCode(const QString& code);
    // The position jumped: a seek, or the repeat starting the entry again.
    void PositionJumped();
    // Another entry is about to start, or Stop: what an adopted channel was doing is over.
    void ChannelDropped();
    // A video opened (its path, for the subtitles beside it) or the pipeline was cleared.
    void VideoOpened(const QString& path);
    void VideoClosed();
    // What fills the visualizer while something plays: its plug-in (or oscilloscope), or
    // nothing of its own because a video keeps the picture.
    void PluginWanted(bool start);

private:
    void freeChannel();
    void openFailed();
    void openItem(pPlaylistItem Item, const QString& path);
    void onExtracted(TZipExtraction* job, bool ok);
    // The extraction waited for is no longer wanted: it stops and winds down on its own.
    void dropExtraction();
    void onTrackEnded();
    void applyFadeOut();
    // The video branches, kept together in TransportVideo.cpp.
    uint32_t openVideo(const QString& path, int mode, TVideoStep step);
    bool startVideo(pPlaylistItem Item);
    void clearVideo();
    void onVideoFailed(TVideoFailure failure, const QString& detail);
    void onVideoDuration(int64_t ms);
    void setVideoVolume(double level);
    static void EndSyncProc(uint32_t handle, uint32_t channel, uint32_t data, void* user);
    static void MetaSyncProc(uint32_t handle, uint32_t channel, uint32_t data, void* user);

    TTransportMessageFunc Message;
    TTransportPlaylist* Playlist = nullptr;
    uint32_t MainChannel = 0;
    TVideoPlayer* Video = nullptr;
    bool isDsPack = false;
    bool VideoWasActive = false; // the entry before the current one was a video
    QElapsedTimer ItemClock;
    pPlaylistItem CurrentItem = nullptr;
    QTimer FadeOutTimer;
    bool Repeat = false, Random = false, Reverse = false, Mute = false;
    int VolumeLevel = 100;
    int Balance = 0;
    int Tempo = 0, Pitch = 0;
    int SampleRateValue = 44100;
    float Freq = 0, OldFreq = 0;
    int SongLenght = 0;
    int64_t PositionBeforeSeekMs = 0;
    std::unique_ptr<TZipExtraction> Extraction; // for CurrentItem
    QString ExtractionTarget;
    std::vector<std::unique_ptr<TZipExtraction>> Dropped; // stopping, not yet ended
};
