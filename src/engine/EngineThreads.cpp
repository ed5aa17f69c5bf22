// The engine's threads: the mixing thread of the device, the update thread that decodes
// ahead for the playing channels, and the sync thread that calls the callers' syncs.
// Also the engine's tables (handles, effects, plugins, configuration, device list).

#include "EngineLog.h"
#include "EngineState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
thread_local int32_t tLastError = ORV_OK;
using Clock = std::chrono::steady_clock;
} // namespace

void NameThisThread(const char* name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name); // at most 15 characters
#else
    (void)name;
#endif
}

// The sound has to reach the server every period however busy the machine is, or the server
// plays silence. These threads always sleep or block between periods, so real time never
// lets them hold a core.
void RaiseAudioThreadPriority() {
#if defined(__linux__)
    sched_param p{};
    p.sched_priority = 5;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0) return;
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), -10);
#endif
}

void RaiseDecoderThreadPriority() {
#if defined(__linux__)
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), -5);
#endif
}

void SetError(int32_t code) {
    tLastError = code;
}
int32_t GetLastErrorCode() {
    return tLastError;
}

TEngine& TEngine::Get() {
    static TEngine engine;
    return engine;
}

TEngine::~TEngine() {
    std::thread sync;
    {
        TLock lock(fSyncQueueMutex);
        fSyncQuit = true;
        sync = std::move(fSyncThread);
    }
    fSyncQueueCv.notify_all();
    if (sync.joinable()) sync.join();
    fQuit = true;
    WakeUpdate();
    WakeMix();
    TLock lock(fDeviceMutex);
    if (fMixThread.joinable()) fMixThread.join();
    if (fUpdateThread.joinable()) fUpdateThread.join();
}

// ---------------- device ----------------

int32_t TEngine::Device() {
    TLock lock(fMutex);
    return fInited ? fDevice.load() : -1;
}

bool TEngine::Start(int32_t device, uint32_t freq, std::unique_ptr<TOutput> out) {
    TLock dlock(fDeviceMutex);
    {
        TLock lock(fMutex);
        if (fInited) return false;
        fFreq = freq;
        fDevice = device;
    }
    fOutput = std::move(out);
    fPeriodMs = fOutput->PeriodMs();
    fMixPeriods = 0;
    fQuit = false;
    fMixThread = std::thread([this] { MixLoop(); });
    fUpdateThread = std::thread([this] { UpdateLoop(); });
    TLock lock(fMutex);
    fInited = true;
    return true;
}

bool TEngine::StopThreads() {
    TLock dlock(fDeviceMutex);
    if (!fInited) return false;
    fQuit = true;
    WakeUpdate();
    WakeMix();
    if (fMixThread.joinable()) fMixThread.join();
    if (fUpdateThread.joinable()) fUpdateThread.join();
    return true;
}

void TEngine::ReleaseDevice() {
    TLock dlock(fDeviceMutex);
    {
        TLock lock(fMutex);
        fInited = false;
        fDevice = -1;
    }
    fOutput.reset();
    TLock lock(fPlayMutex);
    fPlaying.clear();
}

bool TEngine::DeviceInfo(uint32_t device, TOrvDeviceInfo* info) {
    TLock lock(fMutex);
    if (device == 0 || fDeviceNames.empty()) {
        // Enumerate once per start (or when asked for the list from its start).
        std::vector<TSinkInfo> sinks;
        const bool server = ListPulseSinks(&sinks);
        fDeviceNames.clear();
        fDeviceFlags.clear();
        fDeviceNames.push_back({"No sound", "null"});
        fDeviceFlags.push_back(ORV_DEVICE_ENABLED);
        std::string defName = "Default";
        for (auto& s : sinks)
            if (s.isDefault) defName = "Default (" + s.description + ")";
        fDeviceNames.push_back({defName, ""});
        fDeviceFlags.push_back((server ? ORV_DEVICE_ENABLED : 0) | ORV_DEVICE_DEFAULT);
        for (auto& s : sinks) {
            fDeviceNames.push_back({s.description.empty() ? s.name : s.description, s.name});
            fDeviceFlags.push_back(ORV_DEVICE_ENABLED);
        }
    }
    if (device >= fDeviceNames.size()) {
        SetError(ORV_ERROR_DEVICE);
        return false;
    }
    info->name = fDeviceNames[device].first.c_str();
    info->driver = fDeviceNames[device].second.c_str();
    info->flags =
        fDeviceFlags[device] | (fInited && fDevice == int32_t(device) ? ORV_DEVICE_INIT : 0);
    SetError(ORV_OK);
    return true;
}

// ---------------- configuration ----------------

uint32_t TEngine::ConfigValue(uint32_t option) {
    TLock lock(fMutex);
    auto it = fConfig.find(option);
    if (it != fConfig.end()) return it->second;
    switch (option) {
    case ORV_CONFIG_BUFFER:
        return 500;
    case ORV_CONFIG_UPDATEPERIOD:
        return 5;
    default:
        return 0;
    }
}

void TEngine::SetConfig(uint32_t option, uint32_t value) {
    TLock lock(fMutex);
    fConfig[option] = value;
}

std::string TEngine::Proxy() {
    TLock lock(fMutex);
    return fProxy;
}

void TEngine::SetProxy(std::string proxy) {
    TLock lock(fMutex);
    fProxy = std::move(proxy);
}

// ---------------- handles ----------------

uint32_t TEngine::NewHandle() {
    TLock lock(fMutex);
    uint32_t h = fNextHandle++;
    if (h == 0) h = fNextHandle++;
    return h;
}

HORVCHANNEL TEngine::Publish(const std::shared_ptr<TChannel>& ch) {
    TLock lock(fMutex);
    if (!ch->DecodeOnly() && !fInited) {
        SetError(ORV_ERROR_INIT);
        return 0;
    }
    uint32_t h = fNextHandle++;
    if (h == 0) h = fNextHandle++;
    ch->SetHandle(h);
    fChannels[h] = ch;
    SetError(ORV_OK);
    return h;
}

std::shared_ptr<TChannel> TEngine::Find(uint32_t handle) {
    TLock lock(fMutex);
    auto it = fChannels.find(handle);
    if (it == fChannels.end()) return nullptr;
    return it->second;
}

std::shared_ptr<TChannel> TEngine::Unpublish(HORVCHANNEL handle) {
    TLock lock(fMutex);
    auto it = fChannels.find(handle);
    if (it == fChannels.end()) return nullptr;
    std::shared_ptr<TChannel> ch = it->second;
    fChannels.erase(it);
    for (auto fx = fEffects.begin(); fx != fEffects.end();)
        fx = fx->second.first == handle ? fEffects.erase(fx) : std::next(fx);
    return ch;
}

std::vector<HORVCHANNEL> TEngine::ChannelHandles() {
    TLock lock(fMutex);
    std::vector<HORVCHANNEL> handles;
    for (auto& [h, ch] : fChannels)
        handles.push_back(h);
    return handles;
}

// ---------------- add-on decoders ----------------

HORVPLUGIN TEngine::AddPlugin(void* library, const TOrvAddonDescriptor* desc) {
    TLock lock(fMutex);
    for (auto& p : fPlugins)
        if (p.Desc == desc) return 0;
    const uint32_t h = fNextHandle++;
    fPlugins.push_back({h, library, desc});
    return h;
}

std::vector<TPluginEntry> TEngine::Plugins() {
    TLock lock(fMutex);
    return fPlugins;
}

std::vector<TPluginEntry> TEngine::TakePlugins(HORVPLUGIN plugin) {
    TLock lock(fMutex);
    std::vector<TPluginEntry> gone;
    for (auto it = fPlugins.begin(); it != fPlugins.end();) {
        if (plugin == 0 || it->Handle == plugin) {
            gone.push_back(*it);
            it = fPlugins.erase(it);
        } else
            ++it;
    }
    return gone;
}

// ---------------- effects ----------------

void TEngine::AddEffect(HORVCHANNEL channel, const std::shared_ptr<TEffect>& fx) {
    TLock lock(fMutex);
    fx->Handle = fNextHandle++;
    fx->Order = fNextFxOrder++;
    fEffects[fx->Handle] = {channel, fx};
}

bool TEngine::RemoveEffect(HORVCHANNEL channel, HORVFX fx) {
    TLock lock(fMutex);
    auto it = fEffects.find(fx);
    if (it == fEffects.end() || it->second.first != channel) return false;
    fEffects.erase(it);
    return true;
}

std::shared_ptr<TEffect> TEngine::FindEffect(HORVFX fx) {
    TLock lock(fMutex);
    auto it = fEffects.find(fx);
    return it == fEffects.end() ? nullptr : it->second.second;
}

// ---------------- playing channels ----------------

void TEngine::AddPlaying(const std::shared_ptr<TChannel>& ch) {
    TLock lock(fPlayMutex);
    if (std::find(fPlaying.begin(), fPlaying.end(), ch) == fPlaying.end()) fPlaying.push_back(ch);
    lock.Unlock();
    WakeMix(); // it may sleep: nothing played until now
}

bool TEngine::AnyPlaying() {
    TLock lock(fPlayMutex);
    for (auto& ch : fPlaying) {
        const uint32_t st = ch->State();
        if (st == ORV_ACTIVE_PLAYING || st == ORV_ACTIVE_STALLED) return true;
    }
    return false;
}

void TEngine::WakeUpdate() {
    {
        std::lock_guard<std::mutex> lock(fUpdateWakeMutex);
        ++fUpdateWakes;
    }
    fUpdateWake.notify_one();
}

void TEngine::WakeMix() {
    {
        std::lock_guard<std::mutex> lock(fMixWakeMutex);
        ++fMixWakes;
    }
    fMixWake.notify_one();
}

void TEngine::RemovePlaying(const TChannel* ch) {
    TLock lock(fPlayMutex);
    fPlaying.erase(std::remove_if(fPlaying.begin(), fPlaying.end(),
                                  [ch](const auto& p) { return p.get() == ch; }),
                   fPlaying.end());
}

std::vector<std::shared_ptr<TChannel>> TEngine::TakePlaying() {
    TLock lock(fPlayMutex);
    std::vector<std::shared_ptr<TChannel>> list;
    list.swap(fPlaying);
    return list;
}

std::vector<std::shared_ptr<TChannel>> TEngine::PlayingSnapshot() {
    TLock lock(fPlayMutex);
    return fPlaying;
}

// ---------------- syncs ----------------

void TEngine::QueueSync(const TSyncEvent& e) {
    TLock lock(fSyncQueueMutex);
    if (fSyncQuit) return; // shutting down: nobody is left to call
    if (!fSyncThread.joinable()) fSyncThread = std::thread([this] { SyncLoop(); });
    fSyncQueue.push_back(e);
    fSyncQueueCv.notify_one();
}

void TEngine::SyncLoop() {
    NameThisThread("orv-sync");
    TLock lock(fSyncQueueMutex);
    for (;;) {
        while (!fSyncQuit && fSyncQueue.empty())
            lock.Wait(fSyncQueueCv);
        if (fSyncQuit) return;
        TSyncEvent ev = fSyncQueue.front();
        fSyncQueue.pop_front();
        lock.Unlock();
        if (!ev.Sync->Removed || (ev.Sync->Type & ORV_SYNC_ONETIME))
            ev.Sync->Proc(ev.Sync->Handle, ev.Channel, ev.Data, ev.Sync->User);
        ev = {};
        lock.Relock();
    }
}

// ---------------- threads ----------------

void TEngine::MixLoop() {
    NameThisThread("orv-mix");
    RaiseAudioThreadPriority();
    const uint32_t periodMs = fOutput->PeriodMs();
    const uint32_t freq = fFreq;
    const size_t frames = freq * periodMs / 1000;
    const auto period = std::chrono::microseconds(uint64_t(frames) * 1000000 / freq);
    // Once nothing plays, the device's queue plays out (with silence behind it) before the
    // clock stops, so that the end of a track is heard whole.
    const unsigned drainPeriods = std::max<uint32_t>(150, fOutput->QueueMs()) / periodMs + 2;

    std::vector<float> mix(frames * 2);
    std::vector<int16_t> out(frames * 2);
    std::vector<std::shared_ptr<TChannel>> snapshot;
    auto deadline = Clock::now();
    double cpuAvg = 0;
    unsigned idle = drainPeriods; // nothing written yet: nothing to play out
    for (unsigned tick = 0; !fQuit; ++tick) {
        uint64_t wakes;
        {
            std::lock_guard<std::mutex> lock(fMixWakeMutex);
            wakes = fMixWakes; // before the look at the channels: no play is missed
        }
        // Taken before the look at the channels: a pause made during this period cuts the
        // next one; a cut asked for while another channel plays on is void.
        const bool cut = fCutWanted.exchange(false);
        const auto start = Clock::now();
        snapshot = PlayingSnapshot();
        std::fill(mix.begin(), mix.end(), 0.f);
        bool active = false;
        for (auto& ch : snapshot) {
            const uint32_t st = ch->State();
            if (st == ORV_ACTIVE_PLAYING || st == ORV_ACTIVE_STALLED) {
                ch->Render(mix.data(), frames, freq);
                active = true;
            }
        }
        if (active)
            idle = 0;
        else if (cut) {
            // A pause: what the device still holds is dropped and is played again from the
            // paused channels when they play on.
            const uint64_t dropped = fOutput->CorkAndDrop();
            for (auto& ch : snapshot)
                ch->DropUnheard(dropped);
        }
        snapshot.clear();
        if (!active && (cut || ++idle > drainPeriods)) {
            // Nothing plays: no clock, no writes, the server's stream corked, until a play.
            fOutput->Cork();
            fLatencyUs = 0;
            fCpu = 0.f;
            cpuAvg = 0;
            fMixAsleep = true;
            {
                std::unique_lock<std::mutex> lock(fMixWakeMutex);
                fMixWake.wait(lock, [&] { return fQuit || fMixWakes != wakes; });
            }
            fMixAsleep = false;
            fFlushWanted = false; // a corked output starts empty anyway
            idle = 0;
            tick = uint32_t(-1);
            deadline = Clock::now();
            continue;
        }
        ++fMixPeriods;
        for (size_t i = 0; i < mix.size(); ++i) {
            const float s = mix[i] * 32768.f;
            out[i] = int16_t(s >= 32767.f ? 32767 : (s <= -32768.f ? -32768 : int(std::lrintf(s))));
        }
        if (active) {
            // The update thread decodes ahead a few periods at a time: every quarter of the
            // ahead buffer, at most every 100 ms (each wake costs the thread a switch).
            const uint32_t aheadMs = std::clamp<uint32_t>(ConfigValue(ORV_CONFIG_BUFFER), 10, 5000);
            const unsigned updateEvery = std::max<unsigned>(1, std::min(aheadMs / 4, 100u) / periodMs);
            if (tick % updateEvery == 0) WakeUpdate();
        }
        const auto busy = Clock::now() - start;
        const uint64_t updNs = fUpdateBusyNs.exchange(0);
        const double pct =
            100.0 *
            (double(std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count()) +
             double(updNs)) /
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(period).count());
        cpuAvg = cpuAvg * 0.95 + pct * 0.05;
        fCpu = float(cpuAvg);
        if (fOutput->Paced()) {
            if (fFlushWanted.exchange(false)) fOutput->Flush();
            if (!fOutput->Write(out.data(), frames)) {
                // The server went away: keep time ourselves so positions still advance.
                LogLine("sound output lost: playing on without sound");
                fOutput = OpenNullOutput(periodMs);
                fLatencyUs = 0;
                deadline = Clock::now();
                continue;
            }
            // Asking the server costs a round trip: often enough to follow drifts, no more
            // (and soon after a start, while its queue fills).
            if (tick % 16 == 0 || tick == 2 || tick == 5) fLatencyUs = fOutput->LatencyUs();
            continue;
        }
        deadline += period;
        const auto now = Clock::now();
        if (deadline < now - std::chrono::milliseconds(200))
            deadline = now; // we were held up (suspend, overload): do not race to catch up
        std::this_thread::sleep_until(deadline);
    }
}

void TEngine::UpdateLoop() {
    NameThisThread("orv-update");
    RaiseDecoderThreadPriority();
    std::vector<std::shared_ptr<TChannel>> snapshot;
    uint64_t seen = 0;
    while (!fQuit) {
        // While something plays the mixing thread wakes us; the timeout is a backstop.
        // While nothing plays, only a play or a seek does.
        const bool playing = AnyPlaying();
        {
            std::unique_lock<std::mutex> lock(fUpdateWakeMutex);
            const auto woken = [&] { return fQuit || fUpdateWakes != seen; };
            if (playing)
                fUpdateWake.wait_for(lock, std::chrono::milliseconds(100), woken);
            else
                fUpdateWake.wait(lock, woken);
            seen = fUpdateWakes;
        }
        if (fQuit) break;
        const auto start = Clock::now();
        const uint32_t aheadMs = std::clamp<uint32_t>(ConfigValue(ORV_CONFIG_BUFFER), 10, 5000);
        snapshot = PlayingSnapshot();
        for (auto& ch : snapshot) {
            const size_t target =
                std::min(ch->RingCapacity(), size_t(uint64_t(ch->Freq()) * aheadMs / 1000));
            ch->Fill(std::max<size_t>(target, 1));
        }
        snapshot.clear();
        fUpdateBusyNs += uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
}
