#include "RadioConnector.h"

#include "Engine.h"
#include "StationInfo.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {
using Clock = std::chrono::steady_clock;

// Generation numbers are unique in the process, so a callback's number names one request of
// one connector. Only the current request of each connector is listed.
std::mutex gRegistryMutex;
std::unordered_map<uint64_t, TRadioConnector*> gRegistry;
std::atomic<uint64_t> gNextGeneration{1};

void* AsUser(uint64_t generation) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(generation));
}
uint64_t FromUser(void* user) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
}

uint32_t NetTimeoutMs() {
    const uint32_t v = OrvGetConfig(ORV_CONFIG_NET_TIMEOUT);
    return v == 0 || v == uint32_t(-1) ? 10000 : v;
}
} // namespace

struct TRadioConnector::TJob {
    uint64_t Generation = 0;
    std::atomic<bool> Cancelled{false};
    std::thread Thread;
    // Written by the worker before it reports the end, read on the UI thread after.
    std::mutex Mutex;
    uint32_t Channel = 0;
    int Error = 0;
    bool Done = false;
};

TRadioConnector::TRadioConnector(QObject* parent) : QObject(parent) {}

TRadioConnector::~TRadioConnector() {
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        std::erase_if(gRegistry, [this](const auto& kv) { return kv.second == this; });
    }
    for (auto& job : Jobs) job->Cancelled = true;
    for (auto& job : Jobs) {
        if (job->Thread.joinable()) job->Thread.join();
        // Finished but its report not yet handled: nobody will take the channel.
        if (job->Channel) OrvStreamFree(job->Channel);
    }
}

bool TRadioConnector::IsConnecting() const {
    return std::any_of(Jobs.begin(), Jobs.end(),
                       [this](const auto& j) { return j->Generation == Generation && !j->Cancelled; });
}

void TRadioConnector::Cancel() {
    Playing = false;
    for (auto& job : Jobs) job->Cancelled = true;
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gRegistry.erase(Generation);
    Generation = 0;
}

bool TRadioConnector::Connect(const QString& url, const QString& proxy) {
    if (IsConnecting()) return false;
    // Stopping the main window reaches Cancel() through the page: the old request is over
    // before the new one is numbered.
    if (Ports.StopMain) Ports.StopMain();
    Cancel();
    const QByteArray proxyBytes = proxy.toUtf8();
    OrvSetConfigPtr(ORV_CONFIG_NET_PROXY, proxy.isEmpty() ? nullptr : proxyBytes.constData());
    Generation = gNextGeneration++;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        gRegistry[Generation] = this;
    }
    report(Generation, RadioConnecting, {}, 0);
    auto job = std::make_unique<TJob>();
    job->Generation = Generation;
    TJob* raw = job.get();
    Jobs.push_back(std::move(job));
    raw->Thread = std::thread(&TRadioConnector::run, this, raw, url.toStdString());
    return true;
}

void TRadioConnector::report(uint64_t generation, int code, const QString& text, int value) {
    if (generation == Generation && generation != 0) emit Status(code, text, value);
}

void TRadioConnector::Post(uint64_t generation, int code, const QString& text, int value) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    const auto it = gRegistry.find(generation);
    if (it == gRegistry.end()) return;
    TRadioConnector* self = it->second;
    // Queued: the lambda runs on the connector's thread; the registry entry goes before the
    // connector does, so `self` is alive here.
    QMetaObject::invokeMethod(
        self, [self, generation, code, text, value] { self->report(generation, code, text, value); },
        Qt::QueuedConnection);
}

void TRadioConnector::DownloadProc(const void* buffer, uint32_t length, void* user) {
    // Status lines come with length 0; audio bytes are not wanted here.
    if (!buffer || length != 0) return;
    Post(FromUser(user), RadioHttpStatus, NetText(QByteArray(static_cast<const char*>(buffer))), 0);
}

void TRadioConnector::MetaSyncProc(uint32_t, uint32_t channel, uint32_t, void* user) {
    const char* meta = OrvChannelGetTags(channel, ORV_TAG_META);
    if (!meta) return;
    if (const auto title = RadioStreamTitle(QByteArray(meta)))
        Post(FromUser(user), RadioTitle, *title, 0);
}

void TRadioConnector::run(TRadioConnector* self, TJob* job, std::string url) {
    const uint64_t gen = job->Generation;
    const HORVCHANNEL h = OrvStreamCreateURL(url.c_str(), 0, ORV_STREAM_STATUS | ORV_STREAM_BLOCK,
                                             &TRadioConnector::DownloadProc, AsUser(gen));
    int error = h ? 0 : OrvErrorGetCode();
    if (h && !job->Cancelled) {
        // Poll the fill until the goal, an error, the end of the transfer, a cancel or the
        // deadline; whatever is buffered by then plays.
        const auto deadline = Clock::now() + std::chrono::milliseconds(NetTimeoutMs());
        int shown = -1;
        while (!job->Cancelled) {
            const uint64_t end = OrvStreamGetFilePosition(h, ORV_FILEPOS_END);
            const uint64_t got = OrvStreamGetFilePosition(h, ORV_FILEPOS_DOWNLOAD);
            const uint64_t used = OrvStreamGetFilePosition(h, ORV_FILEPOS_CURRENT);
            if (end == ORV_POS_ERROR || got == ORV_POS_ERROR || used == ORV_POS_ERROR) break;
            const uint64_t goal =
                std::max<uint64_t>(1, std::min(kPrebufferBytes, end * kPrebufferPercent / 100));
            const uint64_t buffered = got > used ? got - used : 0;
            const int percent = int(std::min<uint64_t>(100, buffered * 100 / goal));
            if (percent != shown) Post(gen, RadioBuffering, {}, shown = percent);
            if (percent >= 100) break;
            if (OrvStreamGetFilePosition(h, ORV_FILEPOS_CONNECTED) != 1) break; // ended
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        TStationInfo info = ReadStationInfo(OrvChannelGetTags(h, ORV_TAG_ICY));
        if (info.Name.isEmpty() && info.Bitrate.isEmpty())
            info = ReadStationInfo(OrvChannelGetTags(h, ORV_TAG_HTTP));
        if (!info.Name.isEmpty()) Post(gen, RadioStation, info.Name, 0);
        if (!info.Bitrate.isEmpty()) Post(gen, RadioBitrate, info.Bitrate, 0);
        OrvChannelSetSync(h, ORV_SYNC_META, 0, &TRadioConnector::MetaSyncProc, AsUser(gen));
        MetaSyncProc(0, h, 0, AsUser(gen));
    }
    {
        std::lock_guard<std::mutex> lock(job->Mutex);
        job->Channel = h;
        job->Error = error;
        job->Done = true;
    }
    // The destructor joins this thread before the connector goes, so `self` is alive.
    QMetaObject::invokeMethod(self, [self, job] { self->finished(job); }, Qt::QueuedConnection);
}

void TRadioConnector::finished(TJob* job) {
    const auto it = std::find_if(Jobs.begin(), Jobs.end(), [job](const auto& j) { return j.get() == job; });
    if (it == Jobs.end()) return;
    std::unique_ptr<TJob> owned = std::move(*it);
    Jobs.erase(it);
    owned->Thread.join(); // it has only its return left
    const bool current = owned->Generation == Generation && !owned->Cancelled;
    if (!current) {
        if (owned->Channel) OrvStreamFree(owned->Channel);
        return;
    }
    if (!owned->Channel) {
        report(Generation, RadioFailed, {}, owned->Error);
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        gRegistry.erase(Generation);
        Generation = 0;
        return;
    }
    if (!Ports.Install) { // nobody to own it
        OrvStreamFree(owned->Channel);
        return;
    }
    Ports.Install(owned->Channel);
    Playing = true;
    emit Installed(owned->Channel);
}
