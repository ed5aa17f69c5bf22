// orv_vis_gl.so: projectM drawing a preset pack for orv_vis.so. projectM renders in a GL
// context of its own, shared with nothing, into a framebuffer object that is read back into an
// image a plain widget paints: deleting the context at stop takes every GL object projectM
// made with it, including the few its destructor forgets. Runs on the UI thread, on a timer.

#include "PackView.h"

#include <libprojectM/PCM.hpp>
#include <libprojectM/projectM.hpp>

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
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

// Deletes projectM in the order its parts need: presets first, then the loader. It still
// leaves four textures and a buffer behind in its context, which goes right after.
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

class TProjectMView : public QWidget, public TPackView {
public:
    TProjectMView(QString pack, uint32_t module, QSize cap, TVisOptions options)
        : pack_(std::move(pack)), presets_(Presets(pack_)), module_(module), cap_(cap),
          options_(options) {
        setObjectName("ProjectMView");
        setAttribute(Qt::WA_OpaquePaintEvent); // every pixel painted, from the last frame
        timer_.setInterval(1000 / 30);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    ~TProjectMView() override {
        timer_.stop();
        if (!gl_) return;
        const bool current = gl_->makeCurrent(&surface_);
        fbo_.reset();
        DeleteProjectM(std::move(pm_)); // its GL objects too, while the context is current
        if (current) gl_->doneCurrent();
        gl_.reset(); // and with it whatever projectM left in it
        surface_.destroy();
    }
    QWidget* Widget() override { return this; }
    void SetChannel(HORVCHANNEL ch) override { channel_ = ch; }
    bool SelectPreset(uint32_t module) override {
        if (module >= uint32_t(std::max(1, count()))) return false;
        module_ = module;
        pending_ = pm_ != nullptr; // at the next frame, where the context is current
        setProperty("preset", module_);
        return true;
    }
    // The next preset (a random one with shuffle on), chosen at the next frame.
    void Click(int, int) override { ++clicks_; }
    void SetCap(QSize cap) override { cap_ = cap; } // taken at the next frame
    void SetOptions(const TVisOptions& o) override {
        options_ = o;
        if (!pm_) return;
        pm_->changePresetDuration(o.presetSeconds);
        pm_->setShuffleEnabled(o.shuffle);
    }

protected:
    // Frames are made only while the picture can be seen.
    void showEvent(QShowEvent*) override {
        if (!broken_) timer_.start();
    }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (frame_.isNull()) {
            p.fillRect(rect(), Qt::black);
            return;
        }
        // GL's rows run bottom up: painted upside down, scaled up when drawn at the cap.
        p.setRenderHint(QPainter::SmoothPixmapTransform, frame_.size() != size() * devicePixelRatio());
        p.translate(0, height());
        p.scale(1, -1);
        p.drawImage(rect(), frame_);
    }

private:
    int count() const { return int(presets_.size()); }
    QSize renderSize() const {
        QSize s = (size() * devicePixelRatio()).expandedTo(QSize(1, 1));
        if (cap_.width() > 0 && cap_.height() > 0) s = s.boundedTo(cap_);
        return s;
    }
    // The context, shared with nothing, and projectM in it. False when there is no GL: the
    // view stays black and says so once.
    bool init() {
        QSurfaceFormat f = QSurfaceFormat::defaultFormat();
        f.setVersion(3, 3);
        f.setProfile(QSurfaceFormat::CoreProfile);
        surface_.setFormat(f);
        surface_.create();
        gl_ = std::make_unique<QOpenGLContext>(); // no share context: nothing of it outlives it
        gl_->setFormat(f);
        if (!surface_.isValid() || !gl_->create() || !gl_->makeCurrent(&surface_)) {
            AddonLogReason("vis", "no OpenGL context for projectM");
            gl_.reset();
            surface_.destroy();
            return false;
        }
        projectM::Settings s;
        s.presetURL = QFile::encodeName(pack_).toStdString();
        s.datadir = "/usr/share/projectM";
        size_ = renderSize();
        s.windowWidth = size_.width();
        s.windowHeight = size_.height();
        s.meshX = 32; // modest: llvmpipe draws the whole mesh on the processor
        s.meshY = 24;
        s.textureSize = 512;
        s.fps = 30;
        s.presetDuration = options_.presetSeconds;
        s.smoothPresetDuration = 3;
        s.shuffleEnabled = options_.shuffle;
        pm_ = std::make_unique<TProjectM>(s, projectM::FLAG_DISABLE_PLAYLIST_LOAD);
        // One rating per rating type (hard and soft cut): projectM reads both unchecked.
        const RatingList ratings(TOTAL_RATING_TYPES, 3);
        for (const QFileInfo& p : presets_)
            pm_->addPresetURL(QFile::encodeName(p.absoluteFilePath()).toStdString(),
                              p.completeBaseName().toStdString(), ratings);
        if (count() > 0) pm_->selectPreset(std::min<uint32_t>(module_, count() - 1), true);
        setProperty("preset", module_);
        gl_->doneCurrent();
        return true;
    }
    void tick() {
        if (!pm_ && !init()) {
            broken_ = true;
            timer_.stop();
            return;
        }
        if (!gl_->makeCurrent(&surface_)) return;
        feed();
        if (pending_) {
            pending_ = false;
            pm_->selectPreset(module_, true);
        }
        for (; clicks_ > 0 && count() > 1; --clicks_) {
            pm_->selectNext(true);
            unsigned int index = 0;
            if (pm_->selectedPresetIndex(index)) module_ = index;
            skipped_ = 0;
            setProperty("preset", module_);
        }
        clicks_ = 0;
        if (pm_->failed && count() > 1 && skipped_ < count()) {
            pm_->failed = false;
            ++skipped_;
            module_ = (module_ + 1) % uint32_t(count());
            pm_->selectPreset(module_, true);
            setProperty("preset", module_);
        }
        const QSize size = renderSize();
        if (size != size_) {
            size_ = size;
            pm_->projectM_resetGL(size.width(), size.height());
        }
        if (!fbo_ || fbo_->size() != size) fbo_ = std::make_unique<QOpenGLFramebufferObject>(size);
        fbo_->bind();
        pm_->renderFrame();
        // Read into the image kept from the last frame: no allocation while the size stays.
        if (frame_.size() != size) {
            frame_ = QImage(size, QImage::Format_RGBX8888);
            setProperty("pictureSize", size);
        }
        QOpenGLFunctions* f = gl_->functions();
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        f->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame_.bits());
        fbo_->release();
        gl_->doneCurrent();
        setProperty("frames", ++frames_);
        update();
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
    QFileInfoList presets_;
    uint32_t module_;
    QSize cap_;
    TVisOptions options_;
    QOffscreenSurface surface_;
    std::unique_ptr<QOpenGLContext> gl_;
    std::unique_ptr<TProjectM> pm_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    QImage frame_;
    QSize size_;
    QTimer timer_;
    HORVCHANNEL channel_ = 0;
    int skipped_ = 0;
    int clicks_ = 0;
    int frames_ = 0;
    bool pending_ = false;
    bool broken_ = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) TPackView* OrvVisCreatePackView(
    const QString* pack, uint32_t module, QSize cap, const TVisOptions* options) {
    return new TProjectMView(*pack, module, cap, *options);
}
