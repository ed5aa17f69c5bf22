#pragma once
// The visualisation add-on's further entry points (orv_vis.so), beyond the ones every build of
// the loader binds: what a preset pack holds, the running plug-in's widget, its preset, size
// and settings dialog, and the reason the last start failed.

#include "AddonApi.h"
#include "AddonWadsp.h" // the shared signatures: info load, name, module name, start

extern "C" {
// OrvVIS_ExecutePlugin's argument.
struct TOrvVisStart {
    uint32_t size;                 // sizeof(TOrvVisStart): later fields are appended
    const char* path;              // the preset pack (a folder), UTF-8
    uint32_t module;               // the preset to start with
    uint32_t width, height;        // the area the view fills
    uint32_t maxWidth, maxHeight;  // the largest picture rendered (0: the area's size); larger
                                   // areas get it scaled up
    const char* settingsFile;      // where the plug-in keeps its settings (UTF-8), or null
};
typedef void* (*TOrvVisViewProc)(uint32_t plugin); // the running plug-in's QWidget
}

template <> inline constexpr uint32_t kOrvProcType<TOrvVisViewProc> = 30;

// Bound by the loader together with the rest of the add-on; null when missing.
struct TVisFunctions {
    TOrvWadspInfoLoadProc PluginInfoLoad = nullptr;            // bool (pack folder)
    TOrvWadspInfoNameProc PluginInfoGetName = nullptr;         // pack name and preset count
    TOrvGetVersionProc PluginInfoGetModuleCount = nullptr;
    TOrvWadspInfoModuleNameProc PluginInfoGetModuleName = nullptr;
    TOrvVisViewProc GetView = nullptr;
    TOrvCdDoorProc SetModulePreset = nullptr;                  // bool (plugin, module)
    TOrvWadspStartProc Resize = nullptr;                       // bool (plugin, largest w, h)
    TOrvCdDoorProc Config = nullptr;                           // bool (plugin, module)
    TOrvCdDoorIsOpenProc IsFree = nullptr;                     // bool (plugin)
    TOrvWadspInfoNameProc LastError = nullptr;                 // why the last start failed
    TOrvWadspStartProc Clicked = nullptr;                      // bool (plugin, x, y): a left click
    TOrvWadspInfoLoadProc SetSettingsFile = nullptr;           // bool (file): where Config keeps them
};
extern TVisFunctions VisAddon;
