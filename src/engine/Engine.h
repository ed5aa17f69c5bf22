#pragma once
// Orvessa's audio engine: devices, channels, decoding, effects, sample data and syncs.
//
// Plain C interface (usable from add-on modules and from any thread):
// - Every object is a 32-bit handle; 0 means failure. After a failing call,
//   OrvErrorGetCode() gives the reason (per thread).
// - Positions and lengths are byte counts of the channel's 16-bit interleaved samples at
//   the channel's own rate (for a tempo wrapper: the source's bytes).
// - Paths are UTF-8. ORV_UNICODE is accepted for callers that always pass it.
//
// A channel is a chain: decoder -> optional tempo wrapper -> effects by priority ->
// volume/pan -> the device mixer. A channel created with ORV_STREAM_DECODE is pulled by its
// owner with OrvChannelGetData and never reaches a device.
//
// Threads: one mixing thread per device plays the channels from ring buffers that an
// update thread fills ahead (disk reads never happen on the mixing thread). Sync callbacks
// run on the engine's sync thread, never on the mixing thread and never on the caller's.

#include <cstdint>

#if defined(_WIN32)
#define ORV_API extern "C" __declspec(dllexport)
#else
#define ORV_API extern "C" __attribute__((visibility("default")))
#endif

using HORVCHANNEL = uint32_t; // stream, module or tempo channel
using HORVSYNC = uint32_t;
using HORVFX = uint32_t;
using HORVPLUGIN = uint32_t;

// ---- version ----
// High 16 bits: interface generation callers check; low 16: our revision.
constexpr uint32_t ORV_VERSION_GENERATION = 0x0204;
constexpr uint32_t ORV_VERSION = (ORV_VERSION_GENERATION << 16) | 0x0001;

// ---- error codes (OrvErrorGetCode) ----
enum : int32_t {
    ORV_OK = 0,
    ORV_ERROR_MEM = 1,
    ORV_ERROR_FILEOPEN = 2,
    ORV_ERROR_DRIVER = 3,
    ORV_ERROR_HANDLE = 5,
    ORV_ERROR_FORMAT = 6,
    ORV_ERROR_POSITION = 7,
    ORV_ERROR_INIT = 8,
    ORV_ERROR_START = 9,
    ORV_ERROR_ALREADY = 14,
    ORV_ERROR_ILLTYPE = 19,
    ORV_ERROR_ILLPARAM = 20,
    ORV_ERROR_DEVICE = 23,
    ORV_ERROR_NOTAVAIL = 37,
    ORV_ERROR_DECODE = 38,
    ORV_ERROR_FILEFORM = 41,
    ORV_ERROR_ENDED = 45,
    ORV_ERROR_UNKNOWN = -1,
};

// ---- flags ----
constexpr uint32_t ORV_SAMPLE_FLOAT = 0x100;     // refused: every stream is 16-bit
constexpr uint32_t ORV_STREAM_PRESCAN = 0x20000; // exact length and seeking (always done)
constexpr uint32_t ORV_STREAM_DECODE = 0x200000; // pulled by its owner, never played
constexpr uint32_t ORV_STREAM_BLOCK = 0x100000;  // URL streams: accepted (always bounded)
constexpr uint32_t ORV_STREAM_STATUS = 0x800000; // URL streams: status lines to the callback
constexpr uint32_t ORV_UNICODE = 0x80000000;     // accepted, paths are UTF-8 anyway
// Module flags (OrvMusicLoad)
constexpr uint32_t ORV_MUSIC_RAMP = 0x200;       // gentle volume ramping
constexpr uint32_t ORV_MUSIC_RAMPS = 0x400;      // sensitive (strong) ramping
constexpr uint32_t ORV_MUSIC_SURROUND = 0x800;   // wide stereo
constexpr uint32_t ORV_MUSIC_SURROUND2 = 0x1000; // wider stereo
constexpr uint32_t ORV_MUSIC_FT2MOD = 0x2000;    // FastTracker 2 playback of MOD
constexpr uint32_t ORV_MUSIC_PT1MOD = 0x4000;    // ProTracker 1 (Amiga) playback of MOD
constexpr uint32_t ORV_MUSIC_PRESCAN = 0x20000;
constexpr uint32_t ORV_MUSIC_STOPBACK = 0x80000; // end at a backward jump
constexpr uint32_t ORV_MUSIC_DECODE = ORV_STREAM_DECODE;
// Tempo wrapper flag: free the source with the wrapper (always done).
constexpr uint32_t ORV_FX_FREESOURCE = 0x10000;

// ---- configuration options ----
enum : uint32_t {
    ORV_CONFIG_BUFFER = 0,          // play-ahead buffer in ms (default 500, 10..5000)
    ORV_CONFIG_UPDATEPERIOD = 1,    // mixing period in ms (default 5, 5..100)
    ORV_CONFIG_NET_TIMEOUT = 11,    // URL streams: connect/header/stall limit in ms (0 = 10000)
    ORV_CONFIG_NET_PREBUF = 15,     // stored for URL streams (percent)
    ORV_CONFIG_NET_PROXY = 17,      // text (OrvSetConfigPtr), stored for URL streams
    ORV_CONFIG_NET_PLAYLIST = 21,   // stored for URL streams
    ORV_CONFIG_WMA_VIDEO = 0x10105, // stored, no effect here
    ORV_CONFIG_MP4_VIDEO = 0x10700, // stored, no effect here
};

// ---- devices ----
constexpr uint32_t ORV_DEVICE_ENABLED = 1;
constexpr uint32_t ORV_DEVICE_DEFAULT = 2;
constexpr uint32_t ORV_DEVICE_INIT = 4;
struct TOrvDeviceInfo {
    const char* name;   // valid until OrvFree / next device enumeration
    const char* driver; // "null", or the PulseAudio sink name ("" for the default sink)
    uint32_t flags;
};

// ---- channel state (OrvChannelIsActive) ----
enum : uint32_t {
    ORV_ACTIVE_STOPPED = 0,
    ORV_ACTIVE_PLAYING = 1,
    ORV_ACTIVE_STALLED = 2,
    ORV_ACTIVE_PAUSED = 3,
};

struct TOrvChannelInfo {
    uint32_t freq;
    uint32_t chans;
    uint32_t flags;
    uint32_t ctype;       // ORV_CTYPE_*
    HORVPLUGIN plugin;    // 0 for the core decoders
    const char* filename; // UTF-8; valid while the channel lives; "" for memory streams
};
enum : uint32_t {
    ORV_CTYPE_STREAM_OGG = 0x10002,
    ORV_CTYPE_STREAM_MP1 = 0x10003,
    ORV_CTYPE_STREAM_MP2 = 0x10004,
    ORV_CTYPE_STREAM_MP3 = 0x10005,
    ORV_CTYPE_STREAM_AIFF = 0x10006,
    ORV_CTYPE_STREAM_PLUGIN = 0x10100, // decoded by an add-on module
    ORV_CTYPE_STREAM_CUSTOM = 0x10200, // fed by OrvStreamCreateProcs
    ORV_CTYPE_STREAM_TEMPO = 0x1F200,
    ORV_CTYPE_MUSIC = 0x20000,
    ORV_CTYPE_STREAM_WAV = 0x40000,
};

// ---- attributes ----
enum : uint32_t {
    ORV_ATTRIB_VOLUME = 2,            // 0..1 (more amplifies)
    ORV_ATTRIB_PAN = 3,               // -1..1
    ORV_ATTRIB_TEMPO = 0x10000,       // tempo wrapper: percent change, -95..5000
    ORV_ATTRIB_TEMPO_PITCH = 0x10001, // tempo wrapper: semitones, -60..60
    ORV_ATTRIB_TEMPO_FREQ = 0x10002,  // tempo wrapper: playback rate in Hz
};

// ---- syncs ----
enum : uint32_t {
    ORV_SYNC_POS = 0, // param = byte position
    ORV_SYNC_END = 2,
    ORV_SYNC_META = 4, // URL streams only; never fires on files
    ORV_SYNC_ONETIME = 0x80000000,
};
using TOrvSyncProc = void (*)(HORVSYNC handle, HORVCHANNEL channel, uint32_t data, void* user);

// ---- data ----
constexpr uint32_t ORV_DATA_AVAILABLE = 0;
constexpr uint32_t ORV_DATA_FFT2048 = 0x80000003; // 1024 floats
constexpr uint32_t ORV_DATA_FFT_REMOVEDC = 0x40;
constexpr uint32_t ORV_DATA_ERROR = 0xFFFFFFFF;
constexpr uint32_t ORV_LEVEL_ERROR = 0xFFFFFFFF;
constexpr uint64_t ORV_POS_ERROR = ~uint64_t(0);
constexpr uint32_t ORV_POS_BYTE = 0;

// ---- tags (OrvChannelGetTags) ----
enum : uint32_t {
    ORV_TAG_ID3 = 0, // the 128-byte ID3v1 block
    ORV_TAG_ID3V2 = 1,
    ORV_TAG_OGG = 2, // "KEY=value\0...\0\0"
    ORV_TAG_HTTP = 3,
    ORV_TAG_ICY = 4,
    ORV_TAG_META = 5,
    ORV_TAG_MUSIC_NAME = 0x10000,
    ORV_TAG_MUSIC_MESSAGE = 0x10001,
    ORV_TAG_MUSIC_INST = 0x10100,   // + instrument index
    ORV_TAG_MUSIC_SAMPLE = 0x10300, // + sample index
};

// ---- effects ----
enum : uint32_t {
    ORV_FX_COMPRESSOR = 1,   // TOrvCompressorParams
    ORV_FX_REVERB = 8,       // TOrvReverbParams
    ORV_FX_PEAKEQ = 0x10004, // TOrvPeakEqParams, bands by index
    ORV_FX_DAMP = 0x10008,   // TOrvDampParams
};
constexpr int32_t ORV_FX_CHAN_ALL = -1;
struct TOrvPeakEqParams {
    int32_t lBand;    // band index; setting band n == band count adds a band
    float fBandwidth; // octaves (used when fQ is 0)
    float fQ;         // 0 = use the bandwidth
    float fCenter;    // Hz
    float fGain;      // dB, -15..15
    int32_t lChannel; // -1 all channels, else channel index
};
struct TOrvCompressorParams {
    float fGain;      // make-up gain in dB, -60..60
    float fAttack;    // ms, 0.01..500
    float fRelease;   // ms, 50..3000
    float fThreshold; // dB, -60..0
    float fRatio;     // 1..100
    float fPredelay;  // look-ahead ms, 0..4
};
struct TOrvReverbParams {
    float fInGain;          // dB, -96..0
    float fReverbMix;       // dB, -96..0
    float fReverbTime;      // ms, 0.001..3000
    float fHighFreqRTRatio; // 0.001..0.999
};
struct TOrvDampParams {
    float fTarget; // target peak level, sample units 0..32768
    float fQuiet;  // below this level nothing is amplified
    float fRate;   // adjustment per second, as a fraction of the gap
    float fGain;   // starting gain (>0)
    float fDelay;  // seconds before the gain starts to follow
    int32_t lChannel;
};

// ---- add-on decoders and custom streams ----
// An add-on decoder (or the tempo wrapper) supplies these procedures; the engine calls
// them under the channel's decoder lock, never on the mixing thread.
struct TOrvStreamProcs {
    uint32_t ctype; // ORV_CTYPE_* reported by OrvChannelGetInfo (0 = ORV_CTYPE_STREAM_CUSTOM)
    // Fills up to `frames` frames of 16-bit interleaved samples; 0 at the end, <0 error.
    int64_t (*read)(void* user, int16_t* buffer, int64_t frames);
    // Moves to a byte position; false when impossible.
    bool (*seek)(void* user, uint64_t bytePos);
    // Length in bytes, or ORV_POS_ERROR when unknown.
    uint64_t (*length)(void* user);
    // Byte position of the next frame read() returns (may be null: the engine counts).
    uint64_t (*position)(void* user);
    // Attributes the stream handles itself (tempo, pitch, rate); null when none.
    bool (*setAttribute)(void* user, uint32_t attrib, float value);
    bool (*getAttribute)(void* user, uint32_t attrib, float* value);
    // Tags; null or a null answer when the stream has none of that kind.
    const char* (*getTags)(void* user, uint32_t tags);
    void (*free)(void* user);
};

// The one C entry point every add-on module exports:
//   extern "C" const TOrvAddonDescriptor* OrvAddonGetDescriptor();
// The engine reads version and createFile; the add-on loader reads the rest (AddonApi.h).
struct TOrvAddonEntry;
struct TOrvAddonDescriptor {
    uint32_t version;       // high 16 bits: ORV_VERSION_GENERATION it was built against
    const char* name;       // "FLAC"
    const char* extensions; // "flac" (semicolon separated, lower case)
    // Opens a file (or memory when mem is true) and returns a stream handle, 0 on failure.
    // Null in add-ons that are not decoders.
    HORVCHANNEL(*createFile)
    (bool mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
    // From descriptor layout 2 (low 16 bits of version) on:
    const char* label;             // open-file filter label; "" none
    uint32_t flags;                // ORV_ADDON_REQUIRED, ORV_ADDON_UNREGISTERED
    const char* moreExtensions;    // a second, unlabelled registration; null none
    const TOrvAddonEntry* entries; // the named entry points
    uint32_t entryCount;
};

// ================= functions =================
ORV_API uint32_t OrvGetVersion();
ORV_API int32_t OrvErrorGetCode();

// Devices: 0 = "No sound" (real-time null device), 1 = the sound server's default sink,
// 2.. = the other sinks. -1 picks device 1.
ORV_API bool OrvGetDeviceInfo(uint32_t device, TOrvDeviceInfo* info);
ORV_API bool OrvInit(int32_t device, uint32_t freq, uint32_t flags, void* window);
ORV_API bool OrvFree();
ORV_API bool OrvStop(); // stops every playing channel
ORV_API bool OrvStart();
ORV_API uint32_t OrvGetDevice(); // the initialised device, or -1 with ORV_ERROR_INIT
ORV_API float OrvGetCPU();       // engine threads' share of real time, percent
// What the device's mixing thread does: periods mixed since the device started, whether it
// sleeps (nothing plays: no clock runs and the sound server's stream is corked), and the
// length of one period (one write to the device).
struct TOrvDeviceActivity {
    uint64_t periods;
    bool asleep;
    uint32_t periodMs;
};
ORV_API bool OrvGetDeviceActivity(TOrvDeviceActivity* activity);

ORV_API bool OrvSetConfig(uint32_t option, uint32_t value);
ORV_API uint32_t OrvGetConfig(uint32_t option); // -1 with ORV_ERROR_ILLPARAM when unknown
ORV_API bool OrvSetConfigPtr(uint32_t option, const char* value);

// Plugins: decoder add-ons tried by OrvStreamCreateFile after the core decoders.
ORV_API HORVPLUGIN OrvPluginLoad(const char* file, uint32_t flags);
ORV_API bool OrvPluginFree(HORVPLUGIN plugin); // 0 frees all

// Stream creation. mem: `file` points at `length` bytes (copied); else it is a path and
// offset/length select part of the file (length 0 = to the end).
ORV_API HORVCHANNEL OrvStreamCreateFile(bool mem, const void* file, uint64_t offset,
                                        uint64_t length, uint32_t flags);
ORV_API HORVCHANNEL OrvMusicLoad(bool mem, const void* file, uint64_t offset, uint64_t length,
                                 uint32_t flags, uint32_t freq);
// A stream fed by the given procedures (add-on decoders, the tempo wrapper). fileName (may
// be null) is what OrvChannelGetInfo reports. On failure `procs->free` is not called.
ORV_API HORVCHANNEL OrvStreamCreateProcs(uint32_t freq, uint32_t chans, uint32_t flags,
                                         const TOrvStreamProcs* procs, void* user,
                                         const char* fileName);
// Internet streams (http/https, MP3 or Ogg Vorbis, ICY metadata). The download runs on a
// worker thread into a bounded buffer. `proc` (may be null) gets the audio bytes as they
// arrive, (null, 0) at the end and, with ORV_STREAM_STATUS, each status line as text with
// length 0. It runs on the download thread.
using TOrvDownloadProc = void (*)(const void* buffer, uint32_t length, void* user);
ORV_API HORVCHANNEL OrvStreamCreateURL(const char* url, uint64_t offset, uint32_t flags,
                                       TOrvDownloadProc proc, void* user);
enum : uint32_t {
    ORV_FILEPOS_CURRENT = 0,   // bytes the decoder has taken
    ORV_FILEPOS_DOWNLOAD = 1,  // bytes received
    ORV_FILEPOS_END = 2,       // the length, or for an endless stream the buffer size
    ORV_FILEPOS_START = 3,     // the offset asked for
    ORV_FILEPOS_CONNECTED = 4, // 1 while the transfer runs
    ORV_FILEPOS_BUFFER = 5,    // bytes buffered and not yet decoded
};
ORV_API uint64_t OrvStreamGetFilePosition(HORVCHANNEL handle, uint32_t mode);
ORV_API bool OrvStreamFree(HORVCHANNEL handle);
ORV_API bool OrvMusicFree(HORVCHANNEL handle);

// Transport. Play resumes a paused or stopped channel where it was; with `restart`, or
// when it had played to its end, it starts from the beginning. Pause on a channel that is
// not playing fails (it does not toggle); the sound stops at once (the device's queue is
// dropped, and heard again when the channel plays on). Stop keeps the place.
ORV_API bool OrvChannelPlay(HORVCHANNEL handle, bool restart);
ORV_API bool OrvChannelPause(HORVCHANNEL handle);
ORV_API bool OrvChannelStop(HORVCHANNEL handle);
ORV_API uint32_t OrvChannelIsActive(HORVCHANNEL handle);

ORV_API bool OrvChannelGetInfo(HORVCHANNEL handle, TOrvChannelInfo* info);
ORV_API uint64_t OrvChannelGetLength(HORVCHANNEL handle, uint32_t mode);
ORV_API uint64_t OrvChannelGetPosition(HORVCHANNEL handle, uint32_t mode);
ORV_API bool OrvChannelSetPosition(HORVCHANNEL handle, uint64_t pos, uint32_t mode);
ORV_API double OrvChannelBytes2Seconds(HORVCHANNEL handle, uint64_t pos);
ORV_API uint64_t OrvChannelSeconds2Bytes(HORVCHANNEL handle, double seconds);

ORV_API bool OrvChannelSetAttribute(HORVCHANNEL handle, uint32_t attrib, float value);
ORV_API bool OrvChannelGetAttribute(HORVCHANNEL handle, uint32_t attrib, float* value);

ORV_API HORVSYNC OrvChannelSetSync(HORVCHANNEL handle, uint32_t type, uint64_t param,
                                   TOrvSyncProc proc, void* user);
ORV_API bool OrvChannelRemoveSync(HORVCHANNEL handle, HORVSYNC sync);

// Data: sample data and levels are taken after the effects and before volume and pan, in
// the channel's own layout (a mono channel gives mono samples). A byte count of 16-bit samples
// (what is being heard; on a decode channel the next decoded bytes), or ORV_DATA_FFT2048 [|
// ORV_DATA_FFT_REMOVEDC] for 1024 floats of the Hann-windowed FFT of the channels' mix (entry k
// covers k * freq / 2048 Hz; a full-scale sine gives about 0.5), or ORV_DATA_AVAILABLE. Returns the
// bytes written, or ORV_DATA_ERROR (ORV_ERROR_ENDED at the end of a decode channel).
ORV_API uint32_t OrvChannelGetData(HORVCHANNEL handle, void* buffer, uint32_t length);
// Peak levels of the last 20 ms heard: left in the low word, right in the high word,
// 0..32768. ORV_LEVEL_ERROR on error.
ORV_API uint32_t OrvChannelGetLevel(HORVCHANNEL handle);
ORV_API const char* OrvChannelGetTags(HORVCHANNEL handle, uint32_t tags);

// Effects: higher priority runs first; equal priorities run in attachment order.
ORV_API HORVFX OrvChannelSetFX(HORVCHANNEL handle, uint32_t type, int32_t priority);
ORV_API bool OrvChannelRemoveFX(HORVCHANNEL handle, HORVFX fx);
ORV_API bool OrvFXSetParameters(HORVFX fx, const void* params);
ORV_API bool OrvFXGetParameters(HORVFX fx, void* params);
ORV_API bool OrvFXReset(HORVFX fx);

// Data taps (the encoder add-on): `proc` receives the 16-bit samples a decode channel's owner
// pulls with OrvChannelGetData, on the puller's thread, and once (buffer null, length 0) when
// the channel is freed, after which the tap is gone.
using TOrvChannelTapProc = void (*)(HORVCHANNEL channel, const void* buffer, uint32_t length,
                                    void* user);
ORV_API uint32_t OrvChannelAddTap(HORVCHANNEL channel, TOrvChannelTapProc proc, void* user);
ORV_API bool OrvChannelRemoveTap(HORVCHANNEL channel, uint32_t tap);

// Recording from a sound-server source. Devices: 0.. in the server's order (device 0 lists
// again); ORV_DEVICE_LOOPBACK marks the monitor of an output. The top byte of the flags is
// the kind of input where the server tells it (ORV_DEVICE_TYPE_*), else 0. -1 records the
// default source. One recording at a time; it is a channel: OrvChannelPlay/Pause/Stop/IsActive
// and OrvStreamFree work on it. OrvChannelGetData and OrvChannelGetLevel answer with what was
// recorded last (sample data, FFT, levels), as a playing channel answers with what is heard;
// they never take samples away from the callback. The callback runs on the recording thread
// with 20 ms blocks; answering false stops.
constexpr uint32_t ORV_DEVICE_LOOPBACK = 8;
constexpr uint32_t ORV_DEVICE_TYPE_MASK = 0xFF000000;
constexpr uint32_t ORV_DEVICE_TYPE_SPEAKERS = 0x02000000;
constexpr uint32_t ORV_DEVICE_TYPE_LINE = 0x03000000;
constexpr uint32_t ORV_DEVICE_TYPE_MICROPHONE = 0x05000000;
constexpr uint32_t ORV_DEVICE_TYPE_HEADSET = 0x06000000; // a headset's microphone
constexpr uint32_t ORV_DEVICE_TYPE_HANDSET = 0x07000000; // a phone
constexpr uint32_t ORV_DEVICE_TYPE_DIGITAL = 0x08000000;
constexpr uint32_t ORV_DEVICE_TYPE_SPDIF = 0x09000000;
constexpr uint32_t ORV_RECORD_PAUSE = 0x8000; // start paused
using TOrvRecordProc = bool (*)(HORVCHANNEL handle, const void* buffer, uint32_t length,
                                void* user);
ORV_API bool OrvRecordGetDeviceInfo(uint32_t device, TOrvDeviceInfo* info);
ORV_API bool OrvRecordInit(int32_t device);
ORV_API bool OrvRecordFree();
ORV_API HORVCHANNEL OrvRecordStart(uint32_t freq, uint32_t chans, uint32_t flags,
                                   TOrvRecordProc proc, void* user);

// For add-on code: sets the calling thread's error code.
ORV_API void OrvSetError(int32_t code);

// Diagnostics: the reasons behind error codes (a library's own message, the file or address
// concerned), one line of UTF-8 per message without a line end. The procedure may be called on
// any engine thread, one message at a time; it must hand the text on quickly and not call the
// engine (except OrvLogMessage). Without a procedure the lines go to standard error, prefixed
// "Orvessa: ". Setting a procedure (or null for standard error) waits for a running call to end.
using TOrvLogProc = void (*)(const char* text, void* user);
ORV_API void OrvSetLogProc(TOrvLogProc proc, void* user);
// Logs one line from any thread (add-on modules use this too).
ORV_API void OrvLogMessage(const char* text);
