// The CD add-on on mutated cue sheets (with a small .bin beside them): tracks, lengths,
// CD-TEXT and a stream by path.
#include "AddonApi.h"
#include "FuzzDecode.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>

// The same as tests/fuzz/lsan.supp: libcdio keeps the path it copied when a cue sheet names
// a FILE of an unknown type. Built in, so a plain run of this target fuzzes instead of
// stopping on that library leak within a second.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:cdio_open_cue\nleak:_init_cdio_cue\nleak:libcdio.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void* lib = dlopen(ORVESSA_BIN_DIR "/orv_cd.so", RTLD_NOW);
    static const std::string dir = [] {
        char tmpl[] = "/tmp/orv-fuzz-cue-XXXXXX";
        const std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::ofstream(d + "/disc.bin", std::ios::binary) << std::string(2352 * 20, '\x10');
        setenv("ORVESSA_CD_DRIVES", (d + "/disc.cue").c_str(), 1);
        return d;
    }();
    if (!lib) return 0;
    std::ofstream(dir + "/disc.cue", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    auto tracks = reinterpret_cast<TOrvCdGetTracksProc>(dlsym(lib, "OrvCD_GetTracks"));
    auto length = reinterpret_cast<TOrvCdGetTrackLengthProc>(dlsym(lib, "OrvCD_GetTrackLength"));
    auto id = reinterpret_cast<TOrvCdGetIdProc>(dlsym(lib, "OrvCD_GetID"));
    auto file = reinterpret_cast<TOrvCdStreamCreateFileProc>(dlsym(lib, "OrvCD_StreamCreateFile"));
    const uint32_t n = tracks(0);
    for (uint32_t i = 0; n != uint32_t(-1) && i < n && i < 100; ++i)
        length(0, i);
    id(0, 4);
    const HORVCHANNEL h = file((dir + "/disc.cue/Track01.cda").c_str(), ORV_STREAM_DECODE);
    ExerciseChannel(h, data, size);
    if (h) OrvStreamFree(h);
    return 0;
}
