// orv_vis.so: the visualisation add-on, over projectM (loaded from orv_vis_gl.so at the first
// start). A plug-in is a preset pack (a folder of
// Milkdrop presets); its modules are the presets, by file name. A started pack draws in a GL
// context of its own and shows its frames in a widget the program puts over the visualizer's
// area, fed each frame with what the channel it follows is playing.
//
// Every call comes from the program's UI thread, and projectM runs there too, on the
// widget's timer: freeing a plug-in is over when Free returns.

#include "AddonDeclarations.h"
#include "AddonLog.h"
#include "AddonVis.h"
#include "Engine.h"
#include "PackView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QOpenGLContext>
#include <QPointer>
#include <QSpinBox>
#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TRunning {
    TPackView* pack;
    QPointer<QWidget> widget; // owns the pack
};
std::map<uint32_t, TRunning> gPlugins;
uint32_t gNextHandle = 1;
std::string gError;
QString gSettingsFile;

// The pack the options page inspects.
QString gInfoPack;
QFileInfoList gInfoPresets;
std::string gInfoName, gModuleName;

TPackView* Find(uint32_t plugin) {
    const auto it = gPlugins.find(plugin);
    return it == gPlugins.end() || !it->second.widget ? nullptr : it->second.pack;
}

// The projectM module beside this one, loaded at the first start and kept: the OpenMP and GL
// runtimes it brings are not made to be unloaded.
TOrvVisCreatePackViewProc ProjectM() {
    static TOrvVisCreatePackViewProc create = [] () -> TOrvVisCreatePackViewProc {
        Dl_info self{};
        if (!dladdr(reinterpret_cast<void*>(&ProjectM), &self) || !self.dli_fname) return nullptr;
        const QString file = QFileInfo(QString::fromUtf8(self.dli_fname)).absolutePath() + "/orv_vis_gl.so";
        void* lib = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!lib) {
            AddonLogReason("vis", dlerror());
            return nullptr;
        }
        return reinterpret_cast<TOrvVisCreatePackViewProc>(dlsym(lib, ORV_VIS_CREATE_PACK_VIEW));
    }();
    return create;
}

// A GL context this process can make: projectM needs one (the offscreen platform has none).
bool GlAvailable() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QOpenGLContext probe;
    return probe.create() && probe.isValid();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool OrvVIS_Init(void*) {
    return true;
}

__attribute__((visibility("default"))) uint32_t OrvVIS_ExecutePlugin(const void* params) {
    const auto* p = static_cast<const TOrvVisStart*>(params);
    gError.clear();
    if (!p || p->size < sizeof(TOrvVisStart) || !p->path) {
        gError = "no preset pack given";
        return 0;
    }
    const QString pack = QString::fromUtf8(p->path);
    if (Presets(pack).isEmpty()) {
        gError = "no presets in " + std::string(p->path);
        AddonLogReason("vis", gError.c_str());
        return 0;
    }
    if (!GlAvailable()) {
        gError = "OpenGL is not available, projectM cannot draw";
        AddonLogReason("vis", gError.c_str());
        return 0;
    }
    gSettingsFile = p->settingsFile ? QString::fromUtf8(p->settingsFile) : QString();
    const TOrvVisCreatePackViewProc create = ProjectM();
    if (!create) {
        gError = "projectM cannot be loaded (orv_vis_gl.so)";
        AddonLogReason("vis", gError.c_str());
        return 0;
    }
    const TVisOptions options = TVisOptions::Read(gSettingsFile);
    TPackView* view = create(&pack, p->module, QSize(int(p->maxWidth), int(p->maxHeight)), &options);
    view->Widget()->resize(int(std::max(1u, p->width)), int(std::max(1u, p->height)));
    const uint32_t handle = gNextHandle++;
    gPlugins[handle] = {view, view->Widget()};
    return handle;
}

__attribute__((visibility("default"))) void* OrvVIS_GetView(uint32_t plugin) {
    TPackView* view = Find(plugin);
    return view ? view->Widget() : nullptr;
}

__attribute__((visibility("default"))) bool OrvVIS_Free(uint32_t plugin) {
    const auto it = gPlugins.find(plugin);
    if (it == gPlugins.end()) return false;
    delete it->second.widget.data(); // its projectM and GL objects go with it, here and now
    gPlugins.erase(it);
    return true;
}

__attribute__((visibility("default"))) bool OrvVIS_IsFree(uint32_t plugin) {
    return Find(plugin) == nullptr;
}

__attribute__((visibility("default"))) bool OrvVIS_Quit(uint32_t) {
    while (!gPlugins.empty())
        OrvVIS_Free(gPlugins.begin()->first);
    return true;
}

__attribute__((visibility("default"))) bool OrvVIS_RenderChannel(uint32_t plugin, HORVCHANNEL ch) {
    TPackView* view = Find(plugin);
    if (!view) return false;
    view->SetChannel(ch);
    return true;
}

__attribute__((visibility("default"))) bool OrvVIS_SetModulePreset(uint32_t plugin, uint32_t module) {
    TPackView* view = Find(plugin);
    return view && view->SelectPreset(module);
}

// The cap on the picture's size (the area itself follows the widget).
__attribute__((visibility("default"))) bool OrvVIS_Resize(uint32_t plugin, uint32_t maxWidth,
                                                           uint32_t maxHeight) {
    TPackView* view = Find(plugin);
    if (!view) return false;
    view->SetCap(QSize(int(maxWidth), int(maxHeight)));
    view->Widget()->update(); // projectM takes the new size at the next frame
    return true;
}

// Where the settings are kept, for a dialog opened before any pack has started.
__attribute__((visibility("default"))) bool OrvVIS_SetSettingsFile(const char* file) {
    gSettingsFile = file ? QString::fromUtf8(file) : QString();
    return true;
}

// The pack's settings: preset duration and shuffle. Acts on the running plug-in at once.
__attribute__((visibility("default"))) bool OrvVIS_Config(uint32_t plugin, uint32_t) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    TVisOptions o = TVisOptions::Read(gSettingsFile);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("ProjectMConfig");
    dialog.setWindowTitle("projectM");
    auto* form = new QFormLayout(&dialog);
    auto* seconds = new QSpinBox(&dialog);
    seconds->setObjectName("PresetDuration");
    seconds->setRange(5, 3600);
    seconds->setSuffix(" s");
    seconds->setValue(o.presetSeconds);
    auto* shuffle = new QCheckBox(&dialog);
    shuffle->setObjectName("Shuffle");
    shuffle->setChecked(o.shuffle);
    form->addRow("Preset duration", seconds);
    form->addRow("Shuffle", shuffle);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    o.presetSeconds = seconds->value();
    o.shuffle = shuffle->isChecked();
    o.Write(gSettingsFile);
    if (TPackView* view = Find(plugin)) view->SetOptions(o);
    return true;
}

// A left click in the running pack's area moves it on to its next preset.
__attribute__((visibility("default"))) bool OrvVIS_Clicked(uint32_t plugin, uint32_t x, uint32_t y) {
    TPackView* view = Find(plugin);
    if (!view) return false;
    view->Click(int(x), int(y));
    return true;
}

__attribute__((visibility("default"))) const char* OrvVIS_LastError() {
    return gError.c_str();
}

// What the options page shows of a pack: "name (N presets)" and the presets' names.
__attribute__((visibility("default"))) bool OrvVIS_PluginInfoLoad(const char* folder) {
    gInfoPack = folder ? QString::fromUtf8(folder) : QString();
    gInfoPresets = gInfoPack.isEmpty() ? QFileInfoList() : Presets(gInfoPack);
    gInfoName = QString("%1 (%2 presets)")
                    .arg(QFileInfo(gInfoPack).fileName())
                    .arg(gInfoPresets.size())
                    .toStdString();
    return !gInfoPresets.isEmpty();
}

__attribute__((visibility("default"))) const char* OrvVIS_PluginInfoGetName() {
    return gInfoName.c_str();
}

__attribute__((visibility("default"))) uint32_t OrvVIS_PluginInfoGetModuleCount() {
    return uint32_t(gInfoPresets.size());
}

__attribute__((visibility("default"))) const char* OrvVIS_PluginInfoGetModuleName(uint32_t module) {
    if (module >= uint32_t(gInfoPresets.size())) return "";
    gModuleName = gInfoPresets[int(module)].completeBaseName().toStdString();
    return gModuleName.c_str();
}

__attribute__((visibility("default"))) const TOrvAddonDescriptor* OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {
        ORV_ADDON_ENTRY(OrvVIS_Init),
        ORV_ADDON_ENTRY(OrvVIS_ExecutePlugin),
        ORV_ADDON_ENTRY(OrvVIS_Quit),
        ORV_ADDON_ENTRY(OrvVIS_Free),
        ORV_ADDON_ENTRY(OrvVIS_RenderChannel),
        ORV_ADDON_ENTRY(OrvVIS_PluginInfoLoad),
        ORV_ADDON_ENTRY(OrvVIS_PluginInfoGetName),
        ORV_ADDON_ENTRY(OrvVIS_PluginInfoGetModuleCount),
        ORV_ADDON_ENTRY(OrvVIS_PluginInfoGetModuleName),
        ORV_ADDON_ENTRY(OrvVIS_GetView),
        ORV_ADDON_ENTRY(OrvVIS_SetModulePreset),
        ORV_ADDON_ENTRY(OrvVIS_Resize),
        ORV_ADDON_ENTRY(OrvVIS_Config),
        ORV_ADDON_ENTRY(OrvVIS_IsFree),
        ORV_ADDON_ENTRY(OrvVIS_LastError),
        ORV_ADDON_ENTRY(OrvVIS_Clicked),
        ORV_ADDON_ENTRY(OrvVIS_SetSettingsFile),
    };
    static const TOrvAddonDescriptor d = OrvAddonDescribe(kOrvVisAddon, nullptr, entries);
    return &d;
}

} // extern "C"
