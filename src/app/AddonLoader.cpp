#include "AddonLoader.h"

#include "AddonRegistry.h"
#include "LangConsts.h"
#include "ByteSource.h"

#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>
#include <unistd.h>

bool AacAvailable, Ac3Available, AdxAvailable, FxAvailable, MpcAvailable, OfrAvailable,
    SpxAvailable, TtaAvailable, WadspAvailable, AlacAvailable, ApeAvailable, CdAvailable,
    EncAvailable, FlacAvailable, MidiAvailable, OpusAvailable, WmaAvailable, WvAvailable,
    VisAvailable, TagsAvailable;
TAddonFunctions Addon;

namespace {

struct TExport {
    const char* name;
    void** slot;
    bool needed; // part of the availability rule
};

template <typename T> void** Slot(T& fn) {
    return reinterpret_cast<void**>(&fn);
}

struct TAddonRow {
    const char* dllName;
    bool* flag;
    std::vector<TExport> exports;
    QStringList extensions;
    QString label;
    bool required;
    bool registered;
    QStringList secondExtensions; // a second registration with the same flag (MIDI: rmi)
    void* library = nullptr;
};

// A decoder add-on: one stream opener decides its availability.
TAddonRow Decoder(const char* dll, bool* flag, const char* fn, TOrvStreamCreateFileProc& slot,
                  QStringList exts, const QString& label) {
    return {dll, flag, {{fn, Slot(slot), true}}, std::move(exts), label, false, true, {}};
}

std::vector<TAddonRow>& Rows() {
    static std::vector<TAddonRow> rows;
    if (!rows.empty()) return rows;
    TAddonFunctions& a = Addon;
    // The fixed registration order; the DSP host (9) and the visualisation host (19) are
    // loaded but not registered.
    rows.push_back(Decoder("orv_aac.so", &AacAvailable, "OrvAAC_StreamCreateFile",
                           a.AAC_StreamCreateFile, {"aac", "m4a"}, ""));
    rows.push_back(Decoder("orv_ac3.so", &Ac3Available, "OrvAC3_StreamCreateFile",
                           a.AC3_StreamCreateFile, {"ac3"}, ""));
    rows.push_back({"orv_adx.so",
                    &AdxAvailable,
                    {{"OrvADX_StreamCreateFile", Slot(a.ADX_StreamCreateFile), true},
                     {"OrvADX_StreamCreateURL", Slot(a.ADX_StreamCreateURL), true},
                     {"OrvADX_StreamCreateFileUser", Slot(a.ADX_StreamCreateFileUser), true}},
                    {"adx"},
                    "CRI ADX",
                    false,
                    true,
                    {}});
    rows.push_back({"orv_fx.so",
                    &FxAvailable,
                    {{"OrvFX_TempoCreate", Slot(a.FX_TempoCreate), true},
                     {"OrvFX_GetVersion", Slot(a.FX_GetVersion), true}},
                    {},
                    "",
                    true,
                    true,
                    {}});
    rows.push_back(Decoder("orv_mpc.so", &MpcAvailable, "OrvMPC_StreamCreateFile",
                           a.MPC_StreamCreateFile, {"mp+", "mpc", "mpp"}, "MusePack"));
    rows.push_back(Decoder("orv_ofr.so", &OfrAvailable, "OrvOFR_StreamCreateFile",
                           a.OFR_StreamCreateFile, {"ofr", "ofs"}, "OptimFrog"));
    rows.push_back(Decoder("orv_spx.so", &SpxAvailable, "OrvSPX_StreamCreateFile",
                           a.SPX_StreamCreateFile, {"spx"}, "Speex"));
    rows.push_back(Decoder("orv_tta.so", &TtaAvailable, "OrvTTA_StreamCreateFile",
                           a.TTA_StreamCreateFile, {"tta"}, "True Audio File"));
    rows.push_back({"orv_wadsp.so",
                    &WadspAvailable,
                    {{"OrvWADSP_Init", Slot(a.WADSP_Init), true},
                     {"OrvWADSP_Load", Slot(a.WADSP_Load), true},
                     {"OrvWADSP_Free", Slot(a.WADSP_Free), true},
                     {"OrvWADSP_ChannelSetDSP", Slot(a.WADSP_ChannelSetDSP), false},
                     {"OrvWADSP_SetSongTitle", Slot(a.WADSP_SetSongTitle), false},
                     {"OrvWADSP_SetFileName", Slot(a.WADSP_SetFileName), false}},
                    {},
                    "",
                    false,
                    false,
                    {}});
    rows.push_back(Decoder("orv_alac.so", &AlacAvailable, "OrvALAC_StreamCreateFile",
                           a.ALAC_StreamCreateFile, {"alac"}, ""));
    rows.push_back(Decoder("orv_ape.so", &ApeAvailable, "OrvAPE_StreamCreateFile",
                           a.APE_StreamCreateFile, {"mac", "ape"}, "Monkey's"));
    rows.push_back({"orv_cd.so",
                    &CdAvailable,
                    {{"OrvCD_StreamCreate", Slot(a.CD_StreamCreate), true},
                     {"OrvCD_GetTracks", Slot(a.CD_GetTracks), true},
                     {"OrvCD_StreamCreateFile", Slot(a.CD_StreamCreateFile), false},
                     {"OrvCD_DoorIsOpen", Slot(a.CD_DoorIsOpen), false},
                     {"OrvCD_Door", Slot(a.CD_Door), false},
                     {"OrvCD_GetTrackLength", Slot(a.CD_GetTrackLength), false},
                     {"OrvCD_GetID", Slot(a.CD_GetID), false}},
                    {"cda"},
                    "@SCDMusic",
                    false,
                    true,
                    {}});
    rows.push_back({"orv_enc.so",
                    &EncAvailable,
                    {{"OrvEncode_Start", Slot(a.Encode_Start), true},
                     {"OrvEncode_Stop", Slot(a.Encode_Stop), true},
                     {"OrvEncode_IsActive", Slot(a.Encode_IsActive), false}},
                    {},
                    "",
                    false,
                    true,
                    {}});
    rows.push_back(Decoder("orv_flac.so", &FlacAvailable, "OrvFLAC_StreamCreateFile",
                           a.FLAC_StreamCreateFile, {"flac"}, "Flac"));
    rows.push_back({"orv_midi.so",
                    &MidiAvailable,
                    {{"OrvMIDI_StreamCreateFile", Slot(a.MIDI_StreamCreateFile), true},
                     {"OrvMIDI_FontInit", Slot(a.MIDI_FontInit), true},
                     {"OrvMIDI_StreamSetFonts", Slot(a.MIDI_StreamSetFonts), false}},
                    {"midi", "mid", "kar"},
                    "@SMidis",
                    false,
                    true,
                    {"rmi"}});
    rows.push_back(Decoder("orv_opus.so", &OpusAvailable, "OrvOPUS_StreamCreateFile",
                           a.OPUS_StreamCreateFile, {"opus"}, "Opus Audio File"));
    rows.push_back(Decoder("orv_wma.so", &WmaAvailable, "OrvWMA_StreamCreateFile",
                           a.WMA_StreamCreateFile, {"wma"}, "Wma"));
    rows.push_back(Decoder("orv_wv.so", &WvAvailable, "OrvWV_StreamCreateFile",
                           a.WV_StreamCreateFile, {"wv"}, "WavePack"));
    rows.push_back({"orv_vis.so",
                    &VisAvailable,
                    {{"OrvVIS_Init", Slot(a.VIS_Init), true},
                     {"OrvVIS_ExecutePlugin", Slot(a.VIS_ExecutePlugin), true},
                     {"OrvVIS_Quit", Slot(a.VIS_Quit), true},
                     {"OrvVIS_Free", Slot(a.VIS_Free), true},
                     {"OrvVIS_RenderChannel", Slot(a.VIS_RenderChannel), false}},
                    {},
                    "",
                    false,
                    false,
                    {}});
    rows.push_back({"orv_tags.so",
                    &TagsAvailable,
                    {{"OrvTAGS_Read", Slot(a.TAGS_Read), true},
                     {"OrvTAGS_SetUTF8", Slot(a.TAGS_SetUTF8), true}},
                    {},
                    "",
                    true,
                    true,
                    {}});
    return rows;
}

void LoadRow(TAddonRow& row, const QString& folder, bool systemFallback) {
    *row.flag = false;
    const QByteArray local = (folder + row.dllName).toLocal8Bit();
    row.library = dlopen(local.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!row.library && systemFallback) row.library = dlopen(row.dllName, RTLD_NOW | RTLD_LOCAL);
    if (row.library) {
        bool all = true;
        for (const TExport& e : row.exports) {
            *e.slot = dlsym(row.library, e.name);
            if (e.needed && !*e.slot) all = false;
        }
        *row.flag = all;
    }
    if (row.registered) {
        RegisterAddon(row.flag, row.dllName, row.extensions, row.label, row.required);
        if (!row.secondExtensions.isEmpty())
            RegisterAddon(row.flag, row.dllName, row.secondExtensions, "", false);
    }
}

void LoadAll(const QString& folder, bool systemFallback) {
    UnloadAddons();
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith('/')) dir += '/';
    for (TAddonRow& row : Rows())
        LoadRow(row, dir, systemFallback);
}

} // namespace

namespace {
QHash<HORVPLUGIN, QString> gPluginNames; // engine plugins by handle, for OpenDecodeChannel
} // namespace

HORVPLUGIN LoadEnginePlugin(const QString& module) {
    const HORVPLUGIN h = OrvPluginLoad((ProgramFolder() + module).toLocal8Bit().constData(), 0);
    if (h) gPluginNames.insert(h, module);
    return h;
}

QString ProgramFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return QString();
    return QFileInfo(QString::fromLocal8Bit(buf, int(n))).absolutePath() + '/';
}

void LoadAddons() {
    LoadAll(ProgramFolder(), true);
}

void LoadAddonsFrom(const QString& folder) {
    LoadAll(folder, false);
}

void UnloadAddons() {
    for (TAddonRow& row : Rows()) {
        for (const TExport& e : row.exports)
            *e.slot = nullptr;
        *row.flag = false;
        if (row.library) dlclose(row.library);
        row.library = nullptr;
    }
    ClearAddonRegistrations();
}

QString RequiredAddonsMessage() {
    const QStringList missing = MissingRequiredAddons();
    if (missing.isEmpty()) return QString();
    QString text = LangText(SMissingRequiredDlls) + "\r\n";
    for (const QString& name : missing)
        text += "  - " + name + "\r\n";
    return text;
}

QString InitEngineForMain(int device, int freq, const QString& proxy) {
    if ((OrvGetVersion() >> 16) != ORV_VERSION_GENERATION) return LangText(SIncorrectBassVersion);
    if (!OrvInit(device, uint32_t(freq), 0, nullptr) && !OrvInit(0, uint32_t(freq), 0, nullptr))
        return LangText(SSoundEngineFailed);
    OrvSetConfig(ORV_CONFIG_WMA_VIDEO, 0);
    OrvSetConfig(ORV_CONFIG_MP4_VIDEO, 0);
    OrvSetConfig(ORV_CONFIG_NET_PLAYLIST, 1);
    OrvSetConfig(ORV_CONFIG_NET_PREBUF, 0);
    OrvSetConfigPtr(ORV_CONFIG_NET_PROXY, proxy.toUtf8().constData());
    // The engine takes FLAC through its plugin too; a missing module only means no FLAC.
    LoadEnginePlugin("orv_flac.so");
    if (TagsAvailable) Addon.TAGS_SetUTF8(true);
    if (WadspAvailable) Addon.WADSP_Init(nullptr);
    return QString();
}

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

HORVCHANNEL OpenDecodeChannel(const QString& path, uint32_t extraFlags, QString* used,
                              uint32_t musicFreq) {
    const QByteArray p = path.toUtf8();
    const uint32_t flags = ORV_STREAM_DECODE | ORV_UNICODE | extraFlags;
    // Only regular files go to the decoders: a pipe or a device would hang them.
    if (MediaPathKind(p.constData()) != TMediaPathKind::Usable) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return 0;
    }
    auto done = [&](HORVCHANNEL h, const QString& name) {
        if (h && used) *used = name;
        return h;
    };
    if (HORVCHANNEL h = OrvStreamCreateFile(false, p.constData(), 0, 0, flags)) {
        TOrvChannelInfo info{};
        OrvChannelGetInfo(h, &info);
        const QString plugin = gPluginNames.value(info.plugin);
        return done(h, info.plugin && !plugin.isEmpty() ? plugin : QString("core"));
    }
    const int32_t coreError = OrvErrorGetCode();
    if (HORVCHANNEL h = OrvMusicLoad(false, p.constData(), 0, 0,
                                     flags | ORV_MUSIC_PRESCAN | ORV_MUSIC_STOPBACK, musicFreq))
        return done(h, "module");
    if (HORVCHANNEL h = OpenWithDecoderAddons(
            {"orv_mpc.so", "orv_ofr.so", "orv_wv.so", "orv_spx.so", "orv_flac.so"}, p, flags, used))
        return h;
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
