#pragma once
// The debug window: memory figures, processor use of the program and of the audio engine,
// and the last 1000 log lines. Created first, so it collects the whole start-up log.

#include "TSkinnedForm.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TProcessCpuMeter;

class TDebug : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TDebug(QWidget* parent = nullptr);
    ~TDebug() override;

    // Appends one line; the oldest goes when 1000 are held.
    void OutputDebugString(const QString& value);
    QStringList Lines() const;

    // The engine's CPU figure in percent; 0 until the engine installs its source.
    using TEngineCpuSource = double (*)();
    static void SetEngineCpuSource(TEngineCpuSource source);

    // One refresh of the figures, as the timer does every 250 ms while shown.
    void RamOptimizationTimerTimer();

    QLabel* lblMemUsage;
    QLabel* lblMemBlocks;
    QLabel* lblAllocMem;
    QProgressBar* progressCPU;
    QProgressBar* progressBassCPU;
    QPlainTextEdit* terminal;
    QPushButton* btnClear;
    QLabel* lblEurekaLog;
    QTimer* RamOptimizationTimer;
    bool HasBeenShown = false;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<TProcessCpuMeter> cpuMeter_;
};
