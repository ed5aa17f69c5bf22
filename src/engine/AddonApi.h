#pragma once
// The functions each add-on module exports, by name, as the add-on loader resolves them.
// Module file names and their order are the loader's (src/app/AddonLoader.cpp).
//
// Decoder add-ons export <Prefix>_StreamCreateFile with the signature of
// OrvStreamCreateFile, plus OrvAddonGetDescriptor (Engine.h) so that the engine can use
// them as plugins.

#include "Engine.h"

extern "C" {
// Every decoder add-on: (mem, file, offset, length, flags) -> stream handle or 0.
typedef HORVCHANNEL (*TOrvStreamCreateFileProc)(bool mem, const void* file, uint64_t offset,
                                                uint64_t length, uint32_t flags);
// MIDI: as above plus the rendering rate.
typedef HORVCHANNEL (*TOrvMidiStreamCreateFileProc)(bool mem, const void* file, uint64_t offset,
                                                    uint64_t length, uint32_t flags, uint32_t freq);
typedef uint32_t (*TOrvMidiFontInitProc)(const char* file, uint32_t flags); // font handle
typedef bool (*TOrvMidiStreamSetFontsProc)(HORVCHANNEL handle, const uint32_t* fonts,
                                           uint32_t count);
// ADX extras
typedef HORVCHANNEL (*TOrvStreamCreateUrlProc)(const char* url, uint64_t offset, uint32_t flags);
typedef HORVCHANNEL (*TOrvStreamCreateFileUserProc)(const TOrvStreamProcs* procs, void* user,
                                                    uint32_t flags);
// Tempo, pitch and rate (orv_fx.so): wraps a decode channel; the handle that plays.
typedef HORVCHANNEL (*TOrvFxTempoCreateProc)(HORVCHANNEL source, uint32_t flags);
typedef uint32_t (*TOrvGetVersionProc)();
// Tags (orv_tags.so): the formatted text of a channel's tags; "" when none.
typedef const char* (*TOrvTagsReadProc)(HORVCHANNEL handle, const char* format);
typedef bool (*TOrvTagsSetUtf8Proc)(bool enable);
// CD audio
typedef HORVCHANNEL (*TOrvCdStreamCreateProc)(uint32_t drive, uint32_t track, uint32_t flags);
typedef HORVCHANNEL (*TOrvCdStreamCreateFileProc)(const char* file, uint32_t flags);
typedef bool (*TOrvCdDoorIsOpenProc)(uint32_t drive);
typedef bool (*TOrvCdDoorProc)(uint32_t drive, uint32_t action);
typedef uint32_t (*TOrvCdGetTracksProc)(uint32_t drive);
typedef uint32_t (*TOrvCdGetTrackLengthProc)(uint32_t drive, uint32_t track);
typedef const char* (*TOrvCdGetIdProc)(uint32_t drive, uint32_t id);
// Encoder: feeds a channel's samples to a command line's standard input or a WAV file.
typedef uint32_t (*TOrvEncodeStartProc)(HORVCHANNEL handle, const char* cmdline, uint32_t flags,
                                        void* proc, void* user);
typedef bool (*TOrvEncodeStopProc)(uint32_t handle);
typedef uint32_t (*TOrvEncodeIsActiveProc)(uint32_t handle);
// DSP plug-in host
typedef bool (*TOrvWadspInitProc)(void* window);
typedef uint32_t (*TOrvWadspLoadProc)(const char* file, int x, int y, int w, int h, void* proc);
typedef bool (*TOrvWadspFreeProc)();
typedef uint32_t (*TOrvWadspChannelSetDspProc)(uint32_t plugin, HORVCHANNEL handle,
                                               int32_t priority);
typedef bool (*TOrvWadspSetTextProc)(uint32_t plugin, const char* text);
// Visualisation host
typedef bool (*TOrvVisInitProc)(void* window);
typedef uint32_t (*TOrvVisExecutePluginProc)(const void* params);
typedef bool (*TOrvVisQuitProc)(uint32_t plugin);
typedef bool (*TOrvVisFreeProc)(uint32_t plugin);
typedef bool (*TOrvVisRenderChannelProc)(uint32_t plugin, HORVCHANNEL handle);
}
