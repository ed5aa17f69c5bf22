#pragma once
// The mini player: a small window shown instead of all others in mini mode. It drives the
// transport through the main window's operations and handlers, and shows the main window's
// progress and time text in its gauge.

#include "MiniPlayer.h"
#include "TSkinnedForm.h"

class QSlider;
class QTimer;
class QToolButton;
class TMain;
class TSeekBar;

class TMiniMain : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TMiniMain(TMain& main);
    bool FormCloseQuery() override;

    // Quit: the main window's close (the shutdown) decides; this window goes only with it.
    void Quit();
    // The gauge follows the main window's progress bar and time label (only while shown).
    void UpdateGauge();
    // The volume bar's hint below it, as after a change by the user.
    void ShowVolumeHint();

    QToolButton* spbtn_close = nullptr;
    QToolButton* btnMiniMode = nullptr;
    TSeekBar* ProgressBar1 = nullptr;
    QToolButton *btnRepeat = nullptr, *btnShuffle = nullptr, *btnPrev = nullptr,
                *btnStop = nullptr, *btnPlay = nullptr, *btnPause = nullptr, *btnNext = nullptr,
                *btnMute = nullptr, *btnShowVolume = nullptr;
    QSlider* volumeTrackBar = nullptr;
    QTimer* VolumeTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void RetranslateTexts() override;

private:
    void connectTransport();
    void placeVolumeBar();
    // Shows the popup's state: the bar and the timer.
    void applyVolumePopup();

    TMain& Main;
    TMiniVolumePopup volumePopup_;
};
