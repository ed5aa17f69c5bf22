#pragma once
// The main player window: the view of the transport (TTransport plays; this window shows
// what plays and hands the user's commands on), the now-playing panel, and the program's
// shutdown from its close query.

#include "CommonProc.h"
#include "MainSettings.h"
#include "NowPlaying.h"
#include "StreamCreation.h"
#include "TFrameClock.h"
#include "TSkinnedForm.h"
#include "Transport.h"

#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;
class TMiniMain;
class TMainShortcuts;
class TRecordButton;
class TMarqueeBox;
class TVisualFrame;
class TSeekBar;
class TDataModule1;
class TTempoPanel;

// The other windows the main window shows, hides and closes. They are created after it, so
// they are handed over once they all exist.
struct TMainPeers {
    TMiniMain* MiniMain = nullptr;
    QWidget* Eq = nullptr;
    QWidget* Playlist = nullptr;
    QWidget* Visualizer = nullptr;
    QWidget* MediaLibrary = nullptr;
    QWidget* Options = nullptr;
    QWidget* Debug = nullptr;
    // The media library writes a disc: the program must not close.
    std::function<bool()> Burning;
    // The playlist's add-files dialog (the open button without a CD drive).
    std::function<void()> AddFiles;
    // After each switch between the standard and the mini mode (the desktop's controls
    // become active).
    std::function<void()> ModeSwitched;
};

class TMain : public TSkinnedForm {
    Q_OBJECT
public:
    // showDebugButton: the program was started with the "hm" switch. showError tells the
    // user that the engine could not start; skins gives the display's idle colour.
    TMain(bool showDebugButton, TTransport& transport, TTransportMessageFunc showError,
          const TDataModule1* skins = nullptr);
    ~TMain() override;

    void SetPeers(const TMainPeers& peers) { Peers = peers; }
    const TMainPeers& PeerWindows() const { return Peers; }
    TTransport& Transport() const { return Player; }
    // The engine could not start; the program ends after creating its windows.
    bool EngineFailed = false;

    // Standard or mini mode; startup is true only for the call of the start sequence.
    void SetMiniMode(bool value, bool startup);
    bool IsMiniMode() const { return Settings.IsMiniMode; }

    // Action texts from other programs ("101" ... "107").
    void ProcessAction(const QString& action) { Player.ProcessAction(action); }

    // ---- transport: each forwards to TTransport ----
    void PlayItem() { Player.PlayItem(); }
    void PauseItem() { Player.PauseItem(); }
    void UnpauseItem() { Player.UnpauseItem(); }
    void StopItem() { Player.StopItem(); }
    void PlayNext() { Player.PlayNext(); }
    void PlayPrev() { Player.PlayPrev(); }
    // Starts an entry (the one way an entry starts).
    void RenderMyItem(pPlaylistItem Item) { Player.RenderMyItem(Item); }
    void RepeatIt(bool value) { Player.RepeatIt(value); }
    void ShuffleIt(bool value) { Player.ShuffleIt(value); }
    void SetMuted(bool value) { Player.SetMuted(value); }
    void SetVolume(int v) { Player.SetVolume(v); }
    void EnableEffects() { Player.EnableEffects(); }
    bool IsRepeating() const { return Player.IsRepeating(); }
    bool IsShuffling() const { return Player.IsShuffling(); }
    uint32_t CreateStream(const QString& songPath, int DecodingMode) {
        return Player.CreateStream(songPath, DecodingMode);
    }
    uint32_t CreateUrlStream(const QString& url, int mode) {
        return Player.CreateUrlStream(url, mode);
    }
    void SetFadingTime(int ms) { Player.FadingTime = ms; }
    // Reports a transport code to the desktop's media controls.
    void SendInteger(const QString& myValue);

    // ---- now-playing panel ----
    void UpdateSongLabelInfo(pPlaylistItem Item) { Player.UpdateSongLabelInfo(Item); }
    void UpdateSongLabelFromStrings(const QString& Artist, const QString& Title) {
        Player.UpdateSongLabelFromStrings(Artist, Title);
    }
    void InitSampleRate(int Value) { InitSampleRate(SampleRateRange(Value)); }
    void InitSampleRate(const TSampleRateRange& r);
    void SetSamplerate();
    void UpdateTrackPosition();
    void UpdateProgressBar(int64_t myPosition);
    void ShowMarqueeMessage(const QString& text);
    QString MarqueeText() const { return marqueeText_; }
    QString TimeLabelText() const;
    // The skin's font colour for the time label (its own sheet: it wins over the skin's).
    void SetTimeLabelColor(const QColor& color);
    // Reads a stream's meta data and hands the title to the window's thread; safe on the
    // engine's thread.
    void ProcessStreamMeta(uint32_t channel) { Player.ProcessStreamMeta(channel); }
    // The stream title handed over from the engine's thread (live streams).
    void ProcessStreamMetaOnUi(const QString& snapshotFilename, const TStreamTitle& title) {
        Player.ProcessStreamMetaOnUi(snapshotFilename, title);
    }

    bool FormCloseQuery() override;

    // The record button (btnRec) and its recording.
    TRecordButton* Recording = nullptr;
public slots:
    // Ctrl+Alt+R and the record button: stops a recording or starts one.
    void ToggleRecording();

public:

    TMainSettings Settings;
    bool CloseRefusedWhileBurning = false;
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
    TTempoPanel* TempoPanel = nullptr;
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
    // The application-wide Ctrl+Alt keys (owned by the window).
    TMainShortcuts* Shortcuts = nullptr;
    // The marquee's and the display's frames come from the shared frame clock.
    std::unique_ptr<TFrameSubscription> SongLabelMoveTimer;
    QTimer* TrackBarTimer = nullptr;
    std::unique_ptr<TFrameSubscription> DisplayTimer; // only while a channel plays
    // Starts the marquee's motion when its text is wider than the box and the window is on
    // screen, else stops the timer (a text that fits is placed still). While nothing
    // plays, a wide text makes one pass after it appeared or the pointer came over it, and
    // rests at the start.
    void UpdateMarqueeMotion();
    // The display animates while a channel plays and the window is on screen; otherwise it
    // is drawn once and left.
    void UpdateDisplayAnimation();
    // Shows or hides the tempo panel; the window's width makes room for it.
    void ShowTempoPanel(bool on);
    bool DisplayAnimates() const;
    // Shown and not minimised: what moves in the panel can be seen.
    bool PanelOnScreen() const;

signals:
    // The time label's text changed (the mini player's gauge shows it).
    void TimeLabelChanged();
    // The window was minimised (true) or brought back from it (false): the other windows
    // follow (the visualizer's plug-in stops, or its full screen stays).
    void MinimizedChanged(bool minimized);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RetranslateTexts() override;

private:
    friend class TSeekBar;
    friend class TMiniMain; // its gauge seeks through this window's handlers
    void buildPanel(bool showDebugButton);
    void buildRecordButton(QBoxLayout* row);
    void connectTransport();
    void toggleWindow(QWidget* w);
    void placeTransportButtons();
    void UpdateVolumeHint();
    void UpdateTimeLabel();
    void SetDisplayedPosition(double seconds);
    void resetProgress(bool enabled, int64_t maximum);
    void balanceChanged(int position);
    void seekStarted();
    void seekFinished();

    void marqueeStep();
    void moveMarquee();
    void syncDisplayTimer();

    TTransport& Player;
    TMainPeers Peers;
    int MinimumWidthWithoutTempo = 0;
    QString marqueeText_;
    bool marqueePass_ = true; // a pass of the text is due even though nothing plays
};
