#pragma once
// The main player window. It owns the playing channel and the current entry, shows the
// now-playing panel, and runs the program's shutdown from its close query.

#include "CommonProc.h"
#include "MainSettings.h"
#include "NowPlaying.h"
#include "StreamCreation.h"
#include "TSkinnedForm.h"

#include <memory>

class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;
class TMiniMain;
class TMarqueeBox;
class TVisualFrame;
class TSeekBar;

class TMain : public TSkinnedForm {
    Q_OBJECT
public:
    // showDebugButton: the program was started with the "hm" switch.
    explicit TMain(bool showDebugButton);
    ~TMain() override;

    // How long creating the mini player took, for the start-up log.
    double MiniMainCreationMs() const { return miniCreationMs_; }
    // The engine could not start; the program ends after creating its windows.
    bool EngineFailed = false;

    // Standard or mini mode; startup is true only for the call of the start sequence.
    void SetMiniMode(bool value, bool startup);
    bool IsMiniMode() const { return Settings.IsMiniMode; }

    // Action texts from other programs ("101" ... "107").
    void ProcessAction(const QString& action);

    // ---- transport, called by the playlist, the media library, the mini player ----
    void PlayItem();
    void PauseItem();
    void UnpauseItem();
    void StopItem();
    void PlayNext();
    void PlayPrev();
    // Starts an entry (the one way an entry starts).
    void RenderMyItem(pPlaylistItem Item);
    void RepeatIt(bool value);
    void ShuffleIt(bool value);
    void SetMuted(bool value);
    void SetVolume(int v);
    void EnableEffects();
    // Reports a transport code to the desktop's media controls.
    void SendInteger(const QString& myValue);
    bool IsRepeating() const { return Settings.Repeat; }
    bool IsShuffling() const { return Settings.Random; }
    uint32_t CreateStream(const QString& songPath, int DecodingMode);
    uint32_t CreateUrlStream(const QString& url, int mode);

    // ---- now-playing panel ----
    void UpdateSongLabelInfo(pPlaylistItem Item);
    void UpdateSongLabelFromStrings(const QString& Artist, const QString& Title);
    void InitSampleRate(int Value);
    void SetSamplerate();
    void UpdateTrackPosition();
    void UpdateProgressBar(int64_t myPosition);
    void ShowMarqueeMessage(const QString& text);
    QString MarqueeText() const { return marqueeText_; }
    QString TimeLabelText() const;
    // Reads a stream's meta data and hands the title to the window's thread; safe on the
    // engine's thread (it reads nothing of the window or the entries there).
    void ProcessStreamMeta(uint32_t channel);
    static void MetaSyncProc(uint32_t handle, uint32_t channel, uint32_t data, void* user);
    // The stream title handed over from the engine's thread (live streams).
    void ProcessStreamMetaOnUi(const QString& snapshotFilename, const TStreamTitle& title);

    bool FormCloseQuery() override;

    TMainSettings Settings;
    int FadingTime = 0; // fade-out length in ms; 0 turns fading off (options window)
    TModuleFlags ModuleFlags;
    bool CloseRefusedWhileBurning = false;
    float freq = 0, oldfreq = 0;
    int currentSongPos = 0;
    int currentSongLenght = 0;
    bool SongTimeVisible = true;
    TMarqueeMotion MarqueeMotion;

    TMarqueeBox* Marquee = nullptr;
    QLabel* lbl_songTime = nullptr;
    QLabel* lbInfoGen = nullptr;
    QLabel* lblInfos = nullptr;
    TSeekBar* ProgressBar1 = nullptr;
    QSlider* volumeTrackBar = nullptr;
    QSlider* Balance = nullptr;
    QWidget* TempoPanel = nullptr;
    QSlider* TbTempo = nullptr;
    QSlider* PitchBar = nullptr;
    QSlider* tbSamplerate = nullptr;
    TVisualFrame* PaintFrame = nullptr;
    QToolButton *btnPrev = nullptr, *btnStop = nullptr, *btnPlay = nullptr, *btnPause = nullptr,
                *btnNext = nullptr;
    QToolButton *btnRepeat = nullptr, *btnShuffle = nullptr, *btnMute = nullptr, *btnOpen = nullptr,
                *ShowHideTempoPanelBtn = nullptr;
    QToolButton* EqShowBtn = nullptr;
    QToolButton* PlShowBtn = nullptr;
    QToolButton* VisShowBtn = nullptr;
    QToolButton* LibShowBtn = nullptr;
    QToolButton* btnOptions = nullptr;
    QToolButton* btnDebug = nullptr;
    QToolButton* btnMiniMode = nullptr;
    QToolButton* spbtn_minmize = nullptr;
    QToolButton* spbtn_close = nullptr;
    QTimer* SongLabelMoveTimer = nullptr;
    QTimer* TrackBarTimer = nullptr;
    QTimer* fadeOutTimer = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RetranslateTexts() override;

private:
    friend class TSeekBar;
    void buildPanel(bool showDebugButton);
    void toggleWindow(QWidget* w);
    void placeTransportButtons();
    void OnTrackEnded();
    void ApplyFadeOut();
    void UpdateVolumeHint();
    void UpdateTimeLabel();
    void SetDisplayedPosition(double seconds);
    int64_t CurrentPositionMs() const;
    void freeChannel();
    void resetProgress(bool enabled, int64_t maximum);
    void setLevelTimer(bool on);
    void balanceChanged(int position);
    void seekStarted();
    void seekFinished();
    bool channelActive() const;
    bool channelPaused() const;
    static void EndSyncProc(uint32_t handle, uint32_t channel, uint32_t data, void* user);

    QString marqueeText_;
    double miniCreationMs_ = 0;
    bool restoringBalance_ = false;
    int64_t positionBeforeSeekMs_ = 0;
};
