#pragma once
// Language constants of the equalizer, the presets and the renderers.
#include "Lang.h"
#include "LangConsts.h"


// Equalizer window
ORV_LANG(SEqCaption, "Equalizer");
ORV_LANG(SEqHideHint, "Hide");
ORV_LANG(SEqPreAmp, "Pre-Amp");
ORV_LANG(SEqGainHint, "Gain");
ORV_LANG(SEqReverb, "Reverb");
ORV_LANG(SEqOnOffHint, "De/Activate EQ");
ORV_LANG(SEqOn, "on");
ORV_LANG(SEqOff, "off");
ORV_LANG(SEqAuto, "Auto");
ORV_LANG(SEqAutoHint, "Auto-Gain");
ORV_LANG(SEqPresetsHint, "Presets");
ORV_LANG(SEqLeftLevel, "Left Level");
ORV_LANG(SEqRightLevel, "Right Level");

// Preset dialog
ORV_LANG(SPresetCaption, "Preset");
ORV_LANG(SPresetNoName, "no name");
ORV_LANG(SPresetLoad, "Load");
ORV_LANG(SPresetSave, "Save");
ORV_LANG(SPresetDelete, "Delete");
