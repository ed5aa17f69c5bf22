// orv_wma.so: Windows Media Audio through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
// All five WMA codec ids share the single ASF container name, so one entry point opens standard,
// Pro, lossless and voice streams alike.
const TFfmpegKind kKind = {{"asf"},
                           {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO,
                            AV_CODEC_ID_WMALOSSLESS, AV_CODEC_ID_WMAVOICE}, "wma"};
} // namespace

// kKind and the unchanged arguments go to FfmpegStreamCreateFile, which does the opening and
// decoding.
ORV_ADDON_EXPORT HORVCHANNEL OrvWMA_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

// The entries and descriptor are statics made on the first call; the pointer returned stays valid
// afterwards.
ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvWMA_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvWmaAddon, OrvWMA_StreamCreateFile, entries);
    return &desc;
}
