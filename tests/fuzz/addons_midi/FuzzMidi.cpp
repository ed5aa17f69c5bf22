// The MIDI add-on on mutated MIDI and RMID files (no soundfont: parsing and sequencing).
#include "AddonApi.h"
#include "FuzzDecode.h"

#include <dlfcn.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto create = [] {
        void* lib = dlopen(ORVESSA_BIN_DIR "/orv_midi.so", RTLD_NOW);
        return lib ? reinterpret_cast<TOrvMidiStreamCreateFileProc>(
                         dlsym(lib, "OrvMIDI_StreamCreateFile"))
                   : nullptr;
    }();
    if (!create || size == 0) return 0;
    const HORVCHANNEL h = create(true, data, 0, size, ORV_STREAM_DECODE, 22050);
    ExerciseChannel(h, data, size);
    if (h) OrvStreamFree(h);
    return 0;
}
