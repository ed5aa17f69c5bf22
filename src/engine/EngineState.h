#pragma once
// Process-wide engine state: handle tables, the device and its threads, configuration,
// plugins and the sync thread. Internal to the engine library.

#include "Channel.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <unordered_map>

class TOutput {
public:
    virtual ~TOutput() = default;
    // Writes stereo 16-bit frames. A paced output blocks until the device takes them.
    virtual bool Write(const int16_t* frames, size_t count) = 0;
    virtual bool Paced() const = 0;
    virtual uint64_t LatencyUs() = 0;
    // Frames per write, as milliseconds.
    virtual uint32_t PeriodMs() const = 0;
    // How much written sound the device may hold before it is heard.
    virtual uint32_t QueueMs() const { return 0; }
    // Nothing plays: stop the device's clock. The next Write starts it again, dropping
    // whatever was queued before.
    virtual void Cork() {}
    virtual bool Corked() const { return false; }
    // Drops what is queued but not yet heard (a seek: the new place is heard at once).
    virtual void Flush() {}
    // Stops the sound now (a pause): corks and drops what is queued. Returns how much of the
    // written sound was dropped unheard, in microseconds.
    virtual uint64_t CorkAndDrop() {
        Cork();
        return 0;
    }
};
std::unique_ptr<TOutput> OpenNullOutput(uint32_t periodMs);
// Null with *error set when the server or sink cannot be used.
std::unique_ptr<TOutput> OpenPulseOutput(const std::string& sink, uint32_t freq, uint32_t periodMs,
                                         int32_t* error);
struct TSinkInfo {
    std::string name, description;
    bool isDefault = false;
};
// Lists the sound server's sinks; false when no server answers.
bool ListPulseSinks(std::vector<TSinkInfo>* sinks);

struct TSyncEvent {
    std::shared_ptr<TSync> Sync;
    HORVCHANNEL Channel;
    uint32_t Data;
};

struct TPluginEntry {
    HORVPLUGIN Handle;
    void* Library;
    const TOrvAddonDescriptor* Desc;
};

class TEngine {
public:
    static TEngine& Get();
    ~TEngine();

    // ---- device ----
    bool Inited() const { return fInited; }
    uint32_t Freq() const { return fFreq; }
    int32_t Device() EXCLUDES(fMutex);
    uint64_t LatencyUs() const { return fLatencyUs; }
    float Cpu() const { return fCpu; }
    uint32_t PeriodMs() const { return fPeriodMs; }
    uint64_t MixPeriods() const { return fMixPeriods; }
    bool MixAsleep() const { return fMixAsleep; }
    // The device drops what it holds before its next period (a seek).
    void RequestFlush() { fFlushWanted = true; }
    // Nothing may play on: the device stops at its next period, dropping what it holds
    // (a pause), instead of playing out its queue.
    void RequestCut() { fCutWanted = true; }
    // Takes the output and starts the mixing and update threads; false when started already.
    bool Start(int32_t device, uint32_t freq, std::unique_ptr<TOutput> out)
        EXCLUDES(fDeviceMutex, fMutex);
    // Ends the device's threads; false when not started. Channels are the caller's to free.
    bool StopThreads() EXCLUDES(fDeviceMutex);
    void ReleaseDevice() EXCLUDES(fDeviceMutex, fPlayMutex); // after the channels are freed
    // Fills `info` from the device list (asks the sound server when the list is empty or for
    // device 0). Sets the error code.
    bool DeviceInfo(uint32_t device, TOrvDeviceInfo* info) EXCLUDES(fMutex);

    // ---- configuration ----
    uint32_t ConfigValue(uint32_t option) EXCLUDES(fMutex);
    void SetConfig(uint32_t option, uint32_t value) EXCLUDES(fMutex);
    std::string Proxy() EXCLUDES(fMutex);
    void SetProxy(std::string proxy) EXCLUDES(fMutex);

    // ---- handles ----
    uint32_t NewHandle() EXCLUDES(fMutex);
    // Gives the channel a handle and makes it findable; 0 (ORV_ERROR_INIT) when a playing
    // channel is made without a device.
    HORVCHANNEL Publish(const std::shared_ptr<TChannel>& ch) EXCLUDES(fMutex);
    std::shared_ptr<TChannel> Find(uint32_t handle) EXCLUDES(fMutex);
    // Removes the channel and its effects from the tables; null when unknown.
    std::shared_ptr<TChannel> Unpublish(HORVCHANNEL handle) EXCLUDES(fMutex);
    std::vector<HORVCHANNEL> ChannelHandles() EXCLUDES(fMutex);

    // ---- add-on decoders ----
    // Registers a loaded module; 0 when that descriptor is registered already.
    HORVPLUGIN AddPlugin(void* library, const TOrvAddonDescriptor* desc) EXCLUDES(fMutex);
    std::vector<TPluginEntry> Plugins() EXCLUDES(fMutex);
    // Unregisters one plugin, or all for 0, and returns them.
    std::vector<TPluginEntry> TakePlugins(HORVPLUGIN plugin) EXCLUDES(fMutex);

    // ---- effects ----
    // Gives the effect its handle and attachment order and files it under its channel.
    void AddEffect(HORVCHANNEL channel, const std::shared_ptr<TEffect>& fx) EXCLUDES(fMutex);
    bool RemoveEffect(HORVCHANNEL channel, HORVFX fx) EXCLUDES(fMutex);
    std::shared_ptr<TEffect> FindEffect(HORVFX fx) EXCLUDES(fMutex);

    // ---- channels the device plays (playing, stalled or paused) ----
    void AddPlaying(const std::shared_ptr<TChannel>& ch) EXCLUDES(fPlayMutex);
    void RemovePlaying(const TChannel* ch) EXCLUDES(fPlayMutex);
    std::vector<std::shared_ptr<TChannel>> TakePlaying() EXCLUDES(fPlayMutex);
    void WakeUpdate();

    // ---- syncs: callers' procedures run on the sync thread ----
    void QueueSync(const TSyncEvent& e) EXCLUDES(fSyncQueueMutex);

private:
    TEngine() = default;
    void MixLoop() EXCLUDES(fMutex, fPlayMutex);
    void UpdateLoop() EXCLUDES(fMutex, fPlayMutex);
    void SyncLoop() EXCLUDES(fSyncQueueMutex);
    std::vector<std::shared_ptr<TChannel>> PlayingSnapshot() EXCLUDES(fPlayMutex);

    TMutex fMutex; // tables, configuration and device list; a leaf: nothing is taken under it
    std::unordered_map<uint32_t, std::shared_ptr<TChannel>> fChannels GUARDED_BY(fMutex);
    std::unordered_map<uint32_t, std::pair<HORVCHANNEL, std::shared_ptr<TEffect>>>
        fEffects GUARDED_BY(fMutex);
    std::vector<TPluginEntry> fPlugins GUARDED_BY(fMutex);
    uint32_t fNextHandle GUARDED_BY(fMutex) = 0x1000;
    uint64_t fNextFxOrder GUARDED_BY(fMutex) = 0;
    std::map<uint32_t, uint32_t> fConfig GUARDED_BY(fMutex);
    std::string fProxy GUARDED_BY(fMutex);
    // device list (its texts stay valid for TOrvDeviceInfo until listed again)
    std::vector<std::pair<std::string, std::string>> fDeviceNames GUARDED_BY(fMutex);
    std::vector<uint32_t> fDeviceFlags GUARDED_BY(fMutex);

    // Start, StopThreads and ReleaseDevice one at a time (held while joining the threads,
    // which never take it).
    TMutex fDeviceMutex ACQUIRED_BEFORE(fMutex);
    // device: written by Start and ReleaseDevice, read freely
    std::atomic<bool> fInited{false};
    std::atomic<int32_t> fDevice{-1};
    std::atomic<uint32_t> fFreq{44100};
    // The output belongs to the mixing thread while it runs; Start and ReleaseDevice touch it
    // only while no mixing thread exists.
    std::unique_ptr<TOutput> fOutput;
    std::atomic<bool> fQuit{false};
    std::thread fMixThread, fUpdateThread; // started and joined by the callers' Start/StopThreads
    std::atomic<uint64_t> fLatencyUs{0};
    std::atomic<float> fCpu{0.f};
    std::atomic<uint64_t> fUpdateBusyNs{0};
    std::atomic<uint32_t> fPeriodMs{5};
    std::atomic<uint64_t> fMixPeriods{0};
    std::atomic<bool> fMixAsleep{false};
    std::atomic<bool> fFlushWanted{false};
    std::atomic<bool> fCutWanted{false};
    // Wake-ups count up so that none is lost between a thread's look and its wait.
    std::mutex fUpdateWakeMutex; // only for the wake-up wait
    std::condition_variable fUpdateWake;
    uint64_t fUpdateWakes = 0; // under fUpdateWakeMutex
    std::mutex fMixWakeMutex;  // only for the mixing thread's sleep while nothing plays
    std::condition_variable fMixWake;
    uint64_t fMixWakes = 0; // under fMixWakeMutex
    void WakeMix();
    bool AnyPlaying() EXCLUDES(fPlayMutex); // a channel playing or stalled

    TMutex fPlayMutex;
    std::vector<std::shared_ptr<TChannel>> fPlaying GUARDED_BY(fPlayMutex);

    TMutex fSyncQueueMutex;
    std::condition_variable fSyncQueueCv;
    std::deque<TSyncEvent> fSyncQueue GUARDED_BY(fSyncQueueMutex);
    std::thread fSyncThread GUARDED_BY(fSyncQueueMutex);
    bool fSyncQuit GUARDED_BY(fSyncQueueMutex) = false;
};

void SetError(int32_t code);
// Names the calling thread for profilers and thread lists (15 characters at most).
void NameThisThread(const char* name);
// For the threads that carry sound to the server (the mixer, the sound-server client's loop):
// a low real-time priority where the user may have one, else a better nice value if allowed.
void RaiseAudioThreadPriority();
// For the decoding thread: a better nice value if allowed, never real time (it may work for a
// whole period at a time).
void RaiseDecoderThreadPriority();
int32_t GetLastErrorCode();
