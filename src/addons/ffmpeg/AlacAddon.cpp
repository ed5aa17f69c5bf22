// orv_alac.so: Apple Lossless in MP4 or CAF through FFmpeg, as 16-bit samples.

#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
const TFfmpegKind kKind = {{"mov,mp4,m4a,3gp,3g2,mj2", "caf"}, {AV_CODEC_ID_ALAC}};
} // namespace

ORV_ADDON_EXPORT HORVCHANNEL OrvALAC_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                      uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonDescriptor desc = {ORV_VERSION, "ALAC", "alac;m4a",
                                             OrvALAC_StreamCreateFile};
    return &desc;
}
