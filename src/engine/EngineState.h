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
};
std::unique_ptr<TOutput> OpenNullOutput();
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

    std::mutex Mutex; // tables and device state; never held while decoding or calling out
    std::unordered_map<uint32_t, std::shared_ptr<TChannel>> Channels;
    std::unordered_map<uint32_t, std::pair<HORVCHANNEL, std::shared_ptr<TEffect>>> Effects;
    std::vector<TPluginEntry> Plugins;
    uint32_t NextHandle = 0x1000;
    uint64_t NextFxOrder = 0;

    // device
    bool Inited = false;
    int32_t Device = -1;
    uint32_t Freq = 44100;
    std::unique_ptr<TOutput> Output;
    std::atomic<bool> Quit{false};
    std::thread MixThread, UpdateThread;
    std::atomic<uint64_t> LatencyUs{0};
    std::atomic<float> Cpu{0.f};
    std::atomic<uint64_t> UpdateBusyNs{0};
    std::mutex UpdateWakeMutex;
    std::condition_variable UpdateWake;

    // channels the device plays (playing, stalled or paused)
    std::mutex PlayMutex;
    std::vector<std::shared_ptr<TChannel>> Playing;

    // configuration
    std::map<uint32_t, uint32_t> Config;
    std::string Proxy;
    uint32_t ConfigValue(uint32_t option);

    // device list (filled by OrvGetDeviceInfo)
    std::vector<std::pair<std::string, std::string>> DeviceNames; // name, driver
    std::vector<uint32_t> DeviceFlags;

    // sync thread
    std::mutex SyncQueueMutex;
    std::condition_variable SyncQueueCv;
    std::deque<TSyncEvent> SyncQueue;
    std::thread SyncThread;
    bool SyncQuit = false;
    void QueueSync(const TSyncEvent& e);

    std::shared_ptr<TChannel> Find(uint32_t handle);
    void AddPlaying(const std::shared_ptr<TChannel>& ch);
    void RemovePlaying(const TChannel* ch);
    void WakeUpdate() { UpdateWake.notify_one(); }

    void MixLoop();
    void UpdateLoop();
    ~TEngine();
};

void SetError(int32_t code);
