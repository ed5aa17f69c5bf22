#pragma once
// The equalizer without its window: the slider positions, the band values the curve shows,
// the effect handles on the playing channel and their parameter records, and the level
// meter. TEq holds the controls and forwards to this; tests drive it with a fake engine.

#include "EqEffects.h"
#include "EqMath.h"
#include "LevelMeter.h"

#include <array>

class TEqController {
public:
    explicit TEqController(TEqEffects& effects) : fx_(effects) {}

    // Attaches (on) or removes (off) the equaliser, pre-amp and reverb on the current
    // channel, then applies every slider. Called after each new stream and by the switch.
    void InitEq();
    // Attaches or removes the auto-gain. A second call on the same channel replaces the
    // earlier instance instead of stacking another one.
    void SetDSP_Auto();

    void ApplyAllEffects(); // bands, pre-amp and reverb from the slider positions
    void ApplyAllBands();
    void ApplyBand(int index);
    void ApplyGain();
    void ApplyReverb();

    // Slider changes: store the (clamped) position and apply it.
    void SetBandPosition(int index, int position);
    void SetGainPosition(int position);
    void SetReverbPosition(int position);
    void SetEqOnOff(bool on);
    void SetAutoGain(bool on);

    // One level-timer tick: false (and nothing changes) when no channel plays.
    bool LevelTimerTick();

    int BandPosition(int index) const { return BandPositions[size_t(index)]; }
    int GainPosition() const { return GainPos; }
    int ReverbPosition() const { return ReverbPos; }
    bool EqOnOff() const { return OnOff; }
    bool EqAutoGain() const { return AutoGain; }

    // Centre frequencies; entry 10 is not used.
    std::array<int32_t, 11> EQBands{30, 60, 180, 360, 600, 1000, 3000, 6000, 12000, 16000, 0};
    std::array<int32_t, EqBandCount> BandValues{};
    HFX FxPeakEq = 0, FxGain = 0, FxReverb = 0, FxAutoGain = 0;
    TPeakEqParams PeakEqParams;
    TCompressorParams GainParams;
    TReverbParams ReverbParams;
    TAutoGainParams AutoGainParams;
    TLevelMeter Meter;

private:
    TEqEffects& fx_;
    std::array<int, EqBandCount> BandPositions{};
    int GainPos = 0;
    int ReverbPos = 0;
    bool OnOff = true;
    bool AutoGain = true;
    HCHANNEL EqChannel = 0;       // where FxPeakEq, FxGain and FxReverb were attached
    HCHANNEL AutoGainChannel = 0; // where FxAutoGain was attached
};
