#pragma once
// Runs the one visualisation plug-in into a widget the visualizer shows over its video area:
// a projectM preset pack through the visualisation add-on, or a plug-in of our own ABI
// (OrvVisPlugin.h). Start stops whatever ran before and waits for it; Stop joins the
// rendering (or frees the add-on's plug-in) before it returns, so two plug-ins never draw at
// once and nothing of a stopped one runs on. No plug-in starts while a video plays; kind 0 is
// the visualizer's own oscilloscope.

#include "OrvVisPlugin.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The kinds, as the options page lists them; a stored kind out of range reads as 0.
enum : int { kVisKindNone = 0, kVisKindProjectM = 1, kVisKindOwn = 2, kVisKindCount = 3 };
inline int VisKindInRange(int kind) {
    return kind >= 0 && kind < kVisKindCount ? kind : kVisKindNone;
}

// What the user chose: the kind, the plug-in (a pack folder or a library) and its module.
struct TVisChoice {
    int kind = kVisKindNone;
    QString path;
    int module = 0;
};

struct TVisPorts {
    std::function<void(QWidget* view)> showView; // nullptr: back to the oscilloscope
    std::function<bool()> videoPlaying;
};

// What a plug-in file offers; empty name when it is not one of ours.
struct TVisPluginInfo {
    QString name;
    QStringList modules;
};
TVisPluginInfo InspectVisPlugin(const QString& path);

// The widget the plug-in's pictures are painted in.
class TVisView : public QWidget {
    Q_OBJECT
public:
    explicit TVisView(QWidget* parent = nullptr);
    void SetFrame(QImage frame); // UI thread
    QImage Frame() const { return fFrame; }
    std::function<void(int, int)> Clicked;
    std::function<void(int, int)> Resized;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage fFrame;
};

class TVisHost : public QObject {
    Q_OBJECT
public:
    explicit TVisHost(TVisPorts ports, QObject* parent = nullptr);
    ~TVisHost() override;

    // kind 0: the oscilloscope; otherwise the plug-in at `path` with `module`. False when
    // nothing of a plug-in runs (kind 0, video, refused; LastError() says why a plug-in
    // could not start, and the oscilloscope shows).
    bool StartPlugin(int kind, const QString& path, int module);
    void StopPlugin();
    bool Running() const { return fThread.joinable() || fAddonPlugin != 0; }
    // The choice Start() runs; the options page sets it.
    void SetChoice(TVisChoice choice);
    const TVisChoice& Choice() const { return fChoice; }
    bool Start() { return StartPlugin(fChoice.kind, fChoice.path, fChoice.module); }
    // Another module of the running plug-in: a projectM pack switches its preset in place,
    // others start again.
    void SelectModule(int module);
    QString LastError() const { return fLastError; }
    // The channel the plug-in follows (0: silence).
    void RenderChannel(uint32_t channel);
    uint32_t Channel() const { return fChannel; }
    void Resize(int width, int height);
    // The largest picture a plug-in renders; a larger area gets it scaled up (0: no cap).
    void SetMaxRenderSize(int width, int height);
    QSize MaxRenderSize() const { return QSize(fMaxWidth, fMaxHeight); }
    // A left click in the area, in the picture's pixels: a plug-in of ours gets it, a
    // projectM pack moves on to its next preset. The views pass their own clicks here.
    void Click(int x, int y);
    // The chosen plug-in's settings: projectM's dialog, or a plug-in of ours's own, whether
    // it runs or not (one that does not run is loaded for the dialog alone).
    void Configure();
    // The widget shown: ours for our ABI, the add-on's for projectM; null when none runs.
    QWidget* ShownView() const;
    TVisView* View() const { return fView; }
    // Where the projectM add-on keeps its settings.
    QString SettingsFile;
    int FramesPerSecond = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TCommand {
        enum { Resize, Click, Configure } kind;
        int a, b;
    };
    void renderLoop();
    void push(TCommand c);
    bool startAddon(const QString& path, int module);
    void configureIdle(const QString& path, int module);
    QSize capped(int width, int height) const;

    TVisPorts fPorts;
    TVisChoice fChoice;
    QString fLastError;
    uint32_t fAddonPlugin = 0;
    QPointer<QWidget> fAddonView;
    int fMaxWidth = 0, fMaxHeight = 0;
    void* fLib = nullptr;
    const OrvVisDescriptor* fDesc = nullptr;
    void* fInstance = nullptr;
    QPointer<TVisView> fView;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<uint32_t> fChannel{0};
    std::mutex fCommandMutex;
    std::vector<TCommand> fCommands;
    uint32_t fWidth = 400, fHeight = 170;
};
