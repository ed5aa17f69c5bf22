// orv_vis_gl.so: projectM drawing a preset pack in a QOpenGLWidget, for orv_vis.so. Runs on
// the UI thread, inside the widget's paint.

#include "PackView.h"

#include <libprojectM/PCM.hpp>
#include <libprojectM/projectM.hpp>

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <QTimer>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <utility>

#include "AddonLog.h"

// projectM 3.1 deletes its preset loader, and with it the factory its presets came from,
// before the two presets it holds; their destructors then hand themselves back to the freed
// factory and write into freed memory, which the next allocations trip over. So the loader is
// taken out of an instance before the instance is deleted, and deleted after it, once the
// presets are gone. The member is reached through an explicit instantiation, which may name
// private members.
using TLoaderSlot = PresetLoader* projectM::*;
TLoaderSlot LoaderSlot();
template <TLoaderSlot Slot>
struct TLoaderAccess {
    friend TLoaderSlot LoaderSlot() { return Slot; }
};
template struct TLoaderAccess<&projectM::m_presetLoader>;

namespace {

// The loader's destructor, from projectM itself (its class is not in projectM's headers).
void DeleteLoader(PresetLoader* loader) {
    using TDestructor = void (*)(PresetLoader*);
    static const TDestructor destroy = [] {
        void* lib = dlopen("libprojectM.so.3", RTLD_NOW | RTLD_NOLOAD); // the one linked here
        auto d = lib ? reinterpret_cast<TDestructor>(dlsym(lib, "_ZN12PresetLoaderD1Ev")) : nullptr;
        if (lib) dlclose(lib); // RTLD_NOLOAD took a reference of its own
        if (!d) AddonLogReason("vis", "projectM's preset loader cannot be freed: kept");
        return d;
    }();
    if (!loader || !destroy) return;
    destroy(loader);
    ::operator delete(loader);
}

// Deletes projectM in the order its parts need: presets first, then the loader. What it still
// leaves are four textures and one buffer an instance in the GL objects the window's widgets
// share (about 1.2 MB a start at 400x170 with llvmpipe); they go with the window.
void DeleteProjectM(std::unique_ptr<projectM> pm) {
    if (!pm) return;
    PresetLoader* loader = std::exchange(pm.get()->*LoaderSlot(), nullptr);
    pm.reset();
    DeleteLoader(loader);
}

// projectM, told when a preset does not load: the view moves on to the next one.
class TProjectM : public projectM {
public:
    using projectM::projectM;
    mutable bool failed = false;
    void presetSwitchFailedEvent(bool, unsigned int, const std::string&) const override { failed = true; }
};

class TProjectMView : public QOpenGLWidget, public TPackView {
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
        makeCurrent();
        fbo_.reset();
        DeleteProjectM(std::move(pm_)); // its GL objects too, while the context is current
        doneCurrent();
    }
    QWidget* Widget() override { return this; }
    void SetChannel(HORVCHANNEL ch) override { channel_ = ch; }
    bool SelectPreset(uint32_t module) override {
        if (module >= uint32_t(std::max(1, presetCount_))) return false;
        module_ = module;
        if (pm_) pm_->selectPreset(module, true);
        setProperty("preset", module_);
        return true;
    }
    // The next preset (a random one with shuffle on), chosen at the next paint, where
    // projectM's GL context is current for the preset's shaders.
    void Click(int, int) override {
        ++clicks_;
        update();
    }
    void SetCap(QSize cap) override {
        cap_ = cap;
        if (!pm_) return;
        makeCurrent();
        const QSize size = renderSize();
        pm_->projectM_resetGL(size.width(), size.height());
        doneCurrent();
    }
    void SetOptions(const TVisOptions& o) override {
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
        setProperty("preset", module_);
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
        for (; clicks_ > 0 && presetCount_ > 1; --clicks_) {
            pm_->selectNext(true);
            unsigned int index = 0;
            if (pm_->selectedPresetIndex(index)) module_ = index;
            skipped_ = 0;
            setProperty("preset", module_);
        }
        clicks_ = 0;
        if (pm_->failed && presetCount_ > 1 && skipped_ < presetCount_) {
            pm_->failed = false;
            ++skipped_;
            module_ = (module_ + 1) % uint32_t(presetCount_);
            pm_->selectPreset(module_, true);
            setProperty("preset", module_);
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
    int clicks_ = 0;
    int frames_ = 0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TPackView* OrvVisCreatePackView(
    const QString* pack, uint32_t module, QSize cap, const TVisOptions* options) {
    return new TProjectMView(*pack, module, cap, *options);
}
