// The engine's threads: the mixing thread of the device, the update thread that decodes
// ahead for the playing channels, and the sync thread that calls the callers' syncs.

#include "EngineState.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
thread_local int32_t tLastError = ORV_OK;
using Clock = std::chrono::steady_clock;
} // namespace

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
    {
        std::lock_guard<std::mutex> lock(SyncQueueMutex);
        SyncQuit = true;
    }
    SyncQueueCv.notify_all();
    if (SyncThread.joinable()) SyncThread.join();
    Quit = true;
    UpdateWake.notify_all();
    if (MixThread.joinable()) MixThread.join();
    if (UpdateThread.joinable()) UpdateThread.join();
}

uint32_t TEngine::ConfigValue(uint32_t option) {
    std::lock_guard<std::mutex> lock(Mutex);
    auto it = Config.find(option);
    if (it != Config.end()) return it->second;
    switch (option) {
    case ORV_CONFIG_BUFFER:
        return 500;
    case ORV_CONFIG_UPDATEPERIOD:
        return 5;
    default:
        return 0;
    }
}

std::shared_ptr<TChannel> TEngine::Find(uint32_t handle) {
    std::lock_guard<std::mutex> lock(Mutex);
    auto it = Channels.find(handle);
    if (it == Channels.end()) return nullptr;
    return it->second;
}

void TEngine::AddPlaying(const std::shared_ptr<TChannel>& ch) {
    std::lock_guard<std::mutex> lock(PlayMutex);
    if (std::find(Playing.begin(), Playing.end(), ch) == Playing.end()) Playing.push_back(ch);
}

void TEngine::RemovePlaying(const TChannel* ch) {
    std::lock_guard<std::mutex> lock(PlayMutex);
    Playing.erase(std::remove_if(Playing.begin(), Playing.end(),
                                 [ch](const auto& p) { return p.get() == ch; }),
                  Playing.end());
}

void TEngine::QueueSync(const TSyncEvent& e) {
    std::lock_guard<std::mutex> lock(SyncQueueMutex);
    if (!SyncThread.joinable()) {
        SyncThread = std::thread([this] {
            std::unique_lock<std::mutex> lock(SyncQueueMutex);
            for (;;) {
                SyncQueueCv.wait(lock, [this] { return SyncQuit || !SyncQueue.empty(); });
                if (SyncQuit) return;
                TSyncEvent ev = SyncQueue.front();
                SyncQueue.pop_front();
                lock.unlock();
                if (!ev.Sync->Removed || (ev.Sync->Type & ORV_SYNC_ONETIME))
                    ev.Sync->Proc(ev.Sync->Handle, ev.Channel, ev.Data, ev.Sync->User);
                lock.lock();
            }
        });
    }
    SyncQueue.push_back(e);
    SyncQueueCv.notify_one();
}

void TEngine::MixLoop() {
    const uint32_t periodMs = std::clamp<uint32_t>(ConfigValue(ORV_CONFIG_UPDATEPERIOD), 5, 100);
    const size_t frames = Freq * periodMs / 1000;
    const auto period = std::chrono::microseconds(uint64_t(frames) * 1000000 / Freq);
    std::vector<float> mix(frames * 2);
    std::vector<int16_t> out(frames * 2);
    std::vector<std::shared_ptr<TChannel>> snapshot;
    auto deadline = Clock::now();
    double cpuAvg = 0;
    uint64_t latency = 0;
    for (unsigned tick = 0; !Quit; ++tick) {
        const auto start = Clock::now();
        // Asking the server costs a round trip: often enough to follow drifts, no more.
        if (tick % 16 == 0) {
            latency = Output->LatencyUs();
            LatencyUs = latency;
        }
        {
            std::lock_guard<std::mutex> lock(PlayMutex);
            snapshot = Playing;
        }
        std::fill(mix.begin(), mix.end(), 0.f);
        for (auto& ch : snapshot) {
            const uint32_t st = ch->State;
            if (st == ORV_ACTIVE_PLAYING || st == ORV_ACTIVE_STALLED)
                ch->Render(mix.data(), frames, Freq, latency);
        }
        snapshot.clear();
        for (size_t i = 0; i < mix.size(); ++i) {
            const float s = mix[i] * 32768.f;
            out[i] = int16_t(s >= 32767.f ? 32767 : (s <= -32768.f ? -32768 : int(std::lrintf(s))));
        }
        if (tick % 4 == 0) WakeUpdate(); // the ring holds far more than four periods
        const auto busy = Clock::now() - start;
        const uint64_t updNs = UpdateBusyNs.exchange(0);
        const double pct =
            100.0 *
            (double(std::chrono::duration_cast<std::chrono::nanoseconds>(busy).count()) +
             double(updNs)) /
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(period).count());
        cpuAvg = cpuAvg * 0.95 + pct * 0.05;
        Cpu = float(cpuAvg);
        if (Output->Paced()) {
            if (!Output->Write(out.data(), frames)) {
                // The server went away: keep time ourselves so positions still advance.
                Output = OpenNullOutput();
                deadline = Clock::now();
            }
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
    std::vector<std::shared_ptr<TChannel>> snapshot;
    while (!Quit) {
        {
            std::unique_lock<std::mutex> lock(UpdateWakeMutex);
            UpdateWake.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (Quit) break;
        const auto start = Clock::now();
        const uint32_t aheadMs = std::clamp<uint32_t>(ConfigValue(ORV_CONFIG_BUFFER), 10, 5000);
        {
            std::lock_guard<std::mutex> lock(PlayMutex);
            snapshot = Playing;
        }
        for (auto& ch : snapshot) {
            const size_t target =
                std::min(ch->Ring.Cap, size_t(uint64_t(ch->Freq) * aheadMs / 1000));
            ch->Fill(std::max<size_t>(target, 1));
        }
        snapshot.clear();
        UpdateBusyNs += uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
}
