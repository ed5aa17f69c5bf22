#pragma once
// One conversion run: every source decoded through the engine (a decode-only channel) and
// written as WAV here or fed as a WAV stream to the encoder program's standard input. Each
// output is written under a scratch name and renamed onto its reserved name only when it is
// complete, so a failure or a cancel leaves nothing half-written under the final name.
//
// Run() blocks; it converts up to two files at once on worker threads of its own (the
// encoders are single-threaded), naming and listing them in the order of the sources.
// The observer is called on those worker threads.

#include "ConvertFormats.h"
#include "StreamCreation.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TConvertSettings {
    TConvertFormat Format = TConvertFormat::Mp3;
    int Quality = 0; // 0..2
    int Bits = 16;   // WAV sample width: 8, 16, 24 or 32
    QString Dest;    // destination folder
    int Workers = 0; // files at once; 0: chosen from the processors and the sources
    // How modules and MIDI are rendered, as the main window plays them.
    int MusicFrequency = 44100;
    TModuleFlags ModuleFlags;
};

struct TConvertOutput {
    QString Source, Output;
};
struct TConvertFailure {
    QString Source, Reason;
};
struct TConvertResult {
    std::vector<TConvertOutput> Outputs;   // in the order of the sources
    std::vector<TConvertFailure> Failures; // in the order of the sources
    bool Canceled = false;
};

class TConvertObserver {
public:
    virtual ~TConvertObserver() = default;
    // A source is being opened; its output name is reserved.
    virtual void FileStarted(int /*index*/, const QString& /*source*/, const QString& /*output*/) {}
    // The file gauge (the earliest file still running; -1 while its length is not known) and
    // the total gauge, in percent. Called only when one of them changes.
    virtual void Progress(int /*filePercent*/, int /*totalPercent*/) {}
    // The command of each encoder started, for the debug log.
    virtual void Log(const QString& /*line*/) {}
};

// True when any source is a CD track: the whole run then holds the drive.
bool IsCdSource(const QString& path);
bool HasCdSource(const QStringList& sources);
// The failure message: "Cannot decode the stream for:: a.mp3, b.ogg, ".
QString FailureMessage(const std::vector<TConvertFailure>& failures);
// Where an encoder program is taken from: the program's folder first, then PATH. Empty when
// it is in neither.
QString FindEncoderProgram(const QString& name);
// How many files a run converts at once.
int ConvertWorkers(const QStringList& sources, const TConvertSettings& settings);

class TConvertRun {
public:
    TConvertRun(QStringList sources, TConvertSettings settings);
    ~TConvertRun();
    TConvertResult Run(TConvertObserver* observer = nullptr);
    // Any thread: the running files stop, their partial outputs are removed, no further file
    // starts.
    void Cancel() { canceled_ = true; }
    bool IsCanceled() const { return canceled_; }
    const QStringList& Sources() const { return sources_; }

private:
    struct TSlot;
    void Worker(TConvertObserver* observer);
    void ConvertOne(int index, TConvertObserver* observer);
    void Report(TConvertObserver* observer);

    const QStringList sources_;
    const TConvertSettings settings_;
    std::atomic<bool> canceled_{false};
    std::mutex mutex_; // guards everything below
    int next_ = 0;
    int finished_ = 0;
    std::vector<std::unique_ptr<TSlot>> slots_;
    int lastFile_ = -2, lastTotal_ = -2;
};
