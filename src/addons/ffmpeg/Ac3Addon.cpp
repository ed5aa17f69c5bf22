// orv_ac3.so: AC-3 and E-AC-3 through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
// Both AC-3 and E-AC-3 count as one kind here, with two container names and their two codec ids;
// kKind is passed to FfmpegStreamCreateFile on every call.
const TFfmpegKind kKind = {{"ac3", "eac3"}, {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3}, "ac3"};
} // namespace

// All the decoding work happens in FfmpegStreamCreateFile; this entry only adds kKind to the
// caller's arguments.
ORV_ADDON_EXPORT HORVCHANNEL OrvAC3_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

// The static table and descriptor are built once, on the first call, and outlive it, so the
// returned pointer stays valid.
ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvAC3_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvAc3Addon, OrvAC3_StreamCreateFile, entries);
    return &desc;
}
