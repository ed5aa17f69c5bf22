#pragma once
// When the chosen visualisation plug-in runs: while something plays, the visualizer is in
// sight (shown, the main window not minimised) and no video holds the picture. Everything
// else stops it, so nothing draws unseen; it starts again on restore or show.

#include "VisHost.h"

#include <QObject>
#include <QPointer>
#include <functional>

struct TVisDriverPorts {
    std::function<bool()> visualizerShown;
    std::function<bool()> mainMinimized;
    std::function<bool()> videoPlaying;
    std::function<uint32_t()> channel; // the main window's channel, 0 none
    std::function<void(const QString&)> log;
};

class TVisDriver : public QObject {
    Q_OBJECT
public:
    TVisDriver(TVisHost& host, TVisDriverPorts ports, QObject* parent = nullptr);

    void PlaybackStarted(); // a new stream plays: the plug-in follows it
    void PlaybackStopped();
    // Starts or stops the plug-in as the state now asks.
    void Update();
    // The options page chose another plug-in or module: what ran goes, the new one starts
    // when wanted.
    void ChoiceChanged();
    // Show, hide, minimise and restore of these windows run Update (after the event).
    void Watch(QWidget* visualizer, QWidget* main);
    bool Wanted() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    TVisHost& host_;
    TVisDriverPorts ports_;
    QPointer<QWidget> visualizer_, main_;
    bool playing_ = false;
    bool updateQueued_ = false;
    QString lastError_;
};
