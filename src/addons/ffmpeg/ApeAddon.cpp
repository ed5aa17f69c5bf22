// orv_ape.so: Monkey's Audio through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
// One container name and one codec id, both for Monkey's Audio; the shared FFmpeg path does all
// the work.
const TFfmpegKind kKind = {{"ape"}, {AV_CODEC_ID_APE}, "ape"};
} // namespace

// Nothing is added but kKind; the caller's arguments go on to FfmpegStreamCreateFile unchanged.
ORV_ADDON_EXPORT HORVCHANNEL OrvAPE_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

// The static descriptor is built once and lives for the rest of the process, so callers may keep
// the pointer.
ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvAPE_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvApeAddon, OrvAPE_StreamCreateFile, entries);
    return &desc;
}
