// orvessa-tool commands of the engine: addons, info, decode, play.

#include "AddonLoader.h"
#include "AppPaths.h"
#include "SafeFile.h"
#include "FileNames.h"
#include "AddonRegistry.h"
#include "ByteSource.h"
#include "ConvertWav.h"
#include "EntryNames.h"
#include "PlaylistModel.h"
#include "QuickTagReader.h"
#include "ZipAndTemp.h"
#include "ToolCommand.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

bool LoadFlacPlugin() {
    static const bool loaded = LoadEnginePlugin("orv_flac.so") != 0;
    return loaded;
}

void PrepareEngine() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    LoadAddons();
    LoadFlacPlugin();
    if (TagsAvailable) Addon.TAGS_SetUTF8(true);
}

// The core formats (and FLAC through its engine plugin) need no add-on; loading all of them
// costs more than decoding a short file, so they are loaded only when the core declines.
HORVCHANNEL OpenForDecoding(const QString& file, QString* used) {
    LoadFlacPlugin();
    if (const HORVCHANNEL h = OpenDecodeChannel(file, 0, used)) return h;
    PrepareEngine();
    return OpenDecodeChannel(file, 0, used);
}

QString TagText(HORVCHANNEL h, const char* format) {
    if (!TagsAvailable) return QString();
    return QString::fromUtf8(Addon.TAGS_Read(h, format));
}

// The error line for a file the engine would not open: what the path is when it is not a
// file, else the engine's code.
QString whyNot(const QString& file, const char* verb) {
    const TMediaPathKind kind = MediaPathKind(FileNameBytes(file).constData());
    if (kind != TMediaPathKind::Usable)
        return QString("cannot %1 %2: it is %3, not a media file")
            .arg(verb, file, QString::fromUtf8(MediaPathKindText(kind)));
    return QString("cannot %1 %2 (engine error %3)").arg(verb, file).arg(OrvErrorGetCode());
}

// ---- addons ----
TToolCommand addons("addons", "addons", [](const QStringList& args) {
    if (!args.isEmpty()) return UsageError("addons takes no arguments");
    LoadAddons();
    QJsonArray list;
    int order = 0;
    for (const TAddonRegistration& r : GetAddonRegistrations()) {
        list.append(QJsonObject{{"order", ++order},
                                {"name", r.DllName},
                                {"extensions", QJsonArray::fromStringList(r.Extensions)},
                                {"label", r.FilterLabel},
                                {"required", r.Required},
                                {"available", r.available()}});
    }
    PrintJson(list);
    return 0;
});

// ---- info ----
// The objects of a JSON array printed as they come, in PrintJson's layout: a run over
// thousands of files holds no document of them all.
class TJsonArrayOut {
public:
    void append(const QJsonObject& o) {
        const QByteArray one =
            QJsonDocument(QJsonArray{ReadableJson(o)}).toJson(QJsonDocument::Indented);
        fOut += fCount++ ? ",\n" : "[\n";
        fOut += QByteArrayView(one).sliced(2, one.size() - 5); // without "[\n" and "\n]\n"
        if (fOut.size() > 64 * 1024) Flush();
    }
    void Finish() {
        fOut += fCount ? "\n]\n" : "[\n]\n";
        Flush();
        std::fflush(stdout);
    }

private:
    void Flush() {
        std::fwrite(fOut.constData(), 1, size_t(fOut.size()), stdout);
        fOut.clear();
    }
    QByteArray fOut;
    qsizetype fCount = 0;
};

// What the engine would use for a file the quick reader took; empty when the engine could not
// open it (FLAC without its plugin), so that the engine's own answer is given instead.
QString QuickAddonName(const TQuickTags& q) {
    if (q.Format == TQuickTags::FormatFlac) return LoadFlacPlugin() ? "orv_flac.so" : QString();
    return "core";
}

// What `info` prints for one file. failed is set when no reader took the file.
QJsonObject FileInfo(const QString& file, bool* failed) {
    *failed = false;
    // MP3, Ogg Vorbis and FLAC from their headers; the engine and its add-ons are loaded
    // only for the other files.
    TQuickTags q;
    if (QuickReadTags(file, q)) {
        const QString addon = QuickAddonName(q);
        if (!addon.isEmpty())
            return QJsonObject{
                {"file", file},
                {"addon", addon},
                {"freq", int(q.Freq)},
                {"chans", int(q.Chans)},
                {"length_bytes", double(q.Frames * q.Chans * 2)},
                {"length_seconds", q.Seconds()},
                {"artist", q.Artist},
                {"title", q.Title},
                {"album", q.Album},
                {"genre", q.Genre},
                {"year", q.Year},
                {"track", q.Track},
                {"music_name", QString()},
            };
    }
    PrepareEngine();
    QString used;
    const HORVCHANNEL h = OpenDecodeChannel(file, 0, &used);
    if (!h) {
        *failed = true;
        QJsonObject result{{"file", file}, {"error", OrvErrorGetCode()}};
        const TMediaPathKind kind = MediaPathKind(FileNameBytes(file).constData());
        if (kind != TMediaPathKind::Usable)
            result["message"] = QString("\"%1\" is %2, not a media file")
                                    .arg(file, QString::fromUtf8(MediaPathKindText(kind)));
        else if (PathKindOf(file) == TPathKind::Missing)
            result["message"] = QString("\"%1\" does not exist").arg(file);
        return result;
    }
    TOrvChannelInfo ci{};
    OrvChannelGetInfo(h, &ci);
    const uint64_t len = OrvChannelGetLength(h, ORV_POS_BYTE);
    const bool known = len != ORV_POS_ERROR;
    const char* music =
        ci.ctype == ORV_CTYPE_MUSIC ? OrvChannelGetTags(h, ORV_TAG_MUSIC_NAME) : nullptr;
    QJsonObject result{
        {"file", file},
        {"addon", used},
        {"freq", int(ci.freq)},
        {"chans", int(ci.chans)},
        {"length_bytes", known ? double(len) : -1.0},
        {"length_seconds", known ? OrvChannelBytes2Seconds(h, len) : -1.0},
        {"artist", TagText(h, "%ARTI")},
        {"title", TagText(h, "%TITL")},
        {"album", TagText(h, "%ALBM")},
        {"genre", TagText(h, "%GNRE")},
        {"year", TagText(h, "%YEAR")},
        {"track", TagText(h, "%TRCK")},
        {"music_name", music ? QString::fromUtf8(music) : QString()},
    };
    OrvStreamFree(h);
    return result;
}

TToolCommand info("info", "info FILE...", [](const QStringList& args) {
    if (args.isEmpty()) return UsageError("info needs at least one file");
    TJsonArrayOut list;
    bool anyFailed = false;
    for (const QString& file : args) {
        bool failed = false;
        list.append(FileInfo(file, &failed));
        anyFailed = anyFailed || failed;
    }
    list.Finish();
    // Every file keeps its result above; the exit code tells a script that one failed.
    return anyFailed ? 1 : 0;
});

// A folder added as the media library adds one (sub-folders, archives' members and the
// playlists found in it), then every entry's tags read one after another: the counts and the
// time each step took.
TToolCommand scan("scan", "scan DIR", [](const QStringList& args) {
    if (args.size() != 1) return UsageError("scan needs one folder");
    const QString dir = args[0];
    if (PathKindOf(dir) != TPathKind::Directory) return Fail(QString("\"%1\" is not a folder").arg(dir));
    // Which files are media: the extension lists less the add-ons that did not load, as at
    // start-up.
    PrepareEngine();
    InitCommon();
    QElapsedTimer clock;
    clock.start();
    TPlaylistModel model;
    model.SetAddSubFolders(true);
    model.AddDroppedFiles({dir});
    const qint64 listMs = clock.elapsed();
    int read = 0, failed = 0;
    QTemporaryDir copies; // archive members are read from a copy, as the library reads them
    for (int row = 0; row < model.Count(); ++row) {
        const pPlaylistItem e = model.ReturnPlItem(row);
        QString path = e->Filename(), archive, member;
        const bool copied = e->fIsZip && copies.isValid() &&
                            SplitArchiveMemberPath(path, &archive, &member) &&
                            ExtractFromZip(archive, member, copies.path() + "/");
        if (copied) path = copies.path() + "/" + PathFileName(member);
        bool bad = false;
        FileInfo(path, &bad);
        ++(bad ? failed : read);
        if (copied) QFile::remove(path);
    }
    PrintJson(QJsonObject{{"folder", dir},
                          {"entries", model.Count()},
                          {"read", read},
                          {"failed", failed},
                          {"list_ms", double(listMs)},
                          {"total_ms", double(clock.elapsed())}});
    return 0;
});

// ---- decode ----
// Writes the decoded channel as WAV to `sink`; returns the data bytes written.
uint64_t WriteWavData(HORVCHANNEL h, int bits, QIODevice& sink) {
    std::vector<int16_t> buf(65536);
    QByteArray conv;
    uint64_t dataBytes = 0;
    for (;;) {
        const uint32_t got = OrvChannelGetData(h, buf.data(), uint32_t(buf.size() * 2));
        if (got == ORV_DATA_ERROR || got == 0) break;
        const size_t n = got / 2;
        if (bits == 16) {
            sink.write(reinterpret_cast<const char*>(buf.data()), qint64(got));
            dataBytes += got;
            continue;
        }
        WidenSamples(buf.data(), n, bits, conv);
        sink.write(conv);
        dataBytes += uint64_t(conv.size());
    }
    return dataBytes;
}

constexpr const char* kDecodeUsage = "decode FILE -o OUT.wav|- [--bits 8|16|24|32]";

TToolCommand decode("decode", kDecodeUsage, [](const QStringList& argsIn) {
    QStringList args = argsIn;
    QString out, bitsText = "16";
    if (!TakeOption(args, "-o", &out)) return UsageError("decode needs -o OUT.wav");
    TakeOption(args, "--bits", &bitsText);
    const int bits = bitsText.toInt();
    if (args.size() != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return UsageError(kDecodeUsage);
    QString used;
    const HORVCHANNEL h = OpenForDecoding(args[0], &used);
    if (!h)
        return Fail(whyNot(args[0], "decode"));
    TOrvChannelInfo ci{};
    OrvChannelGetInfo(h, &ci);
    const bool toStdout = out == "-";
    uint64_t dataBytes = 0;
    if (toStdout) {
        // A pipe cannot be rewound to fill in the sizes: the header says "as long as it goes".
        QFile pipe;
        if (!pipe.open(stdout, QIODevice::WriteOnly)) {
            OrvStreamFree(h);
            return Fail("cannot write to standard output");
        }
        pipe.write(WavHeader(ci.freq, ci.chans, bits, UINT64_MAX));
        dataBytes = WriteWavData(h, bits, pipe);
        OrvStreamFree(h);
        if (!pipe.flush()) return Fail("cannot write to standard output");
    } else {
        // Written beside the target and renamed at the end: a failed run leaves no half file.
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly)) {
            OrvStreamFree(h);
            return Fail("cannot write " + out);
        }
        file.write(WavHeader(ci.freq, ci.chans, bits, 0));
        dataBytes = WriteWavData(h, bits, file);
        OrvStreamFree(h);
        if (dataBytes % 2) file.write("\0", 1); // chunk padding, counted in the RIFF size
        file.seek(0);
        file.write(WavHeader(ci.freq, ci.chans, bits, dataBytes));
        if (!file.commit()) return Fail("cannot write " + out);
    }
    const QJsonObject summary{{"file", args[0]},
                              {"output", out},
                              {"addon", used},
                              {"freq", int(ci.freq)},
                              {"chans", int(ci.chans)},
                              {"bits", bits},
                              {"data_bytes", double(dataBytes)}};
    if (toStdout) // the audio has standard output: the summary goes to standard error
        std::fprintf(stderr, "%s\n",
                     QJsonDocument(ReadableJson(summary).toObject())
                         .toJson(QJsonDocument::Compact)
                         .constData());
    else
        PrintJson(summary);
    return 0;
});

// ---- play ----
struct TEndWait {
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
};

TToolCommand play("play", "play FILE [--device N] [--seconds S]", [](const QStringList& argsIn) {
    QStringList args = argsIn;
    QString deviceText = "1", secondsText;
    TakeOption(args, "--device", &deviceText);
    TakeOption(args, "--seconds", &secondsText);
    bool okDev = true, okSec = true;
    const int device = deviceText.toInt(&okDev);
    const double seconds = secondsText.isEmpty() ? -1 : secondsText.toDouble(&okSec);
    if (args.size() != 1 || !okDev || !okSec)
        return UsageError("play FILE [--device N] [--seconds S]");
    PrepareEngine();
    if (!OrvInit(device, 44100, 0, nullptr))
        return Fail(
            QString("cannot open device %1 (engine error %2)").arg(device).arg(OrvErrorGetCode()));
    QString used;
    HORVCHANNEL h = OpenDecodeChannel(args[0], 0, &used);
    if (h && FxAvailable) h = Addon.FX_TempoCreate(h, ORV_FX_FREESOURCE);
    if (!h) {
        const int32_t err = OrvErrorGetCode();
        OrvFree();
        return Fail(QString("cannot play %1 (engine error %2)").arg(args[0]).arg(err));
    }
    TEndWait wait;
    OrvChannelSetSync(
        h, ORV_SYNC_END, 0,
        [](HORVSYNC, HORVCHANNEL, uint32_t, void* user) {
            auto* w = static_cast<TEndWait*>(user);
            std::lock_guard<std::mutex> lock(w->m);
            w->ended = true;
            w->cv.notify_all();
        },
        &wait);
    const auto start = std::chrono::steady_clock::now();
    OrvChannelPlay(h, false);
    {
        std::unique_lock<std::mutex> lock(wait.m);
        if (seconds >= 0)
            wait.cv.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return wait.ended; });
        else
            wait.cv.wait(lock, [&] { return wait.ended; });
    }
    const double played =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double pos = OrvChannelBytes2Seconds(h, OrvChannelGetPosition(h, ORV_POS_BYTE));
    const bool ended = wait.ended;
    OrvStreamFree(h);
    OrvFree();
    PrintJson(QJsonObject{{"file", args[0]},
                          {"addon", used},
                          {"device", device},
                          {"played_seconds", played},
                          {"position_seconds", pos},
                          {"ended", ended}});
    return 0;
});

} // namespace
