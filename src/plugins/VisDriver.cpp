/*
 * Turns playback and window events into start and stop calls on a TVisHost, reading every
 * condition through the ports at the moment of the check. PlaybackStarted, PlaybackStopped,
 * ChoiceChanged and the event filter all lead to Update, which acts only when Wanted and Running
 * differ. A missing port gives the permissive answer: no visualizerShown counts as shown, no
 * mainMinimized as not minimised.
 */
#include "VisDriver.h"

#include <QEvent>
#include <QTimer>

TVisDriver::TVisDriver(TVisHost& host, TVisDriverPorts ports, QObject* parent)
    : QObject(parent), host_(host), ports_(std::move(ports)) {}

bool TVisDriver::Wanted() const {
    if (!playing_ || host_.Choice().kind == kVisKindNone) return false;
    if (ports_.visualizerShown && !ports_.visualizerShown()) return false;
    if (ports_.mainMinimized && ports_.mainMinimized()) return false;
    return !(ports_.videoPlaying && ports_.videoPlaying());
}

void TVisDriver::start() {
    host_.RenderChannel(ports_.channel ? ports_.channel() : 0);
    // Success clears the remembered error, so a later failure with the same text is logged again.
    if (host_.Start()) {
        lastError_.clear();
        return;
    }
    const QString why = host_.LastError();
    // Said once: the same refusal comes back at every new stream.
    if (!why.isEmpty() && why != lastError_ && ports_.log)
        ports_.log("Visualisation plug-in not started, the oscilloscope shows instead: " + why);
    lastError_ = why;
}

void TVisDriver::Update() {
    updateQueued_ = false;
    const bool want = Wanted();
    if (want && !host_.Running())
        start();
    else if (!want && host_.Running())
        host_.StopPlugin();
}

void TVisDriver::PlaybackStarted() {
    playing_ = true;
    // A running plug-in is pointed at the new channel here, because Update leaves a wanted,
    // running plug-in alone.
    if (host_.Running())
        host_.RenderChannel(ports_.channel ? ports_.channel() : 0);
    Update();
}

void TVisDriver::PlaybackStopped() {
    playing_ = false;
    Update();
}

void TVisDriver::ChoiceChanged() {
    // Stopping first makes Update start the new choice even when the old one was wanted and
    // running.
    host_.StopPlugin();
    lastError_.clear();
    Update();
}

void TVisDriver::Watch(QWidget* visualizer, QWidget* main) {
    visualizer_ = visualizer;
    main_ = main;
    if (visualizer) visualizer->installEventFilter(this);
    if (main) main->installEventFilter(this);
}

bool TVisDriver::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    const bool relevant = (watched == visualizer_ && (t == QEvent::Show || t == QEvent::Hide)) ||
                          (watched == main_ && t == QEvent::WindowStateChange);
    // After the event: the window's state is settled by then.
    if (relevant && !updateQueued_) {
        updateQueued_ = true;
        // The flag folds several events into one queued Update, which clears it when it runs.
        QTimer::singleShot(0, this, [this] { Update(); });
    }
    return QObject::eventFilter(watched, event);
}
