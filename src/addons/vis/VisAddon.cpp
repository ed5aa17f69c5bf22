// orv_vis.so: the visualisation add-on, over projectM. A plug-in is a preset pack (a folder of
// Milkdrop presets); its modules are the presets, by file name. A started pack draws into a
// QOpenGLWidget the program puts over the visualizer's area, fed each frame with what the
// channel it follows is playing.
//
// Every call comes from the program's UI thread, and projectM runs there too, inside the
// widget's paint: freeing a plug-in is over when Free returns.

#include "AddonDeclarations.h"
#include "AddonLog.h"
#include "AddonVis.h"
#include "Engine.h"

#include <libprojectM/PCM.hpp>
#include <libprojectM/projectM.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A pack's presets, sorted by name; their files are checked only by projectM when chosen.
QFileInfoList Presets(const QString& folder) {
    const QDir dir(folder);
    return dir.entryInfoList({"*.milk", "*.prjm"}, QDir::Files | QDir::Readable,
                             QDir::Name | QDir::IgnoreCase);
}

struct TVisOptions {
    int presetSeconds = 30;
    bool shuffle = false;
    static TVisOptions Read(const QString& file) {
        TVisOptions o;
        if (file.isEmpty()) return o;
        QSettings s(file, QSettings::IniFormat);
        o.presetSeconds = std::clamp(s.value("projectM/PresetDuration", 30).toInt(), 5, 3600);
        o.shuffle = s.value("projectM/Shuffle", false).toBool();
        return o;
    }
    void Write(const QString& file) const {
        if (file.isEmpty()) return;
        QSettings s(file, QSettings::IniFormat);
        s.setValue("projectM/PresetDuration", presetSeconds);
        s.setValue("projectM/Shuffle", shuffle);
    }
};

// projectM, told when a preset does not load: the view moves on to the next one.
class TProjectM : public projectM {
public:
    using projectM::projectM;
    mutable bool failed = false;
    void presetSwitchFailedEvent(bool, unsigned int, const std::string&) const override { failed = true; }
};

class TProjectMView : public QOpenGLWidget {
public:
    TProjectMView(QString pack, uint32_t module, QSize cap, TVisOptions options)
        : pack_(std::move(pack)), module_(module), cap_(cap), options_(options) {
        setObjectName("ProjectMView");
        QSurfaceFormat f = format();
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        setFormat(f);
        timer_.setInterval(1000 / 30);
        connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }
    ~TProjectMView() override {
        timer_.stop();
        makeCurrent(); // projectM frees its GL objects in the widget's context
        fbo_.reset();
        pm_.reset();
        doneCurrent();
    }
    void SetChannel(HORVCHANNEL ch) { channel_ = ch; }
    bool SelectPreset(uint32_t module) {
        if (module >= uint32_t(std::max(1, presetCount_))) return false;
        module_ = module;
        if (pm_) pm_->selectPreset(module, true);
        return true;
    }
    void SetCap(QSize cap) { cap_ = cap; }
    void SetOptions(const TVisOptions& o) {
        options_ = o;
        if (!pm_) return;
        pm_->changePresetDuration(o.presetSeconds);
        pm_->setShuffleEnabled(o.shuffle);
    }
    int Frames() const { return frames_; }
    bool Ready() const { return pm_ != nullptr; }

protected:
    void initializeGL() override {
        projectM::Settings s;
        s.presetURL = QFile::encodeName(pack_).toStdString();
        s.datadir = "/usr/share/projectM";
        const QSize size = renderSize();
        s.windowWidth = size.width();
        s.windowHeight = size.height();
        s.meshX = 32; // modest: llvmpipe draws the whole mesh on the processor
        s.meshY = 24;
        s.textureSize = 512;
        s.fps = 30;
        s.presetDuration = options_.presetSeconds;
        s.smoothPresetDuration = 3;
        s.shuffleEnabled = options_.shuffle;
        pm_ = std::make_unique<TProjectM>(s, projectM::FLAG_DISABLE_PLAYLIST_LOAD);
        const QFileInfoList presets = Presets(pack_);
        presetCount_ = int(presets.size());
        // One rating per rating type (hard and soft cut): projectM reads both unchecked.
        const RatingList ratings(TOTAL_RATING_TYPES, 3);
        for (const QFileInfo& p : presets)
            pm_->addPresetURL(QFile::encodeName(p.absoluteFilePath()).toStdString(),
                              p.completeBaseName().toStdString(), ratings);
        if (presetCount_ > 0) pm_->selectPreset(std::min<uint32_t>(module_, presetCount_ - 1), true);
        timer_.start();
    }
    void resizeGL(int, int) override {
        if (!pm_) return;
        const QSize size = renderSize();
        pm_->projectM_resetGL(size.width(), size.height());
    }
    void paintGL() override {
        if (!pm_) return;
        feed();
        if (pm_->failed && presetCount_ > 1 && skipped_ < presetCount_) {
            pm_->failed = false;
            ++skipped_;
            module_ = (module_ + 1) % uint32_t(presetCount_);
            pm_->selectPreset(module_, true);
        }
        const QSize size = renderSize();
        if (size == this->size() * devicePixelRatio()) {
            pm_->renderFrame();
        } else {
            // Larger than the cap: drawn at the cap and scaled up.
            if (!fbo_ || fbo_->size() != size) fbo_ = std::make_unique<QOpenGLFramebufferObject>(size);
            fbo_->bind();
            pm_->renderFrame();
            QOpenGLExtraFunctions* f = context()->extraFunctions();
            f->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_->handle());
            f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
            const QSize out = this->size() * devicePixelRatio();
            f->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, out.width(), out.height(),
                                 GL_COLOR_BUFFER_BIT, GL_LINEAR);
            f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        }
        ++frames_;
    }

private:
    QSize renderSize() const {
        QSize s = (size() * devicePixelRatio()).expandedTo(QSize(1, 1));
        if (cap_.width() > 0 && cap_.height() > 0) s = s.boundedTo(cap_);
        return s;
    }
    void feed() {
        TOrvChannelInfo info{};
        if (!channel_ || !OrvChannelGetInfo(channel_, &info) || info.chans < 1 || info.chans > 2) return;
        // 512 frames a pass, what projectM's analysis takes at once.
        constexpr uint32_t kFrames = 512;
        int16_t pcm[kFrames * 2];
        const uint32_t got = OrvChannelGetData(channel_, pcm, kFrames * info.chans * 2);
        if (got == ORV_DATA_ERROR || got == 0) return;
        const uint32_t frames = got / (info.chans * 2);
        if (info.chans == 1)
            for (uint32_t i = frames; i-- > 0;)
                pcm[2 * i] = pcm[2 * i + 1] = pcm[i];
        pm_->pcm()->addPCM16Data(pcm, short(frames));
    }

    QString pack_;
    uint32_t module_;
    QSize cap_;
    TVisOptions options_;
    std::unique_ptr<TProjectM> pm_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    QTimer timer_;
    HORVCHANNEL channel_ = 0;
    int presetCount_ = 0;
    int skipped_ = 0;
    int frames_ = 0;
};

std::map<uint32_t, QPointer<TProjectMView>> gPlugins;
uint32_t gNextHandle = 1;
std::string gError;
QString gSettingsFile;

// The pack the options page inspects.
QString gInfoPack;
QFileInfoList gInfoPresets;
std::string gInfoName, gModuleName;

TProjectMView* Find(uint32_t plugin) {
    const auto it = gPlugins.find(plugin);
    return it == gPlugins.end() ? nullptr : it->second.data();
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
    auto* view = new TProjectMView(pack, p->module, QSize(int(p->maxWidth), int(p->maxHeight)),
                                   TVisOptions::Read(gSettingsFile));
    view->resize(int(std::max(1u, p->width)), int(std::max(1u, p->height)));
    const uint32_t handle = gNextHandle++;
    gPlugins[handle] = view;
    return handle;
}

__attribute__((visibility("default"))) void* OrvVIS_GetView(uint32_t plugin) {
    return static_cast<QWidget*>(Find(plugin));
}

__attribute__((visibility("default"))) bool OrvVIS_Free(uint32_t plugin) {
    const auto it = gPlugins.find(plugin);
    if (it == gPlugins.end()) return false;
    delete it->second.data(); // its projectM and GL objects go with it, here and now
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
    TProjectMView* view = Find(plugin);
    if (!view) return false;
    view->SetChannel(ch);
    return true;
}

__attribute__((visibility("default"))) bool OrvVIS_SetModulePreset(uint32_t plugin, uint32_t module) {
    TProjectMView* view = Find(plugin);
    return view && view->SelectPreset(module);
}

// The cap on the picture's size (the area itself follows the widget).
__attribute__((visibility("default"))) bool OrvVIS_Resize(uint32_t plugin, uint32_t maxWidth,
                                                           uint32_t maxHeight) {
    TProjectMView* view = Find(plugin);
    if (!view) return false;
    view->SetCap(QSize(int(maxWidth), int(maxHeight)));
    view->resize(view->size()); // projectM takes the new size at the next frame
    view->update();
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
    if (TProjectMView* view = Find(plugin)) view->SetOptions(o);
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
    };
    static const TOrvAddonDescriptor d = OrvAddonDescribe(kOrvVisAddon, nullptr, entries);
    return &d;
}

} // extern "C"
