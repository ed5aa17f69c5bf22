/*
 * Loads a fixed table of add-on modules with QLibrary, reads each module's descriptor and, through
 * TBinder, fills the global function tables, sets one availability flag per module and registers
 * the module's extensions. A module that fails to load still registers from its static
 * declaration, as unavailable. UnloadAddons clears everything by binding against a null
 * descriptor, and LoadAll calls it first so a reload starts from empty state. The lower half opens
 * decode channels in a fixed order: first the core engine, then the module loader, then the
 * decoder add-ons whose flags are set.
 */
#include "AddonLoader.h"
#include "FileNames.h"

#include "AddonDeclarations.h"
#include "AddonRegistry.h"
#include "AddonVis.h"
#include "AddonWadsp.h"
#include "LangConsts.h"
#include "ByteSource.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <memory>

// Each flag is true only while its module is loaded and every function it binds with need() was
// found.
bool AacAvailable, Ac3Available, AdxAvailable, FxAvailable, MpcAvailable, OfrAvailable,
    SpxAvailable, TtaAvailable, WadspAvailable, AlacAvailable, ApeAvailable, CdAvailable,
    EncAvailable, FlacAvailable, MidiAvailable, OpusAvailable, WmaAvailable, WvAvailable,
    VisAvailable, TagsAvailable;
// The bind lambdas in gModules fill this table, and a missing or unloaded function is left null.
TAddonFunctions Addon;
TWadspFunctions WadspAddon;
TVisFunctions VisAddon;

namespace {

// Fills the function variables of one module from its descriptor, each with its own type,
// or clears them when there is no descriptor. The module counts as available only when
// every function bound with need() was found: those are the ones callers use behind the
// availability flag alone.
class TBinder {
public:
    // A null descriptor means the module did not load, so every bind made through this binder
    // gives null.
    explicit TBinder(const TOrvAddonDescriptor* desc) : fDesc(desc) {}
    template <class T> void need(T& slot, const char* name) {
        if (!bind(slot, name)) fComplete = false;
    }
    template <class T> void may(T& slot, const char* name) { bind(slot, name); }
    // Misses from may() never count. For example, the WADSP module stays available without
    // OrvWADSP_Start as long as its three need() functions resolve.
    bool available() const { return fDesc && fComplete; }

private:
    template <class T> bool bind(T& slot, const char* name) {
        // The slot is assigned even when the result is null, which is how UnloadAddons clears
        // stale pointers.
        slot = fDesc ? OrvAddonFind<T>(*fDesc, name) : nullptr;
        return slot != nullptr;
    }
    const TOrvAddonDescriptor* fDesc;
    bool fComplete = true;
};

struct TModule {
    const TOrvAddonDeclaration& declaration; // used when the module cannot speak for itself
    // This refers to the module's global flag, and RegisterAddon receives its address, so later
    // changes to the flag show through the registry.
    bool& flag;
    // It runs on every load and every unload, and it must name every function the module owns so
    // that unloading nulls each one.
    void (*bind)(TBinder&);
    // Holding the library in a unique_ptr releases the QLibrary object when the entry is reset.
    std::unique_ptr<QLibrary> library = nullptr; // set while loaded
};

// The fixed load and registration order, and what the program calls in each module.
TModule gModules[] = {
    {kOrvAacAddon, AacAvailable,
     [](TBinder& b) { b.need(Addon.AAC_StreamCreateFile, "OrvAAC_StreamCreateFile"); }},
    {kOrvAc3Addon, Ac3Available,
     [](TBinder& b) { b.need(Addon.AC3_StreamCreateFile, "OrvAC3_StreamCreateFile"); }},
    {kOrvAdxAddon, AdxAvailable,
     [](TBinder& b) {
         b.need(Addon.ADX_StreamCreateFile, "OrvADX_StreamCreateFile");
         b.need(Addon.ADX_StreamCreateURL, "OrvADX_StreamCreateURL");
         b.need(Addon.ADX_StreamCreateFileUser, "OrvADX_StreamCreateFileUser");
     }},
    {kOrvFxAddon, FxAvailable,
     [](TBinder& b) {
         b.need(Addon.FX_TempoCreate, "OrvFX_TempoCreate");
         b.need(Addon.FX_GetVersion, "OrvFX_GetVersion");
     }},
    {kOrvMpcAddon, MpcAvailable,
     [](TBinder& b) { b.need(Addon.MPC_StreamCreateFile, "OrvMPC_StreamCreateFile"); }},
    {kOrvOfrAddon, OfrAvailable,
     [](TBinder& b) { b.need(Addon.OFR_StreamCreateFile, "OrvOFR_StreamCreateFile"); }},
    {kOrvSpxAddon, SpxAvailable,
     [](TBinder& b) { b.need(Addon.SPX_StreamCreateFile, "OrvSPX_StreamCreateFile"); }},
    {kOrvTtaAddon, TtaAvailable,
     [](TBinder& b) { b.need(Addon.TTA_StreamCreateFile, "OrvTTA_StreamCreateFile"); }},
    {kOrvWadspAddon, WadspAvailable,
     [](TBinder& b) {
         b.need(Addon.WADSP_Init, "OrvWADSP_Init");
         b.need(Addon.WADSP_Load, "OrvWADSP_Load");
         b.need(Addon.WADSP_Free, "OrvWADSP_Free");
         // The optional functions that follow may be null even while WadspAvailable is true, so
         // callers test each one separately.
         b.may(Addon.WADSP_ChannelSetDSP, "OrvWADSP_ChannelSetDSP");
         b.may(Addon.WADSP_SetSongTitle, "OrvWADSP_SetSongTitle");
         b.may(Addon.WADSP_SetFileName, "OrvWADSP_SetFileName");
         b.may(WadspAddon.Start, "OrvWADSP_Start");
         b.may(WadspAddon.Stop, "OrvWADSP_Stop");
         b.may(WadspAddon.FreeDSP, "OrvWADSP_FreeDSP");
         b.may(WadspAddon.ChannelRemoveDSP, "OrvWADSP_ChannelRemoveDSP");
         b.may(WadspAddon.GetChannel, "OrvWADSP_GetChannel");
         b.may(WadspAddon.GetControlCount, "OrvWADSP_GetControlCount");
         b.may(WadspAddon.GetControl, "OrvWADSP_GetControl");
         b.may(WadspAddon.SetControl, "OrvWADSP_SetControl");
         b.may(WadspAddon.PluginInfoLoad, "OrvWADSP_PluginInfoLoad");
         b.may(WadspAddon.PluginInfoGetName, "OrvWADSP_PluginInfoGetName");
         b.may(WadspAddon.PluginInfoGetModuleCount, "OrvWADSP_PluginInfoGetModuleCount");
         b.may(WadspAddon.PluginInfoGetModuleName, "OrvWADSP_PluginInfoGetModuleName");
         b.may(WadspAddon.PluginInfoGetModuleFlags, "OrvWADSP_PluginInfoGetModuleFlags");
         b.may(WadspAddon.PluginInfoFree, "OrvWADSP_PluginInfoFree");
     }},
    {kOrvAlacAddon, AlacAvailable,
     [](TBinder& b) { b.need(Addon.ALAC_StreamCreateFile, "OrvALAC_StreamCreateFile"); }},
    {kOrvApeAddon, ApeAvailable,
     [](TBinder& b) { b.need(Addon.APE_StreamCreateFile, "OrvAPE_StreamCreateFile"); }},
    {kOrvCdAddon, CdAvailable,
     [](TBinder& b) {
         b.need(Addon.CD_StreamCreate, "OrvCD_StreamCreate");
         b.need(Addon.CD_GetTracks, "OrvCD_GetTracks");
         b.may(Addon.CD_StreamCreateFile, "OrvCD_StreamCreateFile");
         b.may(Addon.CD_DoorIsOpen, "OrvCD_DoorIsOpen");
         b.may(Addon.CD_Door, "OrvCD_Door");
         b.may(Addon.CD_GetTrackLength, "OrvCD_GetTrackLength");
         b.may(Addon.CD_GetID, "OrvCD_GetID");
     }},
    {kOrvEncAddon, EncAvailable,
     [](TBinder& b) {
         b.need(Addon.Encode_Start, "OrvEncode_Start");
         // Mixing may() between need() calls does not matter, because only need() misses clear
         // availability.
         b.may(Addon.Encode_StartArgs, "OrvEncode_StartArgs");
         b.need(Addon.Encode_Stop, "OrvEncode_Stop");
         b.may(Addon.Encode_IsActive, "OrvEncode_IsActive");
     }},
    {kOrvFlacAddon, FlacAvailable,
     [](TBinder& b) { b.need(Addon.FLAC_StreamCreateFile, "OrvFLAC_StreamCreateFile"); }},
    {kOrvMidiAddon, MidiAvailable,
     [](TBinder& b) {
         b.need(Addon.MIDI_StreamCreateFile, "OrvMIDI_StreamCreateFile");
         b.need(Addon.MIDI_FontInit, "OrvMIDI_FontInit");
         b.may(Addon.MIDI_StreamSetFonts, "OrvMIDI_StreamSetFonts");
     }},
    {kOrvOpusAddon, OpusAvailable,
     [](TBinder& b) { b.need(Addon.OPUS_StreamCreateFile, "OrvOPUS_StreamCreateFile"); }},
    {kOrvWmaAddon, WmaAvailable,
     [](TBinder& b) { b.need(Addon.WMA_StreamCreateFile, "OrvWMA_StreamCreateFile"); }},
    {kOrvWvAddon, WvAvailable,
     [](TBinder& b) { b.need(Addon.WV_StreamCreateFile, "OrvWV_StreamCreateFile"); }},
    {kOrvVisAddon, VisAvailable,
     [](TBinder& b) {
         b.need(Addon.VIS_Init, "OrvVIS_Init");
         b.need(Addon.VIS_ExecutePlugin, "OrvVIS_ExecutePlugin");
         b.need(Addon.VIS_Quit, "OrvVIS_Quit");
         b.need(Addon.VIS_Free, "OrvVIS_Free");
         // VIS_RenderChannel and the VisAddon entries are optional and may be null while
         // VisAvailable is true.
         b.may(Addon.VIS_RenderChannel, "OrvVIS_RenderChannel");
         b.may(VisAddon.PluginInfoLoad, "OrvVIS_PluginInfoLoad");
         b.may(VisAddon.PluginInfoGetName, "OrvVIS_PluginInfoGetName");
         b.may(VisAddon.PluginInfoGetModuleCount, "OrvVIS_PluginInfoGetModuleCount");
         b.may(VisAddon.PluginInfoGetModuleName, "OrvVIS_PluginInfoGetModuleName");
         b.may(VisAddon.GetView, "OrvVIS_GetView");
         b.may(VisAddon.SetModulePreset, "OrvVIS_SetModulePreset");
         b.may(VisAddon.Resize, "OrvVIS_Resize");
         b.may(VisAddon.Config, "OrvVIS_Config");
         b.may(VisAddon.IsFree, "OrvVIS_IsFree");
         b.may(VisAddon.LastError, "OrvVIS_LastError");
         b.may(VisAddon.Clicked, "OrvVIS_Clicked");
         b.may(VisAddon.SetSettingsFile, "OrvVIS_SetSettingsFile");
     }},
    {kOrvTagsAddon, TagsAvailable,
     [](TBinder& b) {
         b.need(Addon.TAGS_Read, "OrvTAGS_Read");
         b.need(Addon.TAGS_SetUTF8, "OrvTAGS_SetUTF8");
     }},
};

// A null C string becomes an empty QString.
QString Text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Splits on ';' and drops empty parts, so "a;;b" gives ["a","b"] and a null list gives an empty
// list.
TAddonExts Extensions(const char* list) {
    return Text(list).split(';', Qt::SkipEmptyParts);
}

// Loads by the folder's path first, then (for the program) by the plain name, so that the
// system's search order applies. The module is kept only when its descriptor can be read.
std::unique_ptr<QLibrary> OpenModule(const QString& folder, const QString& file,
                                     bool systemFallback, const TOrvAddonDescriptor*& desc) {
    // desc is reset first so that every failure path returns it as null.
    desc = nullptr;
    auto lib = std::make_unique<QLibrary>();
    // Modules stay mapped once loaded: the libraries they pull in allocate in their
    // constructors, and unmapping them on every reload orphaned those blocks.
    lib->setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    bool loaded = false;
    // With an empty folder the folder attempt is skipped, and only the fallback can load the
    // module.
    if (!folder.isEmpty()) {
        lib->setFileName(folder + file);
        loaded = lib->load();
    }
    // The bare file name lets the system's library search order find the module.
    if (!loaded && systemFallback) {
        lib->setFileName(file);
        loaded = lib->load();
    }
    if (!loaded) return nullptr;
    // A module without the descriptor symbol resolves to null here and is rejected below.
    const auto get =
        reinterpret_cast<TOrvAddonGetDescriptorProc>(lib->resolve(ORV_ADDON_DESCRIPTOR_SYMBOL));
    const TOrvAddonDescriptor* found = get ? get() : nullptr;
    if (!OrvAddonDescriptorUsable(found)) { // another engine generation, or no descriptor
        lib->unload();
        return nullptr;
    }
    desc = found;
    return lib;
}

// The flag is set before registration, so the registry sees the module's real availability from
// the start.
void LoadModule(TModule& m, const QString& folder, bool systemFallback) {
    const TOrvAddonDescriptor* desc = nullptr;
    m.library = OpenModule(folder, QString::fromUtf8(m.declaration.file), systemFallback, desc);
    TBinder binder(desc);
    m.bind(binder);
    m.flag = binder.available();

    // A loaded module speaks for itself; one that is not still registers, unavailable.
    const TOrvAddonDeclaration& d = m.declaration;
    // The descriptor's flags win when the module loaded, and otherwise the built-in declaration's
    // flags are used.
    const uint32_t flags = desc ? desc->flags : d.flags;
    // An unregistered module is still bound and flagged, but it gets no registry entry.
    if (flags & ORV_ADDON_UNREGISTERED) return;
    const QString file = QString::fromUtf8(d.file);
    // The main extensions carry the label and the required bit.
    RegisterAddon(&m.flag, file, Extensions(desc ? desc->extensions : d.extensions),
                  Text(desc ? desc->label : d.label), flags & ORV_ADDON_REQUIRED);
    const TAddonExts more = Extensions(desc ? desc->moreExtensions : d.moreExtensions);
    // The second extension list is registered without a label and never as required.
    if (!more.isEmpty()) RegisterAddon(&m.flag, file, more, QString(), false);
}

// Unloading first keeps a second load from stacking registrations or leaving pointers from the
// previous set.
void LoadAll(const QString& folder, bool systemFallback) {
    UnloadAddons();
    QString dir = folder;
    // OpenModule joins the folder and file name directly, so "/opt/x" becomes "/opt/x/" here.
    if (!dir.isEmpty() && !dir.endsWith('/')) dir += '/';
    for (TModule& m : gModules)
        LoadModule(m, dir, systemFallback);
}

} // namespace

namespace {
// Only plugins loaded through LoadEnginePlugin appear here, and other plugin handles map to an
// empty name.
QHash<HORVPLUGIN, QString> gPluginNames; // engine plugins by handle, for OpenDecodeChannel
} // namespace

HORVPLUGIN LoadEnginePlugin(const QString& module) {
    // Without an application object ProgramFolder() is empty, so the bare module name is passed to
    // the engine.
    const HORVPLUGIN h = OrvPluginLoad((ProgramFolder() + module).toLocal8Bit().constData(), 0);
    if (h) gPluginNames.insert(h, module);
    return h;
}

QString ProgramFolder() {
    // Only the application object knows where the program lies; without one the modules
    // are looked up by the system's search order alone.
    if (!QCoreApplication::instance()) return QString();
    const QString dir = QCoreApplication::applicationDirPath();
    // For example, "/usr/bin" becomes "/usr/bin/", and an empty directory stays empty rather than
    // becoming "/".
    return dir.isEmpty() ? dir : dir + '/';
}

void LoadAddons() {
    // The program folder is tried first, then the system search.
    LoadAll(ProgramFolder(), true);
}

void LoadAddonsFrom(const QString& folder) {
    // There is no system fallback here, so only modules inside `folder` load.
    LoadAll(folder, false);
}

void UnloadAddons() {
    for (TModule& m : gModules) {
        // Binding against a null descriptor nulls every function the module binds, optional ones
        // included.
        TBinder none(nullptr);
        m.bind(none);
        m.flag = false;
        if (m.library) m.library->unload();
        m.library.reset();
    }
    // Registrations are cleared after all flags are false, so nothing registered points at an
    // available module meanwhile.
    ClearAddonRegistrations();
}

QString RequiredAddonsMessage() {
    const QStringList missing = MissingRequiredAddons();
    if (missing.isEmpty()) return QString();
    // With two missing modules the result is the language text, then two lines of the form "  -
    // name", each ending in "\r\n".
    QString text = LangText(SMissingRequiredDlls) + "\r\n";
    for (const QString& name : missing)
        text += "  - " + name + "\r\n";
    return text;
}

// Returns the index of the device whose driver string equals sinkName exactly. Enumeration stops
// at the first index the engine rejects, and with no match or an empty name the stored device is
// returned.
int OutputDeviceFor(int storedDevice, const QString& sinkName) {
    if (sinkName.isEmpty()) return storedDevice;
    const QByteArray wanted = sinkName.toUtf8();
    TOrvDeviceInfo info{};
    for (uint32_t d = 0; OrvGetDeviceInfo(d, &info); ++d)
        if (info.driver && wanted == info.driver) return int(d);
    return storedDevice;
}

QString InitEngineForMain(int device, int freq, const QString& proxy) {
    // Only the upper 16 bits of the engine version are compared, so differences in the lower half
    // are accepted.
    if ((OrvGetVersion() >> 16) != ORV_VERSION_GENERATION) return LangText(SIncorrectBassVersion);
    // If the chosen device fails, device 0 is tried once, and only a second failure ends start-up.
    if (!OrvInit(device, uint32_t(freq), 0, nullptr) && !OrvInit(0, uint32_t(freq), 0, nullptr))
        return LangText(SSoundEngineFailed);
    OrvSetConfig(ORV_CONFIG_WMA_VIDEO, 0);
    OrvSetConfig(ORV_CONFIG_MP4_VIDEO, 0);
    OrvSetConfig(ORV_CONFIG_NET_PLAYLIST, 1);
    OrvSetConfig(ORV_CONFIG_NET_PREBUF, 0);
    OrvSetConfigPtr(ORV_CONFIG_NET_PROXY, proxy.toUtf8().constData());
    // The engine takes FLAC through its plugin too; a missing module only means no FLAC.
    LoadEnginePlugin("orv_flac.so");
    // TAGS_SetUTF8 and WADSP_Init are bound with need(), so a set flag guarantees they are
    // non-null.
    if (TagsAvailable) Addon.TAGS_SetUTF8(true);
    if (WadspAvailable) Addon.WADSP_Init(nullptr);
    return QString();
}

// The table is rebuilt from the current values of Addon on each call, so it always reflects the
// latest load. A name outside the table, or a module whose flag is false, gives null.
TOrvStreamCreateFileProc DecoderOpener(const char* module) {
    const struct {
        const char* name;
        const bool* flag;
        TOrvStreamCreateFileProc fn;
    } openers[] = {
        {"orv_aac.so", &AacAvailable, Addon.AAC_StreamCreateFile},
        {"orv_ac3.so", &Ac3Available, Addon.AC3_StreamCreateFile},
        {"orv_adx.so", &AdxAvailable, Addon.ADX_StreamCreateFile},
        {"orv_mpc.so", &MpcAvailable, Addon.MPC_StreamCreateFile},
        {"orv_ofr.so", &OfrAvailable, Addon.OFR_StreamCreateFile},
        {"orv_spx.so", &SpxAvailable, Addon.SPX_StreamCreateFile},
        {"orv_tta.so", &TtaAvailable, Addon.TTA_StreamCreateFile},
        {"orv_alac.so", &AlacAvailable, Addon.ALAC_StreamCreateFile},
        {"orv_ape.so", &ApeAvailable, Addon.APE_StreamCreateFile},
        {"orv_flac.so", &FlacAvailable, Addon.FLAC_StreamCreateFile},
        {"orv_opus.so", &OpusAvailable, Addon.OPUS_StreamCreateFile},
        {"orv_wma.so", &WmaAvailable, Addon.WMA_StreamCreateFile},
        {"orv_wv.so", &WvAvailable, Addon.WV_StreamCreateFile},
    };
    for (const auto& o : openers)
        if (qstrcmp(o.name, module) == 0) return *o.flag ? o.fn : nullptr;
    return nullptr;
}

// Modules whose opener is null are skipped silently. `used` is written only when a channel opens.
HORVCHANNEL OpenWithDecoderAddons(std::initializer_list<const char*> modules,
                                  const QByteArray& path, uint32_t flags, QString* used) {
    for (const char* module : modules)
        if (TOrvStreamCreateFileProc open = DecoderOpener(module))
            if (HORVCHANNEL h = open(false, path.constData(), 0, 0, flags)) {
                if (used) *used = module;
                return h;
            }
    return 0;
}

// The order matters because several openers may accept the same file, and the first success
// decides the channel and the name reported in `used`.
HORVCHANNEL OpenDecodeChannel(const QString& path, uint32_t extraFlags, QString* used,
                              uint32_t musicFreq) {
    const QByteArray p = FileNameBytes(path);
    const uint32_t flags = ORV_STREAM_DECODE | ORV_UNICODE | extraFlags;
    // Only regular files go to the decoders: a pipe or a device would hang them.
    if (MediaPathKind(p.constData()) != TMediaPathKind::Usable) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return 0;
    }
    // `used` is set only for a non-zero handle, so a failed attempt leaves the caller's string
    // untouched.
    auto done = [&](HORVCHANNEL h, const QString& name) {
        if (h && used) *used = name;
        return h;
    };
    // A channel whose plugin was not loaded through LoadEnginePlugin, or that has no plugin, is
    // reported as "core".
    if (HORVCHANNEL h = OrvStreamCreateFile(false, p.constData(), 0, 0, flags)) {
        TOrvChannelInfo info{};
        OrvChannelGetInfo(h, &info);
        const QString plugin = gPluginNames.value(info.plugin);
        return done(h, info.plugin && !plugin.isEmpty() ? plugin : QString("core"));
    }
    // The core's error code is saved here because the later attempts overwrite it, and it is
    // restored on total failure.
    const int32_t coreError = OrvErrorGetCode();
    if (HORVCHANNEL h = OrvMusicLoad(false, p.constData(), 0, 0,
                                     flags | ORV_MUSIC_PRESCAN | ORV_MUSIC_STOPBACK, musicFreq))
        return done(h, "module");
    // This first group of decoders is tried before the MIDI add-on, and the rest come after it.
    if (HORVCHANNEL h = OpenWithDecoderAddons(
            {"orv_mpc.so", "orv_ofr.so", "orv_wv.so", "orv_spx.so", "orv_flac.so"}, p, flags, used))
        return h;
    // MIDI has its own opener signature that takes musicFreq, so it is called directly instead of
    // through DecoderOpener.
    if (MidiAvailable && Addon.MIDI_StreamCreateFile)
        if (HORVCHANNEL h =
                Addon.MIDI_StreamCreateFile(false, p.constData(), 0, 0, flags, musicFreq))
            return done(h, "orv_midi.so");
    if (HORVCHANNEL h =
            OpenWithDecoderAddons({"orv_ape.so", "orv_aac.so", "orv_alac.so", "orv_ac3.so",
                                   "orv_tta.so", "orv_adx.so", "orv_opus.so", "orv_wma.so"},
                                  p, flags, used))
        return h;
    OrvSetError(coreError); // the core's reason says most about a file nobody took
    return 0;
}
