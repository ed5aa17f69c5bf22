#pragma once
// The one DSP plug-in that runs, shared by the options page (which chooses it) and the main
// window (which puts it on every new channel). Talks to the DSP add-on; without the add-on
// every call does nothing.

#include "AddonWadsp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// What the page shows of a plug-in file.
struct TDspInfo {
    bool accepted = false;
    QString version = "0.0.0"; // LADSPA libraries carry no version
    QString name;
    QStringList modules;
    QList<bool> usable; // per module: a layout the host can run
};

class TDspHost {
public:
    static bool Available();
    static TDspInfo Inspect(const QString& path);

    // Loads `path`, starts `module` and puts it on `channel` (0: none yet). False when the
    // file is not a plug-in or the module cannot run; nothing is loaded then.
    bool Apply(const QString& path, int module, HORVCHANNEL channel);
    bool StartModule(int module);
    // Takes the plug-in off its channel, stops and frees it.
    void Clear();
    // A new channel: the plug-in moves onto it (nothing when it is there already).
    void AttachTo(HORVCHANNEL channel);

    bool Loaded() const { return fPlugin != 0; }
    uint32_t Plugin() const { return fPlugin; }
    QString Path() const { return fPath; }
    int Module() const { return fModule; }
    HORVCHANNEL Channel() const { return fChannel; }

    std::vector<TOrvDspControl> Controls() const;
    bool SetControl(int index, float value);
    // The control values as text ("0.5;1") and back, for the settings file.
    QString ControlText() const;
    void ApplyControlText(const QString& text);

private:
    uint32_t fPlugin = 0;
    QString fPath;
    int fModule = -1;
    HORVCHANNEL fChannel = 0;
};

// The program's one host.
TDspHost& DspHost();
