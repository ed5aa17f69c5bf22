/*
 * Builds the converter page's widgets and ties them to a TConverter whose signals fill the path
 * fields and the two gauges. A run starts in ConvertClick, which checks the sources and the
 * destination, tells the main window through the ports whether a CD is read, calls
 * setRunning(true) and starts the converter. It ends in finished, or earlier in cancel, which
 * frees the controls at once while the worker stops on its own. The running_ flag gates
 * FileStarted and Progress. Each path field keeps the whole path in its tool tip, and showPath
 * elides it again on every resize.
 */
#include "MusicRipPage.h"
#include "AddonLoader.h"
#include "CommonProc.h"
#include "ConvertLang.h"
#include "ExtLists.h"
#include "PlaybackTexts.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
QStringList BitItems() { return {"8 bits", "16 bits", "24 bits", "32 bits"}; }
// The row is cast straight to TConvertFormat in formatChanged and ConvertClick, so this order has
// to match that enum, and the stored format position is this row.
QStringList FormatNames() { return {"Wav", "Mp3", "Ogg", "Flac"}; }
} // namespace

TMusicRipPage::TMusicRipPage(QWidget* parent, int format, int bits, int quality)
    : QWidget(parent) {
    setObjectName("MusicRipPage");
    auto* grid = new QGridLayout(this);
    auto* lblSource = new QLabel("Source", this);
    lblSource->setObjectName("lblSource");
    EditFileName = new QLineEdit(this);
    EditFileName->setObjectName("EditFileName");
    EditFileName->setReadOnly(true);
    btnOpen = new QPushButton("Select", this);
    btnOpen->setObjectName("btnOpen");
    auto* lblDest = new QLabel("Destination", this);
    lblDest->setObjectName("lblDest");
    EditDest = new QLineEdit(this);
    EditDest->setObjectName("EditDest");
    EditDest->setReadOnly(true);
    btnSave = new QPushButton("Select", this);
    btnSave->setObjectName("btnSave");
    grid->addWidget(lblSource, 0, 0);
    grid->addWidget(EditFileName, 0, 1);
    grid->addWidget(btnOpen, 0, 2);
    grid->addWidget(lblDest, 1, 0);
    grid->addWidget(EditDest, 1, 1);
    grid->addWidget(btnSave, 1, 2);

    CmbFormat = new QComboBox(this);
    CmbFormat->setObjectName("CmbFormat");
    CmbFormat->addItems(FormatNames());
    CmbBitLength = new QComboBox(this);
    CmbBitLength->setObjectName("CmbBitLength");
    CmbBitLength->addItems(BitItems());
    trkQuality = new QSlider(Qt::Horizontal, this);
    trkQuality->setObjectName("trkQuality");
    trkQuality->setRange(0, 2);
    trkQuality->setPageStep(1);
    trkQuality->setTickPosition(QSlider::TicksBelow);
    lblQuality = new QLabel(this);
    lblQuality->setObjectName("lblQuality");
    auto* options = new QHBoxLayout;
    options->addWidget(CmbFormat);
    options->addWidget(CmbBitLength);
    options->addWidget(trkQuality, 1);
    grid->addLayout(options, 2, 0, 1, 3);
    grid->addWidget(lblQuality, 3, 0, 1, 3);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    TotalProgressBar = new QProgressBar(this);
    TotalProgressBar->setObjectName("TotalProgressBar");
    for (QProgressBar* bar : {ProgressBar, TotalProgressBar}) {
        bar->setRange(0, 100);
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
    }
    grid->addWidget(ProgressBar, 4, 0, 1, 3);
    grid->addWidget(TotalProgressBar, 5, 0, 1, 3);
    btnConvert = new QPushButton(LangText(SConvert), this);
    btnConvert->setObjectName("btnConvert");
    btnConvert->setToolTip(LangText(SConvert));
    grid->addWidget(btnConvert, 6, 2);
    grid->setRowStretch(7, 1);
    if (parent && parent->layout()) parent->layout()->addWidget(this);

    // These run before any connect below, so loading the stored positions neither calls
    // settingsChanged nor updates the quality label; formatChanged is therefore called by hand.
    // Out-of-range values take the nearest end, so a stored format of 7 shows Flac.
    CmbFormat->setCurrentIndex(std::clamp(format, 0, 3));
    CmbBitLength->setCurrentIndex(std::clamp(bits, 0, 3));
    trkQuality->setValue(std::clamp(quality, 0, 2));
    formatChanged();
    setFileGauge(0);
    setTotalGauge(0);
    // The open and folder dialogs start here until SetSources moves it to the folder of the first
    // source.
    dialogFolder_ = AppDir + "Recordings";

    connect(btnOpen, &QPushButton::clicked, this, &TMusicRipPage::openClick);
    connect(btnSave, &QPushButton::clicked, this, &TMusicRipPage::saveClick);
    connect(btnConvert, &QPushButton::clicked, this, &TMusicRipPage::ConvertClick);
    connect(CmbFormat, &QComboBox::currentIndexChanged, this, [this] {
        formatChanged();
        settingsChanged();
    });
    connect(CmbBitLength, &QComboBox::currentIndexChanged, this, &TMusicRipPage::settingsChanged);
    connect(trkQuality, &QSlider::valueChanged, this, [this] {
        lblQuality->setText(QualityLabel(TConvertFormat(CmbFormat->currentIndex()), trkQuality->value()));
        settingsChanged();
    });
    // Once running_ is false these two handlers do nothing, so signals still queued after a cancel
    // do not refill the fields and gauges that cancel just cleared.
    connect(&converter_, &TConverter::FileStarted, this,
            [this](int, const QString& source, const QString& output) {
                if (!running_) return;
                showPath(EditFileName, source);
                showPath(EditDest, output);
            });
    connect(&converter_, &TConverter::Progress, this, [this](int file, int total) {
        if (!running_) return;
        setFileGauge(file);
        setTotalGauge(total);
    });
    connect(&converter_, &TConverter::Log, this, [this](const QString& line) {
        if (ports_.Log) ports_.Log(line);
    });
    // Finished has no running_ check, so it still resets the CD flag, the fields and the gauges
    // after a cancel.
    connect(&converter_, &TConverter::Finished, this, &TMusicRipPage::finished);
}

TMusicRipPage::~TMusicRipPage() {
    converter_.CancelAndWait();
}

void TMusicRipPage::showPath(QLineEdit* edit, const QString& path) {
    edit->setToolTip(path);
    // The room for text is the edit's width less both frames and 5 pixels: a 300 px edit with 2 px
    // frames leaves 291 px. The path is then cut in the middle to fit. The width is clamped at 0
    // for an edit that is not laid out yet.
    const int width = std::max(0, edit->width() - 5 - 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    edit->setText(edit->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
}

void TMusicRipPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // An empty tool tip marks a cleared field, which stays empty.
    for (QLineEdit* e : {EditFileName, EditDest})
        if (!e->toolTip().isEmpty()) showPath(e, e->toolTip());
}

bool TMusicRipPage::eventFilter(QObject* watched, QEvent* event) {
    // The options window closes: no run goes on without its page.
    if (watched == window() && event->type() == QEvent::Close && IsRipping()) CancelAndWait();
    return QWidget::eventFilter(watched, event);
}

void TMusicRipPage::formatChanged() {
    // Only the compressed formats use a quality, so the Wav row disables the slider and its label,
    // and both stay disabled for the whole of a run.
    const bool quality = CmbFormat->currentIndex() != int(TConvertFormat::Wav);
    trkQuality->setEnabled(quality && !running_);
    lblQuality->setEnabled(quality && !running_);
    lblQuality->setText(QualityLabel(TConvertFormat(CmbFormat->currentIndex()), trkQuality->value()));
}

void TMusicRipPage::settingsChanged() {
    if (ports_.SettingsChanged)
        ports_.SettingsChanged(CmbFormat->currentIndex(), CmbBitLength->currentIndex(),
                               trkQuality->value());
}

void TMusicRipPage::setFileGauge(int value) {
    if (value < 0)
        ProgressBar->setRange(0, 0); // no end known: a busy gauge
    else {
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(value);
    }
    // The text depends on running_, so setRunning has to come before the gauges are reset, as in
    // ConvertClick.
    ProgressBar->setFormat(FileGaugeText(running_, value));
}

void TMusicRipPage::setTotalGauge(int value) {
    TotalProgressBar->setValue(value);
    // canceled_ goes into the text, so after a cancel the reset gauge can read differently from
    // the reset after a completed run.
    TotalProgressBar->setFormat(TotalGaugeText(running_, canceled_, value));
}

void TMusicRipPage::message(const QString& text) {
    // Without a Message port the page shows its own box.
    if (ports_.Message)
        ports_.Message(text);
    else
        QMessageBox::information(this, QString(), text);
}

void TMusicRipPage::SetSources(const QStringList& files) {
    sources_ = files;
    // An empty list empties sources_ but leaves the field and the dialog folder as they were.
    if (files.isEmpty()) return;
    showPath(EditFileName, files.first());
    dialogFolder_ = QFileInfo(files.first()).absolutePath();
}

void TMusicRipPage::SetDestination(const QString& folder) {
    dest_ = folder;
    // dest_ keeps the folder as given; only the shown text ends in a slash.
    showPath(EditDest, folder.endsWith('/') ? folder : folder + '/');
}

void TMusicRipPage::openClick() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, LangText(SOpenFilesToConvert), dialogFolder_, FilterSupported);
    if (!files.isEmpty()) SetSources(files);
}

void TMusicRipPage::saveClick() {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString folder = QFileDialog::getExistingDirectory(
        this, LangText(SSelectDestFolder), dialogFolder_.isEmpty() ? start : dialogFolder_);
    if (!folder.isEmpty()) SetDestination(folder);
}

void TMusicRipPage::setRunning(bool running) {
    running_ = running;
    // The casts give the braced list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(btnOpen), static_cast<QWidget*>(btnSave),
                       static_cast<QWidget*>(CmbBitLength), static_cast<QWidget*>(CmbFormat)})
        w->setEnabled(!running);
    // Runs formatChanged again so that the quality slider follows running_ as well as the format.
    formatChanged();
    const QString caption = LangText(running ? SCancel : SConvert);
    btnConvert->setText(caption);
    btnConvert->setToolTip(caption);
}

void TMusicRipPage::ConvertClick() {
    // While EncAvailable is false the button does nothing and shows no message.
    if (!EncAvailable) return;
    // A click during a run is Cancel, matching the caption that setRunning gives the button.
    if (running_) {
        cancel();
        return;
    }
    if (sources_.isEmpty()) return message(LangText(SSelectInput));
    if (dest_.isEmpty()) return message(LangText(SSelectDestination));
    // The flag is reset so that the gauge texts and RippingCanceled describe this run.
    canceled_ = false;
    // The drive is the converter's for the whole run; playback of CD tracks waits.
    rippingCd_ = HasCdSource(sources_);
    if (ports_.SetRippingCd) ports_.SetRippingCd(rippingCd_);
    // A CD source only conflicts when the main window is playing a CD track. That track is stopped
    // and the user is told, and the run still goes on.
    if (rippingCd_ && ports_.MainPlaysCdTrack && ports_.MainPlaysCdTrack()) {
        if (ports_.StopMainItem) ports_.StopMainItem();
        message(LangText(SCannotRipCd));
    }
    TConvertSettings s;
    s.Format = TConvertFormat(CmbFormat->currentIndex());
    s.Quality = trkQuality->value();
    s.Bits = BitsAt(CmbBitLength->currentIndex());
    s.Dest = dest_;
    setRunning(true);
    setFileGauge(0);
    setTotalGauge(0);
    showPath(EditFileName, sources_.first());
    // The filter goes on the top-level window so that closing the options window cancels the run;
    // a page shown as its own window gets no filter.
    if (window() != this) window()->installEventFilter(this);
    converter_.Start(sources_, s);
}

void TMusicRipPage::cancel() {
    // Cancel does not wait, so the worker ends later and finished still reports it.
    converter_.Cancel();
    canceled_ = true;
    // The list goes with a cancel; the controls come back at once, the end follows.
    sources_.clear();
    setRunning(false);
    EditFileName->clear();
    EditFileName->setToolTip({});
    EditDest->clear();
    EditDest->setToolTip({});
    dest_.clear();
}

void TMusicRipPage::CancelAndWait() {
    // With no worker running, the fields, sources and destination are left untouched.
    if (!converter_.IsRunning()) return;
    cancel();
    // Blocks until the worker has stopped. The CD flag and the gauges are released here rather
    // than left for finished.
    converter_.CancelAndWait();
    rippingCd_ = false;
    if (ports_.SetRippingCd) ports_.SetRippingCd(false);
    setFileGauge(0);
    setTotalGauge(0);
}

void TMusicRipPage::finished(const TConvertResult& result) {
    rippingCd_ = false;
    if (ports_.SetRippingCd) ports_.SetRippingCd(false);
    // Every failure is written to the log with its source and reason, and a single message covers
    // all of them.
    if (!result.Failures.empty()) {
        QString text = FailureMessage(result.Failures);
        for (const TConvertFailure& f : result.Failures)
            if (ports_.Log) ports_.Log(f.Source + ": " + f.Reason);
        message(text);
    }
    setRunning(false);
    EditFileName->clear();
    EditFileName->setToolTip({});
    EditDest->clear();
    EditDest->setToolTip({});
    dest_.clear(); // the list stays for another run; a destination is chosen again
    setFileGauge(0);
    setTotalGauge(0);
    // Only a run where everything was written is "completed".
    if (!result.Canceled && result.Failures.empty() && ports_.Completed)
        ports_.Completed(LangText(SEncodingCompleted));
    // Emitted at the end of every run, including canceled runs and runs with failures.
    emit RunFinished(result);
}
