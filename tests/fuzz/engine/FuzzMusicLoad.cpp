// The module loader on mutated tracker modules.
#include "FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ExerciseChannel(OrvMusicLoad(true, data, 0, size,
                                 ORV_MUSIC_DECODE | ORV_MUSIC_PRESCAN | ORV_MUSIC_STOPBACK, 22050),
                    data, size);
    return 0;
}
