// The core opener (MPEG audio, Ogg Vorbis, WAV/AIFF/AU) on mutated files.
#include "FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ExerciseChannel(OrvStreamCreateFile(true, data, 0, size, ORV_STREAM_DECODE), data, size);
    return 0;
}
