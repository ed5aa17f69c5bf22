/*
 * Runs one visualisation at a time: a projectM pack through the add-on, which supplies its own
 * widget, or a library of this program's ABI opened with dlopen. For a library, StartPlugin
 * creates the instance, a TVisView and a render thread; after that the GUI thread only queues
 * resize, click and configure commands under fCommandMutex, and renderLoop applies them before
 * each frame and posts a copy of the pixels to the view. StopPlugin removes the add-on view from
 * the visualizer before freeing the add-on, and joins the thread before closing the library.
 */
#include "VisHost.h"

#include "AddonLoader.h"
#include "AddonVis.h"
#include "Engine.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <dlfcn.h>

namespace {

// The descriptor of a library of ours, or null (the reason in *why).
const OrvVisDescriptor* Descriptor(void* lib) {
    auto get = reinterpret_cast<OrvVisDescriptorFunction>(dlsym(lib, ORV_VIS_DESCRIPTOR_SYMBOL));
    const OrvVisDescriptor* d = get ? get() : nullptr;
    // A descriptor needs this ABI version, create, render and destroy, a names array when it
    // declares modules, and at most 4096 modules.
    if (!d || d->abiVersion != ORV_VIS_ABI_VERSION || !d->create || !d->render || !d->destroy ||
        d->moduleCount > 4096 || (d->moduleCount && !d->moduleNames))
        return nullptr;
    return d;
}

} // namespace

TVisPluginInfo InspectVisPlugin(const QString& path) {
    TVisPluginInfo info;
    // RTLD_NOW resolves every symbol at load, so missing dependencies fail here rather than in a
    // later call; RTLD_LOCAL keeps its symbols from serving other libraries.
    void* lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return info;
    if (const OrvVisDescriptor* d = Descriptor(lib)) {
        info.name = QString::fromUtf8(d->name ? d->name : "");
        // An unnamed plug-in is shown by its file name, the part after the last slash.
        if (info.name.isEmpty()) info.name = path.section('/', -1);
        for (uint32_t i = 0; i < d->moduleCount; ++i)
            info.modules << QString::fromUtf8(d->moduleNames[i] ? d->moduleNames[i] : "");
    }
    // The names were copied into QStrings, so nothing of the library is used after it closes.
    dlclose(lib);
    return info;
}

TVisView::TVisView(QWidget* parent) : QWidget(parent) {
    setObjectName("VisPluginView");
    // paintEvent covers the whole rect, with black or the frame, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVisView::SetFrame(QImage frame) {
    fFrame = std::move(frame);
    update();
}

void TVisView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (fFrame.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), fFrame);
}

void TVisView::mousePressEvent(QMouseEvent* event) {
    // The area under the view sees the press too (its away timer, its menu).
    event->ignore();
    if (event->button() != Qt::LeftButton || !Clicked) return;
    // In the picture's own pixels: a capped picture is shown scaled up.
    const QPointF p = event->position();
    // Example: a frame 400 pixels wide shown in a view 800 wide gives sx 0.5, so a click at x 600
    // reaches the plug-in as 300.
    const double sx = fFrame.isNull() || width() <= 0 ? 1.0 : double(fFrame.width()) / width();
    const double sy = fFrame.isNull() || height() <= 0 ? 1.0 : double(fFrame.height()) / height();
    Clicked(int(p.x() * sx), int(p.y() * sy));
}

void TVisView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore(); // the visualizer's: full screen on and off
}

void TVisView::resizeEvent(QResizeEvent*) {
    // Resized feeds TVisHost::Resize, which caps the size and queues it for the render thread.
    if (Resized) Resized(width(), height());
}

TVisHost::TVisHost(TVisPorts ports, QObject* parent) : QObject(parent), fPorts(std::move(ports)) {}

TVisHost::~TVisHost() {
    // Stopping here joins the render thread before the members it reads are destroyed.
    StopPlugin();
}

bool TVisHost::StartPlugin(int kind, const QString& path, int module) {
    // Whatever ran before, of either kind, is stopped, so at most one plug-in runs.
    StopPlugin();
    fLastError.clear();
    kind = VisKindInRange(kind);
    if (kind == kVisKindNone || (fPorts.videoPlaying && fPorts.videoPlaying())) return false;
    if (kind == kVisKindProjectM) return startAddon(path, module);
    fLib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!fLib) {
        fLastError = QString::fromUtf8(dlerror());
        return false;
    }
    fDesc = Descriptor(fLib);
    const QSize size = capped(fWidth, fHeight);
    // The module must be below moduleCount, and a descriptor declaring no modules still accepts
    // module 0; a null from create counts as refusal.
    if (!fDesc || module < 0 || uint32_t(module) >= std::max<uint32_t>(1, fDesc->moduleCount) ||
        !(fInstance = fDesc->create(uint32_t(module), uint32_t(size.width()), uint32_t(size.height())))) {
        fLastError = fDesc ? "the plug-in refused to start" : "not a visualisation plug-in";
        // The library closes at once and fLib and fDesc are reset, so a later StopPlugin finds
        // nothing of this attempt.
        dlclose(fLib);
        fLib = nullptr;
        fDesc = nullptr;
        return false;
    }
    fView = new TVisView;
    // The view is sized from the previous fWidth and fHeight, which then take the capped size
    // create received; renderLoop sizes its buffer from these capped values.
    fView->resize(int(fWidth), int(fHeight));
    fWidth = uint32_t(size.width());
    fHeight = uint32_t(size.height());
    fView->Clicked = [this](int x, int y) { Click(x, y); };
    fView->Resized = [this](int w, int h) { Resize(w, h); };
    // A previous stop left fStop true, so it is cleared before the new thread starts.
    fStop = false;
    fThread = std::thread([this] { renderLoop(); });
    if (fPorts.showView) fPorts.showView(fView);
    return true;
}

bool TVisHost::startAddon(const QString& path, int module) {
    if (!VisAvailable || !Addon.VIS_ExecutePlugin || !VisAddon.GetView) {
        fLastError = "the visualisation add-on is not available";
        return false;
    }
    const QByteArray pack = path.toUtf8();
    // Both byte arrays must outlive the call below, since start holds only pointers into them.
    const QByteArray settings = SettingsFile.toUtf8();
    TOrvVisStart start{};
    start.size = sizeof start;
    start.path = pack.constData();
    // A negative module is sent as 0.
    start.module = uint32_t(std::max(0, module));
    start.width = fWidth;
    start.height = fHeight;
    start.maxWidth = uint32_t(fMaxWidth);
    start.maxHeight = uint32_t(fMaxHeight);
    start.settingsFile = SettingsFile.isEmpty() ? nullptr : settings.constData();
    fAddonPlugin = Addon.VIS_ExecutePlugin(&start);
    QWidget* view = fAddonPlugin ? static_cast<QWidget*>(VisAddon.GetView(fAddonPlugin)) : nullptr;
    if (!view) {
        // A pack that gives no view is freed at once; the add-on's own error text is preferred to
        // the generic one.
        if (fAddonPlugin) Addon.VIS_Free(fAddonPlugin);
        fAddonPlugin = 0;
        fLastError = VisAddon.LastError ? QString::fromUtf8(VisAddon.LastError()) : QString();
        if (fLastError.isEmpty()) fLastError = "the preset pack did not start";
        return false;
    }
    fAddonView = view;
    view->installEventFilter(this); // its clicks, which the widget itself lets through
    // A channel set earlier through RenderChannel reaches the pack here, since the pack did not
    // exist then.
    if (Addon.VIS_RenderChannel) Addon.VIS_RenderChannel(fAddonPlugin, fChannel);
    if (fPorts.showView) fPorts.showView(view);
    return true;
}

void TVisHost::StopPlugin() {
    if (fAddonPlugin) {
        // Out of the visualizer first: the add-on deletes its widget.
        if (fPorts.showView) fPorts.showView(nullptr);
        Addon.VIS_Free(fAddonPlugin);
        fAddonPlugin = 0;
        fAddonView = nullptr;
    }
    if (fThread.joinable()) {
        // fStop ends renderLoop's wait within about 5 ms; the loop then calls destroy, so the
        // library must stay open until after the join.
        fStop = true;
        fThread.join(); // the plug-in's last render and its destroy are over when this returns
    }
    if (fLib) {
        dlclose(fLib);
        fLib = nullptr;
    }
    fDesc = nullptr;
    fInstance = nullptr;
    {
        std::lock_guard lock(fCommandMutex);
        // Commands the stopped loop did not read are dropped, so none reaches the next plug-in.
        fCommands.clear();
    }
    if (fView) {
        // The view leaves the visualizer before it is deleted.
        if (fPorts.showView) fPorts.showView(nullptr);
        delete fView.data();
    }
}

void TVisHost::SetChoice(TVisChoice choice) {
    choice.kind = VisKindInRange(choice.kind);
    fChoice = std::move(choice);
}

void TVisHost::SelectModule(int module) {
    // A negative module is stored as 0.
    fChoice.module = std::max(0, module);
    // A running pack switches in place; what else runs starts again with the module.
    if (fAddonPlugin && VisAddon.SetModulePreset &&
        VisAddon.SetModulePreset(fAddonPlugin, uint32_t(fChoice.module)))
        return;
    if (Running()) Start();
}

void TVisHost::RenderChannel(uint32_t channel) {
    fChannel = channel;
    // Only the add-on takes the channel directly; renderLoop rereads fChannel at every frame.
    if (fAddonPlugin && Addon.VIS_RenderChannel) Addon.VIS_RenderChannel(fAddonPlugin, channel);
}

QWidget* TVisHost::ShownView() const {
    if (fAddonView) return fAddonView.data();
    return fView.data();
}

QSize TVisHost::capped(int width, int height) const {
    // Each side is at least 1 and is bounded separately, only when both maxima are set: with a
    // 1280x720 cap, 1920x1080 becomes 1280x720 and 800x1000 becomes 800x720.
    QSize s(std::max(1, width), std::max(1, height));
    if (fMaxWidth > 0 && fMaxHeight > 0) s = s.boundedTo(QSize(fMaxWidth, fMaxHeight));
    return s;
}

void TVisHost::SetMaxRenderSize(int width, int height) {
    fMaxWidth = std::max(0, width);
    fMaxHeight = std::max(0, height);
    // The add-on gets the cap itself, while an own plug-in has its view's size recapped and
    // queued.
    if (fAddonPlugin && VisAddon.Resize)
        VisAddon.Resize(fAddonPlugin, uint32_t(fMaxWidth), uint32_t(fMaxHeight));
    if (fView) Resize(fView->width(), fView->height());
}

void TVisHost::push(TCommand c) {
    // Without a render thread a command is dropped rather than left for a later plug-in.
    if (!fThread.joinable()) return;
    std::lock_guard lock(fCommandMutex);
    fCommands.push_back(c);
}

void TVisHost::Resize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const QSize s = capped(width, height);
    push({TCommand::Resize, s.width(), s.height()});
}

void TVisHost::Click(int x, int y) {
    if (fAddonPlugin) {
        // The add-on takes unsigned coordinates, so negative ones become 0.
        if (VisAddon.Clicked) VisAddon.Clicked(fAddonPlugin, uint32_t(std::max(0, x)), uint32_t(std::max(0, y)));
        return;
    }
    push({TCommand::Click, x, y});
}

bool TVisHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fAddonView && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) Click(int(e->position().x()), int(e->position().y()));
    }
    return false; // on to the widget, and from there to the area under it
}

void TVisHost::Configure() {
    // A projectM choice goes to the add-on even when no pack runs; Config then gets a zero handle
    // and the chosen module.
    if (fChoice.kind == kVisKindProjectM || fAddonPlugin) {
        if (!VisAvailable || !VisAddon.Config) return;
        // The file this host's packs start with, also when none has started yet.
        if (VisAddon.SetSettingsFile) {
            const QByteArray file = SettingsFile.toUtf8();
            VisAddon.SetSettingsFile(SettingsFile.isEmpty() ? nullptr : file.constData());
        }
        VisAddon.Config(fAddonPlugin, uint32_t(std::max(0, fChoice.module)));
        return;
    }
    // A running own plug-in is configured on its render thread, since the ABI has every call to an
    // instance come from that one thread.
    if (fThread.joinable()) {
        push({TCommand::Configure, 0, 0});
        return;
    }
    // With nothing running, only an own-kind choice opens its library for the dialog.
    if (fChoice.kind == kVisKindOwn) configureIdle(fChoice.path, fChoice.module);
}

// With none running, the plug-in is loaded for its dialog alone: one instance of the chosen
// module made, configured and destroyed on this thread, then the library closed again.
void TVisHost::configureIdle(const QString& path, int module) {
    fLastError.clear();
    void* lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fLastError = QString::fromUtf8(dlerror());
        return;
    }
    const OrvVisDescriptor* d = Descriptor(lib);
    const QSize size = capped(int(fWidth), int(fHeight));
    if (!d) {
        fLastError = "not a visualisation plug-in";
    } else if (d->configure && module >= 0 && uint32_t(module) < std::max<uint32_t>(1, d->moduleCount)) {
        if (void* instance = d->create(uint32_t(module), uint32_t(size.width()), uint32_t(size.height()))) {
            d->configure(instance);
            d->destroy(instance);
        } else {
            fLastError = "the plug-in refused to start";
        }
    }
    // Once opened, the library closes on every path, after destroy where an instance was made.
    dlclose(lib);
}

void TVisHost::renderLoop() {
    using namespace std::chrono;
    // pixels starts at the capped size StartPlugin stored; the PCM buffer holds 4096 samples, room
    // for the at most 1024 stereo frames requested below.
    std::vector<uint32_t> pixels(size_t(fWidth) * fHeight);
    std::vector<int16_t> pcm(2048 * 2);
    std::vector<float> fft(1024);
    auto next = steady_clock::now();
    while (!fStop) {
        std::vector<TCommand> commands;
        {
            std::lock_guard lock(fCommandMutex);
            // Swapping under the lock takes the whole queue at once, so the GUI thread never waits
            // while the plug-in runs commands.
            commands.swap(fCommands);
        }
        for (const TCommand& c : commands) {
            if (c.kind == TCommand::Resize) {
                fWidth = uint32_t(c.a);
                fHeight = uint32_t(c.b);
                // The buffer takes the new size before the plug-in hears of it, so the next render
                // writes into a buffer of exactly width times height.
                pixels.assign(size_t(fWidth) * fHeight, 0);
                if (fDesc->resize) fDesc->resize(fInstance, fWidth, fHeight);
            } else if (c.kind == TCommand::Click) {
                if (fDesc->click) fDesc->click(fInstance, c.a, c.b);
            } else if (fDesc->configure) {
                fDesc->configure(fInstance);
            }
        }
        OrvVisFrame frame{};
        const uint32_t ch = fChannel;
        TOrvChannelInfo info{};
        if (ch && OrvChannelGetInfo(ch, &info) && info.chans > 0) {
            // A stream of more than two channels delivers no PCM, only the FFT; mono and stereo
            // pass through.
            const uint32_t chans = std::min<uint32_t>(info.chans, 2);
            // The request is in bytes: stereo asks for 1024 frames times 2 channels times 2 bytes,
            // 4096, and a reply of 4096 gives pcmFrames 1024.
            const uint32_t want = 1024 * chans * 2;
            const uint32_t got = info.chans <= 2 ? OrvChannelGetData(ch, pcm.data(), want) : 0;
            if (got != ORV_DATA_ERROR && got > 0) {
                frame.pcm = pcm.data();
                frame.pcmFrames = got / (chans * 2);
                frame.chans = chans;
            }
            if (OrvChannelGetData(ch, fft.data(), ORV_DATA_FFT2048) != ORV_DATA_ERROR) {
                frame.fft = fft.data();
                frame.fftBins = 1024;
            }
            // rate is set whenever the channel answered, so the bins can be mapped to Hz even when
            // no samples came.
            frame.rate = info.freq;
        }
        frame.rgba = pixels.data();
        frame.width = fWidth;
        frame.height = fHeight;
        fDesc->render(fInstance, &frame);
        // The QImage only wraps pixels, which the next frame overwrites; the copy made for the
        // lambda is what crosses to the GUI thread.
        QImage image(reinterpret_cast<const uchar*>(pixels.data()), int(fWidth), int(fHeight),
                     QImage::Format_ARGB32);
        TVisView* view = fView.data();
        // Queued, SetFrame runs on the view's own thread; this loop never touches the widget
        // itself.
        QMetaObject::invokeMethod(
            view, [view, copy = image.copy()]() mutable { view->SetFrame(std::move(copy)); },
            Qt::QueuedConnection);
        // Each deadline advances from the previous one, so a render that ran long is made up by a
        // shorter wait; at 25 frames per second deadlines fall every 40 ms.
        next += milliseconds(1000 / std::max(1, FramesPerSecond));
        // Short sleeps, so that a stop is seen within a few milliseconds.
        while (!fStop && steady_clock::now() < next)
            std::this_thread::sleep_for(milliseconds(5));
        // Once more than a second behind, the schedule restarts from now rather than rendering a
        // burst of frames to catch up.
        if (steady_clock::now() > next + seconds(1)) next = steady_clock::now();
    }
    // destroy runs on this thread after the last render and before StopPlugin's join returns, as
    // the ABI requires.
    fDesc->destroy(fInstance);
}
