#pragma once
// What each add-on module declares about itself: file name, label in the open-file filter,
// required or not, the extensions it registers. Each module publishes its row through its
// descriptor; the loader keeps the rows too, for a module that is absent or cannot be read
// (it is still registered, unavailable, so its formats leave the filters). Written here
// once, so a module and the loader cannot disagree.

#include "AddonApi.h"

inline constexpr TOrvAddonDeclaration kOrvAacAddon = {"orv_aac.so", "AAC", "aac;m4a",
                                                      "",           0,     nullptr};
inline constexpr TOrvAddonDeclaration kOrvAc3Addon = {"orv_ac3.so", "AC3", "ac3", "", 0, nullptr};
inline constexpr TOrvAddonDeclaration kOrvAdxAddon = {"orv_adx.so", "ADX", "adx",
                                                      "CRI ADX",    0,     nullptr};
inline constexpr TOrvAddonDeclaration kOrvFxAddon = {"orv_fx.so",        "Tempo", "", "",
                                                     ORV_ADDON_REQUIRED, nullptr};
inline constexpr TOrvAddonDeclaration kOrvMpcAddon = {"orv_mpc.so", "Musepack", "mp+;mpc;mpp",
                                                      "MusePack",   0,          nullptr};
// No free OptimFrog decoder exists: the module is never built, only declared.
inline constexpr TOrvAddonDeclaration kOrvOfrAddon = {"orv_ofr.so", "OptimFrog", "ofr;ofs",
                                                      "OptimFrog",  0,           nullptr};
inline constexpr TOrvAddonDeclaration kOrvSpxAddon = {"orv_spx.so", "Speex", "spx",
                                                      "Speex",      0,       nullptr};
inline constexpr TOrvAddonDeclaration kOrvTtaAddon = {"orv_tta.so",      "TTA", "tta",
                                                      "True Audio File", 0,     nullptr};
inline constexpr TOrvAddonDeclaration kOrvWadspAddon = {"orv_wadsp.so",         "DSP host", "", "",
                                                        ORV_ADDON_UNREGISTERED, nullptr};
inline constexpr TOrvAddonDeclaration kOrvAlacAddon = {"orv_alac.so", "ALAC", "alac", "", 0,
                                                       nullptr};
inline constexpr TOrvAddonDeclaration kOrvApeAddon = {"orv_ape.so", "APE", "mac;ape",
                                                      "Monkey's",   0,     nullptr};
inline constexpr TOrvAddonDeclaration kOrvCdAddon = {"orv_cd.so", "CD audio", "cda",
                                                     "@SCDMusic", 0,          nullptr};
inline constexpr TOrvAddonDeclaration kOrvEncAddon = {"orv_enc.so", "Encoder", "", "", 0, nullptr};
inline constexpr TOrvAddonDeclaration kOrvFlacAddon = {"orv_flac.so", "FLAC", "flac",
                                                       "Flac",        0,      nullptr};
inline constexpr TOrvAddonDeclaration kOrvMidiAddon = {"orv_midi.so", "MIDI", "midi;mid;kar",
                                                       "@SMidis",     0,      "rmi"};
inline constexpr TOrvAddonDeclaration kOrvOpusAddon = {"orv_opus.so",     "Opus", "opus",
                                                       "Opus Audio File", 0,      nullptr};
inline constexpr TOrvAddonDeclaration kOrvWmaAddon = {"orv_wma.so", "WMA", "wma",
                                                      "Wma",        0,     nullptr};
inline constexpr TOrvAddonDeclaration kOrvWvAddon = {"orv_wv.so", "WavPack", "wv",
                                                     "WavePack",  0,         nullptr};
inline constexpr TOrvAddonDeclaration kOrvVisAddon = {
    "orv_vis.so", "Visualisation host", "", "", ORV_ADDON_UNREGISTERED, nullptr};
inline constexpr TOrvAddonDeclaration kOrvTagsAddon = {"orv_tags.so",      "Tags", "", "",
                                                       ORV_ADDON_REQUIRED, nullptr};
