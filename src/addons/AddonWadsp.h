#pragma once
// The DSP add-on's further entry points (orv_wadsp.so), beyond the ones every build of the
// loader binds: inspecting a plug-in file for the options page, starting a module, moving it
// between channels and reading and setting its control ports.

#include "AddonApi.h"
#include "EngineDsp.h"

extern "C" {
typedef bool (*TOrvWadspStartProc)(uint32_t plugin, uint32_t module, uint32_t flags);
typedef bool (*TOrvWadspInfoLoadProc)(const char* file);
typedef const char* (*TOrvWadspInfoNameProc)();
typedef const char* (*TOrvWadspInfoModuleNameProc)(uint32_t module);
// A control port of the started module, for a settings dialog built from them.
struct TOrvDspControl {
    char name[64];
    float min, max, def, value;
    uint32_t flags; // ORV_DSP_CONTROL_*
};
typedef bool (*TOrvWadspGetControlProc)(uint32_t plugin, uint32_t index, TOrvDspControl* out);
typedef bool (*TOrvWadspSetControlProc)(uint32_t plugin, uint32_t index, float value);
}

enum : uint32_t {
    ORV_DSP_CONTROL_MIN = 1, // min holds a lower bound
    ORV_DSP_CONTROL_MAX = 2, // max holds an upper bound
    ORV_DSP_CONTROL_TOGGLE = 4,
    ORV_DSP_CONTROL_INTEGER = 8,
    ORV_DSP_CONTROL_LOG = 16,
};
// A module's flags (PluginInfoGetModuleFlags): its audio ports make a layout the host runs.
constexpr uint32_t ORV_DSP_MODULE_USABLE = 1;

// Type numbers continue the list in AddonApi.h; never reuse or change one.
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspStartProc> = 24;
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspInfoLoadProc> = 25;
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspInfoNameProc> = 26;
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspInfoModuleNameProc> = 27;
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspGetControlProc> = 28;
template <> inline constexpr uint32_t kOrvProcType<TOrvWadspSetControlProc> = 29;

// Bound by the loader together with the rest of the DSP add-on; null when missing.
struct TWadspFunctions {
    TOrvWadspStartProc Start = nullptr;
    TOrvCdDoorIsOpenProc Stop = nullptr;             // bool (plugin)
    TOrvCdDoorIsOpenProc FreeDSP = nullptr;          // bool (plugin)
    TOrvCdDoorIsOpenProc ChannelRemoveDSP = nullptr; // bool (plugin)
    TOrvCdGetTracksProc GetChannel = nullptr;        // channel (plugin)
    TOrvCdGetTracksProc GetControlCount = nullptr;   // count (plugin)
    TOrvWadspGetControlProc GetControl = nullptr;
    TOrvWadspSetControlProc SetControl = nullptr;
    TOrvWadspInfoLoadProc PluginInfoLoad = nullptr;
    TOrvWadspInfoNameProc PluginInfoGetName = nullptr;
    TOrvGetVersionProc PluginInfoGetModuleCount = nullptr;
    TOrvWadspInfoModuleNameProc PluginInfoGetModuleName = nullptr;
    TOrvCdGetTracksProc PluginInfoGetModuleFlags = nullptr; // flags (module)
    TOrvWadspFreeProc PluginInfoFree = nullptr;
};
extern TWadspFunctions WadspAddon;
