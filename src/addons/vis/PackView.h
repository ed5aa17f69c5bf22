#pragma once
// The projectM side of the visualisation add-on, in a module of its own (orv_vis_gl.so) that
// orv_vis.so loads when the first pack starts: projectM brings OpenGL and OpenMP along, which
// no process should carry until it draws.

#include "Engine.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <QSettings>
#include <QSize>
#include <algorithm>

// A pack's presets, sorted by name; their files are checked only by projectM when chosen.
inline QFileInfoList Presets(const QString& folder) {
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

// A running pack: the widget that shows what projectM draws.
class TPackView {
public:
    virtual ~TPackView() = default;
    virtual QWidget* Widget() = 0; // deleting it ends the pack
    virtual void SetChannel(HORVCHANNEL ch) = 0;
    virtual bool SelectPreset(uint32_t module) = 0;
    virtual void SetCap(QSize cap) = 0;
    virtual void SetOptions(const TVisOptions& o) = 0;
    virtual void Click(int x, int y) = 0; // a left click in the area, in its own pixels
};

extern "C" {
typedef TPackView* (*TOrvVisCreatePackViewProc)(const QString* pack, uint32_t module, QSize cap,
                                                const TVisOptions* options);
}
#define ORV_VIS_CREATE_PACK_VIEW "OrvVisCreatePackView"
