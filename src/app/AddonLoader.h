#pragma once
// Loads the engine add-on modules at start-up, in their fixed order, reads each module's
// descriptor, binds its functions, sets each availability flag and registers each add-on as
// its descriptor declares it (AddonRegistry.h).
// Call LoadAddons() once before the entry sequence; UnloadAddons() at the very end.
//
// A caller tests the availability flag (or the function variable) before calling; a
// missing function is null and never called.

#include "AddonApi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>

// ---- availability flags, one per module ----
extern bool AacAvailable, Ac3Available, AdxAvailable, FxAvailable, MpcAvailable, OfrAvailable,
    SpxAvailable, TtaAvailable, WadspAvailable, AlacAvailable, ApeAvailable, CdAvailable,
    EncAvailable, FlacAvailable, MidiAvailable, OpusAvailable, WmaAvailable, WvAvailable,
    VisAvailable, TagsAvailable;

// ---- resolved functions (null when missing) ----
struct TAddonFunctions {
    TOrvStreamCreateFileProc AAC_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc AC3_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc ADX_StreamCreateFile = nullptr;
    TOrvStreamCreateUrlProc ADX_StreamCreateURL = nullptr;
    TOrvStreamCreateFileUserProc ADX_StreamCreateFileUser = nullptr;
    TOrvFxTempoCreateProc FX_TempoCreate = nullptr;
    TOrvGetVersionProc FX_GetVersion = nullptr;
    TOrvStreamCreateFileProc MPC_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc OFR_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc SPX_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc TTA_StreamCreateFile = nullptr;
    TOrvWadspInitProc WADSP_Init = nullptr;
    TOrvWadspLoadProc WADSP_Load = nullptr;
    TOrvWadspFreeProc WADSP_Free = nullptr;
    TOrvWadspChannelSetDspProc WADSP_ChannelSetDSP = nullptr;
    TOrvWadspSetTextProc WADSP_SetSongTitle = nullptr;
    TOrvWadspSetTextProc WADSP_SetFileName = nullptr;
    TOrvStreamCreateFileProc ALAC_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc APE_StreamCreateFile = nullptr;
    TOrvCdStreamCreateProc CD_StreamCreate = nullptr;
    TOrvCdStreamCreateFileProc CD_StreamCreateFile = nullptr;
    TOrvCdDoorIsOpenProc CD_DoorIsOpen = nullptr;
    TOrvCdDoorProc CD_Door = nullptr;
    TOrvCdGetTracksProc CD_GetTracks = nullptr;
    TOrvCdGetTrackLengthProc CD_GetTrackLength = nullptr;
    TOrvCdGetIdProc CD_GetID = nullptr;
    TOrvEncodeStartProc Encode_Start = nullptr;
    TOrvEncodeStartArgsProc Encode_StartArgs = nullptr;
    TOrvEncodeStopProc Encode_Stop = nullptr;
    TOrvEncodeIsActiveProc Encode_IsActive = nullptr;
    TOrvStreamCreateFileProc FLAC_StreamCreateFile = nullptr;
    TOrvMidiStreamCreateFileProc MIDI_StreamCreateFile = nullptr;
    TOrvMidiFontInitProc MIDI_FontInit = nullptr;
    TOrvMidiStreamSetFontsProc MIDI_StreamSetFonts = nullptr;
    TOrvStreamCreateFileProc OPUS_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc WMA_StreamCreateFile = nullptr;
    TOrvStreamCreateFileProc WV_StreamCreateFile = nullptr;
    TOrvVisInitProc VIS_Init = nullptr;
    TOrvVisExecutePluginProc VIS_ExecutePlugin = nullptr;
    TOrvVisQuitProc VIS_Quit = nullptr;
    TOrvVisFreeProc VIS_Free = nullptr;
    TOrvVisRenderChannelProc VIS_RenderChannel = nullptr;
    TOrvTagsReadProc TAGS_Read = nullptr;
    TOrvTagsSetUtf8Proc TAGS_SetUTF8 = nullptr;
};
extern TAddonFunctions Addon;

// The program's folder (where the executable lies), with a trailing "/"; "" before the
// application object exists.
QString ProgramFolder();
// Loads every module from the program folder, falling back to the system's search order.
void LoadAddons();
// Loads every module from `folder` only (tests point it at folders of test modules).
void LoadAddonsFrom(const QString& folder);
// Releases the modules, clears flags, functions and registrations.
void UnloadAddons();

// The text of the required-add-on failure of start-up, "" when nothing required is missing:
// the language text, "\r\n", then "  - " + name + "\r\n" per missing module in order.
QString RequiredAddonsMessage();

// Creating the main window: checks the engine's version, initialises the device (retried
// once on device 0), applies the start-up configuration, loads the FLAC plugin and switches
// the tag reader to UTF-8. "" on success, else the text of the failure to show before the
// program ends.
QString InitEngineForMain(int device, int freq, const QString& proxy = QString());

// Loads an add-on module from the program folder as an engine plugin, so that the engine's
// own file opener takes its format too. 0 when it cannot be loaded.
HORVPLUGIN LoadEnginePlugin(const QString& module);

// A decode channel for a file, tried in the tag reader's order: the core engine (with its
// plugins), the module loader, then each available decoder add-on. `used` receives
// "core", "module" or the add-on's module name. 0 with the engine's error set on failure.
// A decoder add-on's file opener by its module name ("orv_wma.so"); null when that add-on is
// not available.
TOrvStreamCreateFileProc DecoderOpener(const char* module);
// Tries the named decoder add-ons in order on a file; the first channel wins (0 when none).
HORVCHANNEL OpenWithDecoderAddons(std::initializer_list<const char*> modules,
                                  const QByteArray& path, uint32_t flags, QString* used);

HORVCHANNEL OpenDecodeChannel(const QString& path, uint32_t extraFlags, QString* used = nullptr,
                              uint32_t musicFreq = 44100);
