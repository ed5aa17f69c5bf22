// One decoder add-on (ORV_FUZZ_MODULE, ORV_FUZZ_EXPORT) on mutated files of its format, from
// memory and, for every fourth input, from a temporary file, loaded from the program folder
// as the player does.
#include "AddonApi.h"
#include "FuzzDecode.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto create = [] {
        void* lib = dlopen(ORVESSA_BIN_DIR "/" ORV_FUZZ_MODULE, RTLD_NOW);
        return lib ? reinterpret_cast<TOrvStreamCreateFileProc>(dlsym(lib, ORV_FUZZ_EXPORT))
                   : nullptr;
    }();
    if (!create) std::abort(); // a missing module must not pass as "no crash"
    if (size == 0) return 0;
    ExerciseChannel(create(true, data, 0, size, ORV_STREAM_DECODE), data, size);
    if (data[0] % 4 == 0) {
        char path[] = "/tmp/orv-fuzz-decoder-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) return 0;
        const bool ok = write(fd, data, size) == ssize_t(size);
        close(fd);
        if (ok) ExerciseChannel(create(false, path, 0, 0, ORV_STREAM_DECODE), data, size);
        unlink(path);
    }
    return 0;
}
