/*
 * Builds and runs the equalizer window: a frameless top-level widget whose sliders, buttons and
 * meters pass every change to the TEqController it owns, while a nested curve panel repaints from
 * that controller's band values. Construction creates the controls, loads the saved settings
 * (which drives the same slider handlers a user would), lays everything out, and only then
 * initialises the effects. One event filter serves the title strip, the resize grip and every
 * slider, adding window dragging with snapping, arrow-key stepping and hover readouts. LayoutBands
 * recomputes all geometry from the window size on each resize and language change, and the level
 * meters tick only while wanted and visible.
 */
#include "Equalizer.h"
#include "SkinIcons.h"
#include "CommonProc.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include "EqCurve.h"
#include "EqPresets.h"
#include "EqSettings.h"
#include "FormPreset.h"
#include "IniFile.h"
#include "LevelBar.h"
#include "Languages.h"
#include "VisualsLang.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

// The curve panel: paints the response curve from the controller's band values.
class TEqGraph : public QWidget {
public:
    // Holds a reference to the window's controller and is created as a child of the window's
    // indicator frame, so the controller outlives it; the opaque-paint flag holds because
    // paintEvent fills the whole rect first.
    TEqGraph(const TEqController& eq, QWidget* parent) : QWidget(parent), eq_(eq) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The skin's colours; until they are set, the palette's.
    QColor Back, Line;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A default QColor is invalid, so until SetCurveColors runs the panel paints with the
        // palette's colours.
        p.fillRect(rect(), Back.isValid() ? Back : palette().color(QPalette::Base));
        const QColor h = Line.isValid() ? Line : palette().color(QPalette::Highlight);
        // The curve colour is converted from QColor to TColor (red in the low byte) for
        // PaintEqCurve.
        PaintEqCurve(p, width(), height(), eq_.BandValues, eq_.GainPosition(),
                     MakeColor(h.red(), h.green(), h.blue()));
    }

private:
    const TEqController& eq_;
};

// Text written bottom to top.
class TVerticalLabel : public QWidget {
public:
    using QWidget::QWidget;
    void SetText(const QString& text) {
        text_ = text;
        const QFontMetrics fm(font());
        // The size is set as if rotated: width is one text line, height is the text's advance,
        // e.g. a 14-pixel line and a 60-pixel caption give 16 x 64; LayoutBands reads this size
        // afterwards.
        setFixedSize(fm.height() + 2, fm.horizontalAdvance(text_) + 4);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Moving the origin to the bottom-left and rotating by -90 makes x run upward, so the text
        // rect takes the height as its width and the width as its height.
        p.translate(0, height());
        p.rotate(-90);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

namespace {
constexpr int kTitleHeight = 18;
constexpr int kSliderWidth = 20;
constexpr int kGripSize = 12;

// Shared setup for the band sliders and the pre-amp; a page step of 1 makes groove clicks and Page
// Up/Down move one position, like the arrow keys.
TTickSlider* MakeBandSlider(const QString& name, const QString& hint, QWidget* parent) {
    auto* s = new TTickSlider(Qt::Vertical, parent);
    s->setObjectName(name);
    s->setToolTip(hint);
    s->setRange(EqSliderMin, EqSliderMax);
    s->setInvertedAppearance(true); // -15 at the top
    s->setPageStep(1);
    s->setSingleStep(1);
    s->setTickInterval(2);
    // Tracking lets the event filter see hover moves with no button held, which the readouts use.
    s->setMouseTracking(true);
    s->setFocusPolicy(Qt::StrongFocus);
    s->Decorations = TTickSlider::MiddleTick;
    return s;
}

// Only the four arrow keys map; any other key gives nullopt, and the event filter then leaves the
// key to the slider.
std::optional<TArrowKey> ArrowOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return TArrowKey::Left;
    case Qt::Key_Right:
        return TArrowKey::Right;
    case Qt::Key_Up:
        return TArrowKey::Up;
    case Qt::Key_Down:
        return TArrowKey::Down;
    default:
        return std::nullopt;
    }
}

} // namespace

TEq::TEq(TEqEffects& effects, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), eq_(effects) {
    setObjectName("Eq");
    setWindowTitle(LangText(SEqCaption));
    setMinimumSize(TEqSettings::MinWidth, TEqSettings::MinHeight);

    dragger_ = new QLabel(LangText(SEqCaption), this);
    dragger_->setObjectName("dragger");
    dragger_->setAlignment(Qt::AlignCenter);
    dragger_->setAutoFillBackground(true);
    dragger_->setBackgroundRole(QPalette::Mid);
    // The window has no native title bar, so the filter turns a press on this label into a window
    // move.
    dragger_->installEventFilter(this);
    eqHide_ = new QPushButton(this);
    SkinIcons::Set(eqHide_, "Hide");
    eqHide_->setObjectName("Eq_Hide");
    eqHide_->setToolTip(LangText(SEqHideHint));
    eqHide_->setFlat(true);
    connect(eqHide_, &QPushButton::clicked, this, &QWidget::hide);

    indicator_ = new QFrame(this);
    indicator_->setObjectName("Indicator");
    indicator_->setFrameShape(QFrame::Panel);
    indicator_->setFrameShadow(QFrame::Sunken);
    // As a child of the frame, the panel is placed at 0,0 inside it by LayoutBands.
    graph_ = new TEqGraph(eq_, indicator_);
    graph_->setObjectName("PaintEqGraph");

    for (int n = 0; n < EqBandCount; ++n) {
        const TEqBand& band = EqBandTable[size_t(n)];
        // TrackbarChange parses this name to find the band, e.g. "Trackbar3" sets band index 2, so
        // the name and its 1-based number must stay in this form.
        bands_[size_t(n)] = MakeBandSlider(QString("Trackbar%1").arg(n + 1), band.Hint, this);
        captions_[size_t(n)] = new QLabel(band.Caption, this);
        captions_[size_t(n)]->setObjectName(band.LabelName);
        bands_[size_t(n)]->installEventFilter(this);
        // All band sliders and the pre-amp share one handler, which tells them apart by the
        // sending slider.
        connect(bands_[size_t(n)], &QSlider::valueChanged, this, [this] { TrackbarChange(); });
    }
    gainTrack_ = MakeBandSlider("GainTrack", LangText(SEqGainHint), this);
    gainTrack_->Decorations = TTickSlider::MiddleTick | TTickSlider::DbScale;
    gainTrack_->ScaleSpace = 42;
    gainTrack_->installEventFilter(this);
    connect(gainTrack_, &QSlider::valueChanged, this, [this] { TrackbarChange(); });
    gainLabel_ = new QLabel(LangText(SEqPreAmp), this);
    gainLabel_->setAlignment(Qt::AlignCenter);

    // A plain QSlider, not a TTickSlider, so it has its own branch in the event filter and never
    // reaches the band-slider branch.
    reverbTrack_ = new QSlider(Qt::Vertical, this); // 16 at the top
    reverbTrack_->setObjectName("ReverbTrack");
    reverbTrack_->setToolTip(LangText(SEqReverb));
    reverbTrack_->setRange(0, EqReverbMax);
    reverbTrack_->setPageStep(1);
    reverbTrack_->setMouseTracking(true);
    reverbTrack_->installEventFilter(this);
    connect(reverbTrack_, &QSlider::valueChanged, this, [this] { ReverbTrackChange(); });
    lblReverb_ = new TVerticalLabel(this);
    lblReverb_->setObjectName("lblReverb");
    lblReverb_->SetText(LangText(SEqReverb));

    eqOnOffBut_ = new QPushButton(this);
    eqOnOffBut_->setObjectName("EqOnOffbut");
    eqOnOffBut_->setCheckable(true);
    eqOnOffBut_->setToolTip(LangText(SEqOnOffHint));
    // LoadSettings blocks this signal and does both steps itself.
    connect(eqOnOffBut_, &QPushButton::toggled, this, [this](bool on) {
        eqOnOffBut_->setText(LangText(on ? SEqOn : SEqOff));
        EqOnOffbutSliderChange(on);
    });
    autoBut_ = new QPushButton(LangText(SEqAuto), this);
    autoBut_->setObjectName("Autobut");
    autoBut_->setCheckable(true);
    autoBut_->setToolTip(LangText(SEqAutoHint));
    // Connected to clicked rather than toggled, so the setChecked calls in LoadSettings and
    // AutobutClick never re-enter it.
    connect(autoBut_, &QPushButton::clicked, this, [this] { AutobutClick(); });
    preset_ = new QPushButton(LangText(SEqPresetsHint), this);
    preset_->setObjectName("Preset");
    preset_->setToolTip(LangText(SEqPresetsHint));
    connect(preset_, &QPushButton::clicked, this, &TEq::PresetClick);

    lvlLeft_ = new TLevelBar(this);
    lvlRight_ = new TLevelBar(this);
    lvlLeft_->setToolTip(LangText(SEqLeftLevel));
    lvlRight_->setToolTip(LangText(SEqRightLevel));
    lvlLeft_->setObjectName("lvlLeft");
    lvlRight_->setObjectName("lvlRight");

    resizer_ = new QWidget(this);
    resizer_->setObjectName("Resizer");
    resizer_->setCursor(Qt::SizeFDiagCursor);
    resizer_->installEventFilter(this);

    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this, &TEq::ApplyLanguage);

    // Creation order: presets file, settings (the positions fire the slider events), layout,
    // then the effects.
    TEqPresets presets(TEqPresets::DefaultPath());
    // The default presets are written only when no file exists; an existing file is left as it is.
    if (!presets.FileExists()) presets.WriteDefaultPresets();
    // The positions loaded here reach the controller through the valueChanged handlers, but
    // OnInfoText is still empty, so their readouts go nowhere.
    LoadSettings();
    LayoutBands();
    InitEq();
    SetDSP_Auto();
}

TEq::~TEq() {
    // Deleting through the QPointer does nothing when the dialog is already gone, as data() is
    // then null.
    delete EqPresetsWnd.data();
}

TFormPreset* TEq::PresetWindow() const {
    return EqPresetsWnd.data();
}

void TEq::LoadSettings() {
    // Used as the screen size when Qt reports no primary screen.
    QSize screen(1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
    TEqSettings s;
    s.Load(ConfigIni(), screen);
    resize(s.Width, s.Height);
    move(s.Left, s.Top);
    eq_.SetEqOnOff(s.OnOff); // switch state first, so the positions below apply once
    {
        // The blocker keeps the toggled handler from setting the controller again and repainting;
        // the caption is therefore set by hand next.
        const QSignalBlocker block(eqOnOffBut_);
        eqOnOffBut_->setChecked(s.OnOff);
    }
    eqOnOffBut_->setText(LangText(s.OnOff ? SEqOn : SEqOff));
    eq_.SetAutoGain(s.AutoGain);
    autoBut_->setChecked(s.AutoGain);
    // valueChanged fires only when a stored position differs from the slider's current value, so
    // such a band does not call TrackbarChange.
    for (int n = 0; n < EqBandCount; ++n)
        bands_[size_t(n)]->setValue(s.Bars[size_t(n)]);
    reverbTrack_->setValue(s.Reverb);
    gainTrack_->setValue(s.Gain);
}

// Geometry and positions are read at call time; the switch and auto-gain states come from the
// controller, not from the buttons.
void TEq::SaveSettings() {
    TEqSettings s;
    s.Width = width();
    s.Height = height();
    s.Top = y();
    s.Left = x();
    s.OnOff = eq_.EqOnOff();
    s.AutoGain = eq_.EqAutoGain();
    for (int n = 0; n < EqBandCount; ++n)
        s.Bars[size_t(n)] = bands_[size_t(n)]->value();
    s.Reverb = reverbTrack_->value();
    s.Gain = gainTrack_->value();
    TIniFile ini = ConfigIni();
    s.Save(ini);
}

bool TEq::FormCloseQuery() {
    // Frees the dialog before the settings are written; PresetClick builds a new one if it is
    // wanted again.
    delete EqPresetsWnd.data();
    EqPresetsWnd = nullptr;
    SaveSettings();
    LogDebug("Closed Eq");
    return true;
}

void TEq::closeEvent(QCloseEvent* event) {
    // FormCloseQuery always returns true, so every close is accepted and writes the settings.
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TEq::InitEq() {
    eq_.InitEq();
    RepaintCurve();
}

void TEq::ApplyLanguage() {
    setWindowTitle(LangText(SEqCaption));
    dragger_->setText(LangText(SEqCaption));
    eqHide_->setToolTip(LangText(SEqHideHint));
    gainTrack_->setToolTip(LangText(SEqGainHint));
    gainLabel_->setText(LangText(SEqPreAmp));
    reverbTrack_->setToolTip(LangText(SEqReverb));
    // SetText resizes the vertical label for the new text, which is why LayoutBands runs at the
    // end to place it and the reverb slider again.
    lblReverb_->SetText(LangText(SEqReverb));
    // The switch caption follows the controller's state rather than the button's.
    eqOnOffBut_->setText(LangText(eq_.EqOnOff() ? SEqOn : SEqOff));
    eqOnOffBut_->setToolTip(LangText(SEqOnOffHint));
    autoBut_->setText(LangText(SEqAuto));
    autoBut_->setToolTip(LangText(SEqAutoHint));
    preset_->setText(LangText(SEqPresetsHint));
    preset_->setToolTip(LangText(SEqPresetsHint));
    lvlLeft_->setToolTip(LangText(SEqLeftLevel));
    lvlRight_->setToolTip(LangText(SEqRightLevel));
    TLanguages::instance().TranslateWindow(this, "Eq", {"lbl*h.*", "Trackbar*.toolTip"});
    LayoutBands();
}

void TEq::SetDSP_Auto() {
    eq_.SetDSP_Auto();
}

void TEq::RepaintCurve() {
    graph_->update();
}

void TEq::SetCurveColors(const QColor& back, const QColor& line) {
    graph_->Back = back;
    graph_->Line = line;
    RepaintCurve();
}

QColor TEq::CurveBackColor() const {
    return graph_->Back;
}

QColor TEq::CurveColor() const {
    return graph_->Line;
}

void TEq::SetLevelTimerActive(bool active) {
    levelsWanted_ = active;
    SyncLevelTimer();
}

void TEq::SyncLevelTimer() {
    // Nobody sees the meters of a hidden or minimised window (mini mode hides it): no ticks.
    if (levelsWanted_ && isVisible() && !isMinimized())
        levelTimer_.Start();
    else
        levelTimer_.Stop();
}

void TEq::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hiding stops the meter timer; showEvent starts it again if levels are still wanted.
    SyncLevelTimer();
}

void TEq::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising and restoring arrive as window-state changes, not as hide and show, so they are
    // caught here.
    if (event->type() == QEvent::WindowStateChange) SyncLevelTimer();
}

void TEq::ResetLevels() {
    // Resets the controller's meter as well as the two bars that display it.
    eq_.Meter.Reset();
    lvlLeft_->SetLevel(0);
    lvlRight_->SetLevel(0);
}

void TEq::SetInfo(const QString& text) {
    // Readouts are dropped while no handler is set, as during construction.
    if (OnInfoText) OnInfoText(text);
}

// The prefix is stripped from the object name: "Trackbar7" becomes "7" and sets band index 6,
// "GainTrack" has no prefix and sets the gain; any other name, or a number outside 1..EqBandCount,
// changes nothing but still repaints. Only band changes show a readout.
void TEq::TrackbarChange() {
    auto* slider = qobject_cast<QSlider*>(sender());
    // With no slider as sender it returns before repainting.
    if (!slider) return;
    QString name = slider->objectName();
    if (const qsizetype at = name.indexOf("Trackbar"); at >= 0) name.remove(at, 8);
    if (name == "GainTrack") {
        eq_.SetGainPosition(slider->value());
    } else {
        bool ok = false;
        const int n = name.toInt(&ok);
        if (ok && n >= 1 && n <= EqBandCount) {
            eq_.SetBandPosition(n - 1, slider->value());
            ShowBandReadout(slider);
        }
    }
    RepaintCurve();
}

void TEq::ReverbTrackChange() {
    // The curve is drawn from band values and gain only, so a reverb change does not repaint it.
    eq_.SetReverbPosition(reverbTrack_->value());
    ShowReverbReadout();
}

void TEq::ShowBandReadout(QSlider* slider) {
    SetInfo(BandReadout(slider->toolTip(), slider->value()));
}

void TEq::ShowReverbReadout() {
    // The readout's label comes from the tooltip, so it follows the language along with the
    // tooltip.
    SetInfo(ReverbReadout(reverbTrack_->toolTip(), reverbTrack_->value(), reverbTrack_->maximum()));
}

void TEq::LevelTimerTimer() {
    // When the controller reports no tick, the bars keep their last levels.
    if (!eq_.LevelTimerTick()) return;
    lvlLeft_->SetLevel(eq_.Meter.LevelLeft);
    lvlRight_->SetLevel(eq_.Meter.LevelRight);
}

void TEq::EqOnOffbutSliderChange(bool on) {
    eq_.SetEqOnOff(on);
    RepaintCurve();
}

// The checkable button has already flipped itself when clicked fires; this flips the controller,
// then copies its state back, so the button always ends showing the controller's state.
void TEq::AutobutClick() {
    eq_.SetAutoGain(!eq_.EqAutoGain());
    autoBut_->setChecked(eq_.EqAutoGain());
}

void TEq::PresetClick() {
    // Built on first use, and again whenever the QPointer reads null after the dialog was deleted;
    // a visible dialog is left alone.
    if (!EqPresetsWnd) EqPresetsWnd = new TFormPreset(*this);
    if (!EqPresetsWnd->isVisible()) EqPresetsWnd->show();
}

bool TEq::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == dragger_ || watched == resizer_) {
        // While a snapping drag runs, moves and the release on the title strip go to it and are
        // consumed; other events fall through.
        if (watched == dragger_ && snapDrag_.Active()) {
            if (type == QEvent::MouseMove)
                snapDrag_.Move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            else if (type == QEvent::MouseButtonRelease)
                snapDrag_.End();
            if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) return true;
        }
        if (type == QEvent::MouseButtonPress && windowHandle()) {
            // Moved by hand while it snaps to the other windows; by the window manager else.
            if (watched == dragger_) {
                const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                // When Begin declines, the window manager moves the window instead, without
                // snapping.
                if (!snapDrag_.Begin(this, at)) windowHandle()->startSystemMove();
            } else
                windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            return true;
        }
        if (type == QEvent::Paint && watched == resizer_) {
            QPainter p(resizer_);
            p.setPen(palette().color(QPalette::Mid));
            // With a 12-pixel grip this draws three diagonals, for i = 3, 6 and 9, each from the
            // right edge at height i to the bottom edge at x = i; returning true keeps the
            // widget's own paint from running.
            for (int i = 3; i < kGripSize; i += 3)
                p.drawLine(kGripSize, i, i, kGripSize);
            return true;
        }
        // Any other event on these two widgets passes through unconsumed.
        return false;
    }
    if (watched == reverbTrack_) {
        if (type == QEvent::KeyPress) {
            if (auto arrow = ArrowOf(static_cast<QKeyEvent*>(event)->key())) {
                // Arrow keys go through ReverbSliderKey and are consumed, so the slider's built-in
                // stepping never also applies.
                reverbTrack_->setValue(
                    ReverbSliderKey(reverbTrack_->value(), *arrow, reverbTrack_->singleStep()));
                return true;
            }
        } else if (type == QEvent::MouseMove) {
            // Queued so the readout runs after the slider has handled this move and changed its
            // value; the move is not consumed.
            QMetaObject::invokeMethod(
                this, [this] { ShowReverbReadout(); }, Qt::QueuedConnection);
        }
        return false;
    }
    // Both the band sliders and the pre-amp are TTickSliders, so the pre-amp also gets key
    // stepping, centre snapping and the band readout here.
    auto* slider = qobject_cast<TTickSlider*>(watched);
    if (!slider) return QWidget::eventFilter(watched, event);
    if (type == QEvent::KeyPress) {
        if (auto arrow = ArrowOf(static_cast<QKeyEvent*>(event)->key())) {
            // When BandSliderKey gives no position, the key is not consumed and the slider handles
            // it itself.
            if (auto pos = BandSliderKey(slider->value(), *arrow, slider->singleStep())) {
                slider->setValue(*pos);
                return true;
            }
        }
    } else if (type == QEvent::MouseMove) {
        // After the slider has taken the move: snap near the centre, then the readout.
        QPointer<TTickSlider> guard(slider);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                // The guard turns a slider deleted before the queued call runs into a no-op.
                if (!guard) return;
                // setValue calls TrackbarChange again only when SnapToCentre changes the value.
                guard->setValue(SnapToCentre(guard->value()));
                ShowBandReadout(guard);
            },
            Qt::QueuedConnection);
    }
    return false;
}

void TEq::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutBands();
}

void TEq::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SyncLevelTimer();
    if (WindowIsFirstShown) {
        WindowIsFirstShown = false;
        // Runs on the first show only, so later shows keep the position the window was left at.
        KeepFormOnMonitor(this);
    }
}

void TEq::LayoutBands() {
    // For 600 x 300: top is 20 and the container 280 high; the meters are 212 high from y 66, the
    // pre-amp 262 high, the curve panel 112 high from x 112, and the band sliders 150 high from y
    // 134.
    const int W = width(), H = height();
    const int top = kTitleHeight + 2, containerH = H - top;
    dragger_->setGeometry(0, 0, W - kTitleHeight - 2, kTitleHeight);
    eqHide_->setGeometry(W - kTitleHeight, 1, kTitleHeight - 2, kTitleHeight - 2);

    // Left column: auto-gain, presets, the two meters; then the pre-amp with its scale.
    autoBut_->setGeometry(4, top + 2, 44, 18);
    preset_->setGeometry(4, top + 24, 44, 18);
    lvlLeft_->setGeometry(10, top + 46, 10, containerH - 68);
    lvlRight_->setGeometry(24, top + 46, 10, containerH - 68);
    gainTrack_->setGeometry(44, top, 66, containerH - 18);
    gainLabel_->setGeometry(4, H - 18, 84, 14);

    // Right column: the switch, the reverb slider and its label.
    eqOnOffBut_->setGeometry(W - 48, top, 44, 18);
    // The label is placed first because the reverb slider and the curve's width are both measured
    // from its left edge.
    const TReverbLabelPos lp = PlaceReverbLabel(
        W, containerH, lblReverb_->width(), lblReverb_->height(), eqOnOffBut_->height(), kGripSize);
    lblReverb_->move(lp.Left, top + lp.Top);
    // The slider's bottom ends at H - 16, clear of the resize grip.
    reverbTrack_->setGeometry(lp.Left - 24, top + 20, 22, containerH - 20 - kGripSize - 4);

    // The curve between the columns, the band sliders under their points on it.
    const int indLeft = 112, indWidth = std::max(lp.Left - 28 - indLeft, 40);
    const int indHeight = std::max(containerH * 2 / 5, 30);
    indicator_->setGeometry(indLeft, top, indWidth, indHeight);
    graph_->setGeometry(0, 0, indWidth, indHeight);
    // The global LayoutBands, not this member, spaces the sliders over the curve's width from
    // indLeft, so each slider sits under its point on the curve.
    const TEqBandLayout l = ::LayoutBands(graph_->width(), indLeft, kSliderWidth);
    const int bandTop = top + indHeight + 2, bandHeight = H - bandTop - 16;
    // Each caption is centred under its slider in the slot between its neighbours; where the
    // slots are too narrow for the widest caption, all captions get a smaller font together,
    // so "360" and "600" never run into each other.
    const int slot = EqBandCount > 1 ? std::max(l.SliderLeft[1] - l.SliderLeft[0], 8) : 30;
    QFont captionFont = font();
    // Steps down one point at a time and stops at the first size that fits; if none fits the loop
    // ends at 6 points. A font set in pixels reports -1 here, so the loop never runs and the
    // window font is kept.
    for (int pt = font().pointSize(); pt > 5; --pt) {
        captionFont.setPointSize(pt);
        const QFontMetrics fm(captionFont);
        int widest = 0;
        for (const QLabel* c : captions_)
            widest = std::max(widest, fm.horizontalAdvance(c->text()));
        if (widest + 2 <= slot) break;
    }
    for (int n = 0; n < EqBandCount; ++n) {
        bands_[size_t(n)]->setGeometry(l.SliderLeft[size_t(n)], bandTop, kSliderWidth, bandHeight);
        QLabel* c = captions_[size_t(n)];
        c->setFont(captionFont);
        c->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        const int centre = l.SliderLeft[size_t(n)] + kSliderWidth / 2;
        // A slider at x 130 with a 20-pixel width has its centre at 140, so with a 30-pixel slot
        // the caption spans x 125 to 155.
        c->setGeometry(centre - slot / 2, H - 15, slot, 14);
    }
    // The grip sits 2 pixels in from the bottom-right corner, matching the event filter's paint
    // and resize handling.
    resizer_->setGeometry(W - kGripSize - 2, H - kGripSize - 2, kGripSize, kGripSize);
    RepaintCurve();
}
