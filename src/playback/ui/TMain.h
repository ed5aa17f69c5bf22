#pragma once
// The main player window. It owns the playing channel and the current entry, shows the
// now-playing panel, and runs the program's shutdown from its close query.

#include "CommonProc.h"
#include "MainSettings.h"
#include "TSkinnedForm.h"

class QToolButton;
class QLabel;
class TMiniMain;

class TMain : public TSkinnedForm {
    Q_OBJECT
public:
    // showDebugButton: the program was started with the "hm" switch.
    explicit TMain(bool showDebugButton);
    ~TMain() override;

    // How long creating the mini player took, for the start-up log.
    double MiniMainCreationMs() const { return miniCreationMs_; }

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
    // Reports a transport code to the desktop's media controls.
    void SendInteger(const QString& myValue);
    bool IsRepeating() const { return Settings.Repeat; }
    bool IsShuffling() const { return Settings.Random; }

    bool FormCloseQuery() override;

    TMainSettings Settings;
    bool CloseRefusedWhileBurning = false;

    QToolButton* EqShowBtn;
    QToolButton* PlShowBtn;
    QToolButton* VisShowBtn;
    QToolButton* LibShowBtn;
    QToolButton* btnOptions;
    QToolButton* btnDebug;
    QToolButton* btnMiniMode;
    QToolButton* spbtn_minmize;
    QToolButton* spbtn_close;
    QLabel* lblInfos;

private:
    void toggleWindow(QWidget* w);
    double miniCreationMs_ = 0;
};
