/*
 * Runs the record button: the tool button and its icon, the save and PCM dialogs, and the
 * reporting around a TRecorder that does the recording. Toggle either stops the running recording
 * or asks for a file and starts one. While recording, a 250 ms timer polls the recorder, so an
 * encoder that ends by itself still returns the button to idle. Everything shown outside the
 * button goes through TRecordPorts callbacks, any of which may be left empty.
 */
#include "RecordButton.h"
#include "CommonProc.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {
// The two pictures: a round dot to start, a square to stop.
QIcon RecordPicture(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    // Index 0 gives a 10-pixel dot and any other index an 8-pixel square, both centred in the
    // 16x16 pixmap.
    if (index == 0)
        p.drawEllipse(QRectF(3, 3, 10, 10));
    else
        p.drawRect(QRectF(4, 4, 8, 8));
    return QIcon(pm);
}

// kSuffixes runs parallel to kFilters: the filter at index i has the default extension
// kSuffixes[i] and maps to TRecordFormat i + 1.
const QStringList kFilters = {"PCM(*.wav)", "RIFF(*.wav)", "MP3(*.mp3)", "OGG(*.ogg)"};
const QStringList kSuffixes = {"wav", "wav", "mp3", "ogg"};
} // namespace

TRecordButton::TRecordButton(QWidget* buttonParent, std::unique_ptr<TRecordingEngine> engine)
    : QObject(buttonParent), recorder_(std::move(engine)) {
    btnRec = new QToolButton(buttonParent);
    btnRec->setObjectName("btnRec");
    btnRec->setToolTip("Record");
    btnRec->setAutoRaise(true);
    showPicture(0);
    connect(btnRec, &QToolButton::clicked, this, &TRecordButton::Toggle);
    // When the recorder needs a PCM sample format, it calls back here and the user is asked.
    recorder_.ChoosePcmFormat = [this](TPcmFormat* f) { return choosePcm(f); };
    watch_ = new QTimer(this);
    watch_->setInterval(250);
    connect(watch_, &QTimer::timeout, this, [this] {
        // CheckEnded returning true means the recording stopped without the button being pressed.
        if (!recorder_.CheckEnded()) return;
        // The encoder ended by itself (it exited or could not write): back to idle.
        watch_->stop();
        showPicture(0);
        if (ports_.SetInputEnabled) ports_.SetInputEnabled(true);
        if (ports_.Marquee) ports_.Marquee(LangText(SStopRecording));
        if (ports_.Message) ports_.Message(LangText(SRecordingEnded));
    });
}

TRecordButton::~TRecordButton() {
    watch_->stop();
    // The poll timer stops before the recorder is told to stop, so no poll runs during teardown.
    recorder_.Stop();
}

void TRecordButton::SetPorts(TRecordPorts ports) {
    ports_ = std::move(ports);
}

int TRecordButton::Picture() const {
    return picture_;
}

void TRecordButton::showPicture(int index) {
    picture_ = index;
    btnRec->setIcon(RecordPicture(index));
    btnRec->setProperty("ImageIndex", index);
    btnRec->setProperty("ImageName", index == 0 ? "StartRec" : "StopRec");
}

void TRecordButton::Toggle() {
    // A recording that already ended by itself counts as idle: the button resets and a new file is
    // asked for instead of stopping.
    if (recorder_.IsRecording() && !recorder_.CheckEnded())
        stopRecording(LangText(SStopRecording));
    else {
        watch_->stop();
        showPicture(0);
        startRecording();
    }
}

void TRecordButton::startRecording() {
    // With no recorder available, the click does nothing and shows no message.
    if (!recorder_.Available()) return;
    QString file;
    TRecordFormat format = TRecordFormat::Pcm;
    // An AskFile port replaces the built-in save dialog.
    const bool chosen = ports_.AskFile ? ports_.AskFile(&file, &format) : askFile(&file, &format);
    // A cancelled dialog or an empty name leaves everything as it was.
    if (!chosen || file.isEmpty()) return;
    switch (recorder_.Start(file, format)) {
    case TRecordStart::Started:
        // The input list stays locked until stopRecording or the poll timer's end handler enables
        // it again.
        if (ports_.SetInputEnabled) ports_.SetInputEnabled(false);
        showPicture(1);
        if (ports_.Marquee) ports_.Marquee(LangText(SRecording));
        watch_->start();
        break;
    case TRecordStart::CantStartRecording:
        if (ports_.Message) ports_.Message(LangText(SCantStartRecording));
        break;
    case TRecordStart::CantStartEncoding:
        if (ports_.Message) ports_.Message(LangText(SCantStartEncoding));
        break;
    // These two outcomes show no message.
    case TRecordStart::Unavailable:
    case TRecordStart::Canceled:
        break;
    }
}

void TRecordButton::stopRecording(const QString& marquee) {
    watch_->stop();
    recorder_.Stop();
    if (ports_.Marquee) ports_.Marquee(marquee);
    if (ports_.SetInputEnabled) ports_.SetInputEnabled(true);
    showPicture(0);
}

bool TRecordButton::askFile(QString* file, TRecordFormat* format) {
    const QString folder = AppDir + "Recordings";
    // Creates the Recordings folder under AppDir when it is missing, so the dialog can open in it.
    QDir().mkpath(folder);
    QFileDialog dialog(btnRec->window(), LangText(SSaveRecorded), folder);
    dialog.setObjectName("saveDlg");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(kFilters);
    dialog.setDefaultSuffix("wav");
    dialog.selectFile("rec001");
    // The default extension follows the chosen filter.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const qsizetype i = kFilters.indexOf(filter);
        if (i >= 0) dialog.setDefaultSuffix(kSuffixes[i]);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    *file = dialog.selectedFiles().first();
    *format = TRecordFormat(std::max<qsizetype>(0, kFilters.indexOf(dialog.selectedNameFilter())) + 1);
    return true;
}

bool TRecordButton::choosePcm(TPcmFormat* format) {
    const QStringList items = {"WAV 16-bit", "WAV 24-bit", "WAV 32-bit float"};
    bool ok = false;
    const QString item = QInputDialog::getItem(btnRec->window(), "PCM", "Format", items, 0,
                                               false, &ok);
    if (!ok) return false;
    *format = TPcmFormat(std::max<qsizetype>(0, items.indexOf(item)));
    return true;
}

// ---- the main window's side ----
#include "TMain.h"

#include <QBoxLayout>
#include <QMessageBox>

void TMain::buildRecordButton(QBoxLayout* row) {
    // The tool button is parented to the content widget, and the window keeps the TRecordButton
    // pointer for ToggleRecording.
    Recording = new TRecordButton(Content(), MakeEngineRecording());
    row->addWidget(Recording->Button());
    TRecordPorts ports;
    ports.Marquee = [this](const QString& text) { ShowMarqueeMessage(text); };
    // SetInputEnabled and AskFile stay empty here: the input port arrives later through
    // SetInputPort, and the built-in save dialog is used.
    ports.Message = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
    Recording->SetPorts(std::move(ports));
}

void TMain::ToggleRecording() {
    // Does nothing before buildRecordButton has run.
    if (Recording) Recording->Toggle();
}
