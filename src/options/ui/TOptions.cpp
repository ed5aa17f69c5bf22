/*
 * Builds the tabbed options window and keeps its controls, the settings read from config.ini
 * (settings_) and the running program in step. The constructor fills the lists first, reads the
 * settings, applies them to the controls while loading_ is set, and then adds the Extensions and
 * Radio pages. Control handlers write into settings_ and pass each change on, either to the engine
 * through the Orv calls or to the main window through the ports_ callbacks. SetPorts pushes the
 * current state once those callbacks arrive, and FormCloseQuery writes settings_ back. The About
 * page animates only through a frame subscription that syncAbout starts and stops. The proxy's
 * password is held in memory and in the secret store, never in the file.
 */
#include "TOptions.h"
#include "SecretStore.h"
#include "AddonLoader.h"
#include "CommonProc.h"
#include "ExtLists.h"
#include "Engine.h"
#include "IniFile.h"
#include "Languages.h"
#include "OptionsLang.h"
#include "Skins.h"
#include "SpectrumAbout.h"
#include "TFrameClock.h"
#include "TExtensionsPage.h"
#include "TRadioPage.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Soundfonts shipped with the system, so a fresh install has MIDI.
const char* const kSystemSoundfonts = "/usr/share/sounds/sf2";

// The packed colour keeps red in the lowest byte, green in the next and blue in the third; the top
// byte is ignored. For example 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
QColor fromColorRef(uint32_t c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }
// The inverse of fromColorRef; the alpha channel is dropped.
uint32_t toColorRef(const QColor& c) { return uint32_t(c.red() | c.green() << 8 | c.blue() << 16); }

QSlider* slider(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    return s;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Asks for device numbers from first upward until info fails or 255 has been tried. For example,
// if info succeeds for 1 and 2 and fails for 3, there are two entries numbered 1 and 2. A null
// name or driver becomes an empty string, and the one info struct is reused for each call.
std::vector<TDeviceEntry> engineDevices(bool (*info)(uint32_t, TOrvDeviceInfo*), uint32_t first) {
    std::vector<TDeviceEntry> list;
    TOrvDeviceInfo d{};
    for (uint32_t n = first; n < 256 && info(n, &d); ++n)
        list.push_back({int(n), QString::fromUtf8(d.name ? d.name : ""),
                        QString::fromUtf8(d.driver ? d.driver : ""), d.flags});
    return list;
}
} // namespace

TOptions::TOptions()
    : TSkinnedForm({"Options", "Options", {520, 380}, {410, 286}, {}, true, true, true, "Options",
                    // Built in code from language constants; the language file must not touch them.
                    {"lbBuflen.text", "lbFading.text", "lbFastProWay.text", "lbRamping.text",
                     "lbSurround.text", "MemoShorcuts.plainText", "MemoAboutText.plainText",
                     "lblProxyNote.text"}}) {
    // The window is centred on the primary screen; with no screen it keeps its default position.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    // buildPages must come first, because every fill below writes into combo boxes it creates.
    buildPages();
    // Creation: lists first, then the stored settings applied to their controls.
    loading_ = true;
    fillLanguages();
    fillSoundfonts();
    SetDevicesFromEngine();
    fillSkins();
    const TIniFile ini = ConfigIni();
    // This is why the lists are filled first: Read is given their sizes along with whether
    // visualization is available.
    settings_ = TOptionsSettings::Read(ini, {.soundfonts = int(soundfontPaths_.size()),
                                             .outputs = comboOutputs->count(),
                                             .visualizationAvailable = VisAvailable});
    // settings_ keeps only the part without the password; the password itself goes to
    // keepProxyPassword or is looked up.
    const TProxyText proxy = SplitProxyPassword(settings_.ProxyName);
    settings_.ProxyName = proxy.stored;
    // A password an older config.ini held moves to the secret store; the file keeps the rest.
    if (!proxy.password.isEmpty())
        keepProxyPassword(proxy.stored, proxy.password);
    else
        loadProxyPassword();
    // The slider handlers do not check loading_, so they still store values and send the buffer
    // length to the engine here. The ports are only assigned in SetPorts, which is why that method
    // pushes the resulting state afterwards.
    applySettings();
    loading_ = false;
    // The page is created after loading_ is cleared, with the stored icon and the supported
    // extension list. Its icon changes only update settings_, and they are written out when the
    // window closes.
    Extensions = new TExtensionsPage(settings_.Icon, VextSupported, PageHost("ExtensionSheet"));
    PageHost("ExtensionSheet")->layout()->addWidget(Extensions);
    connect(Extensions, &TExtensionsPage::IconChanged, this, [this](int icon) { settings_.Icon = icon; });
    Radio = new TRadioPage(PageHost("RadioSheet"));
    PageHost("RadioSheet")->layout()->addWidget(Radio);
    // With no soundfont found, or a stored choice below zero, a no-font entry is added and
    // selected, and MIDI stays without a font. Otherwise the stored row is loaded; chooseSoundfont
    // ignores rows outside the list.
    if (soundfontPaths_.isEmpty() || settings_.MidiFont < 0) {
        MidiF2S->addItem(LangText(SNoMidiFont));
        MidiF2S->setCurrentIndex(MidiF2S->count() - 1);
        // A message box at every start helps nobody: the debug window carries the notice.
        LogDebug(LangText(SMidiDisabled).simplified());
    } else {
        chooseSoundfont(settings_.MidiFont);
    }
    if (!MidiAvailable) MidiF2S->setEnabled(false);
    // PageHost returns the inner host made by hookPage, and its parent is the page that sits in
    // the tab, so that page's tab is the one hidden.
    if (!VisAvailable) OptionsSheet->setTabVisible(OptionsSheet->indexOf(PageHost("VisualizerSheet")->parentWidget()), false);
    if (!WadspAvailable) OptionsSheet->setTabVisible(OptionsSheet->indexOf(PageHost("DspSheet")->parentWidget()), false);
    if (!EncAvailable) OptionsSheet->setTabVisible(OptionsSheet->indexOf(PageHost("MusicRipSheet")->parentWidget()), false);
    // Before SetPorts there is no edit-colour port, so the About background starts black.
    UpdateBackgroundsColor();
    ApplyLanguage();
}

void TOptions::SetPorts(const TOptionsPorts& ports) {
    ports_ = ports;
    // The main window follows the controls from now on (not the output and frequency:
    // only a choice by the user sets those).
    if (ports_.SetModuleFlags)
        ports_.SetModuleFlags(SurroundFlag(SurroundModeTrck->value()),
                              FastProWayFlag(FastProTrck->value()), RampingFlag(RampingTrck->value()));
    if (ports_.SetFadingTime) ports_.SetFadingTime(FadingTrck->value());
    if (ports_.SetRendererColors)
        ports_.SetRendererColors(settings_.SpectrumBarsColor, settings_.SpectrumTopsColor,
                                 settings_.CircleColor, settings_.OscilloscopeColor);
    if (ports_.SetDrawingMode) ports_.SetDrawingMode(settings_.DrawingMode());
    // Sends the render-size cap matching the stored screen-resolution choice.
    sendRenderCap();
    if (ports_.SetMinimizeToTray) ports_.SetMinimizeToTray(checkMinimizeToTray->isChecked());
    if (ports_.SetNotifications) ports_.SetNotifications(checkNotifications->isChecked());
    // Recording is offered only when inputs exist and RefreshDevices or chooseInput left the combo
    // enabled.
    if (ports_.EnableRecording) ports_.EnableRecording(!inputs_.empty() && CmbInput->isEnabled());
    UpdateBackgroundsColor();
}

// Builds the nine tabs in a fixed order. The later tab lookups go by the object names of the host
// widgets, not by tab position.
void TOptions::buildPages() {
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(4, 4, 4, 4);
    OptionsSheet = new QTabWidget(Content());
    OptionsSheet->setObjectName("OptionsSheet");
    layout->addWidget(OptionsSheet);
    OptionsSheet->addTab(buildAudioPage(), "Audio");
    OptionsSheet->addTab(hookPage("DspSheet", "DSP plug-ins"),
                         "Dsp plugins");
    OptionsSheet->addTab(buildAppearancePage(), "Appearance");
    OptionsSheet->addTab(buildVisualizerPage(), "Visualizer");
    OptionsSheet->addTab(hookPage("ExtensionSheet", "File associations"), "Extensions");
    OptionsSheet->addTab(buildMiscPage(), "Miscellaneous");
    OptionsSheet->addTab(hookPage("MusicRipSheet", "Converter and CD ripper"), "Music ripper");
    OptionsSheet->addTab(hookPage("RadioSheet", "Internet radio"), "Radio");
    OptionsSheet->addTab(buildAboutPage(), "About");
    const char* const names[] = {"AudioSheet",      "DspSheetPage", "ColorSheet",
                                 "VisualizerSheet", "ExtensionSheetPage", "MiscSheet",
                                 "MusicRipSheetPage", "RadioSheetPage", "AboutSheet"};
    // Only a page without an object name takes the name at its tab position, so names must keep at
    // least one entry per tab, nine in all. Every page built here already names itself.
    for (int i = 0; i < OptionsSheet->count(); ++i)
        if (OptionsSheet->widget(i)->objectName().isEmpty())
            OptionsSheet->widget(i)->setObjectName(names[i]);
}

// Returns a page with a bold caption and an empty host widget named name, which has a vertical
// layout and stretch 1. The page itself is named name + "Page". The constructor later finds the
// host with PageHost and adds the real page widget into its layout.
QWidget* TOptions::hookPage(const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name + "Page");
    auto* v = new QVBoxLayout(page);
    auto* title = new QLabel(caption, page);
    title->setObjectName(name + "Caption");
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    auto* host = new QWidget(page);
    host->setObjectName(name);
    new QVBoxLayout(host);
    v->addWidget(host, 1);
    return page;
}

void TOptions::StopRadio() {
    if (Radio) Radio->StopRadio();
}

// VisRenderCap turns the resolution choice into a width and height for the renderer.
void TOptions::sendRenderCap() {
    const QSize cap = VisRenderCap(settings_.ScreenRes);
    if (ports_.SetScreenResolution) ports_.SetScreenResolution(cap.width(), cap.height());
}

// Direct connection gives an empty string. Otherwise the stored proxy text without its password is
// joined with the password held in memory.
QString TOptions::ConnectionProxy() const {
    return settings_.IsDirectConnection ? QString()
                                        : JoinProxyPassword(settings_.ProxyName, proxyPassword_);
}

// findChild searches all descendants by object name, so page names must be unique in the window; a
// missing name gives null.
QWidget* TOptions::PageHost(const QString& pageName) const {
    return findChild<QWidget*>(pageName);
}

QWidget* TOptions::buildAudioPage() {
    auto* page = new QWidget;
    page->setObjectName("AudioSheet");
    auto* v = new QVBoxLayout(page);
    auto* sub = new QTabWidget(page);
    sub->setObjectName("AudioSubSheet");
    v->addWidget(sub);

    auto* streams = new QWidget;
    streams->setObjectName("StreamSheet");
    auto* sv = new QVBoxLayout(streams);
    auto* restart = new QGroupBox(LangText(SRestartToApply), streams);
    restart->setObjectName("gbRestart");
    auto* rf = new QFormLayout(restart);
    // The output and frequency sit in the "restart to apply" group, but their handlers still pass
    // the user's choice on at once.
    comboOutputs = new QComboBox(restart);
    comboOutputs->setObjectName("comboOutputs");
    ComboFreq = new QComboBox(restart);
    ComboFreq->setObjectName("ComboFreq");
    ComboFreq->addItems(FrequencyItems());
    rf->addRow(label(restart, "lblOutput", "Output"), comboOutputs);
    rf->addRow(label(restart, "lblFrequency", "Frequency"), ComboFreq);
    sv->addWidget(restart);
    auto* form = new QFormLayout;
    MidiF2S = new QComboBox(streams);
    MidiF2S->setObjectName("MidiF2S");
    CmbInput = new QComboBox(streams);
    CmbInput->setObjectName("CmbInput");
    form->addRow(label(streams, "lblMidiFont", "Soundfont"), MidiF2S);
    form->addRow(label(streams, "lblInput", "Recording input"), CmbInput);
    lbBuflen = label(streams, "lbBuflen");
    // Buffer length runs 150–3000 in steps of 10, and fading runs 0–5000 in steps of 100; the
    // labels are set in code by the handlers below.
    BufferlenTrck = slider(streams, "BufferlenTrck", 150, 3000);
    BufferlenTrck->setSingleStep(10);
    lbFading = label(streams, "lbFading");
    FadingTrck = slider(streams, "FadingTrck", 0, 5000);
    FadingTrck->setSingleStep(100);
    form->addRow(lbBuflen, BufferlenTrck);
    form->addRow(lbFading, FadingTrck);
    sv->addLayout(form);
    sv->addStretch();
    sub->addTab(streams, "Streams");

    auto* modules = new QWidget;
    modules->setObjectName("ModulesSheet");
    auto* mf = new QFormLayout(modules);
    lbFastProWay = label(modules, "lbFastProWay");
    // Each module slider has three positions, 0 to 2, turned into flags by SurroundFlag,
    // FastProWayFlag and RampingFlag.
    FastProTrck = slider(modules, "FastProTrck", 0, 2);
    lbSurround = label(modules, "lbSurround");
    SurroundModeTrck = slider(modules, "SurroundModeTrck", 0, 2);
    lbRamping = label(modules, "lbRamping");
    RampingTrck = slider(modules, "RampingTrck", 0, 2);
    mf->addRow(lbFastProWay, FastProTrck);
    mf->addRow(lbSurround, SurroundModeTrck);
    mf->addRow(lbRamping, RampingTrck);
    sub->addTab(modules, "Modules");

    // activated fires only for user choices, not for setCurrentIndex, so a refill never changes
    // the output. The row is checked against outputs_, whose order the combo mirrors.
    connect(comboOutputs, &QComboBox::activated, this, [this](int row) {
        if (row < 0 || row >= int(outputs_.size())) return;
        settings_.OutputRow = row;
        if (ports_.SetOutput) ports_.SetOutput(outputs_[row].number, outputs_[row].id);
    });
    connect(ComboFreq, &QComboBox::activated, this, [this](int row) {
        // The row is stored as it is and turned into a frequency by FrequencyAt.
        settings_.ComboFrequency = row;
        if (ports_.SetOutFrequency) ports_.SetOutFrequency(FrequencyAt(row));
    });
    connect(MidiF2S, &QComboBox::activated, this, [this](int row) {
        if (!loading_) chooseSoundfont(row);
    });
    connect(CmbInput, &QComboBox::activated, this, [this](int row) { chooseInput(row); });
    // valueChanged also fires for setValue, so applySettings sends the stored buffer length to the
    // engine at creation. EngineBufferLength converts the slider value for the engine.
    connect(BufferlenTrck, &QSlider::valueChanged, this, [this](int v) {
        settings_.BufferLenght = v;
        // The play-ahead buffer only: the network pre-buffer is a percentage.
        OrvSetConfig(ORV_CONFIG_BUFFER, uint32_t(EngineBufferLength(v)));
        lbBuflen->setText(BufferLabel(v));
    });
    connect(FadingTrck, &QSlider::valueChanged, this, [this](int v) {
        settings_.FadingTime = v;
        if (ports_.SetFadingTime) ports_.SetFadingTime(v);
        lbFading->setText(FadingLabel(v));
    });
    // One lambda serves all three sliders. It reads every slider on each change, so the labels and
    // the three flags always go out together.
    const auto moduleChanged = [this] {
        settings_.PlaybMode = FastProTrck->value();
        settings_.SurroundMode = SurroundModeTrck->value();
        settings_.RampingMode = RampingTrck->value();
        lbFastProWay->setText(PlaybackModeLabel(settings_.PlaybMode));
        lbSurround->setText(SurroundLabel(settings_.SurroundMode));
        lbRamping->setText(RampingLabel(settings_.RampingMode));
        if (ports_.SetModuleFlags)
            ports_.SetModuleFlags(SurroundFlag(settings_.SurroundMode),
                                  FastProWayFlag(settings_.PlaybMode), RampingFlag(settings_.RampingMode));
    };
    for (QSlider* s : {FastProTrck, SurroundModeTrck, RampingTrck})
        connect(s, &QSlider::valueChanged, this, moduleChanged);
    return page;
}

QWidget* TOptions::buildAppearancePage() {
    auto* page = new QWidget;
    page->setObjectName("ColorSheet");
    auto* v = new QVBoxLayout(page);
    auto* skin = new QGroupBox("Skin", page);
    skin->setObjectName("gbSkin");
    auto* sf = new QFormLayout(skin);
    SkinSelector = new QComboBox(skin);
    SkinSelector->setObjectName("SkinSelector");
    sTrackBarHue = slider(skin, "sTrackBarHue", 0, 360);
    sTrackBarSat = slider(skin, "sTrackBarSat", -100, 100);
    sf->addRow(label(skin, "lblSkin", "Skin"), SkinSelector);
    sf->addRow(label(skin, "lblHue", "Hue"), sTrackBarHue);
    sf->addRow(label(skin, "lblSaturation", "Saturation"), sTrackBarSat);
    v->addWidget(skin);
    // The hue bar's groove shows the colours it turns through (its own sheet: the skin's
    // would paint over a band drawn before the slider).
    QStringList stops;
    // Seven stops at hues 0, 60, …, 360. Because of h % 360 the last stop at position 1 uses hue 0
    // again, so both ends are red; h = 120 gives the stop at about 0.333 in green.
    for (int h = 0; h <= 360; h += 60)
        stops << QString("stop:%1 %2").arg(h / 360.0).arg(QColor::fromHsv(h % 360, 200, 230).name());
    sTrackBarHue->setStyleSheet(
        "QSlider::groove:horizontal { height: 6px; border: none; background: "
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, " + stops.join(", ") + "); }"
        "QSlider::handle:horizontal { width: 8px; margin: -5px 0; border-radius: 2px; "
        "border: 1px solid palette(dark); background: palette(button); }");

    auto* colours = new QGroupBox("Visualization", page);
    colours->setObjectName("gbVisColors");
    auto* grid = new QHBoxLayout(colours);
    const char* const names[] = {"Indicator1", "Indicator2", "Indicator3", "Indicator4"};
    const char* const tips[] = {"Spectrum bars", "Spectrum peaks", "Circle scope", "Oscilloscope"};
    for (int i = 0; i < 4; ++i) {
        Indicator[i] = new QToolButton(colours);
        Indicator[i]->setObjectName(names[i]);
        Indicator[i]->setToolTip(tips[i]);
        Indicator[i]->setFixedSize(28, 22);
        grid->addWidget(Indicator[i]);
        connect(Indicator[i], &QToolButton::clicked, this, [this, i] {
            // The indicator index picks the settings field in the fixed order bars, peaks, circle,
            // oscilloscope. That order matches names, tips and the ports call.
            uint32_t* fields[] = {&settings_.SpectrumBarsColor, &settings_.SpectrumTopsColor,
                                  &settings_.CircleColor, &settings_.OscilloscopeColor};
            const QColor c = QColorDialog::getColor(fromColorRef(*fields[i]), this);
            // A cancelled colour dialog gives an invalid colour, and then nothing changes.
            if (!c.isValid()) return;
            *fields[i] = toColorRef(c);
            setIndicatorColor(i, *fields[i]);
            if (ports_.SetRendererColors)
                ports_.SetRendererColors(settings_.SpectrumBarsColor, settings_.SpectrumTopsColor,
                                         settings_.CircleColor, settings_.OscilloscopeColor);
        });
    }
    Mode1 = new QRadioButton("Line", colours);
    Mode1->setObjectName("Mode1");
    Mode2 = new QRadioButton("Fill", colours);
    Mode2->setObjectName("Mode2");
    Mode3 = new QRadioButton("Dot", colours);
    Mode3->setObjectName("Mode3");
    grid->addSpacing(12);
    for (QRadioButton* r : {Mode1, Mode2, Mode3}) {
        grid->addWidget(r);
        // toggled fires both for the button turning off and for the one turning on; only the
        // latter acts, so each choice gives one update.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (!on) return;
            settings_.SetDrawingMode(Mode1->isChecked() ? 0 : Mode2->isChecked() ? 1 : 2);
            if (ports_.SetDrawingMode) ports_.SetDrawingMode(settings_.DrawingMode());
        });
    }
    grid->addStretch();
    v->addWidget(colours);
    v->addStretch();

    // Ignored while loading_. Otherwise it reads all three skin controls, stores them, applies the
    // skin through the port and refreshes the colours that depend on it.
    const auto skinChanged = [this] {
        if (loading_) return;
        settings_.Hue = sTrackBarHue->value();
        settings_.Saturation = sTrackBarSat->value();
        settings_.LoadSkins = SkinSelector->currentText();
        if (ports_.ApplySkin) ports_.ApplySkin(settings_.LoadSkins, settings_.Hue, settings_.Saturation);
        UpdateBackgroundsColor();
    };
    connect(sTrackBarHue, &QSlider::valueChanged, this, skinChanged);
    connect(sTrackBarSat, &QSlider::valueChanged, this, [this, skinChanged](int value) {
        // A value that SnapSaturation moves is replaced, and setValue re-enters this handler. The
        // skin is therefore applied once, with the snapped value.
        const int snapped = SnapSaturation(value);
        if (snapped != value) {
            sTrackBarSat->setValue(snapped); // comes back here with the snapped value
            return;
        }
        skinChanged();
    });
    connect(SkinSelector, &QComboBox::activated, this, skinChanged);
    return page;
}

QWidget* TOptions::buildVisualizerPage() {
    // Reuses hookPage, so PageHost("VisualizerSheet") still finds the host; the page is renamed so
    // its name differs from the host's.
    QWidget* page = hookPage("VisualizerSheet", "Visualization plug-ins");
    page->setObjectName("VisualizerSheetPage");
    auto* form = new QFormLayout;
    cbVisType = new QComboBox(page);
    cbVisType->setObjectName("cbVisType");
    cbVisType->addItems(VisTypeItems());
    cbScreenRes = new QComboBox(page);
    cbScreenRes->setObjectName("cbScreenRes");
    cbScreenRes->addItems(ScreenResItems());
    form->addRow(label(page, "lblVisType", "Plug-in type"), cbVisType);
    form->addRow(label(page, "lblScreenRes", "Largest render size"), cbScreenRes);
    // The form goes in at index 1, between the caption and the host.
    static_cast<QVBoxLayout*>(page->layout())->insertLayout(1, form);
    connect(cbVisType, &QComboBox::activated, this, [this](int row) { settings_.VisType = row; });
    // currentIndexChanged, unlike activated, also fires for applySettings, so the stored cap is
    // sent to the renderer as well.
    connect(cbScreenRes, &QComboBox::currentIndexChanged, this, [this](int row) {
        settings_.ScreenRes = row;
        sendRenderCap();
    });
    return page;
}

QWidget* TOptions::buildMiscPage() {
    auto* page = new QWidget;
    page->setObjectName("MiscSheet");
    auto* h = new QHBoxLayout(page);
    MemoShorcuts = new QPlainTextEdit(page);
    MemoShorcuts->setObjectName("MemoShorcuts");
    MemoShorcuts->setReadOnly(true);
    MemoShorcuts->setPlainText(ShortcutMemoText());
    h->addWidget(MemoShorcuts, 1);
    auto* right = new QVBoxLayout;
    checkMinimizeToTray = new QCheckBox("Minimize to tray", page);
    checkMinimizeToTray->setObjectName("checkMinimizeToTray");
    checkNotifications = new QCheckBox("Show notifications", page);
    checkNotifications->setObjectName("checkNotifications");
    ScreenSaverChk = new QCheckBox("Enable screensaver", page);
    ScreenSaverChk->setObjectName("ScreenSaverChk");
    // Checked by default, and unchecking it inhibits the screensaver. Because this runs before
    // toggled is connected, the start state inhibits nothing.
    ScreenSaverChk->setChecked(true);
    ComboLang = new QComboBox(page);
    ComboLang->setObjectName("ComboLang");
    auto* proxy = new QLineEdit(page);
    proxy->setObjectName("ed_ProxyServer");
    proxy->setPlaceholderText("user:password@server:port");
    lblProxyNote = label(page, "lblProxyNote", LangText(SProxyPasswordSession));
    lblProxyNote->setWordWrap(true);
    lblProxyNote->setVisible(false); // shown when a password cannot go to the secret store
    auto* direct = new QCheckBox("Direct connection", page);
    direct->setObjectName("cbDirectConnection");
    auto* update = new QPushButton("Update Orvessa", page);
    update->setObjectName("btnUpdate");
    // The casts give the initializer list one element type.
    for (QWidget* w : {static_cast<QWidget*>(checkMinimizeToTray), static_cast<QWidget*>(checkNotifications),
                       static_cast<QWidget*>(ScreenSaverChk)})
        right->addWidget(w);
    right->addWidget(label(page, "lblLanguage", "Language"));
    right->addWidget(ComboLang);
    right->addWidget(direct);
    right->addWidget(proxy);
    right->addWidget(lblProxyNote);
    right->addStretch();
    right->addWidget(update);
    h->addLayout(right);

    connect(checkMinimizeToTray, &QCheckBox::toggled, this, [this](bool on) {
        settings_.MinimizeToTray = on;
        if (ports_.SetMinimizeToTray) ports_.SetMinimizeToTray(on);
    });
    connect(checkNotifications, &QCheckBox::toggled, this, [this](bool on) {
        settings_.NotificationsEnabled = on;
        if (ports_.SetNotifications) ports_.SetNotifications(on);
    });
    connect(ScreenSaverChk, &QCheckBox::toggled, this, [this](bool on) { setScreenSaverInhibited(!on); });
    // Ignored while loading_, so fillLanguages setting the current row does not switch the
    // language again.
    connect(ComboLang, &QComboBox::activated, this, [this](int row) {
        if (loading_) return;
        settings_.Lang = row;
        TLanguages::instance().SetCurrent(row);
    });
    // Turning direct on disables the proxy field and clears the engine's proxy by passing null;
    // turning it off sends the stored address joined with the password.
    connect(direct, &QCheckBox::toggled, this, [this, proxy](bool on) {
        settings_.IsDirectConnection = on;
        proxy->setEnabled(!on);
        const QByteArray text = ConnectionProxy().toUtf8();
        OrvSetConfigPtr(ORV_CONFIG_NET_PROXY, text.isEmpty() ? nullptr : text.constData());
    });
    connect(proxy, &QLineEdit::editingFinished, this, [this, proxy] {
        // The password stays out of config.ini and out of the box once typed.
        const TProxyText p = SplitProxyPassword(proxy->text());
        settings_.ProxyName = p.stored;
        proxy->setText(p.stored);
        // A typed password is kept; otherwise the password stored for the new address is looked
        // up, and it stays empty when the address has no user.
        if (!p.password.isEmpty())
            keepProxyPassword(p.stored, p.password);
        else
            loadProxyPassword();
    });
    connect(update, &QPushButton::clicked, this, [this, update] {
        if (!ports_.CheckForUpdate) return;
        // One check at a time: the button comes back when the check is over.
        update->setEnabled(false);
        // The QPointer guards the button, in case the window is gone when the check finishes and
        // the callback runs.
        ports_.CheckForUpdate([button = QPointer<QPushButton>(update)] {
            if (button) button->setEnabled(true);
        });
    });
    return page;
}

QWidget* TOptions::buildAboutPage() {
    auto* page = new QWidget;
    page->setObjectName("AboutSheet");
    auto* v = new QVBoxLayout(page);
    MemoAboutText = new QPlainTextEdit(page);
    MemoAboutText->setObjectName("MemoAboutText");
    MemoAboutText->setReadOnly(true);
    MemoAboutText->setMaximumHeight(90);
    v->addWidget(MemoAboutText);
    PaintFrameAbout = new QWidget(page);
    PaintFrameAbout->setObjectName("PaintFrameAbout");
    PaintFrameAbout->setMinimumHeight(120);
    // The event filter paints the frame and passes clicks on it to the spectrum, in eventFilter
    // below.
    PaintFrameAbout->installEventFilter(this);
    v->addWidget(PaintFrameAbout, 1);
    // Each frame repaints the About frame. When aboutMoves has turned false since the last frame,
    // syncAbout stops the subscription.
    aboutFrames_ = std::make_unique<TFrameSubscription>([this] {
        PaintFrameAbout->update();
        if (!aboutMoves()) syncAbout(); // that frame showed the still page
    });
    connect(OptionsSheet, &QTabWidget::currentChanged, this, [this] {
        // The current tab is stored for the next start, and the animation runs only while About is
        // the current tab.
        settings_.TabIndex = OptionsSheet->currentIndex();
        syncAbout();
    });
    return page;
}

// The animation runs only while all of these hold: the window is shown and not minimised, About is
// the current tab, and a channel is playing.
bool TOptions::aboutMoves() const {
    return isVisible() && !isMinimized() &&
           OptionsSheet->currentWidget() == PaintFrameAbout->parentWidget() &&
           ports_.PlayingChannel && ports_.PlayingChannel();
}

void TOptions::syncAbout() {
    if (!aboutFrames_) return; // still being built
    const bool moves = aboutMoves();
    // Acts only when the wanted state differs from the subscription's, so repeated calls never
    // restart it.
    if (moves == aboutFrames_->IsActive()) return;
    if (moves)
        aboutFrames_->Start();
    else
        aboutFrames_->Stop();
    PaintFrameAbout->update(); // the first frame, or the still page
}

// aboutMoves depends on the playing channel, which nothing in this window watches, so a change of
// playback has to be reported through this method.
void TOptions::PlaybackChanged() {
    syncAbout();
}

bool TOptions::AboutAnimates() const {
    return aboutFrames_ && aboutFrames_->IsActive();
}

void TOptions::applySettings() {
    // Setting the controls runs their handlers, which write into settings_. moduleChanged, for
    // example, reads all three sliders while only one has its stored value yet. The copy s keeps
    // the values that were read, and it is put back at the end.
    const TOptionsSettings s = settings_;
    OptionsSheet->setCurrentIndex(s.TabIndex);
    ComboFreq->setCurrentIndex(s.ComboFrequency);
    // A stored output row beyond the list is skipped, and the row chosen by RefreshDevices stays.
    if (s.OutputRow < comboOutputs->count()) comboOutputs->setCurrentIndex(s.OutputRow);
    // Set to a different value first so the handlers run and the labels follow.
    for (auto [bar, value] : {std::pair{BufferlenTrck, s.BufferLenght}, {FadingTrck, s.FadingTime},
                              {FastProTrck, s.PlaybMode}, {SurroundModeTrck, s.SurroundMode},
                              {RampingTrck, s.RampingMode}}) {
        bar->blockSignals(true);
        // For example, a stored buffer length of 150 equals the minimum, so the bar first goes to
        // 3000 and then to 150. Any other value first goes to 150. Either way valueChanged fires
        // for the stored value even if the bar already showed it.
        bar->setValue(value == bar->minimum() ? bar->maximum() : bar->minimum());
        bar->blockSignals(false);
        bar->setValue(value);
    }
    // The hue and saturation handlers return while loading_, so no skin is applied here; a
    // saturation that needs snapping is still snapped.
    sTrackBarHue->setValue(s.Hue);
    sTrackBarSat->setValue(s.Saturation);
    for (int i = 0; i < 4; ++i)
        setIndicatorColor(i, i == 0 ? s.SpectrumBarsColor : i == 1 ? s.SpectrumTopsColor
                             : i == 2 ? s.CircleColor : s.OscilloscopeColor);
    (s.DrawingMode() == 0 ? Mode1 : s.DrawingMode() == 1 ? Mode2 : Mode3)->setChecked(true);
    cbScreenRes->setCurrentIndex(s.ScreenRes);
    cbVisType->setCurrentIndex(s.VisType);
    checkMinimizeToTray->setChecked(s.MinimizeToTray);
    checkNotifications->setChecked(s.NotificationsEnabled);
    if (auto* direct = findChild<QCheckBox*>("cbDirectConnection")) {
        // Setting the opposite state first makes toggled fire for the stored state. That handler
        // then sets the proxy field's state and the engine's proxy whatever the box showed before.
        direct->setChecked(!s.IsDirectConnection);
        direct->setChecked(s.IsDirectConnection);
    }
    if (auto* proxy = findChild<QLineEdit*>("ed_ProxyServer")) {
        proxy->setText(s.ProxyName);
        proxy->setCursorPosition(0); // a long address shows its start
    }
    settings_ = s;
}

void TOptions::fillSoundfonts() {
    // The current choice is kept by its text. Plugins under the program folder come first, then
    // the system folder, each sorted by name. The combo shows the lower-case file names, and
    // soundfontPaths_ holds the full paths at the same rows.
    const QString selected = MidiF2S->currentText();
    soundfontPaths_.clear();
    for (const QString& folder : {AppDir + "Plugins", QString(kSystemSoundfonts)}) {
        const QDir dir(folder);
        for (const QFileInfo& fi : dir.entryInfoList({"*.sf2"}, QDir::Files, QDir::Name))
            soundfontPaths_ << fi.absoluteFilePath();
    }
    MidiF2S->clear();
    for (const QString& p : soundfontPaths_) MidiF2S->addItem(QFileInfo(p).fileName().toLower());
    const int keep = MidiF2S->findText(selected);
    MidiF2S->setCurrentIndex(keep >= 0 ? keep : 0);
}

// The row is stored even when MIDI cannot load fonts. A loaded font goes to channel 0 and, if one
// is playing, to the playing channel as well. A font that fails to load is only logged, and the
// stored row stays.
void TOptions::chooseSoundfont(int row) {
    if (row < 0 || row >= soundfontPaths_.size()) return;
    settings_.MidiFont = row;
    if (!MidiAvailable || !Addon.MIDI_FontInit || !Addon.MIDI_StreamSetFonts) return;
    const uint32_t font = Addon.MIDI_FontInit(soundfontPaths_[row].toUtf8().constData(), 0);
    if (!font) {
        LogDebug("Soundfont not loaded: " + soundfontPaths_[row]);
        return;
    }
    Addon.MIDI_StreamSetFonts(0, &font, 1);
    if (ports_.PlayingChannel)
        if (const uint32_t ch = ports_.PlayingChannel()) Addon.MIDI_StreamSetFonts(ch, &font, 1);
}

void TOptions::fillLanguages() {
    ComboLang->clear();
    const TLanguages& l = TLanguages::instance();
    for (int i = 0; i < l.Count(); ++i) ComboLang->addItem(l.NameAt(i));
    ComboLang->setCurrentIndex(l.CurrentIndex());
}

void TOptions::fillSkins() {
    // The skin the main window reports wins over the stored name.
    const QString current = ports_.CurrentSkin ? ports_.CurrentSkin() : settings_.LoadSkins;
    SkinSelector->clear();
    SkinSelector->addItems(BuiltInSkinNames());
    const QString folder = AppDir + "Skins";
    for (const QFileInfo& fi : QDir(folder).entryInfoList({"*.qss"}, QDir::Files, QDir::Name))
        SkinSelector->addItem(fi.completeBaseName());
    // With no current skin the second built-in name is sought; value(1) gives an empty string when
    // there are fewer than two. A name that is not found selects row 0.
    const int row = SkinSelector->findText(current.isEmpty() ? BuiltInSkinNames().value(1) : current);
    SkinSelector->setCurrentIndex(row >= 0 ? row : 0);
}

void TOptions::SetDevicesFromEngine() {
    // Output devices are asked for from number 1 and recording devices from number 0.
    RefreshDevices(engineDevices(&OrvGetDeviceInfo, 1), engineDevices(&OrvRecordGetDeviceInfo, 0));
}

void TOptions::RefreshDevices(const std::vector<TDeviceEntry>& outputs,
                              const std::vector<TDeviceEntry>& inputs) {
    // loading_ is restored, not cleared, so a call during the constructor keeps it set until the
    // constructor clears it.
    const bool wasLoading = loading_;
    loading_ = true;
    outputs_ = OutputRows(outputs);
    comboOutputs->clear();
    for (const TDeviceRow& r : outputs_) comboOutputs->addItem(r.text);
    const TIniFile ini = ConfigIni();
    // The stored output is read from config.ini, by number (default 1) and by name, not from
    // settings_. A device that is no longer there selects row 0.
    const int stored = FindDeviceRow(outputs_, ini.ReadInteger("Playback", "SelectedOutput", 1),
                                     ini.ReadString("Playback", "SelectedOutputName", ""));
    comboOutputs->setCurrentIndex(stored >= 0 ? stored : 0);

    int selected = -1;
    // InputRows reports the row to select; with none, the combo is disabled and no recording input
    // is opened.
    inputs_ = InputRows(inputs, &selected);
    CmbInput->clear();
    for (const TDeviceRow& r : inputs_) CmbInput->addItem(r.text);
    CmbInput->setEnabled(selected >= 0);
    if (selected >= 0) {
        CmbInput->setCurrentIndex(selected);
        chooseInput(selected);
    }
    loading_ = wasLoading;
}

void TOptions::chooseInput(int row) {
    // Rows outside inputs_ are ignored.
    if (row < 0 || row >= int(inputs_.size())) return;
    // Switching inputs: the engine holds one, so the old one goes first.
    OrvRecordFree();
    const bool ok = OrvRecordInit(inputs_[row].number);
    // A failed input is freed again and only logged. The combo stays usable when other inputs
    // could be tried, so a single input that fails leaves it disabled, and recording is switched
    // off through the port.
    if (!ok) {
        OrvRecordFree();
        LogDebug("Recording input not available: " + inputs_[row].name);
    }
    CmbInput->setEnabled(ok || inputs_.size() > 1);
    if (ports_.EnableRecording) ports_.EnableRecording(ok);
}

void TOptions::setIndicatorColor(int i, uint32_t colorRef) {
    // The button shows the colour through a style sheet, since these tool buttons carry no icon.
    Indicator[i]->setStyleSheet(QString("background-color: %1; border: 1px solid gray;")
                                    .arg(fromColorRef(colorRef).name()));
}

void TOptions::UpdateBackgroundsColor() {
    // The About spectrum takes the skin's edit colour as its background, or black while no port
    // gives one. The frame and the hue bar are repainted to follow.
    const QColor edit = ports_.ActiveEditColor ? ports_.ActiveEditColor() : QColor(Qt::black);
    if (about_) about_->SetBackColor(toColorRef(edit));
    if (PaintFrameAbout) PaintFrameAbout->update();
    if (sTrackBarHue) sTrackBarHue->update();
    // A skin applied from elsewhere (start-up, another window) shows in the selector.
    if (SkinSelector && ports_.CurrentSkin) {
        const int row = SkinSelector->findText(ports_.CurrentSkin());
        if (row >= 0 && row != SkinSelector->currentIndex()) {
            // The signals are blocked so that showing the new row does not reach any handler on
            // the selector.
            const QSignalBlocker quiet(SkinSelector);
            SkinSelector->setCurrentIndex(row);
        }
    }
}

void TOptions::setScreenSaverInhibited(bool inhibit) {
    // inhibitCookie_ is nonzero only while the session's screensaver service holds an inhibit
    // request from this window. A second inhibit is skipped, and without a cookie a release does
    // nothing.
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", QDBusConnection::sessionBus());
    if (inhibit && !inhibitCookie_) {
        if (!saver.isValid()) return;
        const QDBusReply<uint> reply = saver.call("Inhibit", "Orvessa", "Screen saver off in the options");
        if (reply.isValid()) inhibitCookie_ = reply.value();
    } else if (!inhibit && inhibitCookie_) {
        if (saver.isValid()) saver.call("UnInhibit", inhibitCookie_);
        // The cookie is cleared even when the service cannot be reached, so the next inhibit asks
        // afresh.
        inhibitCookie_ = 0;
    }
}

void TOptions::paintAbout() {
    // The spectrum is created on the first paint at the frame's size, and it is resized whenever
    // the frame's size has changed. Its creation also sets its background through
    // UpdateBackgroundsColor.
    QPainter p(PaintFrameAbout);
    const QSize size = PaintFrameAbout->size();
    if (!about_) {
        about_ = std::make_unique<TSpectrumAbout>(size.width(), size.height());
        UpdateBackgroundsColor();
    } else if (about_->Buffer().size() != size) {
        about_->Resize(size.width(), size.height());
    }
    const uint32_t channel = ports_.PlayingChannel ? ports_.PlayingChannel() : 0;
    // With nothing playing, the still page shows the program name and version on the background
    // colour.
    if (!channel) {
        p.fillRect(PaintFrameAbout->rect(), fromColorRef(about_->BackColor()));
        QFont f = p.font();
        f.setPointSize(18);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(PaintFrameAbout->rect().translated(0, 4), Qt::AlignCenter,
                   LangText(SFullApplicationName) + " " + AppVersion);
        return;
    }
    TFFTData fft{};
    // The playing channel's data is fetched into fft and drawn by the spectrum at the frame's
    // origin.
    OrvChannelGetData(channel, fft, 0x80000043);
    about_->Draw(&p, fft, 0, 0);
}

bool TOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintFrameAbout) {
        // Paint events of the frame are handled here and consumed. Mouse presses go to the
        // spectrum and are then passed on to the base filter.
        if (event->type() == QEvent::Paint) {
            paintAbout();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && about_)
            about_->Click(static_cast<QMouseEvent*>(event)->pos());
    }
    return TSkinnedForm::eventFilter(watched, event);
}

void TOptions::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    // The lists are refilled each time the window shows, with loading_ set so their handlers
    // ignore the new rows. The extension boxes are then ticked from the system's current
    // associations.
    loading_ = true;
    fillLanguages();
    fillSoundfonts();
    // The refill removed the no-font entry, so it is appended again when no soundfont is in use.
    if (settings_.MidiFont < 0 || soundfontPaths_.isEmpty()) MidiF2S->addItem(LangText(SNoMidiFont));
    fillSkins();
    loading_ = false;
    Extensions->Refresh();
    syncAbout();
}

void TOptions::hideEvent(QHideEvent* event) {
    TSkinnedForm::hideEvent(event);
    syncAbout();
}

void TOptions::changeEvent(QEvent* event) {
    TSkinnedForm::changeEvent(event);
    // Minimising or restoring the window changes aboutMoves.
    if (event->type() == QEvent::WindowStateChange) syncAbout(); // minimised or back
}

void TOptions::RetranslateTexts() {
    // These labels are built in code from language texts, so a language change has to rebuild them
    // from the current slider values.
    lbBuflen->setText(BufferLabel(BufferlenTrck->value()));
    lbFading->setText(FadingLabel(FadingTrck->value()));
    lbFastProWay->setText(PlaybackModeLabel(FastProTrck->value()));
    lbSurround->setText(SurroundLabel(SurroundModeTrck->value()));
    lbRamping->setText(RampingLabel(RampingTrck->value()));
    cbVisType->setItemText(0, LangText(SNone));
    lblProxyNote->setText(LangText(SProxyPasswordSession));
    MemoAboutText->setPlainText(LangText(SFullApplicationName) + " " + AppVersion +
                                "\nA media player for music, radio, tracker modules and video.\n"
                                "Built with Qt, FFmpeg, TagLib, FluidSynth, libopenmpt and projectM.");
}

TOptions::~TOptions() = default;

bool TOptions::FormCloseQuery() {
    // The screensaver inhibit is released and the current tab, language and skin are gathered
    // before settings_ is written. The skin reported by the main window wins, and the selector's
    // text is used only when no name results. Returning true lets the window close.
    setScreenSaverInhibited(false);
    settings_.TabIndex = OptionsSheet->currentIndex();
    settings_.Lang = TLanguages::instance().CurrentIndex();
    if (ports_.CurrentSkin) settings_.LoadSkins = ports_.CurrentSkin();
    if (settings_.LoadSkins.isEmpty()) settings_.LoadSkins = SkinSelector->currentText();
    TIniFile ini = ConfigIni();
    settings_.Write(ini);
    LogDebug("Closed Options");
    return true;
}

// ---- the proxy's password ----

void TOptions::keepProxyPassword(const QString& stored, const QString& password) {
    // The password is held in memory for the session either way. The note shows only when the
    // secret store did not accept it.
    proxyPassword_ = password;
    const bool kept = StoreSecret(ProxySecretKey(stored), password,
                                  "Orvessa Player proxy " + stored) == TSecretStatus::Ok;
    lblProxyNote->setVisible(!kept);
}

// Only a proxy with a user name has a password to look up: others never reach the store.
void TOptions::loadProxyPassword() {
    proxyPassword_.clear();
    // Without '@' there is no user, so the password stays empty and the note stays hidden.
    if (!settings_.ProxyName.contains('@')) {
        lblProxyNote->setVisible(false);
        return;
    }
    const TSecretLookup found = LookupSecret(ProxySecretKey(settings_.ProxyName));
    if (found.Status == TSecretStatus::Ok) proxyPassword_ = found.Secret;
    // The note shows only when no secret service is available. Any other failed lookup leaves the
    // password empty and the note hidden.
    lblProxyNote->setVisible(found.Status == TSecretStatus::NoService);
}
