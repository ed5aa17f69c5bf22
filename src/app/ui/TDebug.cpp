/*
 * Builds the debug window and feeds it from the log. The constructor lays out memory labels, two
 * CPU gauges and a 1000-line terminal, then makes the window the target of the program's log sink
 * and of the engine's log callback; the destructor removes both. Lines reach the terminal directly
 * on the window's thread and by a queued call from any other thread. A 250 ms timer refreshes the
 * figures only while the window is shown.
 */
#include "TDebug.h"
#include "CommonProc.h"
#include "Engine.h"
#include "ProcessStats.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>

namespace {
// Read on each timer tick. It is null until SetEngineCpuSource is called, and the engine gauge
// then shows 0.
std::atomic<TDebug::TEngineCpuSource> engineCpu{nullptr};
// Set at the end of the constructor and cleared last in the destructor. While it is null,
// appendToLogWindow drops the line.
std::atomic<TDebug*> logWindow{nullptr};

void appendToLogWindow(const QString& line) {
    // The pointer is loaded once, so the check and both branches use the same window. The queued
    // call has w as its context object, so Qt drops it if the window is destroyed before the call
    // runs.
    TDebug* w = logWindow.load();
    if (!w) return;
    // Log lines may come from engine or worker threads; the window is touched on its own.
    if (QThread::currentThread() == w->thread())
        w->OutputDebugString(line);
    else
        QMetaObject::invokeMethod(
            w, [w, line] { w->OutputDebugString(line); }, Qt::QueuedConnection);
}

// The engine's reasons behind its error codes, from whichever engine thread meets them: into
// the same log as ours (standard error, and this window through the queued hand-over above).
void engineLogLine(const char* text, void*) {
    LogDebug(QString::fromUtf8(text));
}
} // namespace

void TDebug::SetEngineCpuSource(TEngineCpuSource source) {
    engineCpu = source;
}

// In TOptions order: object name and title "Debug", design size 400x387, minimum 400x320, no
// maximum, hide button and size grip, kept on top.
TDebug::TDebug(QWidget* parent)
    : TSkinnedForm({"Debug", "Debug", {400, 387}, {400, 320}, {}, true, true, true}, parent) {
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(6, 4, 6, 4);

    auto* memory = new QGroupBox("Memory", Content());
    auto* ml = new QVBoxLayout(memory);
    lblMemUsage = new QLabel(memory);
    lblMemUsage->setObjectName("lblMemUsage");
    lblMemBlocks = new QLabel(memory);
    lblMemBlocks->setObjectName("lblMemBlocks");
    lblAllocMem = new QLabel(memory);
    lblAllocMem->setObjectName("lblAllocMem");
    ml->addWidget(lblMemUsage);
    ml->addWidget(lblMemBlocks);
    ml->addWidget(lblAllocMem);
    layout->addWidget(memory);

    auto* cpu = new QGroupBox("CPU", Content());
    auto* cl = new QVBoxLayout(cpu);
    progressCPU = new QProgressBar(cpu);
    progressCPU->setObjectName("progressCPU");
    progressBassCPU = new QProgressBar(cpu);
    progressBassCPU->setObjectName("progressBassCPU");
    for (QProgressBar* p : {progressCPU, progressBassCPU}) {
        p->setRange(0, 100);
        p->setValue(0);
        cl->addWidget(p);
    }
    layout->addWidget(cpu);

    auto* output = new QGroupBox("Debug output", Content());
    auto* ol = new QVBoxLayout(output);
    terminal = new QPlainTextEdit(output);
    terminal->setObjectName("terminal");
    terminal->setReadOnly(true);
    terminal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    terminal->setMaximumBlockCount(1000);
    terminal->clear();
    ol->addWidget(terminal, 1);
    auto* row = new QHBoxLayout;
    btnClear = new QPushButton("Clear", output);
    btnClear->setObjectName("btnClear");
    connect(btnClear, &QPushButton::clicked, terminal, &QPlainTextEdit::clear);
    lblEurekaLog = new QLabel("EurekaLog: not compiled in", output);
    lblEurekaLog->setObjectName("lblEurekaLog");
    lblEurekaLog->setStyleSheet("color: red");
    row->addWidget(btnClear);
    row->addStretch();
    row->addWidget(lblEurekaLog);
    ol->addLayout(row);
    layout->addWidget(output, 1);

    cpuMeter_ = std::make_unique<TProcessCpuMeter>();
    if (!cpuMeter_->Valid()) cpuMeter_.reset();

    // Created stopped. showEvent starts it and hideEvent stops it, so the figures are only read
    // while the window is visible.
    RamOptimizationTimer = new QTimer(this);
    RamOptimizationTimer->setInterval(250);
    connect(RamOptimizationTimer, &QTimer::timeout, this, &TDebug::RamOptimizationTimerTimer);

    // The window is published before the sink is installed, so the first routed line already finds
    // it.
    logWindow = this;
    SetLogSink(appendToLogWindow);
    OrvSetLogProc(engineLogLine, nullptr);
}

TDebug::~TDebug() {
    OrvSetLogProc(nullptr, nullptr); // returns once no engine thread is inside engineLogLine
    SetLogSink(nullptr);
    logWindow = nullptr;
}

void TDebug::OutputDebugString(const QString& value) {
    terminal->appendPlainText(value); // the block limit drops the oldest line
    // Runs only on the window's thread. The cursor is moved to the end so the view follows the
    // newest line.
    QTextCursor c = terminal->textCursor();
    c.movePosition(QTextCursor::End);
    terminal->setTextCursor(c);
    terminal->ensureCursorVisible();
}

QStringList TDebug::Lines() const {
    QStringList lines = terminal->toPlainText().split('\n');
    // An empty terminal splits into one empty string, which becomes an empty list; "a\nb" gives
    // two lines.
    if (lines.size() == 1 && lines.first().isEmpty()) lines.clear();
    return lines;
}

void TDebug::RamOptimizationTimerTimer() {
    lblMemUsage->setText(QString::asprintf("%f Mb", double(ProcessPrivateBytes()) / 1048576.0));
    const TAllocatorStats a = AllocatorStats();
    lblMemBlocks->setText(QString::number(a.blocks));
    lblAllocMem->setText(QString::asprintf("%f Mb", double(a.bytes) / 1048576.0));
    const float usage = cpuMeter_ ? cpuMeter_->Value() : 0.0f;
    // The gauge takes the rounded whole percent and the text shows two decimals: 12.3 gives value
    // 12 and "12.30%".
    progressCPU->setValue(qRound(usage));
    progressCPU->setFormat(QString::asprintf("%.2f%%", usage));
    const auto source = engineCpu.load();
    const double engine = source ? source() : 0.0;
    progressBassCPU->setValue(qRound(engine));
    progressBassCPU->setFormat(QString::asprintf("%.2f%%", engine));
    // The first tick after each show scrolls the terminal to its newest line. hideEvent clears the
    // flag, so the next show scrolls again.
    if (!HasBeenShown) {
        terminal->verticalScrollBar()->setValue(terminal->verticalScrollBar()->maximum());
        HasBeenShown = true;
    }
}

void TDebug::showEvent(QShowEvent* event) {
    TSkinnedForm::showEvent(event);
    RamOptimizationTimer->start();
}

void TDebug::hideEvent(QHideEvent* event) {
    HasBeenShown = false;
    RamOptimizationTimer->stop();
    TSkinnedForm::hideEvent(event);
}
