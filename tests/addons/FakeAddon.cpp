// Stand-in add-on modules that publish some of the entry points of a real one, or a
// descriptor the loader must refuse, to check the loader's rules. The defines choose.

#include "AddonDeclarations.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifdef FAKE_FX
EXPORT HORVCHANNEL OrvFX_TempoCreate(HORVCHANNEL, uint32_t) {
    return 0;
}
EXPORT uint32_t OrvFX_GetVersion() {
    return ORV_VERSION;
}
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvFX_TempoCreate),
                                          ORV_ADDON_ENTRY(OrvFX_GetVersion)};
static const TOrvAddonDeclaration& kDeclaration = kOrvFxAddon;
#endif

#ifdef FAKE_TAGS
EXPORT const char* OrvTAGS_Read(HORVCHANNEL, const char*) {
    return "fake";
}
#ifndef FAKE_TAGS_NO_SETUTF8
EXPORT bool OrvTAGS_SetUTF8(bool) {
    return false;
}
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvTAGS_Read),
                                          ORV_ADDON_ENTRY(OrvTAGS_SetUTF8)};
#else
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvTAGS_Read)};
#endif
static const TOrvAddonDeclaration& kDeclaration = kOrvTagsAddon;
#endif

#ifdef FAKE_MIDI
EXPORT HORVCHANNEL OrvMIDI_StreamCreateFile(bool, const void*, uint64_t, uint64_t, uint32_t,
                                            uint32_t) {
    return 0;
}
#ifndef FAKE_MIDI_NO_FONTINIT
EXPORT uint32_t OrvMIDI_FontInit(const char*, uint32_t) {
    return 0;
}
#ifdef FAKE_MIDI_FONTINIT_WRONG_TYPE
// As a module built against an older signature would publish it.
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvMIDI_StreamCreateFile),
                                          {"OrvMIDI_FontInit", kOrvProcType<TOrvGetVersionProc>,
                                           reinterpret_cast<TOrvAddonProc>(OrvMIDI_FontInit)}};
#else
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvMIDI_StreamCreateFile),
                                          ORV_ADDON_ENTRY(OrvMIDI_FontInit)};
#endif
#else
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvMIDI_StreamCreateFile)};
#endif
static const TOrvAddonDeclaration& kDeclaration = kOrvMidiAddon;
#endif

#ifdef FAKE_ADX_RELABELLED
// A module whose own declaration differs from the one the program was built with.
EXPORT HORVCHANNEL OrvADX_StreamCreateFile(bool, const void*, uint64_t, uint64_t, uint32_t) {
    return 0;
}
EXPORT HORVCHANNEL OrvADX_StreamCreateURL(const char*, uint64_t, uint32_t) {
    return 0;
}
EXPORT HORVCHANNEL OrvADX_StreamCreateFileUser(const TOrvStreamProcs*, void*, uint32_t) {
    return 0;
}
static const TOrvAddonEntry kEntries[] = {ORV_ADDON_ENTRY(OrvADX_StreamCreateFile),
                                          ORV_ADDON_ENTRY(OrvADX_StreamCreateURL),
                                          ORV_ADDON_ENTRY(OrvADX_StreamCreateFileUser)};
static constexpr TOrvAddonDeclaration kDeclaration = {"orv_adx.so", "ADX", "adx;ahx",
                                                      "ADX test",   0,     nullptr};
#endif

#ifdef FAKE_AAC_NO_DESCRIPTOR
// A module that exports its opener but no descriptor.
EXPORT HORVCHANNEL OrvAAC_StreamCreateFile(bool, const void*, uint64_t, uint64_t, uint32_t) {
    return 0;
}
#else
EXPORT const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonDescriptor desc = [] {
        TOrvAddonDescriptor d = OrvAddonDescribe(kDeclaration, nullptr, kEntries);
#ifdef FAKE_OTHER_GENERATION
        d.version += 1u << 16;
#endif
#ifdef FAKE_FIRST_LAYOUT // version, name, extensions and createFile only
        d.version = (ORV_VERSION_GENERATION << 16) | 1;
#endif
        return d;
    }();
    return &desc;
}
#endif
