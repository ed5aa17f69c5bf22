/*
 * Plays one item at a time through a GStreamer playbin. Open closes the previous pipeline and
 * turns the path into a URI. It then builds a fresh TShared, attaches the audio bin and the
 * appsink, installs a synchronous bus handler, and prerolls to PAUSED within a time bound, mapping
 * any error to a TVideoFailure. The streaming threads and the bus handler write into TShared under
 * its mutex. They reach the UI thread only through queued calls that carry a generation number,
 * and handleOnUi and the paint call drop any call whose generation no longer matches, so events of
 * a closed or replaced pipeline are ignored. CurrentFrame wraps the newest sample in a QImage
 * without copying its pixels.
 */
#include "VideoPlayer.h"
#include "CommonProc.h"
#include "FileNames.h"
#include "SafeFile.h"
#include "VideoLang.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/missing-plugins.h>
#include <gst/video/navigation.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>

namespace {
// A function-local static lambda runs gst_init_check and the playbin check once per process, and
// the C++ language makes that one run thread-safe. Every later call returns the cached result and
// copies the stored reason into why.
bool InitGst(QString* why) {
    static QString failure;
    static const bool ok = [] {
        GError* err = nullptr;
        if (!gst_init_check(nullptr, nullptr, &err)) {
            // A failed init that gives no GError still leaves a reason to report.
            failure = err ? QString::fromUtf8(err->message) : QStringLiteral("gst_init failed");
            if (err) g_error_free(err);
            return false;
        }
        GstElementFactory* f = gst_element_factory_find("playbin");
        if (!f) {
            failure = QStringLiteral("the playbin element is missing");
            return false;
        }
        gst_object_unref(f);
        return true;
    }();
    if (!ok && why) *why = failure;
    return ok;
}

// Codes that the bus sync handler passes to handleOnUi as plain ints. They start at 1 so that 0
// means there is nothing to forward.
enum TBusEvent { BusEos = 1, BusError, BusDuration, BusMissing, BusAsyncDone };

// Looks the name up in the registry without creating an element. The reference that the lookup
// returns is released at once, and the pointer is then used only to test for null.
bool HasFactory(const char* name) {
    GstElementFactory* f = gst_element_factory_find(name);
    if (f) gst_object_unref(f);
    return f != nullptr;
}

// A disc (not a copied folder) that needs descrambling: libdvdread reads it only with
// libdvdcss, which Debian main leaves out.
bool DecryptionMissingFor(const QString& location) {
    // Only a block device can be a scrambled disc here, so a folder always gives false.
    if (PathKindOf(location) != TPathKind::BlockDevice) return false;
    // With a version number, QLibrary looks for the versioned file, such as libdvdcss.so.2 on
    // Linux. It unloads the library at once, because only whether it loads matters.
    QLibrary css("dvdcss", 2);
    const bool loaded = css.load();
    if (loaded) css.unload();
    return !loaded;
}

// Null stands for a failed state change that posted no error, which reads as BuildingGraph. A
// stream error other than a missing codec or a decryption error, such as a decode error, reads as
// CantRenderStream.
TVideoFailure MapError(const GError* e, bool dvd, const QString& location) {
    if (!e) return TVideoFailure::BuildingGraph;
    if (e->domain == GST_CORE_ERROR && e->code == GST_CORE_ERROR_MISSING_PLUGIN)
        return TVideoFailure::LackingDecoders;
    if (e->domain == GST_STREAM_ERROR) {
        switch (e->code) {
        case GST_STREAM_ERROR_CODEC_NOT_FOUND: return TVideoFailure::LackingDecoders;
        case GST_STREAM_ERROR_DECRYPT:
        case GST_STREAM_ERROR_DECRYPT_NOKEY: return TVideoFailure::Encrypted;
        default: return TVideoFailure::CantRenderStream;
        }
    }
    if (e->domain == GST_RESOURCE_ERROR) {
        // This is tested before the error code, so on a DVD block device without libdvdcss every
        // resource error reads as Encrypted.
        if (dvd && DecryptionMissingFor(location)) return TVideoFailure::Encrypted;
        switch (e->code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
            // For a DVD, a failure to open means the path is there but cannot be read
            // (VolumeNotExist), and any other resource error reads as VolumeNotFound. For a plain
            // file, both read as CantRenderStream.
            return dvd ? TVideoFailure::VolumeNotExist : TVideoFailure::CantRenderStream;
        default: return dvd ? TVideoFailure::VolumeNotFound : TVideoFailure::CantRenderStream;
        }
    }
    return TVideoFailure::BuildingGraph;
}
} // namespace

// Lists the file's folder and compares each name without regard to case, so both video_ts.ifo and
// VIDEO_TS.IFO count. If that file is present, any file in the folder, whatever its suffix, gives
// Folder with the folder's path. Without it, only a .vob gives ProgramStream.
TDvdTarget ResolveDvdTarget(const QString& path) {
    const QFileInfo file(path);
    const QDir dir = file.dir();
    const QStringList ifo = dir.entryList({"*"}, QDir::Files);
    for (const QString& name : ifo)
        if (name.compare("VIDEO_TS.IFO", Qt::CaseInsensitive) == 0) return {TDvdTarget::Folder, dir.path()};
    if (file.suffix().compare("vob", Qt::CaseInsensitive) == 0) return {TDvdTarget::ProgramStream, path};
    return {TDvdTarget::NoVolume, QString()};
}

// Every enumerator has its own text. The return after the switch covers a value outside the enum.
QString VideoFailureText(TVideoFailure failure) {
    switch (failure) {
    case TVideoFailure::None: return QString();
    case TVideoFailure::BuildingGraph: return LangText(SDVDBuildingGraphError);
    case TVideoFailure::LackingDecoders: return LangText(SDVDLackingDecoders);
    case TVideoFailure::VolumeNotExist: return LangText(SDVDVolumeNotExist);
    case TVideoFailure::VolumeNotFound: return LangText(SDVDVolumeNotFound);
    case TVideoFailure::CantRenderStream: return LangText(SDVDCantRenderStream);
    case TVideoFailure::InvalidArgument: return LangText(SInvalidArgument);
    case TVideoFailure::Encrypted: return LangText(SDVDEncrypted);
    }
    return QString();
}

// What the streaming threads and the bus handler share with the UI thread. Held by a
// shared pointer so a late callback never touches a player that is gone.
struct TVideoPlayer::TShared {
    // Guards Latest, FirstError, FirstDetail, MissingPlugin, Owner and Generation.
    std::mutex Mutex;
    GstSample* Latest = nullptr; // newest picture, owned
    // True while a queued paint call is pending. The UI thread clears it before emitting, so the
    // sample that follows can post again.
    std::atomic<bool> FramePosted{false};
    GError* FirstError = nullptr; // the first error of the pipeline, owned
    QString FirstDetail;
    bool MissingPlugin = false;
    // Close sets this to null under the mutex, so callbacks that run after it no longer post to
    // the player.
    TVideoPlayer* Owner = nullptr;
    // The player's Generation at Open. Queued calls carry it, and a call is dropped if it no
    // longer equals the player's current value.
    uint64_t Generation = 0;
    // Points at the player's Delivered counter, which counts each played sample but not prerolls.
    std::atomic<uint64_t>* Delivered = nullptr;

    // Runs when the last holder lets go, which is the player or the bus handler's copy, whichever
    // is released later.
    ~TShared() {
        if (Latest) gst_sample_unref(Latest);
        if (FirstError) g_error_free(FirstError);
    }
};

TVideoPlayer::TVideoPlayer(QObject* parent) : QObject(parent) {}

// Stops the pipeline before the object goes, so streaming callbacks stop referring to it.
TVideoPlayer::~TVideoPlayer() {
    Close();
}

bool TVideoPlayer::Available(QString* why) {
    return InitGst(why);
}

void TVideoPlayer::Warm() {
    if (!InitGst(nullptr)) return;
    // Loading a plug-in is not enough: a class is set up at its first instance. So every
    // element an ordinary file's pipeline is built from is made once and dropped; the first
    // opening then only reads the file. The type finders of every common container live in
    // one plug-in, which is loaded whole.
    if (GstPlugin* finders = gst_plugin_load_by_name("typefindfunctions")) gst_object_unref(finders);
    for (const char* name :
         {"playbin", "uridecodebin", "decodebin", "urisourcebin", "filesrc", "typefind", "multiqueue",
          "queue", "identity", "capsfilter", "input-selector", "streamsynchronizer", "qtdemux",
          "matroskademux", "h264parse", "h265parse", "mpegvideoparse", "mpeg4videoparse", "aacparse",
          "mpegaudioparse", "ac3parse", "avdec_h264", "avdec_aac", "avdec_mp3", "avdec_mpeg2video",
          "videoconvert", "videoscale", "deinterlace", "videobalance", "volume", "audioconvert",
          "audioresample", "audiopanorama", "pulsesink", "appsink", "fakesink"}) {
        if (GstElement* e = gst_element_factory_make(name, nullptr)) {
            // Sinking takes over the floating reference, so the unref that follows destroys the
            // element again.
            gst_object_ref_sink(e);
            gst_object_unref(e);
        }
    }
}

// Only stored. makeAudioSink reads these values at the next Open, so an open pipeline keeps the
// sink it has.
void TVideoPlayer::SetAudioOutput(const QString& sinkName, bool silent) {
    SinkName = sinkName;
    Silent = silent;
}

// Clamps, then scales: 50 gives 0.5, -100 gives -1.0, and 300 is clamped to 100 and gives 1.0.
double TVideoPlayer::PanoramaFor(int position) {
    return std::clamp(position, -100, 100) / 100.0;
}

GstElement* TVideoPlayer::makeAudioSink() {
    // The engine's "No sound" device: the clock still runs, nothing is heard.
    QString out = "fakesink sync=true";
    // Falls back to autoaudiosink where pulsesink is not installed. The quotes and backslashes are
    // removed from the device name so that it cannot end the quoted value: my"sink becomes
    // device="mysink".
    if (!Silent) {
        if (HasFactory("pulsesink")) {
            out = "pulsesink name=out";
            if (!SinkName.isEmpty())
                out += " device=\"" + QString(SinkName).remove('"').remove('\\') + "\"";
        } else {
            out = "autoaudiosink";
        }
    }
    // "simple" panorama on stereo is a balance: the far side is attenuated, nothing mixed.
    const QString description =
        "audioconvert ! audiopanorama name=pan method=simple ! audioconvert ! audioresample ! " + out;
    GError* err = nullptr;
    // TRUE ghosts the first audioconvert's unlinked sink pad, which gives the bin the input pad
    // that playbin's audio-sink needs.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
    // Any error discards the bin, even when parsing returned one.
    if (err) {
        LogDebug("Video: audio sink: " + QString::fromUtf8(err->message));
        g_error_free(err);
        if (bin) gst_object_unref(bin);
        return nullptr;
    }
    // Getting the element by name adds a reference, which is dropped at once. Panorama is then a
    // borrowed pointer, valid while the pipeline lives, and Close sets it to null.
    Panorama = gst_bin_get_by_name(GST_BIN(bin), "pan");
    if (Panorama) gst_object_unref(Panorama); // the bin keeps it
    return bin;
}

// Runs on a streaming thread. It keeps the newest sample in Latest in place of the older one, and
// reads Owner and Generation under the same lock so that the post below uses a consistent pair.
int TVideoPlayer::TakeSample(void* sink, void* user, bool preroll) {
    auto* shared = static_cast<TShared*>(user);
    GstAppSink* s = GST_APP_SINK(sink);
    GstSample* sample = preroll ? gst_app_sink_pull_preroll(s) : gst_app_sink_pull_sample(s);
    // A null pull happens while the sink is flushing or at end of stream. Returning OK keeps the
    // stream running.
    if (!sample) return GST_FLOW_OK;
    TVideoPlayer* owner = nullptr;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(shared->Mutex);
        if (shared->Latest) gst_sample_unref(shared->Latest);
        shared->Latest = sample;
        owner = shared->Owner;
        generation = shared->Generation;
    }
    if (!preroll && shared->Delivered) ++*shared->Delivered;
    // One paint request in flight at a time; it takes whatever is newest then.
    if (owner && !shared->FramePosted.exchange(true))
        QMetaObject::invokeMethod(
            owner,
            [owner, generation] {
                // A stale generation means the player was closed or reopened. The flag of the new
                // Shared is then left alone.
                if (generation != owner->Generation || !owner->Shared) return;
                owner->Shared->FramePosted = false;
                emit owner->FrameReady();
            },
            Qt::QueuedConnection);
    return GST_FLOW_OK;
}

GstElement* TVideoPlayer::makeVideoSink() {
    // BGRx is laid out in memory like QImage::Format_RGB32 on little-endian machines, which
    // CurrentFrame relies on.
    GstElement* sink = gst_element_factory_make("appsink", "picture");
    if (!sink) return nullptr;
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // Only the newest picture matters: nothing queues up behind a slow paint.
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 1, "drop", TRUE, "qos", TRUE,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(caps);

    // The struct is static, so it outlives every sink. The user data is the raw TShared pointer of
    // this opening. Close stops the pipeline before releasing Shared, and no destroy notify is
    // passed, so the sink never owns it.
    static GstAppSinkCallbacks callbacks = [] {
        GstAppSinkCallbacks c{};
        c.new_sample = [](GstAppSink* s, gpointer user) {
            return GstFlowReturn(TakeSample(s, user, false));
        };
        c.new_preroll = [](GstAppSink* s, gpointer user) {
            return GstFlowReturn(TakeSample(s, user, true));
        };
        return c;
    }();
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, Shared.get(), nullptr);
    return sink;
}

// The steps run in order. Close comes first, then BeforeOpen, so the callback can change the audio
// output. Then GStreamer init, the URI, a fresh Shared and generation, the pipeline, the bus
// handler and the preroll.
TVideoPlayer::TOpenResult TVideoPlayer::Open(const QString& path, TVideoKind kind,
                                             int prerollTimeoutMs) {
    Close();
    if (BeforeOpen) BeforeOpen(*this);
    TOpenResult result;
    QString why;
    if (!InitGst(&why)) {
        result.Failures.push_back(TVideoFailure::BuildingGraph);
        result.Detail = why;
        return result;
    }
    QString uri;
    QString dvdLocation;
    Dvd = false;
    if (kind == TVideoKind::Dvd) {
        const TDvdTarget target = ResolveDvdTarget(path);
        if (target.Kind == TDvdTarget::NoVolume) {
            result.Failures.push_back(TVideoFailure::VolumeNotFound);
            return result;
        }
        if (target.Kind == TDvdTarget::Folder) {
            if (!HasFactory("rsndvdbin") && !HasFactory("dvdreadsrc")) {
                result.Failures.push_back(TVideoFailure::LackingDecoders);
                result.Detail = "no DVD source element";
                return result;
            }
            Dvd = true;
            dvdLocation = target.Location;
            // The URI names no device. The source-setup handler below sets it on the source
            // element.
            uri = "dvd://";
        } else {
            // A lone .vob plays as an ordinary file through the file URI.
            uri = QUrl::fromLocalFile(target.Location).toString(QUrl::FullyEncoded);
        }
    } else {
        uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    result.Dvd = Dvd;

    // Each opening gets a new Shared. The previous one may still be held by the old bus handler
    // and is never reused.
    Shared = std::make_shared<TShared>();
    Shared->Owner = this;
    // Advancing the player's counter makes every queued call of an earlier pipeline mismatch.
    Shared->Generation = ++Generation;
    Shared->Delivered = &Delivered;
    Dropped = 0;
    Delivered = 0;
    Par = 1.0;
    // Without this reset, DurationMs could fall back to the previous item's duration.
    KnownDuration = -1;

    Pipeline = gst_element_factory_make("playbin", nullptr);
    if (!Pipeline) {
        result.Failures.push_back(TVideoFailure::BuildingGraph);
        Shared.reset();
        return result;
    }
    // Takes over the floating reference. Close releases it.
    gst_object_ref_sink(Pipeline);
    // A null bin leaves playbin on its own default audio sink.
    GstElement* audio = makeAudioSink();
    VideoSink = makeVideoSink();
    // Close also releases the pipeline and Shared built so far.
    if (!VideoSink) {
        if (audio) gst_object_unref(audio);
        Close();
        result.Failures.push_back(TVideoFailure::BuildingGraph);
        return result;
    }
    g_object_set(Pipeline, "uri", uri.toUtf8().constData(), "video-sink", VideoSink, nullptr);
    if (audio) g_object_set(Pipeline, "audio-sink", audio, nullptr);
    // Subtitles of other formats are the pipeline's business; SubRip beside the file is
    // drawn by the window, so the pipeline leaves text streams alone.
    g_object_set(Pipeline, "volume", VolumeValue, nullptr);
    // The new panorama element starts at the stored balance.
    if (Panorama) g_object_set(Panorama, "panorama", float(PanoramaFor(BalanceValue)), nullptr);
    if (Dvd) {
        const QByteArray device = FileNameBytes(dvdLocation);
        // playbin emits source-setup for each source it creates. The device is set only on sources
        // that have a device property. The heap copy of the path is freed by the closure's destroy
        // notify.
        g_signal_connect_data(
            Pipeline, "source-setup",
            G_CALLBACK(+[](GstElement*, GstElement* source, gpointer data) {
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device"))
                    g_object_set(source, "device", static_cast<QByteArray*>(data)->constData(),
                                 nullptr);
            }),
            new QByteArray(device),
            [](gpointer data, GClosure*) { delete static_cast<QByteArray*>(data); },
            GConnectFlags(0));
    }

    // Bus messages come from streaming threads: keep the first error for the opening, and
    // hand everything else to the UI thread by a queued call.
    GstBus* bus = gst_element_get_bus(Pipeline);
    // This heap copy keeps TShared alive as long as the bus holds the handler. The destroy notify
    // deletes it.
    auto* keep = new std::shared_ptr<TShared>(Shared);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* m, gpointer data) -> GstBusSyncReply {
            const std::shared_ptr<TShared>& shared = *static_cast<std::shared_ptr<TShared>*>(data);
            int event = 0;
            QString detail;
            switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_EOS: event = BusEos; break;
            case GST_MESSAGE_ERROR: {
                GError* err = nullptr;
                gchar* debug = nullptr;
                gst_message_parse_error(m, &err, &debug);
                detail = QString::fromUtf8(err ? err->message : "") + " (" +
                         QString::fromUtf8(debug ? debug : "") + ")";
                {
                    std::lock_guard<std::mutex> lock(shared->Mutex);
                    // Only the first error is kept, for Open to map. Each later error still posts
                    // BusError with its own detail text.
                    if (!shared->FirstError) {
                        shared->FirstError = err ? g_error_copy(err) : nullptr;
                        shared->FirstDetail = detail;
                    }
                }
                if (err) g_error_free(err);
                g_free(debug);
                event = BusError;
                break;
            }
            case GST_MESSAGE_DURATION_CHANGED: event = BusDuration; break;
            case GST_MESSAGE_ASYNC_DONE: event = BusAsyncDone; break;
            case GST_MESSAGE_QOS: {
                guint64 processed = 0, dropped = 0;
                GstFormat format = GST_FORMAT_UNDEFINED;
                gst_message_parse_qos_stats(m, &format, &processed, &dropped);
                std::lock_guard<std::mutex> lock(shared->Mutex);
                // Only QOS in buffer counts from the video sink updates Dropped. Messages from the
                // audio side are ignored.
                if (shared->Owner && format == GST_FORMAT_BUFFERS &&
                    GST_MESSAGE_SRC(m) == GST_OBJECT(shared->Owner->VideoSink))
                    shared->Owner->Dropped = dropped;
                break;
            }
            case GST_MESSAGE_ELEMENT:
                if (gst_is_missing_plugin_message(m)) {
                    std::lock_guard<std::mutex> lock(shared->Mutex);
                    shared->MissingPlugin = true;
                    event = BusMissing;
                }
                break;
            default: break;
            }
            TVideoPlayer* owner = nullptr;
            uint64_t generation = 0;
            {
                std::lock_guard<std::mutex> lock(shared->Mutex);
                owner = shared->Owner;
                generation = shared->Generation;
            }
            // detail is captured by value, because the queued call runs after this stack frame is
            // gone.
            if (event && owner)
                QMetaObject::invokeMethod(
                    owner,
                    [owner, generation, event, detail] { owner->handleOnUi(generation, event, detail); },
                    Qt::QueuedConnection);
            gst_message_unref(m);
            return GST_BUS_DROP;
        },
        keep, [](gpointer data) { delete static_cast<std::shared_ptr<TShared>*>(data); });
    gst_object_unref(bus);

    // Preroll: the first picture and the duration. Bounded, so a stuck source never
    // freezes the window; a slow one just learns its duration later.
    GstStateChangeReturn ret = gst_element_set_state(Pipeline, GST_STATE_PAUSED);
    // ASYNC means the preroll is still going on, so Open waits up to the bound, at least 1 ms. For
    // example, 4000 waits 4 s, and 0 or a negative value waits 1 ms.
    if (ret == GST_STATE_CHANGE_ASYNC)
        ret = gst_element_get_state(Pipeline, nullptr, nullptr,
                                    GstClockTime(std::max(prerollTimeoutMs, 1)) * GST_MSECOND);
    GError* err = nullptr;
    bool missing = false;
    {
        // Collects what the bus handler recorded during the preroll.
        std::lock_guard<std::mutex> lock(Shared->Mutex);
        if (Shared->FirstError) err = g_error_copy(Shared->FirstError);
        result.Detail = Shared->FirstDetail;
        missing = Shared->MissingPlugin;
    }
    if (ret == GST_STATE_CHANGE_ASYNC && !err) {
        // Still prerolling at the bound: fine when streams were found (the duration comes
        // later), a failure when nothing playable turned up (a file cut short, say).
        gint videos = 0, audios = 0;
        g_object_get(Pipeline, "n-video", &videos, "n-audio", &audios, nullptr);
        // n-video and n-audio count the streams playbin has found so far. If both are zero,
        // nothing playable turned up within the bound.
        if (videos + audios == 0) {
            result.Failures.push_back(Dvd ? TVideoFailure::BuildingGraph : TVideoFailure::CantRenderStream);
            result.Detail = "no playable stream found in time";
            Close();
            return result;
        }
    }
    // A failure with no GError is passed to MapError as null, which gives BuildingGraph.
    if (ret == GST_STATE_CHANGE_FAILURE || err) {
        result.Failures.push_back(MapError(err, Dvd, dvdLocation));
        if (err) g_error_free(err);
        Close();
        return result;
    }
    // Opened, but a stream found no decoder (a video without its sound codec, say).
    if (missing) result.Failures.push_back(Dvd ? TVideoFailure::CantRenderStream : TVideoFailure::LackingDecoders);
    // Open_ is set only here, so any BusError queued during the preroll is ignored by handleOnUi.
    Open_ = true;
    PausedState = true;
    result.Ok = true;
    // This can be -1 after a timed-out preroll. DurationKnown then brings the value later.
    result.DurationMs = DurationMs();
    return result;
}

// Runs on the UI thread. It drops calls from an old generation and calls that arrive after Close.
void TVideoPlayer::handleOnUi(uint64_t generation, int type, const QString& detail) {
    if (generation != Generation || !Pipeline) return;
    switch (type) {
    case BusEos: emit EndOfStream(); break;
    case BusError: {
        if (!Open_) break; // the opening reports its own failure
        GError* err = nullptr;
        {
            std::lock_guard<std::mutex> lock(Shared->Mutex);
            if (Shared->FirstError) err = g_error_copy(Shared->FirstError);
        }
        // Maps the pipeline's first error, not necessarily the one that posted this call, while
        // detail comes from this call's message. No location is passed.
        const TVideoFailure f = MapError(err, Dvd, QString());
        if (err) g_error_free(err);
        emit Failed(f, detail);
        break;
    }
    case BusDuration:
    case BusAsyncDone: {
        // The old value is read first, because DurationMs overwrites KnownDuration. For example,
        // going from -1 to 90000 emits 90000, and a later ASYNC_DONE that gives 90000 again emits
        // nothing.
        const int64_t before = KnownDuration;
        const int64_t now = DurationMs();
        if (now >= 0 && now != before) emit DurationKnown(now);
        break;
    }
    default: break;
    }
}

// Owner is set to null under the lock first, so callbacks racing with the teardown stop posting.
// Generation is advanced so that calls already queued are ignored. Setting NULL stops the
// streaming threads before the pipeline and Shared are released. Panorama and VideoSink are
// borrowed and only set to null. A second call does nothing more.
void TVideoPlayer::Close() {
    if (Shared) {
        std::lock_guard<std::mutex> lock(Shared->Mutex);
        Shared->Owner = nullptr;
    }
    ++Generation;
    if (Pipeline) {
        gst_element_set_state(Pipeline, GST_STATE_NULL);
        gst_object_unref(Pipeline);
    }
    Pipeline = nullptr;
    Panorama = nullptr;
    VideoSink = nullptr;
    Shared.reset();
    Open_ = false;
    PausedState = false;
    Dvd = false;
    KnownDuration = -1;
}

void TVideoPlayer::Play() {
    if (!Pipeline) return;
    // Does not wait for the state change. PausedState records the requested state.
    gst_element_set_state(Pipeline, GST_STATE_PLAYING);
    PausedState = false;
}

void TVideoPlayer::Pause() {
    if (!Pipeline) return;
    gst_element_set_state(Pipeline, GST_STATE_PAUSED);
    PausedState = true;
}

// Seeks first and then plays, so playback starts from 0.
void TVideoPlayer::Restart() {
    if (!Pipeline) return;
    SeekMs(0);
    Play();
}

int64_t TVideoPlayer::PositionMs() const {
    if (!Pipeline) return 0;
    gint64 pos = 0;
    if (!gst_element_query_position(Pipeline, GST_FORMAT_TIME, &pos) || pos < 0) return 0;
    // Converts nanoseconds to milliseconds by integer division: 1,234,567,890 ns gives 1234 ms.
    return pos / GST_MSECOND;
}

int64_t TVideoPlayer::DurationMs() const {
    if (!Pipeline) return -1;
    gint64 d = -1;
    // A failed query returns the last known value. A successful one updates it, which is why
    // KnownDuration is mutable.
    if (!gst_element_query_duration(Pipeline, GST_FORMAT_TIME, &d) || d < 0) return KnownDuration;
    KnownDuration = d / GST_MSECOND;
    return KnownDuration;
}

bool TVideoPlayer::SeekMs(int64_t ms) {
    if (!Pipeline) return false;
    // A negative time is clamped to 0. FLUSH drops the data already queued, so the picture changes
    // at once.
    ms = std::max<int64_t>(0, ms);
    // Accurate: the bar moves in seconds and the picture should match it.
    return gst_element_seek_simple(Pipeline, GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   ms * GST_MSECOND);
}

void TVideoPlayer::SetVolume(double linear) {
    // Kept for the next Open as well, which applies it to the fresh pipeline.
    VolumeValue = std::clamp(linear, 0.0, 1.0);
    if (Pipeline) g_object_set(Pipeline, "volume", VolumeValue, nullptr);
}

void TVideoPlayer::SetBalance(int position) {
    BalanceValue = std::clamp(position, -100, 100);
    if (Panorama) g_object_set(Panorama, "panorama", float(PanoramaFor(BalanceValue)), nullptr);
}

bool TVideoPlayer::DvdControl(TDvdCommand command) {
    if (!Pipeline || !Dvd || !VideoSink) return false;
    // Navigation events sent to the sink travel upstream to the DVD source.
    auto navigate = [this](GstEvent* e) { return bool(gst_element_send_event(VideoSink, e)); };
    // Sends a press and then a release. Only the release's result is returned.
    auto key = [&](const char* name) {
        navigate(gst_navigation_event_new_key_press(name, GST_NAVIGATION_MODIFIER_NONE));
        return navigate(gst_navigation_event_new_key_release(name, GST_NAVIGATION_MODIFIER_NONE));
    };
    // A forward rate plays from the current position to the end. A negative rate plays the span
    // from 0 to the position backwards. For example, -8 at 60 s runs from 60 s back toward 0 at
    // eight times the speed.
    auto speed = [this](double rate) {
        gint64 pos = 0;
        gst_element_query_position(Pipeline, GST_FORMAT_TIME, &pos);
        const GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
        return rate > 0 ? bool(gst_element_seek(Pipeline, rate, GST_FORMAT_TIME, flags,
                                                GST_SEEK_TYPE_SET, pos, GST_SEEK_TYPE_NONE, 0))
                        : bool(gst_element_seek(Pipeline, rate, GST_FORMAT_TIME, flags,
                                                GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, pos));
    };
    auto chapter = [&](int step) {
        const GstFormat format = gst_format_get_by_nick("chapter");
        gint64 now = 0;
        // Used only when the chapter format is registered and its position can be queried.
        // Stepping back from chapter 0 is clamped to 0.
        if (format != GST_FORMAT_UNDEFINED && gst_element_query_position(Pipeline, format, &now) &&
            gst_element_seek_simple(Pipeline, format, GST_SEEK_FLAG_FLUSH, std::max<gint64>(0, now + step)))
            return true;
        // The DVD source also takes its chapter keys.
        return key(step < 0 ? "comma" : "period");
    };
    switch (command) {
    case TDvdCommand::RootMenu: return navigate(gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_DVD_ROOT_MENU));
    case TDvdCommand::TitleMenu: return navigate(gst_navigation_event_new_command(GST_NAVIGATION_COMMAND_DVD_TITLE_MENU));
    case TDvdCommand::PreviousChapter: return chapter(-1);
    case TDvdCommand::NextChapter: return chapter(1);
    case TDvdCommand::Rewind: return speed(-8.0);
    case TDvdCommand::Normal: return speed(1.0);
    case TDvdCommand::FastForward: return speed(8.0);
    }
    return false;
}

void TVideoPlayer::DvdMouse(double x, double y, bool press) {
    if (!Pipeline || !Dvd || !VideoSink) return;
    // A press sends button 1 down and up at the same point, which makes a click. Otherwise a move
    // event updates the menu's highlight.
    if (press) {
        gst_element_send_event(VideoSink, gst_navigation_event_new_mouse_button_press(
                                              1, x, y, GST_NAVIGATION_MODIFIER_NONE));
        gst_element_send_event(VideoSink, gst_navigation_event_new_mouse_button_release(
                                              1, x, y, GST_NAVIGATION_MODIFIER_NONE));
    } else {
        gst_element_send_event(VideoSink,
                               gst_navigation_event_new_mouse_move(x, y, GST_NAVIGATION_MODIFIER_NONE));
    }
}

// Takes a reference to the newest sample under the lock, then maps it outside the lock. The
// returned image shares the mapped memory. The cleanup function unmaps it and releases the sample
// when the last copy of the image goes.
QImage TVideoPlayer::CurrentFrame() const {
    if (!Shared) return QImage();
    GstSample* sample = nullptr;
    {
        std::lock_guard<std::mutex> lock(Shared->Mutex);
        if (Shared->Latest) sample = gst_sample_ref(Shared->Latest);
    }
    if (!sample) return QImage();
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // The frame is on the heap because it has to stay mapped until the image's cleanup runs, well
    // after this call returns.
    auto* frame = new GstVideoFrame;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        !gst_video_frame_map(frame, &info, buffer, GST_MAP_READ)) {
        delete frame;
        gst_sample_unref(sample);
        return QImage();
    }
    // Updating Par is a side effect, guarded against a zero denominator. For example, a pixel
    // aspect of 10/11 gives about 0.909.
    if (info.par_n > 0 && info.par_d > 0) Par = double(info.par_n) / info.par_d;
    struct THold {
        GstVideoFrame* Frame;
        GstSample* Sample;
    };
    auto* hold = new THold{frame, sample};
    // The picture points into the mapped buffer; the buffer goes when the last copy does.
    return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                  GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
                  GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), QImage::Format_RGB32,
                  [](void* p) {
                      auto* h = static_cast<THold*>(p);
                      gst_video_frame_unmap(h->Frame);
                      delete h->Frame;
                      gst_sample_unref(h->Sample);
                      delete h;
                  },
                  hold);
}
