// radio URL [--seconds S]: plays an internet stream on the null device and reports its
// status line, headers and titles as they change, one JSON object at the end.

#include "Engine.h"
#include "ToolCommand.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Shared by the callbacks and the command. Status is only touched under Mutex, both in
// DownloadProc and where the command reads it back at the end. Metas is atomic, so MetaSync can
// count without taking the lock.
struct TRadioLog {
    std::mutex Mutex;
    QStringList Status;
    QStringList Titles;
    std::atomic<int> Metas{0};
};

// Only a call with a non-null buffer and a length of zero is recorded, and its buffer is read as a
// NUL-terminated UTF-8 text and appended to Status. Every other call is ignored, so no stream data
// is kept.
void DownloadProc(const void* buffer, uint32_t length, void* user) {
    auto* log = static_cast<TRadioLog*>(user);
    if (buffer && length == 0) {
        std::lock_guard<std::mutex> lock(log->Mutex);
        log->Status << QString::fromUtf8(static_cast<const char*>(buffer));
    }
}

// Walks a block of NUL-terminated strings that ends at an empty string. For example, "A\0B\0\0"
// gives ["A", "B"]. A null pointer gives an empty array, and at most 1000 lines are taken.
QJsonArray TagList(HORVCHANNEL h, uint32_t kind) {
    QJsonArray out;
    const char* p = OrvChannelGetTags(h, kind);
    for (int i = 0; p && *p && i < 1000; ++i) {
        const QString line = QString::fromUtf8(p);
        out << line;
        p += strlen(p) + 1;
    }
    return out;
}

// Returns the text between "StreamTitle='" (13 characters, hence the offset) and the next "';".
// For example, "StreamTitle='Song';StreamUrl='';" gives "Song". Without a closing "';" the rest of
// the text is taken, and without the marker the result is empty.
QString CurrentTitle(HORVCHANNEL h) {
    const char* meta = OrvChannelGetTags(h, ORV_TAG_META);
    if (!meta) return {};
    const QString m = QString::fromUtf8(meta);
    const int at = m.indexOf("StreamTitle='");
    if (at < 0) return {};
    const int start = at + 13;
    int end = m.indexOf("';", start);
    if (end < 0) end = m.size();
    return m.mid(start, end - start);
}

// Only counts the calls. The title itself is picked up by polling CurrentTitle in the command's
// loop.
void MetaSync(HORVSYNC, HORVCHANNEL, uint32_t, void* user) {
    static_cast<TRadioLog*>(user)->Metas++;
}

} // namespace

static TToolCommand radio("radio", "radio URL [--seconds S]", [](const QStringList& argsIn) {
    QStringList args = argsIn;
    QString secondsText;
    double seconds = 10;
    // --seconds must parse as a number from 0 to 86400; anything else is a usage error. Without
    // the option the run lasts 10 seconds.
    if (TakeOption(args, "--seconds", &secondsText)) {
        bool ok = false;
        seconds = secondsText.toDouble(&ok);
        if (!ok || seconds < 0 || seconds > 86400) return UsageError("bad --seconds");
    }
    if (args.size() != 1) return UsageError("radio takes one URL");
    if (!OrvInit(0, 44100, 0, nullptr)) return Fail("cannot start the engine");
    OrvSetConfig(ORV_CONFIG_NET_PLAYLIST, 1);
    TRadioLog log;
    const auto t0 = std::chrono::steady_clock::now();
    const QByteArray url = args[0].toUtf8();
    const HORVCHANNEL h =
        OrvStreamCreateURL(url.constData(), 0, ORV_STREAM_STATUS, DownloadProc, &log);
    // The error code is read before OrvFree, while the engine is still set up.
    if (!h) {
        const int code = OrvErrorGetCode();
        OrvFree();
        return Fail(QString("cannot open %1 (error %2)").arg(args[0]).arg(code));
    }
    // Covers only the time until OrvStreamCreateURL returned, before the sync is set or playback
    // starts.
    const double connectMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The sync is set before playback starts, so metadata changes from the first moment are
    // counted.
    OrvChannelSetSync(h, ORV_SYNC_META, 0, MetaSync, &log);
    OrvChannelPlay(h, false);
    QJsonArray titles;
    QString last;
    auto note = [&] {
        const QString t = CurrentTitle(h);
        if (!t.isEmpty() && t != last) {
            last = t;
            titles << t;
        }
    };
    // Called once before the loop so that a title already present at connect time is the first
    // entry.
    note();
    // The deadline counts from t0, so connecting uses up part of --seconds. For example, 10 s with
    // a 2 s connect leaves about 8 s of polling, one check every 50 ms.
    const auto end = t0 + std::chrono::milliseconds(int64_t(seconds * 1000));
    bool ended = false;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        note();
        // ended is true only when the channel stopped before the deadline.
        if (OrvChannelIsActive(h) == ORV_ACTIVE_STOPPED) {
            ended = true;
            break;
        }
    }
    TOrvChannelInfo info{};
    OrvChannelGetInfo(h, &info);
    QJsonObject out{{"url", args[0]},
                    {"freq", int(info.freq)},
                    {"chans", int(info.chans)},
                    {"connectMs", connectMs},
                    {"http", TagList(h, ORV_TAG_HTTP)},
                    {"icy", TagList(h, ORV_TAG_ICY)},
                    {"titles", titles},
                    {"metaSyncs", log.Metas.load()},
                    {"ended", ended},
                    {"downloaded", double(OrvStreamGetFilePosition(h, ORV_FILEPOS_DOWNLOAD))}};
    {
        // Read under the same lock DownloadProc appends under.
        std::lock_guard<std::mutex> lock(log.Mutex);
        out["status"] = QJsonArray::fromStringList(log.Status);
    }
    // Everything the JSON needs is read before the stream and then the engine are freed.
    OrvStreamFree(h);
    OrvFree();
    PrintJson(out);
    return 0;
});
