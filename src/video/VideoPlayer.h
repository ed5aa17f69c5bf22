#pragma once
// TVideoPlayer: one GStreamer playbin per item. Frames arrive on a streaming thread and are
// handed to the UI as the latest sample (the window paints it); sound goes through a
// panorama element to the PulseAudio sink the engine uses. End of stream, errors and a
// duration learnt late are reported on the UI thread. No widgets here.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

enum class TVideoKind { File, Dvd };

enum class TDvdCommand { RootMenu, TitleMenu, PreviousChapter, NextChapter, Rewind, Normal, FastForward };

// How a failure of the pipeline reads to the user.
enum class TVideoFailure {
    None,
    BuildingGraph,   // elements missing or not linking, nothing rendered
    LackingDecoders, // a decoder is missing
    VolumeNotExist,  // the DVD folder or device cannot be opened
    VolumeNotFound,  // no DVD volume at the path
    CantRenderStream,
    InvalidArgument,
    Encrypted, // a scrambled disc without the decryption library
};

// Where a DVD file plays from. A .vob/.ifo beside VIDEO_TS.IFO opens the folder through
// the DVD source; a lone .vob is an MPEG program stream; a lone .ifo or .aob has no volume.
struct TDvdTarget {
    enum TKind { Folder, ProgramStream, NoVolume } Kind = NoVolume;
    QString Location; // the folder for Folder, the file for ProgramStream
};
TDvdTarget ResolveDvdTarget(const QString& path);

// The language text of a failure (empty for None).
QString VideoFailureText(TVideoFailure failure);

class TVideoPlayer : public QObject {
    Q_OBJECT
public:
    struct TOpenResult {
        bool Ok = false;
        bool Dvd = false;        // plays through the DVD source
        int64_t DurationMs = -1; // -1 while unknown
        // What went wrong, in the order found; for DVDs these become messages.
        std::vector<TVideoFailure> Failures;
        QString Detail; // GStreamer's own text, for the debug log
    };

    explicit TVideoPlayer(QObject* parent = nullptr);
    ~TVideoPlayer() override;

    // False (with the reason) when GStreamer or playbin is not there.
    static bool Available(QString* why = nullptr);
    // Loads GStreamer and the plug-ins a video needs, so the first item does not pay for
    // it. Safe on any thread; the program calls it on a worker at start.
    static void Warm();

    // The sink the sound goes to: a PulseAudio sink name ("" the default), or none at all
    // (the engine's "No sound" device) when silent.
    void SetAudioOutput(const QString& sinkName, bool silent);
    // Asked at every opening, so the sound follows the engine's current device.
    std::function<void(TVideoPlayer&)> BeforeOpen;

    // A fresh pipeline for the file, prerolled within the bound; the previous one goes.
    // A preroll that takes longer is not a failure: the duration then comes later.
    TOpenResult Open(const QString& path, TVideoKind kind, int prerollTimeoutMs = 4000);
    void Close();
    bool IsOpen() const { return Pipeline != nullptr; }
    bool IsDvd() const { return Dvd; }

    void Play();
    void Pause();
    bool IsPaused() const { return Open_ && PausedState; }
    bool IsPlaying() const { return Open_ && !PausedState; }
    // Back to the start (repeat) and playing.
    void Restart();

    int64_t PositionMs() const; // 0 when unknown
    int64_t DurationMs() const; // -1 when unknown
    bool SeekMs(int64_t ms);

    void SetVolume(double linear); // 0..1
    double Volume() const { return VolumeValue; }
    void SetBalance(int position); // -100 (left) .. 100 (right)
    // Where the balance sits on the panorama element: -1..1.
    static double PanoramaFor(int position);

    // DVD navigation; nothing when not playing a DVD.
    bool DvdControl(TDvdCommand command);
    // The DVD menu's highlight follows the mouse and a click activates the button; the point
    // is in the picture's own pixels.
    void DvdMouse(double x, double y, bool press);

    // The newest picture, or a null image. It stays valid while held.
    QImage CurrentFrame() const;
    double PixelAspect() const { return Par; }
    // Dropped frames as reported by the sink's quality messages; frames painted.
    uint64_t DroppedFrames() const { return Dropped.load(); }
    uint64_t FramesDelivered() const { return Delivered.load(); }

signals:
    void FrameReady();
    void EndOfStream();
    // A failure after opening (a corrupt file half-way): the item ends.
    void Failed(TVideoFailure failure, const QString& detail);
    void DurationKnown(int64_t ms);

private:
    struct TShared;
    // The appsink's callbacks (streaming thread): keep the newest sample, ask for a paint.
    static int TakeSample(void* sink, void* shared, bool preroll);
    void handleOnUi(uint64_t generation, int type, const QString& detail);
    GstElement* makeAudioSink();
    GstElement* makeVideoSink();

    GstElement* Pipeline = nullptr;
    GstElement* Panorama = nullptr; // owned by the pipeline
    GstElement* VideoSink = nullptr;
    std::shared_ptr<TShared> Shared; // what the streaming threads touch
    bool Open_ = false;
    bool PausedState = false;
    bool Dvd = false;
    bool Silent = false;
    QString SinkName;
    double VolumeValue = 1.0;
    int BalanceValue = 0;
    mutable double Par = 1.0; // of the newest picture
    mutable int64_t KnownDuration = -1;
    uint64_t Generation = 0;
    std::atomic<uint64_t> Dropped{0};
    std::atomic<uint64_t> Delivered{0};
};
