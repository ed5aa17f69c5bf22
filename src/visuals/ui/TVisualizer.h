#pragma once
// The visualizer window: the picture area of the player. A video or DVD from the media
// pipeline fills it while one plays; otherwise the two-channel oscilloscope (30 frames a
// second) or a plug-in's own view. Full screen with an auto-hiding control strip, aspect
// ratio, DVD commands and SubRip subtitles drawn over the picture.

#include "CommonRecords.h"
#include "SubRip.h"
#include "TFrameClock.h"
#include "TSkinnedForm.h"
#include "ViewRules.h"
#include "VisColor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QToolButton;
class TDualOscilloscope;
class TSeekBar;
class TVideoPlayer;
class TVideoArea;
enum class TDvdCommand;


// What the window asks of the rest of the program.
struct TVisualizerLinks {
    std::function<void()> Prev, Play, Pause, Stop, Next;
    // The main window's seek handlers for its progress bar.
    std::function<void()> SeekPress;
    std::function<void(int64_t)> SeekDrag;
    std::function<void()> SeekRelease;
    std::function<QString()> TimeText; // the main window's elapsed-time label
    // The main window is shown (not the mini player): full-screen toggles need it.
    std::function<bool()> MainWindowVisible;
    // The sample words of what plays; false when nothing plays.
    std::function<bool(TWaveData&)> Samples;
};

class TVisualizer : public TSkinnedForm {
    Q_OBJECT
public:
    TVisualizer();
    ~TVisualizer() override;
    bool FormCloseQuery() override;

    void SetLinks(TVisualizerLinks links) { Links = std::move(links); }
    // The media pipeline whose pictures this window shows.
    void SetVideoPlayer(TVideoPlayer* player);
    // A video was opened (its subtitles beside it are loaded) or the pipeline cleared.
    void VideoOpened(const QString& path);
    void VideoClosed();
    // A video or DVD is open in the pipeline and owns the picture.
    bool IsVideoPlaying() const;

    // A plug-in's widget in the video area; nullptr returns to the oscilloscope.
    void SetPluginView(QWidget* view);
    QWidget* PluginView() const { return Plugin; }
    // What fills the area while audio plays: the plug-in's view, else the oscilloscope.
    void StartPlugin();
    void StopPlugin();
    bool ScopeRunning() const { return VisTimer.IsActive(); }

    void MakeFullScreen(bool isFullScreen);
    // false: the window's state back to normal; true: full screen again, below windows that
    // stay on top, without moving or activating it.
    void FullScreenMinimize(bool isMinimizing);
    // The main window was minimised or restored. Minimised: full screen stays (left and
    // entered again, out of the topmost band), otherwise the plug-in stops. Restored: a
    // shown window that is not full screen starts its plug-in again.
    void MainWindowMinimized(bool minimized);
    // The video area's background (the bars around a picture, the oscilloscope's ground),
    // and the oscilloscope's pen and drawing mode, as the options window sets them.
    void SetBackColor(TColor colour);
    QColor BackColor() const;
    void SetScopeLook(TColor pen, int drawType);
    TColor ScopePenColor() const;
    int ScopeDrawType() const;
    bool FFullScreen() const { return FullScreen.IsFullScreen(); }

    // Loads a SubRip file for the window's own renderer; false (nothing changed) when the
    // file is missing, not a regular file or too large.
    bool LoadSubtitles(const QString& filename);
    QStringList GetSubtitleText(int64_t ms) const { return SubFile.LinesAt(ms); }
    // The subtitle drawn now ("" for none).
    QString CurrentSubtitle() const { return SubtitleText; }
    bool SubtitlesShown() const;
    bool KeepAspectRatio() const { return KeepAspect; }

    // DVD menu and chapter commands; nothing unless a DVD plays.
    void DvdCommand(TDvdCommand command);

    // The strip's gauge: the main window's time label as its text, seeking through the main
    // window's handlers.
    TSeekBar* ProgressBar1 = nullptr;
    // The main window's position and time label moved: the strip's gauge shows them.
    void UpdateGauge(int64_t position);
    QWidget* Controllers = nullptr;
    QMenu* FullScreenMenu = nullptr;
    QWidget* VideoWindow() const;
    // The clock of the away timer (tests move it by hand).
    void SetClock(TMsClock clock);

signals:
    // The first picture of the opened video is on screen.
    void FirstPictureShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RetranslateTexts() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class TVideoArea;
    void buildMenu();
    void buildControllers();
    void updateSubtitleSwitch();
    void subtitleTick();
    void visTick();
    // Draws the oscilloscope's next frame from Wave; show: repaint the rows it changed.
    void renderScope(bool show);
    void awayTick();
    void toggleFullScreen();
    void placeControllers();
    void videoMouse(QMouseEvent* e, bool press);
    void userInput();
    void syncVisTimer();

    TVisualizerLinks Links;
    TVideoArea* Area = nullptr;
    QPointer<TVideoPlayer> Video;
    QPointer<QWidget> Plugin;
    std::unique_ptr<TDualOscilloscope> Scope;
    TWaveData Wave{}; // the samples of the scope's last frame (silent when none)
    TSubtitleTrack SubFile;
    QString SubtitleText;
    TFullScreenState FullScreen;
    QElapsedTimer Clock;
    TMsClock ClockFunc;
    std::unique_ptr<TAwayWatch> Away;
    bool KeepAspect = true;
    bool PluginStarted = false;
    bool CursorHidden = false;
    bool PictureShown = false; // of the video opened last
    QRect NormalGeometry;
    TFrameSubscription VisTimer{[this] { visTick(); }}; // the scope's frames
    QTimer SubtitleTimer, AwayTimer;
    QToolButton* VisFullscreen = nullptr;
    QToolButton *btnPrev = nullptr, *btnStop = nullptr, *btnPlay = nullptr, *btnPause = nullptr,
                *btnNext = nullptr;
    QAction *CtxSwitchFullscreen = nullptr, *CtxAspectRatio = nullptr, *CtxAspectStretched = nullptr,
            *CtxAspectLetter = nullptr, *CtxSubtitle = nullptr, *CtxSubtitleLoad = nullptr,
            *CtxSubtitleShow = nullptr, *CtxDVDControls = nullptr, *CtxDVDGoto = nullptr,
            *CtxDVDRoot = nullptr, *CtxDVDTitle = nullptr, *CtxDVDPrevious = nullptr,
            *CtxDVDNext = nullptr, *CtxDVDspeed = nullptr, *CtxDVDRewind = nullptr,
            *CtxDVDNormal = nullptr, *CtxDVDFoward = nullptr;
};
