#pragma once
// Runs one visualisation plug-in of our own ABI (OrvVisPlugin.h) into a widget the visualizer
// shows over its video area. Start stops whatever ran before and waits for it; Stop joins the
// rendering thread before it returns, so two plug-ins never draw at once and nothing of a
// stopped one runs on. No plug-in starts while a video plays; kind 0 is the visualizer's own
// oscilloscope.

#include "OrvVisPlugin.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
    // nothing of a plug-in runs (kind 0, video, refused).
    bool StartPlugin(int kind, const QString& path, int module);
    void StopPlugin();
    bool Running() const { return fThread.joinable(); }
    void RenderChannel(uint32_t channel) { fChannel = channel; }
    void Resize(int width, int height);
    void Click(int x, int y);
    void Configure();
    TVisView* View() const { return fView; }
    int FramesPerSecond = 30;

private:
    struct TCommand {
        enum { Resize, Click, Configure } kind;
        int a, b;
    };
    void renderLoop();
    void push(TCommand c);

    TVisPorts fPorts;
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
