// orv_aac.so: AAC, raw (ADTS) or in MP4 through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
// The MP4 family is one FFmpeg demuxer whose name lists all its extensions, so raw ADTS and MP4
// files both pass, while the codec list keeps only AAC and LATM streams.
const TFfmpegKind kKind = {{"aac", "mov,mp4,m4a,3gp,3g2,mj2"},
                           {AV_CODEC_ID_AAC, AV_CODEC_ID_AAC_LATM}, "aac"};
} // namespace

// A file whose container or codec is not in kKind is refused by the shared opener with
// ORV_ERROR_FILEFORM.
ORV_ADDON_EXPORT HORVCHANNEL OrvAAC_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvAAC_StreamCreateFile)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvAacAddon, OrvAAC_StreamCreateFile, entries);
    return &desc;
}
