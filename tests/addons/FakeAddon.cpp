// Test add-on modules that export some of the functions of a real one, to check the
// loader's availability rules. Which functions exist is chosen by the defines.

#include "AddonApi.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FAKE_FX
EXPORT HORVCHANNEL OrvFX_TempoCreate(HORVCHANNEL, uint32_t) {
    return 0;
}
EXPORT uint32_t OrvFX_GetVersion() {
    return ORV_VERSION;
}
#endif

#ifdef FAKE_TAGS
EXPORT const char* OrvTAGS_Read(HORVCHANNEL, const char*) {
    return "fake";
}
#ifndef FAKE_TAGS_NO_SETUTF8
EXPORT bool OrvTAGS_SetUTF8(bool) {
    return false;
}
#endif
#endif

#ifdef FAKE_MIDI
EXPORT HORVCHANNEL OrvMIDI_StreamCreateFile(bool, const void*, uint64_t, uint64_t, uint32_t,
                                            uint32_t) {
    return 0;
}
#ifndef FAKE_MIDI_NO_FONTINIT
EXPORT uint32_t OrvMIDI_FontInit(const char*, uint32_t) {
    return 0;
}
#endif
#endif
