/*
 * Runs the visualizer window. Its picture area shows a playing video's frames with subtitles;
 * otherwise a plug-in's widget; otherwise a dual oscilloscope fed with the main window's samples.
 * A strip holds a seek gauge and transport buttons, and a context menu offers full-screen, aspect,
 * subtitle and DVD commands. TVideoArea paints whichever applies and hands mouse and resize events
 * to its owner, which reaches the rest of the player only through the callbacks in Links. The
 * scope is redrawn by VisTimer, which syncVisTimer runs only while a plug-in start is pending, no
 * plug-in view is set, no video is open and the window is visible. Full screen adds an
 * application-wide event filter and a 100 ms away timer that hide the cursor and strip after
 * inactivity.
 */
#include "TVisualizer.h"
#include "SkinIcons.h"
#include "CommonProc.h"
#include "DualOscilloscope.h"
#include "IniFile.h"
#include "SeekBar.h"
#include "VideoLang.h"
#include "VideoPlayer.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {
// Fixed height of the control strip along the area's bottom edge. It also caps the seek gauge's
// height.
constexpr int ControllersHeight = 40;
}

// The picture area: video frames, the oscilloscope, subtitles on top.
class TVideoArea : public QWidget {
public:
    // Opaque because every paint path covers what it exposes (or a plug-in's child widget does),
    // so Qt need not clear the area first. Mouse tracking lets moves without a button reach the
    // strip and away logic.
    TVideoArea(TVisualizer* owner, QWidget* parent) : QWidget(parent), Owner(owner) {
        setObjectName("VideoWindow");
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    // Fills the letterbox bars and an empty area. SetBackColor sets it together with the scope's
    // background.
    QColor Background = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override {
        // The scope is resized before renderScope so the new buffer is drawn at the new size. The
        // plug-in view and the strip then follow the new rectangle.
        if (Owner->Scope) {
            // Also scales the traces to the (capped) picture's height.
            Owner->Scope->SetResize(width(), height());
            Owner->renderScope(false);
        }
        if (Owner->Plugin) Owner->Plugin->setGeometry(rect());
        Owner->placeControllers();
    }
    void mouseMoveEvent(QMouseEvent* e) override { Owner->videoMouse(e, false); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Owner->videoMouse(e, true);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) Owner->toggleFullScreen();
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        // The menu opens in windowed mode too; toggling full screen is one of its entries.
        Owner->FullScreenMenu->popup(e->globalPos());
    }

private:
    void paintSubtitle(QPainter& p);
    TVisualizer* Owner;
};

void TVideoArea::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Video wins over a plug-in and the scope, so the video is checked first.
    if (Owner->IsVideoPlaying()) {
        const QImage frame = Owner->Video->CurrentFrame();
        // The rectangle is letterboxed or stretched according to KeepAspect and the video's pixel
        // aspect. An empty one means nothing can be drawn.
        const QRect r = PictureRect(size(), frame.size(), Owner->KeepAspect, Owner->Video->PixelAspect());
        // Only the bars around the picture need the background.
        if (r.isEmpty()) {
            p.fillRect(rect(), Background);
        } else {
            const QRegion bars = QRegion(rect()).subtracted(r);
            for (const QRect& b : bars) p.fillRect(b, Background);
            p.drawImage(r, frame);
        }
        paintSubtitle(p);
        // Emitted once per opened video: VideoOpened clears PictureShown, and only a non-null
        // frame sets it again.
        if (!frame.isNull() && !Owner->PictureShown) {
            Owner->PictureShown = true;
            emit Owner->FirstPictureShown();
        }
        return;
    }
    // Returning without painting relies on the plug-in's child widget covering the whole area,
    // which SetPluginView and resizeEvent keep true.
    if (Owner->Plugin) return; // the plug-in's widget covers the area
    if (!Owner->Scope) {
        p.fillRect(rect(), Background);
        return;
    }
    // The frame was drawn by the tick; a paint only copies what it exposes. Bars outside
    // the scope's capped buffer get the background.
    const QImage& image = Owner->Scope->Buffer();
    const QRect buffer(Owner->Scope->TargetOrigin(), image.size());
    // Only the exposed part outside the buffer is filled, so a small repaint of the traces costs
    // no fill.
    for (const QRect& b : event->region().subtracted(buffer)) p.fillRect(b, Background);
    // The buffer is opaque and in the backing store's own format: each rectangle is a row
    // copy. Under a clip of several rectangles Qt would blend it span by span on its thread
    // pool instead, so every rectangle gets its own clip.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRegion exposed = event->region().intersected(buffer);
    for (const QRect& r : exposed) {
        // A single rectangle needs no clip; the painter's own clip from the paint event already
        // bounds it.
        if (exposed.rectCount() > 1) p.setClipRect(r);
        // The source is in buffer coordinates. Example: with the buffer at origin (0,20), an
        // exposed rectangle at (10,30) copies from (10,10) of the image.
        p.drawImage(r.topLeft(), image, r.translated(-buffer.topLeft()));
    }
}

void TVideoArea::paintSubtitle(QPainter& p) {
    const QString text = Owner->SubtitleText;
    if (text.isEmpty()) return;
    // The font first: the measure must use the size the text is drawn with.
    QFont font("Arial");
    font.setBold(true);
    font.setPointSize(std::max(1, SubtitleFontPoints(width())));
    p.setFont(font);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QRect area(0, 0, width(), height());
    // Measures the wrapped block across the full width; only its height is used, because the
    // target spans the width and centres the lines itself.
    const QRect block = p.boundingRect(area, flags, text);
    const int stripHeight = Owner->Controllers ? Owner->Controllers->height() : 0;
    // SubtitleTop is given the strip's height and the full-screen state, so the text can be placed
    // with the strip in mind.
    const int top = SubtitleTop(height(), block.height(), Owner->FFullScreen(), stripHeight);
    const QRect target(0, top, width(), block.height());
    // A thin dark outline keeps white text readable on a bright picture.
    p.setPen(QColor(0, 0, 0, 200));
    // Four one-pixel offsets in translucent black form the outline before the white text is drawn
    // over them.
    for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        p.drawText(target.translated(d), flags, text);
    p.setPen(Qt::white);
    p.drawText(target, flags, text);
}

// ---- window ----

TVisualizer::TVisualizer()
    : TSkinnedForm({"Visualizer", "Visualizer", {400, 170}, {400, 170}, {}, true, true, false}) {
    Clock.start();
    // Away reads time through ClockFunc, not Clock directly, so a clock passed to SetClock also
    // drives the away logic.
    ClockFunc = [this] { return Clock.elapsed(); };
    Away = std::make_unique<TAwayWatch>([this] { return ClockFunc(); });
    // Default placement. Example: on a 1920 by 1080 screen with a 400 by 170 window, the top is
    // 540-170+170 = 540 and the left is 960-400+400 = 960.
    LoadPlacement(
        "VisGen", {400, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 - w.height() + 170; },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width() + 400; });

    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(0, 0, 0, 0);
    Area = new TVideoArea(this, Content());
    layout->addWidget(Area);

    // The full-screen button sits left of the hide button.
    VisFullscreen = new QToolButton(TopPanel());
    VisFullscreen->setObjectName("Vis_Fullscreen");
    SkinIcons::Set(VisFullscreen, "Fullscreen");
    VisFullscreen->setAutoRaise(true);
    if (auto* top = qobject_cast<QHBoxLayout*>(TopPanel()->layout()))
        top->insertWidget(std::max(0, top->count() - 1), VisFullscreen);
    connect(VisFullscreen, &QToolButton::clicked, this, [this] {
        FullScreen.Enter();
        MakeFullScreen(true);
    });
    if (HideButton()) {
        HideButton()->setObjectName("Vis_Hide");
        // Drops every existing connection from the hide button to this window, so hiding goes only
        // through the handler below, which stops the plug-in first.
        disconnect(HideButton(), nullptr, this, nullptr);
        connect(HideButton(), &QToolButton::clicked, this, [this] {
            StopPlugin();
            hide();
        });
    }
    // Lets eventFilter catch double-clicks on the title panel to toggle full screen.
    TopPanel()->installEventFilter(this);

    const TIniFile ini = ConfigIni();
    const bool startFull = ini.ReadBool("VisGen", "Fullscreen", false);
    KeepAspect = ini.ReadBool("VisGen", "AspectRatio", true);

    buildMenu();
    // The check states are set only after buildMenu, because the actions do not exist before it.
    CtxSubtitleShow->setChecked(ini.ReadBool("VisGen", "ShowSubtitles", true));
    (KeepAspect ? CtxAspectLetter : CtxAspectStretched)->setChecked(true);
    buildControllers();
    Controllers->hide();
    // A disabled gauge ignores the mouse (dragTo returns early).
    ProgressBar1->setEnabled(false);

    // The area may still be zero-sized before layout, so the scope gets at least one pixel each
    // way.
    Scope = std::make_unique<TDualOscilloscope>(std::max(1, Area->width()), std::max(1, Area->height()));
    Scope->ScopeOff = Area->height() / 4;
    Scope->DrawRes = 2;
    // Draws the buffer without asking for a repaint; the first paint copies it.
    renderScope(false); // the flat trace until something plays

    SubtitleTimer.setInterval(200);
    connect(&SubtitleTimer, &QTimer::timeout, this, &TVisualizer::subtitleTick);
    AwayTimer.setInterval(100);
    connect(&AwayTimer, &QTimer::timeout, this, &TVisualizer::awayTick);

    updateSubtitleSwitch();
    RetranslateTexts();
    // The saved full-screen state is restored last, after the menu, the strip and the scope exist,
    // since MakeFullScreen uses them.
    if (startFull) {
        FullScreen.Set(true);
        MakeFullScreen(true);
    }
}

TVisualizer::~TVisualizer() {
    // Full screen installs this window as an application-wide filter; removing it here keeps
    // events from reaching a destroyed window.
    qApp->removeEventFilter(this);
}

QWidget* TVisualizer::VideoWindow() const {
    return Area;
}

void TVisualizer::SetClock(TMsClock clock) {
    ClockFunc = std::move(clock);
    Away->SetActive(Away->IsActive());
}

void TVisualizer::buildMenu() {
    FullScreenMenu = new QMenu(this);
    FullScreenMenu->setObjectName("FullScreenMenu");
    // Actions start without text; RetranslateTexts fills in every caption.
    auto item = [](QMenu* menu, const char* name, bool checkable = false) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    CtxSwitchFullscreen = item(FullScreenMenu, "CtxSwitchFullscreen", true);
    connect(CtxSwitchFullscreen, &QAction::triggered, this, [this] {
        // The check mark follows the state, not the click.
        CtxSwitchFullscreen->setChecked(FFullScreen());
        toggleFullScreen();
    });

    QMenu* aspect = FullScreenMenu->addMenu(QString());
    CtxAspectRatio = aspect->menuAction();
    CtxAspectRatio->setObjectName("CtxAspectRatio");
    // The group makes stretched and letterboxed exclusive, like radio items.
    auto* aspectGroup = new QActionGroup(this);
    CtxAspectStretched = item(aspect, "CtxAspectStretched", true);
    CtxAspectLetter = item(aspect, "CtxAspectLetter", true);
    aspectGroup->addAction(CtxAspectStretched);
    aspectGroup->addAction(CtxAspectLetter);
    connect(CtxAspectStretched, &QAction::triggered, this, [this] {
        KeepAspect = false;
        Area->update();
    });
    connect(CtxAspectLetter, &QAction::triggered, this, [this] {
        KeepAspect = true;
        Area->update();
    });

    QMenu* subtitle = FullScreenMenu->addMenu(QString());
    CtxSubtitle = subtitle->menuAction();
    CtxSubtitle->setObjectName("CtxSubtitle");
    CtxSubtitleLoad = item(subtitle, "CtxSubtitleLoad");
    CtxSubtitleShow = item(subtitle, "CtxSubtitleShow", true);
    connect(CtxSubtitleLoad, &QAction::triggered, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, LangText(SOpenSubtitles), QString(),
                                                          FilterSubtitles);
        // A cancelled dialog returns an empty name, and nothing is loaded.
        if (!file.isEmpty()) LoadSubtitles(file);
    });
    connect(CtxSubtitleShow, &QAction::triggered, this, [this] { updateSubtitleSwitch(); });

    QMenu* dvd = FullScreenMenu->addMenu(QString());
    CtxDVDControls = dvd->menuAction();
    CtxDVDControls->setObjectName("CtxDVDControls");
    QMenu* go = dvd->addMenu(QString());
    CtxDVDGoto = go->menuAction();
    CtxDVDGoto->setObjectName("CtxDVDGoto");
    CtxDVDRoot = item(go, "CtxDVDRoot");
    CtxDVDTitle = item(go, "CtxDVDTitle");
    CtxDVDPrevious = item(go, "CtxDVDPrevious");
    CtxDVDNext = item(go, "CtxDVDNext");
    QMenu* speed = dvd->addMenu(QString());
    CtxDVDspeed = speed->menuAction();
    CtxDVDspeed->setObjectName("CtxDVDspeed");
    auto* speedGroup = new QActionGroup(this);
    CtxDVDRewind = item(speed, "CtxDVDRewind", true);
    CtxDVDNormal = item(speed, "CtxDVDNormal", true);
    CtxDVDFoward = item(speed, "CtxDVDFoward", true);
    for (QAction* a : {CtxDVDRewind, CtxDVDNormal, CtxDVDFoward}) speedGroup->addAction(a);
    CtxDVDNormal->setChecked(true);
    // Pairs each DVD item with its command. Each lambda copies its command, since a structured
    // binding cannot be captured directly before C++20.
    const std::pair<QAction*, TDvdCommand> commands[] = {
        {CtxDVDRoot, TDvdCommand::RootMenu},          {CtxDVDTitle, TDvdCommand::TitleMenu},
        {CtxDVDPrevious, TDvdCommand::PreviousChapter}, {CtxDVDNext, TDvdCommand::NextChapter},
        {CtxDVDRewind, TDvdCommand::Rewind},          {CtxDVDNormal, TDvdCommand::Normal},
        {CtxDVDFoward, TDvdCommand::FastForward}};
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this, [this, command = command] { DvdCommand(command); });
}

void TVisualizer::buildControllers() {
    Controllers = new QWidget(Area);
    Controllers->setObjectName("Controllers");
    Controllers->setAutoFillBackground(true);
    Controllers->setMouseTracking(true);
    auto* row = new QHBoxLayout(Controllers);
    row->setContentsMargins(6, 4, 6, 4);
    ProgressBar1 = new TSeekBar(Controllers);
    ProgressBar1->setMaximumHeight(ControllersHeight);
    ProgressBar1->setMinimumHeight(14);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->OnPress = [this] {
        if (Links.SeekPress) Links.SeekPress();
    };
    // The gauge follows the mouse at once; the main window's bar follows through the link.
    ProgressBar1->OnDrag = [this](int64_t p) {
        ProgressBar1->SetPosition64(p);
        if (Links.SeekDrag) Links.SeekDrag(p);
    };
    ProgressBar1->OnRelease = [this] {
        if (Links.SeekRelease) Links.SeekRelease();
    };
    row->addWidget(ProgressBar1, 1);
    // Takes a pointer to a member of Links, so each click reads that callback when it happens. An
    // empty callback makes the button do nothing.
    auto button = [&](QToolButton*& b, const char* name, const QString& icon,
                      std::function<void()> TVisualizerLinks::*link) {
        b = new QToolButton(Controllers);
        b->setObjectName(name);
        SkinIcons::Set(b, icon);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, link] {
            if (Links.*link) (Links.*link)();
        });
        row->addWidget(b);
    };
    // The main window's icons.
    button(btnPrev, "btnPrev", "previous_but", &TVisualizerLinks::Prev);
    button(btnStop, "btnStop", "Stop_but", &TVisualizerLinks::Stop);
    button(btnPlay, "btnPlay", "Play_but", &TVisualizerLinks::Play);
    button(btnPause, "btnPause", "pause_but", &TVisualizerLinks::Pause);
    button(btnNext, "btnNext", "next_but", &TVisualizerLinks::Next);
    placeControllers();
}

void TVisualizer::UpdateGauge(int64_t position) {
    ProgressBar1->SetPosition64(position);
    // The gauge's text comes from the TimeText link at each update, or is blank without it.
    ProgressBar1->setFormat(Links.TimeText ? Links.TimeText() : QString());
}

void TVisualizer::placeControllers() {
    if (!Controllers || !Area) return;
    // Example: in a 400 by 170 area the strip occupies y 130 to 170 across the full width.
    Controllers->setGeometry(0, Area->height() - ControllersHeight, Area->width(), ControllersHeight);
}

void TVisualizer::RetranslateTexts() {
    SetTitle(LangText(SVisCaption));
    if (HideButton()) HideButton()->setToolTip(LangText(SVisHide));
    VisFullscreen->setToolTip(LangText(SVisFullscreenHint));
    btnPrev->setToolTip(LangText(SVisPrevious));
    btnStop->setToolTip(LangText(SVisStop));
    btnPlay->setToolTip(LangText(SVisPlay));
    btnPause->setToolTip(LangText(SVisPause));
    btnNext->setToolTip(LangText(SVisNext));
    const std::pair<QAction*, const TLangConst*> texts[] = {
        {CtxSwitchFullscreen, &SCtxSwitchFullscreen}, {CtxAspectRatio, &SCtxAspectRatio},
        {CtxAspectStretched, &SCtxAspectStretched},   {CtxAspectLetter, &SCtxAspectLetter},
        {CtxSubtitle, &SCtxSubtitle},                 {CtxSubtitleLoad, &SCtxSubtitleLoad},
        {CtxSubtitleShow, &SCtxSubtitleShow},         {CtxDVDControls, &SCtxDVDControls},
        {CtxDVDGoto, &SCtxDVDGoto},                   {CtxDVDRoot, &SCtxDVDRoot},
        {CtxDVDTitle, &SCtxDVDTitle},                 {CtxDVDPrevious, &SCtxDVDPrevious},
        {CtxDVDNext, &SCtxDVDNext},                   {CtxDVDspeed, &SCtxDVDspeed},
        {CtxDVDRewind, &SCtxDVDRewind},               {CtxDVDNormal, &SCtxDVDNormal},
        {CtxDVDFoward, &SCtxDVDFoward}};
    // Captions are applied through the table so a language change reaches every menu item.
    for (const auto& [action, text] : texts) action->setText(LangText(*text));
}

bool TVisualizer::FormCloseQuery() {
    // Full screen is left first, so SavePlacement stores the windowed geometry rather than the
    // screen's.
    if (FFullScreen()) {
        showNormal();
        if (NormalGeometry.isValid()) setGeometry(NormalGeometry);
    }
    SavePlacement("VisGen");
    TIniFile ini = ConfigIni();
    ini.WriteBool("VisGen", "Fullscreen", FFullScreen());
    ini.WriteBool("VisGen", "AspectRatio", KeepAspect);
    ini.WriteBool("VisGen", "ShowSubtitles", CtxSubtitleShow->isChecked());
    LogDebug("Closed Visualizer");
    return true;
}

// ---- video ----

void TVisualizer::SetVideoPlayer(TVideoPlayer* player) {
    if (Video) disconnect(Video, nullptr, this, nullptr);
    Video = player;
    // Each decoded frame repaints the area, and paintEvent draws the current one.
    if (Video) connect(Video, &TVideoPlayer::FrameReady, Area, qOverload<>(&QWidget::update));
}

bool TVisualizer::IsVideoPlaying() const {
    return Video && Video->IsOpen();
}

void TVisualizer::VideoOpened(const QString& path) {
    // Cleared so the first frame of this video signals FirstPictureShown again.
    PictureShown = false;
    SubFile.Clear();
    SubtitleText.clear();
    // A subtitle file found beside the video is loaded without asking.
    const QString srt = FindSubtitleBeside(path);
    if (!srt.isEmpty()) LoadSubtitles(srt);
    // A new video starts at normal DVD speed in the menu.
    CtxDVDNormal->setChecked(true);
    syncVisTimer();
    updateSubtitleSwitch();
    Area->update();
}

void TVisualizer::VideoClosed() {
    SubFile.Clear();
    SubtitleText.clear();
    updateSubtitleSwitch();
    syncVisTimer();
    Area->update();
}

void TVisualizer::DvdCommand(TDvdCommand command) {
    if (IsVideoPlaying() && Video->IsDvd()) Video->DvdControl(command);
}

void TVisualizer::videoMouse(QMouseEvent* e, bool press) {
    userInput();
    if (FFullScreen() && !press)
        Controllers->setVisible(StripShownAt(int(e->position().y()), height(), CursorHidden));
    if (!IsVideoPlaying() || !Video->IsDvd()) return;
    // The menu's buttons are in the picture's own pixels.
    const QImage frame = Video->CurrentFrame();
    const QRect r = PictureRect(Area->size(), frame.size(), KeepAspect, Video->PixelAspect());
    if (r.isEmpty() || !r.contains(e->position().toPoint())) return;
    // Scales the point into the frame's pixels. Example: picture rectangle (0,45,400,300) over a
    // 720 by 576 frame, and a mouse at (200,195), gives (360,288).
    const double x = (e->position().x() - r.x()) * frame.width() / r.width();
    const double y = (e->position().y() - r.y()) * frame.height() / r.height();
    Video->DvdMouse(x, y, press);
}

// ---- subtitles ----

bool TVisualizer::LoadSubtitles(const QString& filename) {
    TSubtitleTrack track;
    // A file that fails to load leaves the current track in place.
    if (!track.Load(filename)) return false;
    SubFile = std::move(track);
    updateSubtitleSwitch();
    return true;
}

bool TVisualizer::SubtitlesShown() const {
    return CtxSubtitleShow->isChecked();
}

void TVisualizer::updateSubtitleSwitch() {
    // Subtitles run only when a video is open, a track is loaded and the menu item is checked.
    const bool on = IsVideoPlaying() && !SubFile.IsEmpty() && CtxSubtitleShow->isChecked();
    if (on && !SubtitleTimer.isActive()) {
        SubtitleTimer.start();
        // An immediate tick shows the current line without waiting 200 ms for the timer.
        subtitleTick();
    } else if (!on) {
        SubtitleTimer.stop();
        if (!SubtitleText.isEmpty()) {
            SubtitleText.clear();
            Area->update();
        }
    }
}

void TVisualizer::subtitleTick() {
    if (!IsVideoPlaying() || SubFile.IsEmpty()) return;
    const QString text = SubFile.LinesAt(Video->PositionMs()).join('\n');
    // An unchanged line skips the repaint, so most ticks cost nothing.
    if (text == SubtitleText) return;
    SubtitleText = text;
    Area->update();
}

// ---- oscilloscope and plug-ins ----

void TVisualizer::SetPluginView(QWidget* view) {
    if (Plugin == view) return;
    if (Plugin) {
        Plugin->hide();
        // The view is detached only while the area still owns it, returning it to whoever set it.
        if (Plugin->parent() == Area) Plugin->setParent(nullptr);
    }
    Plugin = view;
    if (Plugin) {
        Plugin->setParent(Area);
        Plugin->setGeometry(Area->rect());
        // Hidden while a video plays; syncVisTimer keeps that in step later.
        Plugin->setVisible(!IsVideoPlaying());
        // Raised so the strip stays above the plug-in's widget.
        if (Controllers) Controllers->raise();
    }
    syncVisTimer();
    Area->update();
}

void TVisualizer::StartPlugin() {
    PluginStarted = true;
    syncVisTimer();
}

void TVisualizer::StopPlugin() {
    PluginStarted = false;
    syncVisTimer();
}

void TVisualizer::syncVisTimer() {
    const bool video = IsVideoPlaying();
    if (Plugin) Plugin->setVisible(!video);
    // The scope runs only when a plug-in start is pending, no plug-in view covers it, no video is
    // open and the window is visible.
    const bool run = PluginStarted && !Plugin && !video && isVisible();
    if (run)
        VisTimer.Start();
    else
        VisTimer.Stop();
}

void TVisualizer::visTick() {
    // Cleared before Samples so leftover data never shows.
    std::fill(std::begin(Wave), std::end(Wave), 0);
    // Nothing plays: one flat frame, then the timer rests until the next start.
    if (!Links.Samples || !Links.Samples(Wave)) {
        // Cleared again in case Samples wrote part of the buffer before failing.
        std::fill(std::begin(Wave), std::end(Wave), 0);
        VisTimer.Stop();
    }
    // The flat frame is drawn and shown before the timer rests.
    renderScope(true);
}

void TVisualizer::renderScope(bool show) {
    if (!Scope) return;
    // The buffer is always redrawn. With show false (resize, colour or look changes) no repaint is
    // requested, and the caller updates the area itself.
    Scope->Draw(nullptr, Wave);
    if (!show || Plugin || IsVideoPlaying()) return;
    // Only what the frame changed goes to the screen: between and around the traces the
    // picture stays as it was.
    const QPoint origin = Scope->TargetOrigin();
    QRegion changed;
    for (const QRect& r : Scope->ChangedRects()) changed += r.translated(origin);
    if (!changed.isEmpty()) Area->update(changed);
}

void TVisualizer::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    // Shown again (by the main window's button): what fills the area starts again.
    PluginStarted = true;
    syncVisTimer();
}

void TVisualizer::hideEvent(QHideEvent* event) {
    TSkinnedForm::hideEvent(event);
    syncVisTimer();
}

// ---- full screen ----

void TVisualizer::toggleFullScreen() {
    // Without the link the main window counts as shown. FullScreen.Toggle may refuse the change.
    const bool mainShown = !Links.MainWindowVisible || Links.MainWindowVisible();
    if (!FullScreen.Toggle(mainShown)) return;
    MakeFullScreen(FullScreen.IsFullScreen());
}

void TVisualizer::MakeFullScreen(bool on) {
    FullScreen.Set(on);
    Away->SetActive(on);
    if (on) {
        AwayTimer.start();
        // An application filter is needed because input on child widgets must also reset the away
        // timer.
        qApp->installEventFilter(this);
    } else {
        AwayTimer.stop();
        qApp->removeEventFilter(this);
    }
    CtxSwitchFullscreen->setChecked(on);
    TopPanel()->setVisible(!on);
    if (auto* grip = findChild<QSizeGrip*>("Resizer")) grip->setVisible(!on);
    if (on) {
        WindowSnap::SetSnapping(this, false);
        // Storing the geometry only when not yet full screen keeps a repeated call from saving the
        // screen's own size.
        if (!isFullScreen()) NormalGeometry = geometry();
        // Without a window manager nothing else would size the window to the screen.
        if (QScreen* s = screen()) setGeometry(s->geometry());
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        Controllers->hide();
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        if (NormalGeometry.isValid()) setGeometry(NormalGeometry);
        // Leaving full screen brings the cursor back if the away timer had hidden it.
        if (CursorHidden) {
            CursorHidden = false;
            Area->unsetCursor();
        }
        WindowSnap::SetSnapping(this, true);
    }
    placeControllers();
}

void TVisualizer::FullScreenMinimize(bool isMinimizing) {
    if (!isMinimizing) {
        setWindowState(Qt::WindowNoState);
        return;
    }
    // Removing the stay-on-top flag hides the window, so it is shown again if it was visible
    // before.
    if (windowFlags() & Qt::WindowStaysOnTopHint) {
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, false); // hides the window
        if (shown) show();
    }
    setWindowState(Qt::WindowFullScreen);
}

void TVisualizer::MainWindowMinimized(bool minimized) {
    if (minimized) {
        if (FFullScreen()) {
            // A full-screen window is restored and made full screen again, which also drops
            // stay-on-top. A windowed one stops its plug-in instead.
            FullScreenMinimize(false);
            FullScreenMinimize(true);
        } else {
            StopPlugin();
        }
    } else if (isVisible() && !FFullScreen()) {
        // Restoring the main window restarts the plug-in only for a visible window that is not
        // full screen.
        StartPlugin();
    }
}

void TVisualizer::SetBackColor(TColor colour) {
    Area->Background = QColor::fromRgb(ToPixel(colour));
    // The scope gets the colour too, and is redrawn before the area repaints.
    Scope->SetBackColor(colour);
    renderScope(false);
    Area->update();
}

QColor TVisualizer::BackColor() const {
    return Area->Background;
}

TColor TVisualizer::ScopePenColor() const {
    return Scope->PenColor;
}

int TVisualizer::ScopeDrawType() const {
    return Scope->DrawType;
}

void TVisualizer::SetScopeLook(TColor pen, int drawType) {
    Scope->PenColor = pen;
    // Draw types outside 0 to 2 are clamped to the nearest end.
    Scope->DrawType = std::clamp(drawType, 0, 2);
    renderScope(false);
    Area->update();
}

void TVisualizer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Leaving also clears the flag: the next toggle enters again at once.
        if (FullScreen.Escape()) MakeFullScreen(false);
        return;
    }
    TSkinnedForm::keyPressEvent(event);
}

void TVisualizer::userInput() {
    // Only the change from asleep to awake brings the cursor back; other input just resets the
    // watch.
    if (Away->Input() == TAwayWatch::TChange::Woke && CursorHidden) {
        CursorHidden = false;
        Area->unsetCursor();
    }
}

void TVisualizer::awayTick() {
    // The cursor and strip hide only when the watch first falls asleep and only in full screen.
    if (Away->Poll() != TAwayWatch::TChange::Slept || !FFullScreen()) return;
    CursorHidden = true;
    Area->setCursor(Qt::BlankCursor);
    Controllers->hide();
}

bool TVisualizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TopPanel() && event->type() == QEvent::MouseButtonDblClick) {
        toggleFullScreen();
        // The double-click is consumed so the panel never sees it.
        return true;
    }
    // Any input in this window counts against the away timer.
    if (Away->IsActive()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // The application filter sees events for every window; only widgets inside this one
            // count.
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this) {
                userInput();
                // Moves over the area are already handled by videoMouse. Moves over other widgets,
                // such as the strip, are mapped from global position into this window.
                if (event->type() == QEvent::MouseMove && watched != Area) {
                    const QPoint p = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                    Controllers->setVisible(StripShownAt(p.y(), height(), CursorHidden));
                }
            }
            break;
        default: break;
        }
    }
    return TSkinnedForm::eventFilter(watched, event);
}
