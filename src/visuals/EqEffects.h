#pragma once
// TEqEffects: everything the equalizer needs from the audio engine, and nothing more.
//
// The equalizer attaches four effects to the channel the main window plays and sets their
// parameters; it also polls that channel's level for its meter. The engine implements this
// interface (or an adapter does) and hands it to TEqController / TEq:
//
//   CurrentChannel()              the playing channel (MainChannel), 0 when none.
//   ChannelSetFX(ch, type, prio)  attach an effect of one of the TEqEffectType kinds with that
//                                 priority; returns its handle, 0 on failure (no channel, a
//                                 video, an unknown type).
//   ChannelRemoveFX(ch, fx)       detach; false when the channel or handle is unknown.
//   FXSetParameters(fx, params)   apply a parameter record to an attached effect. For the
//                                 peaking equaliser the record names one band: a band index
//                                 not seen before creates that band with the record's
//                                 centre, bandwidth and Q; a known one is updated.
//   FXGetParameters(fx, params)   read the current record back; for the peaking equaliser the
//                                 caller fills Band first and gets that band's settings.
//   ChannelGetLevel(ch)           the level being heard: left peak in the low 16 bits, right
//                                 in the high 16 bits (0 to 32768 each); 0xFFFFFFFF on error.
//
// All of these fail quietly (0 or false) on a bad handle; the equalizer tests nothing beyond
// that. Effects live and die with their channel. Calls come from the UI thread only; the
// engine applies the parameters on its mixing thread.

#include <cstdint>

using HCHANNEL = uint32_t;
using HFX = uint32_t;

enum TEqEffectType : int {
    EQ_FX_COMPRESSOR = 1,     // gain with a soft knee: the pre-amp
    EQ_FX_REVERB = 8,         // room reverb
    EQ_FX_PEAKEQ = 0x10004,   // peaking equaliser with any number of bands
    EQ_FX_AUTOGAIN = 0x10008, // dynamic amplification
};

constexpr int32_t EQ_ALL_CHANNELS = -1;

struct TPeakEqParams {
    int32_t Band = 0;
    float Bandwidth = 0; // octaves
    float Q = 0;         // used when Bandwidth is 0
    float Center = 0;    // Hz
    float Gain = 0;      // dB
    int32_t Channel = 0; // EQ_ALL_CHANNELS, or a channel bit mask
};

struct TCompressorParams {
    float Gain = 0;      // dB
    float Attack = 0;    // ms
    float Release = 0;   // ms
    float Threshold = 0; // dB
    float Ratio = 0;
    float Predelay = 0; // ms
};

struct TReverbParams {
    float InGain = 0;          // dB
    float ReverbMix = 0;       // dB
    float ReverbTime = 0;      // ms
    float HighFreqRTRatio = 0; // high-frequency reverb-time ratio
};

struct TAutoGainParams {
    float Target = 0; // level aimed at
    float Quiet = 0;  // below this nothing is amplified
    float Rate = 0;   // adjustment per step
    float Gain = 0;   // starting gain
    float Delay = 0;  // seconds
    int32_t Channel = 0;
};

class TEqEffects {
public:
    virtual ~TEqEffects() = default;

    virtual HCHANNEL CurrentChannel() const = 0;
    virtual HFX ChannelSetFX(HCHANNEL channel, int type, int priority) = 0;
    virtual bool ChannelRemoveFX(HCHANNEL channel, HFX fx) = 0;

    virtual bool FXSetParameters(HFX fx, const TPeakEqParams& p) = 0;
    virtual bool FXSetParameters(HFX fx, const TCompressorParams& p) = 0;
    virtual bool FXSetParameters(HFX fx, const TReverbParams& p) = 0;
    virtual bool FXSetParameters(HFX fx, const TAutoGainParams& p) = 0;
    virtual bool FXGetParameters(HFX fx, TPeakEqParams& p) = 0;
    virtual bool FXGetParameters(HFX fx, TCompressorParams& p) = 0;
    virtual bool FXGetParameters(HFX fx, TReverbParams& p) = 0;

    virtual uint32_t ChannelGetLevel(HCHANNEL channel) = 0;
};

// Until an engine is connected: no channel, every call fails.
class TNoEqEffects : public TEqEffects {
public:
    HCHANNEL CurrentChannel() const override { return 0; }
    HFX ChannelSetFX(HCHANNEL, int, int) override { return 0; }
    bool ChannelRemoveFX(HCHANNEL, HFX) override { return false; }
    bool FXSetParameters(HFX, const TPeakEqParams&) override { return false; }
    bool FXSetParameters(HFX, const TCompressorParams&) override { return false; }
    bool FXSetParameters(HFX, const TReverbParams&) override { return false; }
    bool FXSetParameters(HFX, const TAutoGainParams&) override { return false; }
    bool FXGetParameters(HFX, TPeakEqParams&) override { return false; }
    bool FXGetParameters(HFX, TCompressorParams&) override { return false; }
    bool FXGetParameters(HFX, TReverbParams&) override { return false; }
    uint32_t ChannelGetLevel(HCHANNEL) override { return 0; }
};
