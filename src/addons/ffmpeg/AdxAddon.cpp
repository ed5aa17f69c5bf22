// orv_adx.so: CRI ADX through FFmpeg, as 16-bit samples.

#include "AddonDeclarations.h"
#include "FfmpegDecoder.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {
const TFfmpegKind kKind = {{"adx"}, {AV_CODEC_ID_ADPCM_ADX}, "adx"};
} // namespace

ORV_ADDON_EXPORT HORVCHANNEL OrvADX_StreamCreateFile(bool mem, const void* file, uint64_t offset,
                                                     uint64_t length, uint32_t flags) {
    return FfmpegStreamCreateFile(kKind, mem, file, offset, length, flags);
}

// An ADX file behind a URL, read through FFmpeg's own protocols (file, http, https).
ORV_ADDON_EXPORT HORVCHANNEL OrvADX_StreamCreateURL(const char* url, uint64_t offset,
                                                    uint32_t flags) {
    return FfmpegStreamCreateUrl(kKind, url, offset, flags);
}

// An ADX file whose bytes come from the caller: procs->read(user, buffer, n) fills up to n
// bytes of the file (the buffer taken as bytes), procs->seek moves to a byte offset and
// procs->length gives the file size (ORV_POS_ERROR when unknown). The caller keeps procs
// and user alive until the channel is freed; procs->free is not called.
ORV_ADDON_EXPORT HORVCHANNEL OrvADX_StreamCreateFileUser(const TOrvStreamProcs* procs, void* user,
                                                         uint32_t flags) {
    return FfmpegStreamCreateByteProcs(kKind, procs, user, flags);
}

ORV_ADDON_EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvADX_StreamCreateFile),
                                             ORV_ADDON_ENTRY(OrvADX_StreamCreateURL),
                                             ORV_ADDON_ENTRY(OrvADX_StreamCreateFileUser)};
    static const TOrvAddonDescriptor desc =
        OrvAddonDescribe(kOrvAdxAddon, OrvADX_StreamCreateFile, entries);
    return &desc;
}
