// orv_alac.so: Apple Lossless in MP4 or CAF through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
// Apple Lossless is accepted from two containers: the MP4-family demuxer names, given as one
// comma-joined string, and CAF. ALAC is the only codec id.
const TFfmpegKind kKind = {{"mov,mp4,m4a,3gp,3g2,mj2", "caf"}, {AV_CODEC_ID_ALAC}, "alac"};
} // namespace

// Every argument goes to FfmpegStreamCreateFile unchanged, together with kKind.
ORV_ADDON_EXPORT HORVCHANNEL OrvALAC_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                      uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

// The entries and descriptor are statics built on the first call, so the returned pointer stays
// valid afterwards.
ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvALAC_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvAlacAddon, OrvALAC_StreamCreateFile, entries);
    return &desc;
}
