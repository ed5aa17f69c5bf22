#pragma once
// The add-ons built on FFmpeg (WMA, APE, AAC, ALAC, AC3, TTA, ADX): each names the
// containers and codecs it takes, so a file of another kind is refused with
// ORV_ERROR_FILEFORM whatever its extension says.

#include "AddonDecoder.h"

#include <vector>

struct TFfmpegKind {
    std::vector<const char*> formats; // demuxer names (AVInputFormat::name)
    std::vector<int> codecs;          // AVCodecID values
    const char* addon = "ffmpeg";     // short name in the reasons written to standard error
};

// Opens a file or memory window as a decoder, not yet a channel; null (error set) on failure.
// `flags` are the channel's to be.
TAddonDecoder* FfmpegOpenDecoder(const TFfmpegKind& kind, bool mem, const void* file,
                                 uint64_t offset, uint64_t length, uint32_t flags);
// Opens a file or memory window (the stream opener's arguments) as a channel.
HORVCHANNEL FfmpegStreamCreateFile(const TFfmpegKind& kind, bool mem, const void* file,
                                   uint64_t offset, uint64_t length, uint32_t flags);
// Opens a URL through FFmpeg's own protocols (file, http, https); `offset` bytes skipped.
HORVCHANNEL FfmpegStreamCreateUrl(const TFfmpegKind& kind, const char* url, uint64_t offset,
                                  uint32_t flags);
// Reads the file's bytes through caller procedures (see OrvADX_StreamCreateFileUser).
HORVCHANNEL FfmpegStreamCreateByteProcs(const TFfmpegKind& kind, const TOrvStreamProcs* procs,
                                        void* user, uint32_t flags);
