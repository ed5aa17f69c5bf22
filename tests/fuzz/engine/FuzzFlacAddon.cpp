// The FLAC add-on on mutated FLAC files, loaded from the program folder as the player does.
#include "AddonApi.h"
#include "FuzzDecode.h"

#include <dlfcn.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto create = [] {
        void* lib = dlopen(ORVESSA_BIN_DIR "/orv_flac.so", RTLD_NOW);
        return lib ? reinterpret_cast<TOrvStreamCreateFileProc>(
                         dlsym(lib, "OrvFLAC_StreamCreateFile"))
                   : nullptr;
    }();
    if (!create || size == 0) return 0;
    ExerciseChannel(create(true, data, 0, size, ORV_STREAM_DECODE), data, size);
    return 0;
}
