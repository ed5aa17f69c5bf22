#pragma once
// Language constants of the equalizer, the presets and the renderers.
#include "Lang.h"

ORV_LANG(SLeft, "left");
ORV_LANG(SRight, "right");
