/*
 * Shows a compact player window that mirrors the main window's transport state and passes every
 * command back to it. The title bar holds a mode switch and a quit button; below it a seek gauge
 * copies the main window's seek bar, and a button row either calls TMain's transport methods or
 * clicks the main window's own toggle buttons. The transport's signals keep the checks, the volume
 * and the title in step, while the gauge refreshes only while this window is visible and catches
 * up in showEvent. The volume bar's pop-up state lives in volumePopup_, and applyVolumePopup puts
 * that state on screen after each event.
 */
#include "TMiniMain.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "LangConsts.h"
#include "MainSettings.h"
#include "MainWidgets.h"
#include "NowPlaying.h"
#include "PlaybackLang.h"
#include "PlaybackTexts.h"
#include "SkinIcons.h"
#include "TMain.h"
#include "TickSlider.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// The buttons are smaller than the main window's: the icons shrink with them.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& icon,
                        const QString& hint, bool checkable = false) {
    // The icon is drawn at 22x16 inside a fixed 24x20 button. NoFocus means a click leaves the
    // keyboard focus where it was.
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    SkinIcons::Set(b, icon, QSize(22, 16));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setCheckable(checkable);
    b->setFixedSize(24, 20);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TMiniMain::TMiniMain(TMain& main)
    : TSkinnedForm({"MiniMain",
                    LangText(SApplicationName),
                    {292, 69},
                    {292, 69},
                    {292, 69},
                    false,
                    false,
                    false,
                    "MiniMode",
                    {"*.SkinSection", "lbl_songTime.Caption"}}),
      Main(main) {
    // This cast relies on the skinned form's top panel having a horizontal layout.
    auto* top = static_cast<QHBoxLayout*>(TopPanel()->layout());
    btnMiniMode = makeButton(TopPanel(), "btnMiniMode", "Maximize", LangText(SStandardMode));
    spbtn_close = makeButton(TopPanel(), "spbtn_close", "exit", LangText(SQuit));
    for (QToolButton* b : {btnMiniMode, spbtn_close}) {
        // These sizes override the 24x20 and 22x16 that makeButton set, so they must come after
        // it.
        b->setFixedSize(18, 18);
        b->setIconSize(QSize(12, 12));
        top->addWidget(b);
    }
    // The main window decides the mode, and false marks this call as outside the start sequence.
    connect(btnMiniMode, &QToolButton::clicked, this,
            [this] { Main.SetMiniMode(!Main.IsMiniMode(), false); });
    connect(spbtn_close, &QToolButton::clicked, this, &TMiniMain::Quit);

    auto* rows = new QVBoxLayout(Content());
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    ProgressBar1 = new TSeekBar(Content());
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setMaximumHeight(14);
    ProgressBar1->setFixedHeight(14);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    // The gauge stays disabled until UpdateGauge copies the main seek bar's enabled state.
    ProgressBar1->setEnabled(false);
    // The main window's seek handlers with this gauge's own range.
    ProgressBar1->OnPress = [this] { Main.seekStarted(); };
    // Positions can go straight to the main window because UpdateGauge gives this gauge the same
    // 64-bit range as the main bar. The friend declaration in TMain grants access to seekStarted
    // and seekFinished.
    ProgressBar1->OnDrag = [this](int64_t p) { Main.UpdateProgressBar(p); };
    ProgressBar1->OnRelease = [this] { Main.seekFinished(); };
    rows->addWidget(ProgressBar1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    btnRepeat = makeButton(Content(), "btnRepeat", "Repeat", "Repeat", true);
    btnShuffle = makeButton(Content(), "btnShuffle", "ShuffleOff", "Shuffle", true);
    btnPrev = makeButton(Content(), "btnPrev", "previous_but", "Previous");
    btnStop = makeButton(Content(), "btnStop", "Stop_but", "Stop");
    btnPlay = makeButton(Content(), "btnPlay", "Play_but", LangText(SPlay));
    btnPause = makeButton(Content(), "btnPause", "pause_but", LangText(SPause));
    btnNext = makeButton(Content(), "btnNext", "next_but", "Next");
    btnMute = makeButton(Content(), "btnMute", "UnMute", "Mute", true);
    btnShowVolume = makeButton(Content(), "btnShowVolume", "Volume", "Volume");
    // Repeat and shuffle sit on the left, the transport buttons in the centre, and mute and volume
    // on the right, with stretches between the groups.
    for (QToolButton* b : {btnRepeat, btnShuffle})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QToolButton* b : {btnPrev, btnStop, btnPlay, btnPause, btnNext})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnMute);
    buttons->addWidget(btnShowVolume);
    rows->addLayout(buttons);

    connect(btnPlay, &QToolButton::clicked, this, [this] { Main.PlayItem(); });
    connect(btnPause, &QToolButton::clicked, this, [this] { Main.PauseItem(); });
    connect(btnStop, &QToolButton::clicked, this, [this] { Main.StopItem(); });
    connect(btnNext, &QToolButton::clicked, this, [this] { Main.PlayNext(); });
    connect(btnPrev, &QToolButton::clicked, this, [this] { Main.PlayPrev(); });
    // The main window's handlers toggle the state; the transport's signals check the buttons.
    connect(btnRepeat, &QToolButton::clicked, this, [this] { Main.btnRepeat->click(); });
    connect(btnShuffle, &QToolButton::clicked, this, [this] { Main.btnShuffle->click(); });
    connect(btnMute, &QToolButton::clicked, this, [this] { Main.btnMute->click(); });

    // The volume bar pops up over the window's bottom-right corner.
    auto* bar = new TTickSlider(Qt::Horizontal, Content());
    bar->Decorations = TTickSlider::VolumeWedge;
    volumeTrackBar = bar;
    volumeTrackBar->setObjectName("volumeTrackBar");
    volumeTrackBar->setRange(0, 100);
    volumeTrackBar->setPageStep(1);
    volumeTrackBar->setSingleStep(1);
    volumeTrackBar->setFixedSize(110, 20);
    // The bar starts from the main bar's value and enabled state. Later changes arrive through
    // VolumeChanged and MuteChanged.
    volumeTrackBar->setValue(Main.volumeTrackBar->value());
    volumeTrackBar->setEnabled(Main.volumeTrackBar->isEnabled());
    volumeTrackBar->hide();
    VolumeTimer = new QTimer(this);
    VolumeTimer->setObjectName("VolumeTimer");
    // The timer is single-shot at 2000 ms. On timeout the pop-up state decides whether the bar
    // goes away.
    VolumeTimer->setInterval(2000);
    VolumeTimer->setSingleShot(true);
    connect(VolumeTimer, &QTimer::timeout, this, [this] {
        volumePopup_.TimerFired();
        applyVolumePopup();
    });
    connect(btnShowVolume, &QToolButton::clicked, this, [this] {
        volumePopup_.Toggle();
        applyVolumePopup();
        // Giving the bar focus lets the arrow keys act on it and lets its FocusOut dismiss it.
        if (volumePopup_.Shown()) volumeTrackBar->setFocus();
    });
    // A change by the user: the main window's handler sets the volume from this bar.
    connect(volumeTrackBar, &QSlider::valueChanged, this, [this](int v) {
        // The guard skips a redundant set. The VolumeChanged echo sets this bar with its signals
        // blocked, so the change does not loop back.
        if (Main.volumeTrackBar->value() != v) Main.volumeTrackBar->setValue(v);
        ShowVolumeHint();
    });
    // The filter watches both the button and the bar for Enter, Leave and FocusOut, which drive
    // the pop-up.
    for (QWidget* w : {static_cast<QWidget*>(btnShowVolume), static_cast<QWidget*>(volumeTrackBar)})
        w->installEventFilter(this);

    connectTransport();
    setFocusPolicy(Qt::StrongFocus);
    // The position is read from the config together with the screen size and this window's size.
    move(ReadMiniPosition(ConfigIni(), ScreenSize(), size()));
}

void TMiniMain::connectTransport() {
    TTransport& player = Main.Transport();
    // The current states are copied before connecting, so the buttons are right even before any
    // change signal arrives.
    btnRepeat->setChecked(player.IsRepeating());
    btnShuffle->setChecked(player.IsShuffling());
    btnMute->setChecked(player.IsMuted());
    connect(&player, &TTransport::RepeatChanged, btnRepeat, &QToolButton::setChecked);
    connect(&player, &TTransport::ShuffleChanged, btnShuffle, &QToolButton::setChecked);
    connect(&player, &TTransport::MuteChanged, this, [this](bool muted) {
        btnMute->setChecked(muted);
        // setChecked alone leaves the icon unchanged, so the icon is swapped here.
        SkinIcons::Set(btnMute, muted ? "Mute" : "UnMute");
        // While muted the bar is disabled, and keyPressEvent then ignores Up and Down.
        volumeTrackBar->setEnabled(!muted);
    });
    connect(&player, &TTransport::VolumeChanged, this, [this](int v) {
        // The blocker keeps valueChanged from firing, so an outside change neither writes back to
        // the main bar nor pops up the hint.
        const QSignalBlocker block(volumeTrackBar);
        volumeTrackBar->setValue(v);
        volumeTrackBar->setToolTip(VolumeHintText(v));
    });
    // The title panel shows what plays, cut to the room left beside its two buttons.
    connect(&player, &TTransport::MarqueeMessage, this, [this](const QString& text) {
        // The text is elided at 220 pixels, and the tooltip keeps the full text.
        SetTitle(TopPanel()->fontMetrics().elidedText(text, Qt::ElideRight, 220));
        TopPanel()->setToolTip(text);
    });
    connect(&player, &TTransport::PositionRange, this, [this] { UpdateGauge(); });
    // Each tick of the main window's position timer and each drag show here.
    connect(Main.ProgressBar1, &QProgressBar::valueChanged, this, [this] { UpdateGauge(); });
    connect(&Main, &TMain::TimeLabelChanged, this, &TMiniMain::UpdateGauge);
}

void TMiniMain::UpdateGauge() {
    if (!isVisible()) return; // the show picks the state up
    const TSeekBar* source = Main.ProgressBar1;
    // The range is set before the position so that the position lands inside the new range.
    ProgressBar1->SetRange64(source->Minimum64(), source->Maximum64());
    ProgressBar1->SetPosition64(source->Position64());
    ProgressBar1->setEnabled(source->isEnabled());
    // The gauge shows the main window's time label text as its own text.
    ProgressBar1->setFormat(Main.TimeLabelText());
}

void TMiniMain::ShowVolumeHint() {
    // The tooltip text is always refreshed, but the floating hint appears only while the window is
    // visible, for 2000 ms.
    const QString text = VolumeHintText(volumeTrackBar->value());
    volumeTrackBar->setToolTip(text);
    if (!isVisible()) return;
    const QRect bar(volumeTrackBar->mapToGlobal(QPoint(0, 0)), volumeTrackBar->size());
    QToolTip::showText(MiniVolumeHintPos(bar), text, volumeTrackBar, {}, 2000);
}

void TMiniMain::Quit() {
    // The main window may refuse (a disc is being written); then this window stays, so the
    // program keeps a window. When it accepts, its shutdown closes this one.
    if (Main.close() && isVisible()) close();
}

void TMiniMain::placeVolumeBar() {
    // The bar is a child of Content(), so the button's position is mapped into Content's
    // coordinates.
    const QRect button(btnShowVolume->mapTo(Content(), QPoint(0, 0)), btnShowVolume->size());
    volumeTrackBar->move(MiniVolumeBarPos(button, volumeTrackBar->size()));
}

void TMiniMain::applyVolumePopup() {
    // An already visible bar is not placed again, so repeated Enter events don't move it. raise()
    // puts it above the button row it overlaps.
    if (volumePopup_.Shown() && !volumeTrackBar->isVisible()) {
        placeVolumeBar();
        volumeTrackBar->show();
        volumeTrackBar->raise();
    } else if (!volumePopup_.Shown()) {
        volumeTrackBar->hide();
    }
    // The timer is started or stopped only when its state differs from the pop-up's, so a running
    // countdown is not restarted.
    if (volumePopup_.TimerRunning() != VolumeTimer->isActive())
        volumePopup_.TimerRunning() ? VolumeTimer->start() : VolumeTimer->stop();
}

bool TMiniMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnShowVolume || watched == volumeTrackBar) {
        switch (event->type()) {
        case QEvent::Enter:
            volumePopup_.MouseEntered();
            applyVolumePopup();
            break;
        case QEvent::Leave:
            // The first two arguments say whether the pointer moved onto the other watched widget.
            // For example, leaving the button for the bar gives false, true. The third reports an
            // active mouse grab, such as a drag on the slider.
            volumePopup_.MouseLeft(btnShowVolume->underMouse() && watched != btnShowVolume,
                                   volumeTrackBar->underMouse() && watched != volumeTrackBar,
                                   QWidget::mouseGrabber() != nullptr);
            applyVolumePopup();
            break;
        case QEvent::FocusOut:
            // The click on the button that hides the bar takes the focus too: leave it to
            // the button.
            if (watched == volumeTrackBar && !btnShowVolume->underMouse()) {
                volumePopup_.Dismiss();
                applyVolumePopup();
            }
            break;
        default:
            break;
        }
    }
    // The event is always passed on; the filter only observes it.
    return TSkinnedForm::eventFilter(watched, event);
}

void TMiniMain::keyPressEvent(QKeyEvent* event) {
    // Each key moves the volume by one singleStep, for example from 50 to 51, and QSlider keeps
    // the value within 0 to 100. The key is accepted even while the bar is disabled, so it never
    // reaches the base form.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        if (volumeTrackBar->isEnabled())
            volumeTrackBar->setValue(volumeTrackBar->value() +
                                     (event->key() == Qt::Key_Up ? 1 : -1) *
                                         volumeTrackBar->singleStep());
        event->accept();
        return;
    }
    TSkinnedForm::keyPressEvent(event);
}

void TMiniMain::mousePressEvent(QMouseEvent* event) {
    // A click on the window's body puts the volume bar away.
    if (volumePopup_.Shown()) {
        volumePopup_.Dismiss();
        applyVolumePopup();
    }
    TSkinnedForm::mousePressEvent(event);
}

void TMiniMain::resizeEvent(QResizeEvent* event) {
    TSkinnedForm::resizeEvent(event);
    // The pop-up keeps its place beside the volume button when the layout changes.
    if (volumeTrackBar && volumeTrackBar->isVisible()) placeVolumeBar();
}

void TMiniMain::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    // This catches up on the gauge updates that UpdateGauge skipped while the window was hidden.
    UpdateGauge();
}

void TMiniMain::RetranslateTexts() {
    // Only the two title buttons get their tooltips through LangText here.
    btnMiniMode->setToolTip(LangText(SStandardMode));
    spbtn_close->setToolTip(LangText(SQuit));
}

bool TMiniMain::FormCloseQuery() {
    // The position is saved, and the query always returns true, so this window never holds up
    // closing.
    TIniFile ini = ConfigIni();
    WriteMiniPosition(ini, pos());
    LogDebug("Closed MiniMain");
    return true;
}
