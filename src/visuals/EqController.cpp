/*
 * Puts the equaliser chain (peak EQ, compressor as pre-amp, reverb) and the auto-gain onto the
 * engine's current channel and turns slider positions into effect parameters. InitEq and
 * SetDSP_Auto attach or detach effects and remember the handles and the channel they went on. The
 * Apply methods each read an effect's parameters, change the slider-driven fields and write them
 * back. The setters clamp a position, store it and apply it, and the level timer feeds the channel
 * level to Meter.
 */
#include "EqController.h"

#include <algorithm>

void TEqController::InitEq() {
    const HCHANNEL ch = fx_.CurrentChannel();
    if (OnOff) {
        // The switch or a repeated call on the same stream must not stack a second chain.
        if (ch != 0 && EqChannel == ch) {
            fx_.ChannelRemoveFX(ch, FxPeakEq);
            fx_.ChannelRemoveFX(ch, FxGain);
            fx_.ChannelRemoveFX(ch, FxReverb);
        }
        // The new handles replace the old ones. EqChannel records the channel so a later call on
        // it removes these first.
        FxPeakEq = fx_.ChannelSetFX(ch, EQ_FX_PEAKEQ, 0);
        FxGain = fx_.ChannelSetFX(ch, EQ_FX_COMPRESSOR, 0);
        FxReverb = fx_.ChannelSetFX(ch, EQ_FX_REVERB, 0);
        EqChannel = ch;

        // Each band is set up at gain 0 with its centre from EQBands; ApplyAllEffects then sets
        // the real gains.
        PeakEqParams.Gain = 0;
        PeakEqParams.Q = 0;
        PeakEqParams.Bandwidth = 2.5f;
        PeakEqParams.Channel = EQ_ALL_CHANNELS;
        for (int i = 0; i < EqBandCount; ++i) {
            PeakEqParams.Band = i;
            PeakEqParams.Center = float(EQBands[size_t(i)]);
            fx_.FXSetParameters(FxPeakEq, PeakEqParams);
        }
        // The reverb starts at a mix of -96 and gets the slider's mix from ApplyReverb below.
        ReverbParams.ReverbMix = -96;
        ReverbParams.ReverbTime = 1200;
        ReverbParams.HighFreqRTRatio = 0.1f;
        fx_.FXSetParameters(FxReverb, ReverbParams);
    } else {
        // Removal uses the stored handles, which are zeroed after.
        fx_.ChannelRemoveFX(ch, FxPeakEq);
        fx_.ChannelRemoveFX(ch, FxGain);
        fx_.ChannelRemoveFX(ch, FxReverb);
        FxPeakEq = FxGain = FxReverb = 0;
        EqChannel = 0;
    }
    // This runs in both branches, so the sliders are reapplied whether the chain was just attached
    // or removed.
    ApplyAllEffects();
}

void TEqController::SetDSP_Auto() {
    const HCHANNEL ch = fx_.CurrentChannel();
    if (AutoGain) {
        // As in InitEq, a repeated call on the same channel removes the earlier auto-gain first.
        if (ch != 0 && AutoGainChannel == ch) fx_.ChannelRemoveFX(ch, FxAutoGain);
        FxAutoGain = fx_.ChannelSetFX(ch, EQ_FX_AUTOGAIN, 0);
        AutoGainChannel = ch;
        AutoGainParams.Target = 30000;
        AutoGainParams.Quiet = 800;
        AutoGainParams.Rate = 0.02f;
        AutoGainParams.Gain = 1;
        AutoGainParams.Delay = 0.5f;
        fx_.FXSetParameters(FxAutoGain, AutoGainParams);
    } else {
        fx_.ChannelRemoveFX(ch, FxAutoGain);
        FxAutoGain = 0;
        AutoGainChannel = 0;
    }
}

void TEqController::ApplyAllEffects() {
    ApplyAllBands();
    ApplyGain();
    ApplyReverb();
}

void TEqController::ApplyAllBands() {
    for (int i = 0; i < EqBandCount; ++i)
        ApplyBand(i);
}

void TEqController::ApplyBand(int index) {
    if (index < 0 || index >= EqBandCount) return;
    // The displayed value and the applied gain both come from the stored position.
    BandValues[size_t(index)] = BandValueFromPosition(BandPositions[size_t(index)]);
    PeakEqParams.Band = index;
    // Band is set first so the read returns that band's record. Reading before writing keeps its
    // centre and bandwidth, and only Gain changes.
    fx_.FXGetParameters(FxPeakEq, PeakEqParams);
    PeakEqParams.Gain = BandGainDb(BandValues[size_t(index)]);
    fx_.FXSetParameters(FxPeakEq, PeakEqParams);
}

void TEqController::ApplyGain() {
    // Only Gain follows the slider; the compressor's timing, threshold and ratio are rewritten to
    // the same values each time.
    fx_.FXGetParameters(FxGain, GainParams);
    GainParams.Gain = PreampGainDb(GainPos);
    GainParams.Attack = 10;
    GainParams.Release = 200;
    GainParams.Threshold = -20;
    GainParams.Ratio = 3;
    GainParams.Predelay = 4;
    fx_.FXSetParameters(FxGain, GainParams);
}

void TEqController::ApplyReverb() {
    fx_.FXGetParameters(FxReverb, ReverbParams);
    ReverbParams.ReverbMix = ReverbMixDb(ReverbPos, EqReverbMax);
    fx_.FXSetParameters(FxReverb, ReverbParams);
}

void TEqController::SetBandPosition(int index, int position) {
    if (index < 0 || index >= EqBandCount) return;
    BandPositions[size_t(index)] = std::clamp(position, EqSliderMin, EqSliderMax);
    ApplyBand(index);
}

void TEqController::SetGainPosition(int position) {
    GainPos = std::clamp(position, EqSliderMin, EqSliderMax);
    ApplyGain();
}

void TEqController::SetReverbPosition(int position) {
    // The reverb slider has its own range, 0 to EqReverbMax, unlike the band and gain sliders.
    ReverbPos = std::clamp(position, 0, EqReverbMax);
    ApplyReverb();
}

void TEqController::SetEqOnOff(bool on) {
    OnOff = on;
    InitEq();
}

void TEqController::SetAutoGain(bool on) {
    AutoGain = on;
    SetDSP_Auto();
}

bool TEqController::LevelTimerTick() {
    const HCHANNEL ch = fx_.CurrentChannel();
    if (ch == 0) return false;
    // The meter is ticked only while a channel plays.
    Meter.Tick(fx_.ChannelGetLevel(ch));
    return true;
}
