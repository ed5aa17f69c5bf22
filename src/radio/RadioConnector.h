#pragma once
// The radio page's connection. The UI thread stops the main window's item and hands over the
// address; a worker only opens the stream and pre-buffers it; the channel comes back to the
// UI thread and is installed only when no newer Connect, Play or Stop came in between
// (otherwise it is freed there). Everything the worker and the engine's threads report
// arrives as queued calls carrying copied strings.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The status codes the page shows.
enum TRadioCode : int {
    RadioConnecting = 0, // no value
    RadioFailed = 1,     // value: the engine's error code
    RadioBuffering = 2,  // value: percent
    RadioStation = 3,    // text: station name
    RadioBitrate = 4,    // text: bit rate as sent
    RadioTitle = 7,      // text: current title
    RadioHttpStatus = 8, // text: status line
};

struct TRadioPorts {
    // The main window stops what it plays (UI thread, before the worker starts).
    std::function<void()> StopMain;
    // The main window takes the opened channel: frees its own, applies its effects, plays.
    std::function<void(uint32_t channel)> Install;
};

class TRadioConnector : public QObject {
    Q_OBJECT
public:
    explicit TRadioConnector(QObject* parent = nullptr);
    // Cancels every connection and waits for the workers (bounded by the network time-out);
    // channels opened but not installed are freed.
    ~TRadioConnector() override;
    void SetPorts(TRadioPorts ports) { Ports = std::move(ports); }

    // False while a connection runs (the caller beeps). `proxy` empty means direct.
    bool Connect(const QString& url, const QString& proxy);
    // The main window played or stopped something: a pending connection is dropped and the
    // reports of the installed channel end.
    void Cancel();
    bool IsConnecting() const;
    bool IsPlaying() const { return Playing; }
    // The pre-buffer goal: the bytes the engine's own open waits for, or 76% of a short file.
    static constexpr uint64_t kPrebufferBytes = 16 * 1024;
    static constexpr int kPrebufferPercent = 76;

signals:
    // One report for the page: code, text (codes 3, 4, 7, 8) and value (codes 1, 2).
    void Status(int code, const QString& text, int value);
    // A channel was handed to the main window.
    void Installed(uint32_t channel);

private:
    struct TJob;
    void report(uint64_t generation, int code, const QString& text, int value);
    void finished(TJob* job);
    static void run(TRadioConnector* self, TJob* job, std::string url);
    static void DownloadProc(const void* buffer, uint32_t length, void* user);
    static void MetaSyncProc(uint32_t sync, uint32_t channel, uint32_t data, void* user);
    // Engine callbacks find their connector by generation; a stale one finds nothing.
    static void Post(uint64_t generation, int code, const QString& text, int value);

    TRadioPorts Ports;
    uint64_t Generation = 0; // the current request's number; 0 for none
    bool Playing = false;
    std::vector<std::unique_ptr<TJob>> Jobs;
};
