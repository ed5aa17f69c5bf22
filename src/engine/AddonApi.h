#pragma once
// What an add-on module publishes and how the add-on loader reads it.
//
// Every module exports one C entry point, OrvAddonGetDescriptor (the descriptor is declared
// in Engine.h because the engine takes decoders from it as plugins). The descriptor says
// what the module is (label, required, extensions, whether it is registered at all) and
// lists its entry points by name, each tagged with its function type. The loader binds an
// entry only when the type it expects is the type the module declares, so a module built
// against a different signature leaves the variable empty instead of being called wrongly.
//
// The module file names and their order are the loader's (src/app/AddonLoader.cpp); what
// each add-on declares is written once, in src/addons/AddonDeclarations.h.

#include "Engine.h"

#include <cstddef>
#include <cstring>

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
// The same with the program and its arguments as a list (argv[0] the program, null-ended):
// each argument reaches the program exactly as given.
typedef uint32_t (*TOrvEncodeStartArgsProc)(HORVCHANNEL handle, const char* const* argv,
                                            uint32_t flags, void* proc, void* user);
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

// ---- the descriptor's add-on part ----

// Any entry point, as stored in the table; bound back to its own type by the loader.
typedef void (*TOrvAddonProc)(void);

struct TOrvAddonEntry {
    const char* name;   // the exported name, "OrvADX_StreamCreateURL"
    uint32_t type;      // the number of its function type (kOrvProcType below)
    TOrvAddonProc proc; // never null in a module's table
};

// TOrvAddonDescriptor::flags
enum : uint32_t {
    ORV_ADDON_REQUIRED = 1,     // the program cannot run without it
    ORV_ADDON_UNREGISTERED = 2, // loaded and bound, but not in the registration list
};

// Where the module's own description comes from (src/addons/AddonDeclarations.h). The loader
// also keeps these for modules that cannot be loaded, which still register, unavailable.
struct TOrvAddonDeclaration {
    const char* file;           // "orv_midi.so"
    const char* name;           // "MIDI"
    const char* extensions;     // "midi;mid;kar": lower case, semicolon separated, filter order
    const char* label;          // "" none; "@SName" names a language constant
    uint32_t flags;             // ORV_ADDON_*
    const char* moreExtensions; // a second registration, same flag, no label ("rmi"); or null
};
}

// High half: the engine generation the module was built against (the engine's own plugin
// check reads only that). Low half: the descriptor's layout; 2 added everything after
// createFile. Readers accept later layouts, which only append.
constexpr uint32_t ORV_ADDON_LAYOUT = 2;
constexpr uint32_t ORV_ADDON_DESCRIPTOR_VERSION = (ORV_VERSION_GENERATION << 16) | ORV_ADDON_LAYOUT;
// More entries than this means the table pointer or count is garbage.
constexpr uint32_t ORV_ADDON_MAX_ENTRIES = 256;

// Function types by number, one number per distinct signature (types that coincide, such as
// TOrvVisQuitProc and TOrvCdDoorIsOpenProc, share one: a second specialisation would not
// compile). Numbers are part of the module interface: never reuse or change one.
template <class T> inline constexpr uint32_t kOrvProcType = 0;
#define ORV_PROC_TYPE(T, n) template <> inline constexpr uint32_t kOrvProcType<T> = n
ORV_PROC_TYPE(TOrvStreamCreateFileProc, 1);
ORV_PROC_TYPE(TOrvMidiStreamCreateFileProc, 2);
ORV_PROC_TYPE(TOrvMidiFontInitProc, 3); // also TOrvCdStreamCreateFileProc
ORV_PROC_TYPE(TOrvMidiStreamSetFontsProc, 4);
ORV_PROC_TYPE(TOrvStreamCreateUrlProc, 5);
ORV_PROC_TYPE(TOrvStreamCreateFileUserProc, 6);
ORV_PROC_TYPE(TOrvFxTempoCreateProc, 7); // also TOrvCdGetTrackLengthProc
ORV_PROC_TYPE(TOrvGetVersionProc, 8);
ORV_PROC_TYPE(TOrvTagsReadProc, 9);
ORV_PROC_TYPE(TOrvTagsSetUtf8Proc, 10);
ORV_PROC_TYPE(TOrvCdStreamCreateProc, 11);
ORV_PROC_TYPE(TOrvCdDoorIsOpenProc, 12); // also encoder stop, visualisation quit and free
ORV_PROC_TYPE(TOrvCdDoorProc, 13);       // also TOrvVisRenderChannelProc
ORV_PROC_TYPE(TOrvCdGetTracksProc, 14);  // also TOrvEncodeIsActiveProc
ORV_PROC_TYPE(TOrvCdGetIdProc, 15);
ORV_PROC_TYPE(TOrvEncodeStartProc, 16);
ORV_PROC_TYPE(TOrvWadspInitProc, 17); // also TOrvVisInitProc
ORV_PROC_TYPE(TOrvWadspLoadProc, 18);
ORV_PROC_TYPE(TOrvWadspFreeProc, 19);
ORV_PROC_TYPE(TOrvWadspChannelSetDspProc, 20);
ORV_PROC_TYPE(TOrvWadspSetTextProc, 21);
ORV_PROC_TYPE(TOrvVisExecutePluginProc, 22);
ORV_PROC_TYPE(TOrvEncodeStartArgsProc, 23);
#undef ORV_PROC_TYPE

// A table row for a module: the type number follows from the function itself.
template <class T> TOrvAddonEntry OrvAddonEntry(const char* name, T proc) {
    static_assert(kOrvProcType<T> != 0, "add the function type to kOrvProcType");
    return {name, kOrvProcType<T>, reinterpret_cast<TOrvAddonProc>(proc)};
}
#define ORV_ADDON_ENTRY(fn) OrvAddonEntry(#fn, fn)

// A module's descriptor: its declaration, its decoder opener for the engine (null when it
// decodes nothing the engine could open) and its entry table.
template <size_t N>
TOrvAddonDescriptor OrvAddonDescribe(const TOrvAddonDeclaration& d,
                                     TOrvStreamCreateFileProc createFile,
                                     const TOrvAddonEntry (&entries)[N]) {
    return {ORV_ADDON_DESCRIPTOR_VERSION,
            d.name,
            d.extensions,
            createFile,
            d.label,
            d.flags,
            d.moreExtensions,
            entries,
            uint32_t(N)};
}

// True when the loader may read every field above: the engine generation matches and the
// layout has the add-on part.
inline bool OrvAddonDescriptorUsable(const TOrvAddonDescriptor* d) {
    return d && (d->version >> 16) == ORV_VERSION_GENERATION &&
           (d->version & 0xFFFF) >= ORV_ADDON_LAYOUT && d->entryCount <= ORV_ADDON_MAX_ENTRIES &&
           (d->entryCount == 0 || d->entries);
}

// The entry named `name` as a T; null when the module has no such entry or declares it with
// another function type.
template <class T> T OrvAddonFind(const TOrvAddonDescriptor& d, const char* name) {
    static_assert(kOrvProcType<T> != 0, "add the function type to kOrvProcType");
    for (uint32_t i = 0; i < d.entryCount; ++i) {
        const TOrvAddonEntry& e = d.entries[i];
        if (e.name && std::strcmp(e.name, name) == 0)
            return e.type == kOrvProcType<T> ? reinterpret_cast<T>(e.proc) : nullptr;
    }
    return nullptr;
}

// The symbol every module exports.
constexpr const char* ORV_ADDON_DESCRIPTOR_SYMBOL = "OrvAddonGetDescriptor";
typedef const TOrvAddonDescriptor* (*TOrvAddonGetDescriptorProc)();
