/*
 * Builds and runs the main player window: title-bar buttons, marquee and time label, seek bar,
 * visual display, volume and balance bars, transport and show buttons, the record button and a
 * hideable tempo panel. The constructor loads the settings, builds the panel, pushes the bars'
 * starting values into the transport and only then starts the audio engine; both the destructor
 * and FormCloseQuery release the channel before the engine is freed or stopped. Two frame
 * subscriptions animate the marquee and the display, and they run only while the window is on
 * screen; UpdateMarqueeMotion and syncDisplayTimer start or stop them after every change that
 * matters. SetMiniMode and FormCloseQuery record the peer windows' visibility in the ini file.
 */
#include "TMain.h"
#include "OpenButton.h"
#include "SkinIcons.h"
#include "AddonLoader.h"
#include "CommonProc.h"
#include "Engine.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "MainShortcuts.h"
#include "MainWidgets.h"
#include "MiniPlayer.h"
#include "PlaybackLang.h"
#include "PlaybackTexts.h"
#include "TDataModule1.h"
#include "TDebug.h"
#include "TMiniMain.h"
#include "TempoPanel.h"
#include "TickSlider.h"
#include "USingleInst.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Every skinned tool button gets an object name for the skin and an icon from SkinIcons, and stays
// flat until hovered.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& icon,
                        const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    SkinIcons::Set(b, icon);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QSlider* makeBar(QWidget* parent, const char* name, Qt::Orientation o, int min, int max, int pos,
                 int decorations = TTickSlider::NoDecoration) {
    auto* s = new TTickSlider(o, parent);
    s->Decorations = decorations;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(pos);
    // A page step of 1 makes a page key or a groove click move a bar by a single unit.
    s->setPageStep(1);
    return s;
}

bool shown(const QWidget* w) {
    // Null counts as not shown, so optional peer windows can be passed unchecked.
    return w && w->isVisible();
}
} // namespace

TMain::TMain(bool showDebugButton, TTransport& transport, TTransportMessageFunc showError,
             const TDataModule1* skins)
    : TSkinnedForm(
          {"Main",
           LangText(SApplicationName),
           {400, 170},
           {400, 170},
           {480, 560},
           false,
           true,
           false,
           "Main",
           {"*.SkinSection", "btnDebug.Hint", "ColoredPlayerControls.*", "lbl_songTime.HTMLText",
            "Marquee.*", "SaveDlg.DefaultExt", "SaveDlg.FileName", "SaveDlg.Filter",
            "SongnameBar.*", "TaskbarImages.*", "VolumeTrackBar.Hint"}}),
      Player(transport) {
    const TIniFile ini = ConfigIni();
    Settings.Load(ini, ScreenSize(), size());
    move(Settings.Left, Settings.Top);
    Player.OutFrequency = Settings.OutFrequency;
    Player.RestoreModes(Settings.Repeat, Settings.Random, Settings.Mute);
    // The panel must exist before the bars' values are read below and before connectTransport.
    buildPanel(showDebugButton);
    if (skins) PaintFrame->IdleColor = skins->CurrentSkin().activeEdit;
    // The bars as the settings left them are what the next channel gets.
    Player.SetVolumeLevel(volumeTrackBar->value());
    Player.SetBalance(Balance->value());
    Player.SetTempo(TbTempo->value());
    Player.SetPitch(PitchBar->value());
    Player.SetSampleRate(tbSamplerate->value());
    connectTransport();
    SetPauseKey([this] { Player.PauseResume(); });

    // The engine starts with the main window.
    Settings.MyOutput = OutputDeviceFor(Settings.MyOutput, Settings.MyOutputName);
    const QString engineError = InitEngineForMain(Settings.MyOutput, Settings.OutFrequency);
    // A failed engine is remembered so that OrvFree and OrvStop are never called on it later; the
    // window still opens.
    if (!engineError.isEmpty()) {
        EngineFailed = true;
        LogDebug(engineError);
        if (showError) showError(engineError);
    } else {
        // The debug window gets an engine CPU source only when the engine started.
        TDebug::SetEngineCpuSource([] { return double(OrvGetCPU()); });
    }

    Shortcuts = new TMainShortcuts(*this);

    // Actions arriving through the single-instance handler go to ProcessAction.
    SingleInstance().fOnProcessActions = [this](const QString& a) { ProcessAction(a); };
    SingleInstance().CreateParams(this);
}

TMain::~TMain() {
    // The timers stop first, so no marquee step, display frame or position poll runs against a
    // released channel.
    SongLabelMoveTimer->Stop();
    TrackBarTimer->stop();
    DisplayTimer->Stop();
    // The channel goes before the engine does.
    Player.Release();
    TDebug::SetEngineCpuSource(nullptr);
    if (!EngineFailed) OrvFree();
}

void TMain::buildPanel(bool showDebugButton) {
    // The top panel's layout is used as a QHBoxLayout, and the title-bar buttons are appended to
    // it.
    auto* top = static_cast<QHBoxLayout*>(TopPanel()->layout());
    btnMiniMode = makeButton(TopPanel(), "btnMiniMode", "MiniFormMin", LangText(SMiniMode));
    spbtn_minmize = makeButton(TopPanel(), "spbtn_minmize", "Minimize", LangText(SMinimize));
    spbtn_close = makeButton(TopPanel(), "spbtn_close", "exit", LangText(SQuit));
    top->addWidget(btnMiniMode);
    top->addWidget(spbtn_minmize);
    top->addWidget(spbtn_close);
    connect(btnMiniMode, &QToolButton::clicked, this,
            [this] { SetMiniMode(!IsMiniMode(), false); });
    connect(spbtn_minmize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(spbtn_close, &QToolButton::clicked, this, &QWidget::close);

    auto* outer = new QHBoxLayout(Content());
    outer->setContentsMargins(6, 2, 6, 2);
    outer->setSpacing(0); // the tempo panel's width is all it takes
    auto* panel = new QVBoxLayout;
    // Tight rows: with the style's spacing the rows need more than the window's 170 pixels,
    // the transport row then lies over the display, and every frame of the display
    // repainted the buttons too.
    panel->setSpacing(2);
    // A stretch of 1 gives the rows all the width that the tempo panel does not take.
    outer->addLayout(panel, 1);

    // Title and time.
    auto* row1 = new QHBoxLayout;
    Marquee = new TMarqueeBox(Content());
    Marquee->OnClick = [this] {
        // A click cycles the scroll mode 0 → 1 → 2 → 3 → 0, where 3 is the still mode, and the
        // motion is re-evaluated at once.
        Settings.ScrollTextMode = Settings.ScrollTextMode >= 3 ? 0 : Settings.ScrollTextMode + 1;
        UpdateMarqueeMotion();
    };
    lbl_songTime = new QLabel(Content());
    lbl_songTime->setObjectName("lbl_songTime");
    lbl_songTime->setTextFormat(Qt::RichText);
    // The width depends on SongTimeInversed (190 or 184) and is set again on every resize.
    lbl_songTime->setFixedWidth(Settings.SongTimeInversed ? 190 : 184);
    lbl_songTime->installEventFilter(this);
    row1->addWidget(Marquee, 1);
    row1->addWidget(lbl_songTime);
    panel->addLayout(row1);

    ProgressBar1 = new TSeekBar(Content());
    ProgressBar1->setEnabled(false);
    // Dragging only updates the shown position; seekStarted and seekFinished bracket the drag.
    ProgressBar1->OnPress = [this] { seekStarted(); };
    ProgressBar1->OnDrag = [this](int64_t p) { UpdateProgressBar(p); };
    ProgressBar1->OnRelease = [this] { seekFinished(); };
    panel->addWidget(ProgressBar1);

    // Display, info labels, volume and balance.
    auto* row2 = new QHBoxLayout;
    PaintFrame = new TVisualFrame(Content());
    // The renderers inside take their size from these 120x44 pixels in TVisualFrame's resizeEvent.
    PaintFrame->setFixedSize(120, 44);
    PaintFrame->VisualMode = Settings.VisualMode;
    // The display reads the channel, activity and pause state through these callbacks at each
    // paint.
    PaintFrame->Channel = [this] { return Player.Channel(); };
    PaintFrame->Active = [this] { return Player.IsActive(); };
    PaintFrame->Paused = [this] { return Player.IsPaused(); };
    row2->addWidget(PaintFrame);
    auto* infos = new QVBoxLayout;
    lblInfos = new QLabel(Content());
    lblInfos->setObjectName("lblInfos");
    lbInfoGen = new QLabel(Content());
    lbInfoGen->setObjectName("lbInfoGen");
    volumeTrackBar = makeBar(Content(), "volumeTrackBar", Qt::Horizontal, 0, 100, Settings.Volume,
                             TTickSlider::VolumeWedge);
    volumeTrackBar->setTickInterval(10);
    Balance = makeBar(Content(), "Balance", Qt::Horizontal, -100, 100, Settings.Balance,
                      TTickSlider::BalanceShape | TTickSlider::MiddleTick);
    Balance->setTickInterval(20);
    // A click on the groove sets these two where the user clicked.
    for (QSlider* bar : {volumeTrackBar, Balance})
        static_cast<TTickSlider*>(bar)->JumpToClick = true;
    auto* labels = new QHBoxLayout;
    labels->addWidget(lblInfos);
    labels->addStretch();
    labels->addWidget(lbInfoGen);
    infos->addLayout(labels);
    auto* bars = new QHBoxLayout;
    bars->addWidget(volumeTrackBar, 2);
    bars->addWidget(Balance, 1);
    infos->addLayout(bars);
    row2->addLayout(infos, 1);
    panel->addLayout(row2);

    // Transport row: placed by hand around the centre, show buttons at the sides.
    auto* transport = new QWidget(Content());
    transport->setObjectName("TransportPanel");
    // The five buttons inside are in no layout; placeTransportButtons positions them by hand in
    // this 26-pixel-high panel.
    transport->setFixedHeight(26);
    btnPrev = makeButton(transport, "btnPrev", "previous_but", "Previous");
    btnStop = makeButton(transport, "btnStop", "Stop_but", "Stop");
    btnPlay = makeButton(transport, "btnPlay", "Play_but", LangText(SPlay));
    btnPause = makeButton(transport, "btnPause", "pause_but", LangText(SPause));
    btnNext = makeButton(transport, "btnNext", "next_but", "Next");
    for (QToolButton* b : {btnPrev, btnStop, btnPlay, btnPause, btnNext})
        b->setFixedSize(b == btnPrev || b == btnNext ? 31 : 21, 21);
    panel->addWidget(transport);
    transport->installEventFilter(this);
    auto* row4 = new QHBoxLayout;
    btnOpen = makeButton(Content(), "btnOpen", "Open_but", "Open");
    btnRepeat = makeButton(Content(), "btnRepeat", "Repeat", "Repeat");
    btnShuffle = makeButton(Content(), "btnShuffle", "ShuffleOff", "Shuffle");
    btnMute = makeButton(Content(), "btnMute", "UnMute", "Mute");
    for (QToolButton* b : {btnRepeat, btnShuffle, btnMute})
        b->setCheckable(true);
    ShowHideTempoPanelBtn = makeButton(Content(), "ShowHideTempoPanelBtn", "Tempo", LangText(STempo));
    EqShowBtn = makeButton(Content(), "EqShowBtn", "equalizer", LangText(SShowEqualizer));
    PlShowBtn = makeButton(Content(), "PlShowBtn", "playlist", LangText(SShowPlaylist));
    VisShowBtn = makeButton(Content(), "VisShowBtn", "visualizer", LangText(SShowVisualizer));
    LibShowBtn = makeButton(Content(), "LibShowBtn", "media-library", LangText(SShowMediaLibrary));
    btnOptions = makeButton(Content(), "btnOptions", "options", LangText(SShowOptions));
    btnDebug = makeButton(Content(), "btnDebug", "Debug", LangText(SShowDebug));
    btnDebug->setVisible(showDebugButton);
    // The row keeps the height it had with text: the display above gets the rest.
    for (QToolButton* b : {btnOpen, btnRepeat, btnShuffle, btnMute, ShowHideTempoPanelBtn,
                           EqShowBtn, PlShowBtn, VisShowBtn, LibShowBtn, btnOptions, btnDebug})
        b->setFixedSize(26, 23);
    for (QToolButton* b : {btnOpen, btnRepeat, btnShuffle, btnMute, ShowHideTempoPanelBtn})
        row4->addWidget(b);
    // The record button sits right after the tempo button, before the stretch that pushes the show
    // buttons to the right.
    buildRecordButton(row4);
    row4->addStretch();
    for (QToolButton* b : {EqShowBtn, PlShowBtn, VisShowBtn, LibShowBtn, btnOptions, btnDebug})
        row4->addWidget(b);
    panel->addLayout(row4);

    // Tempo panel: tempo, pitch and sample-rate bars, minimum at the top.
    TempoPanel = new TTempoPanel(Content());
    TbTempo = makeBar(TempoPanel, "TbTempo", Qt::Vertical, -28, 28, Settings.Tempo,
                      TTickSlider::MiddleTick);
    PitchBar = makeBar(TempoPanel, "PitchBar", Qt::Vertical, -24, 24, Settings.Pitch,
                       TTickSlider::MiddleTick);
    // The sample-rate bar runs from 30900 to 57330 and starts at 44100, until InitSampleRate
    // applies the saved rate at the end of buildPanel.
    tbSamplerate = makeBar(TempoPanel, "tbSamplerate", Qt::Vertical, 30900, 57330, 44100);
    for (QSlider* s : {TbTempo, PitchBar, tbSamplerate})
        s->setInvertedAppearance(true);
    TempoPanel->SetBars(TbTempo, PitchBar, tbSamplerate);
    for (QSlider* bar : {volumeTrackBar, Balance, TbTempo, PitchBar, tbSamplerate})
        bar->installEventFilter(this);
    outer->addWidget(TempoPanel);
    // ShowTempoPanel adds the panel's width to this base.
    MinimumWidthWithoutTempo = minimumWidth();
    // Hidden first so that ShowTempoPanel sees the panel hidden: with TempoVisible set it grows
    // the window by the panel's width, and otherwise its early return leaves everything as it is.
    TempoPanel->hide();
    ShowTempoPanel(Settings.TempoVisible);

    // Handlers.
    connect(btnPlay, &QToolButton::clicked, this, &TMain::PlayItem);
    connect(btnPause, &QToolButton::clicked, this, &TMain::PauseItem);
    connect(btnStop, &QToolButton::clicked, this, &TMain::StopItem);
    // The ports are built fresh for each click, and the returned action is not used.
    connect(btnOpen, &QToolButton::clicked, this, [this] { OpenButtonClick(MainOpenButtonPorts(this)); });
    connect(btnNext, &QToolButton::clicked, this, &TMain::PlayNext);
    connect(btnPrev, &QToolButton::clicked, this, &TMain::PlayPrev);
    connect(btnRepeat, &QToolButton::clicked, this, [this] { RepeatIt(!IsRepeating()); });
    connect(btnShuffle, &QToolButton::clicked, this, [this] { ShuffleIt(!IsShuffling()); });
    connect(btnMute, &QToolButton::clicked, this, [this] { SetMuted(!Player.IsMuted()); });
    connect(ShowHideTempoPanelBtn, &QToolButton::clicked, this, [this] {
        Settings.TempoVisible = !Settings.TempoVisible;
        ShowTempoPanel(Settings.TempoVisible);
        for (QSlider* bar : {volumeTrackBar, Balance, TbTempo, PitchBar, tbSamplerate})
            bar->installEventFilter(this);
    });
    connect(volumeTrackBar, &QSlider::valueChanged, this, [this](int v) {
        Player.SetVolumeLevel(v);
        SetVolume(v);
    });
    connect(Balance, &QSlider::valueChanged, this, &TMain::balanceChanged);
    connect(TbTempo, &QSlider::valueChanged, this, [this](int v) {
        // Tempo and pitch show their value in the info label as they move and reach the transport
        // at once.
        lbInfoGen->setText(TempoText(v));
        Player.SetTempo(v);
    });
    connect(PitchBar, &QSlider::valueChanged, this, [this](int v) {
        lbInfoGen->setText(PitchText(v));
        Player.SetPitch(v);
    });
    // The rate is applied on release and after each keyboard or click action; singleShot(0) waits
    // until the slider has taken the action's new value, since actionTriggered comes before the
    // value changes.
    connect(tbSamplerate, &QSlider::sliderReleased, this, &TMain::SetSamplerate);
    connect(tbSamplerate, &QSlider::actionTriggered, this,
            [this] { QTimer::singleShot(0, this, &TMain::SetSamplerate); });
    // The show buttons do nothing in mini mode.
    connect(EqShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(Peers.Eq); });
    connect(PlShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(Peers.Playlist); });
    connect(VisShowBtn, &QToolButton::clicked, this, [this] { toggleWindow(Peers.Visualizer); });
    connect(LibShowBtn, &QToolButton::clicked, this,
            [this] { toggleWindow(Peers.MediaLibrary); });
    connect(btnOptions, &QToolButton::clicked, this, [this] {
        // Options and debug toggle even in mini mode, unlike the show buttons above.
        if (Peers.Options) Peers.Options->setVisible(!Peers.Options->isVisible());
    });
    connect(btnDebug, &QToolButton::clicked, this, [this] {
        if (Peers.Debug) Peers.Debug->setVisible(!Peers.Debug->isVisible());
    });

    // Once SongLabelMoveTimer exists, UpdateMarqueeMotion and changeEvent treat the panel as
    // built.
    SongLabelMoveTimer = std::make_unique<TFrameSubscription>([this] { marqueeStep(); });
    Marquee->OnChanged = [this] { UpdateMarqueeMotion(); };
    Marquee->OnHover = [this] {
        // A hover grants one pass over text that is too long, even with nothing playing;
        // marqueeStep ends that pass where the text returns to the start.
        marqueePass_ = true;
        UpdateMarqueeMotion();
    };
    DisplayTimer = std::make_unique<TFrameSubscription>([this] {
        PaintFrame->update();
        if (!DisplayAnimates()) DisplayTimer->Stop(); // that was the last
    });
    TrackBarTimer = new QTimer(this);
    // Once started, the timer polls the track position every 400 ms.
    TrackBarTimer->setInterval(400);
    connect(TrackBarTimer, &QTimer::timeout, this, &TMain::UpdateTrackPosition);

    // The timers exist by now, so UpdateMarqueeMotion no longer returns early.
    ShowMarqueeMessage(IdleMarqueeText());
    UpdateMarqueeMotion();
    InitSampleRate(Settings.Samplerate);
    btnRepeat->setChecked(Settings.Repeat);
    btnShuffle->setChecked(Settings.Random);
    btnMute->setChecked(Settings.Mute);
    // A muted start leaves the volume bar disabled.
    volumeTrackBar->setEnabled(!Settings.Mute);
    UpdateTimeLabel();
}

bool TMain::PanelOnScreen() const {
    return isVisible() && !isMinimized();
}

void TMain::marqueeStep() {
    const QSize t = Marquee->TextSize();
    const int before = MarqueeMotion.x;
    MarqueeMotion.Tick(Settings.ScrollTextMode, Marquee->width(), Marquee->height(), t.width(),
                       t.height());
    // A pass ends where the text comes back to the start: moving right (modes 0 and 2, the
    // bounce's second crossing) or left (mode 1) onto or over x = 0.
    const int after = MarqueeMotion.x;
    // For example, in mode 0 a move of x from -2 to 1 ends a pass, while a move from 5 to 3 does
    // not.
    const bool back = Settings.ScrollTextMode == 1 ? before > 0 && after <= 0
                                                   : before < 0 && after >= 0;
    // While something plays, the text keeps going past the start; only a hover pass with nothing
    // active ends here, and moveMarquee puts the text back to rest.
    if (back && !Player.IsActive()) {
        marqueePass_ = false;
        UpdateMarqueeMotion(); // rests at the start
        return;
    }
    Marquee->MoveText({MarqueeMotion.x, MarqueeMotion.y});
}

void TMain::UpdateMarqueeMotion() {
    if (!SongLabelMoveTimer) return; // still being built
    moveMarquee();
    syncDisplayTimer();
}

void TMain::syncDisplayTimer() {
    if (!DisplayTimer) return; // still being built
    if (DisplayAnimates())
        DisplayTimer->Start();
    else
        DisplayTimer->Stop();
}

bool TMain::DisplayAnimates() const {
    return Player.IsActive() && !Player.IsPaused() && PanelOnScreen();
}

void TMain::moveMarquee() {
    const QSize t = Marquee->TextSize();
    // Nobody sees the marquee in mini mode: it waits for the standard mode.
    const bool moves = !IsMiniMode() && Settings.ScrollTextMode != 3 &&
                       t.width() > Marquee->width() && (Player.IsActive() || marqueePass_);
    // For example, a 300-pixel title in the 194-pixel minimum box moves while playing, while a
    // 150-pixel title stands at x = 0.
    if (moves) {
        // Nobody sees a hidden or minimised window's marquee: it goes on from where it stood
        // when the window comes back.
        if (!PanelOnScreen())
            SongLabelMoveTimer->Stop();
        else
            SongLabelMoveTimer->Start();
        // Stopping the subscription leaves MarqueeMotion untouched, so a restart resumes the text
        // where it stood.
        return;
    }
    // Text that fits stands still (and centred in the still mode): nothing to tick for.
    SongLabelMoveTimer->Stop();
    // In mode 3 the motion itself places the still text.
    if (Settings.ScrollTextMode == 3)
        MarqueeMotion.Tick(3, Marquee->width(), Marquee->height(), t.width(), t.height());
    else {
        MarqueeMotion.x = 0;
        // For example, a box 13 pixels high with text 11 pixels high gives y = 1.
        MarqueeMotion.y = (Marquee->height() - t.height()) / 2;
    }
    const QPoint place(MarqueeMotion.x, MarqueeMotion.y);
    // An unchanged place costs no repaint.
    if (Marquee->TextPosition == place) return;
    Marquee->TextPosition = place;
    Marquee->update();
}

void TMain::UpdateDisplayAnimation() {
    PaintFrame->update(); // the first frame, or the still picture
    syncDisplayTimer();
}

void TMain::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    // Shown again, so the marquee and display resume.
    UpdateMarqueeMotion();
    UpdateDisplayAnimation();
}

void TMain::hideEvent(QHideEvent* event) {
    TSkinnedForm::hideEvent(event);
    // Hidden, so PanelOnScreen is false and both subscriptions stop.
    UpdateMarqueeMotion();
}

void TMain::changeEvent(QEvent* event) {
    TSkinnedForm::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // MinimizedChanged fires only when the minimised flag itself flips, not on maximise or
        // full-screen changes.
        const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        const bool now = windowState() & Qt::WindowMinimized;
        if (was != now) emit MinimizedChanged(now);
    }
    // A minimised window is not PanelOnScreen, so both animations follow the state; this is
    // skipped until buildPanel has made the subscription.
    if (event->type() == QEvent::WindowStateChange && SongLabelMoveTimer) {
        UpdateMarqueeMotion();
        UpdateDisplayAnimation();
    }
}

void TMain::resizeEvent(QResizeEvent* event) {
    TSkinnedForm::resizeEvent(event);
    if (!btnPlay) // still being built
        return;
    lbl_songTime->setFixedWidth(Settings.SongTimeInversed ? 190 : 184);
    placeTransportButtons();
}

void TMain::placeTransportButtons() {
    // The transport buttons sit around the centre of their panel.
    const int c = btnPlay->parentWidget()->width() / 2;
    // With c as the panel's centre, previous covers c-82..c-51, stop c-46..c-25, play c-23..c-2,
    // pause c..c+21 and next c+26..c+57, each 2 pixels from the top.
    btnPrev->move(c - 82, 2);
    btnStop->move(c - 46, 2);
    btnPlay->move(c - 23, 2);
    btnPause->move(c, 2);
    btnNext->move(c + 26, 2);
}

void TMain::ShowTempoPanel(bool on) {
    // The panel brings its own width: the window grows by it (up to its maximum) and the
    // controls keep their designed size at the minimum width.
    const bool was = TempoPanel->isVisibleTo(this);
    // When the panel already has the requested state nothing changes, so the window is never grown
    // twice.
    if (was == on) return;
    // rest is the width without the panel; with a panel width W, showing a 400-wide window asks
    // for 400 + W, and hiding it from 400 + W asks for 400 again.
    const int rest = width() - (was ? TTempoPanel::PanelWidth : 0);
    const int extra = on ? TTempoPanel::PanelWidth : 0;
    TempoPanel->setVisible(on);
    // The minimum is raised first so the resize below is not held at the old minimum; both values
    // are capped at the maximum width.
    setMinimumWidth(std::min(MinimumWidthWithoutTempo + extra, maximumWidth()));
    resize(std::clamp(rest + extra, minimumWidth(), maximumWidth()), height());
}

void TMain::RetranslateTexts() {
    if (TempoPanel) TempoPanel->RetranslateTexts();
    UpdateVolumeHint();
    UpdateTimeLabel();
}

void TMain::toggleWindow(QWidget* w) {
    if (!w || IsMiniMode()) return;
    w->setVisible(!w->isVisible());
    if (w->isVisible()) {
        // Only showing a window raises it and re-aligns the snapping; hiding one leaves the others
        // where they are.
        w->raise();
        WindowSnap::ReAlign();
    }
}

void TMain::SetMiniMode(bool value, bool startup) {
    TIniFile ini = ConfigIni();
    // PlanMiniMode decides every window's visibility from the target mode, the startup flag, the
    // current mode, the peers shown now and those saved in the ini; the saved set is written back
    // only when the plan asks for it.
    const TMiniModePlan plan = PlanMiniMode(
        value, startup, Settings.IsMiniMode,
        {shown(Peers.Eq), shown(Peers.Playlist), shown(Peers.Visualizer), shown(Peers.MediaLibrary)},
        ReadWindowVisibility(ini));
    if (plan.WriteVisibility) WriteWindowVisibility(ini, plan.Saved);
    Settings.IsMiniMode = value;
    // In mini mode the application's main window becomes the mini player; otherwise it is this
    // window.
    SetApplicationMainWindow(value ? static_cast<QWidget*>(Peers.MiniMain) : this);
    // A hidden window does not snap: each window's snapping follows its visibility.
    if (!plan.MiniVisible && Peers.MiniMain) Peers.MiniMain->hide();
    setVisible(plan.MainVisible);
    if (Peers.Eq) {
        Peers.Eq->setVisible(plan.Secondary.Eq);
        // The equalizer lays its bands out again for the size it is shown at.
        QResizeEvent resize(Peers.Eq->size(), Peers.Eq->size());
        QCoreApplication::sendEvent(Peers.Eq, &resize);
    }
    if (Peers.Playlist) Peers.Playlist->setVisible(plan.Secondary.Playlist);
    if (Peers.Visualizer) Peers.Visualizer->setVisible(plan.Secondary.Visualizer);
    if (Peers.MediaLibrary) Peers.MediaLibrary->setVisible(plan.Secondary.MediaLibrary);
    // The mini player is shown last, once every other window has its new visibility.
    if (plan.MiniVisible && Peers.MiniMain) Peers.MiniMain->show();
    // The marquee and the display animate only while this window is shown.
    UpdateMarqueeMotion();
    UpdateDisplayAnimation();
    WindowSnap::ReAlign();
    for (QWidget* w : std::initializer_list<QWidget*>{this, Peers.MiniMain, Peers.Eq, Peers.Playlist,
                                                      Peers.Visualizer, Peers.MediaLibrary})
        if (shown(w)) w->update();
    // ModeSwitched hears of the change only after every window has been placed and repainted.
    if (Peers.ModeSwitched) Peers.ModeSwitched();
}

bool TMain::FormCloseQuery() {
    // During a burn the close is refused, and CloseRefusedWhileBurning stays set for whoever asked
    // to close.
    if (Peers.Burning && Peers.Burning()) {
        CloseRefusedWhileBurning = true;
        QMessageBox::information(this, LangText(SApplicationName),
                                 LangText(SCantCloseWhileBurning));
        return false;
    }
    // From here the close goes ahead: the channel and all three timers stop before the settings
    // are gathered.
    Player.Release();
    SongLabelMoveTimer->Stop();
    TrackBarTimer->stop();
    DisplayTimer->Stop();

    LogDebug("Shutdown: saving the main window's settings");
    Settings.Top = y();
    Settings.Left = x();
    // The bars' current values are what gets saved, not the values Settings held before.
    Settings.VisualMode = PaintFrame->VisualMode;
    Settings.Volume = volumeTrackBar->value();
    Settings.Balance = Balance->value();
    Settings.Tempo = TbTempo->value();
    Settings.Pitch = PitchBar->value();
    Settings.Samplerate = tbSamplerate->value();
    Settings.Repeat = Player.IsRepeating();
    Settings.Random = Player.IsShuffling();
    Settings.Mute = Player.IsMuted();
    TIniFile ini = ConfigIni();
    // The visibility of this window and of each peer is saved before the loops below hide them
    // all.
    SaveMainSettings(ini, Settings, isVisible(),
                     {shown(Peers.Eq), shown(Peers.Playlist), shown(Peers.Visualizer),
                      shown(Peers.MediaLibrary)});

    for (QWidget* w : std::initializer_list<QWidget*>{this, Peers.MiniMain, Peers.Eq,
                                                      Peers.Playlist, Peers.Visualizer,
                                                      Peers.MediaLibrary, Peers.Options,
                                                      Peers.Debug})
        if (w) w->hide();
    // Each window saves its own state in its close query.
    for (QWidget* w : std::initializer_list<QWidget*>{Peers.MiniMain, Peers.Eq, Peers.Visualizer,
                                                      Peers.Options, Peers.Playlist,
                                                      Peers.MediaLibrary})
        if (w) w->close();
    // The engine stops only after every window has closed and saved its state, and only if it
    // started.
    if (!EngineFailed) OrvStop();
    LogDebug("Shutdown: windows closed");
    // The quit is queued, so it runs after this query returns true and the close completes.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}
