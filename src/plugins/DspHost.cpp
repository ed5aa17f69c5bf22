/*
 * Keeps at most one loaded DSP plug-in and drives it through the DSP add-on's function table.
 * Apply loads a file, starts a module and hooks it onto a channel, AttachTo moves the hook when a
 * new channel appears, and Clear undoes all three. Inspect reads a file's name and modules through
 * separate info calls. Control values travel as semicolon-joined text and are matched back to
 * controls by position.
 */
#include "DspHost.h"

#include "AddonLoader.h"
#include "AddonWadsp.h"

#include <QFileInfo>

// Stop, GetChannel and the control functions are not required here; each is checked where it is
// called.
bool TDspHost::Available() {
    return WadspAvailable && WadspAddon.PluginInfoLoad && WadspAddon.Start &&
           Addon.WADSP_ChannelSetDSP && WadspAddon.ChannelRemoveDSP && WadspAddon.FreeDSP;
}

TDspInfo TDspHost::Inspect(const QString& path) {
    TDspInfo info;
    if (!Available() || !QFileInfo(path).isFile()) return info;
    // The name and module queries below read what this call loaded, and PluginInfoFree releases
    // it; a failed load returns info with accepted still false.
    if (!WadspAddon.PluginInfoLoad(QFile::encodeName(path).constData())) return info;
    info.accepted = true;
    info.name = QString::fromUtf8(WadspAddon.PluginInfoGetName());
    const uint32_t n = WadspAddon.PluginInfoGetModuleCount();
    for (uint32_t i = 0; i < n; ++i) {
        info.modules << QString::fromUtf8(WadspAddon.PluginInfoGetModuleName(i));
        info.usable << bool(WadspAddon.PluginInfoGetModuleFlags(i) & ORV_DSP_MODULE_USABLE);
    }
    WadspAddon.PluginInfoFree();
    return info;
}

bool TDspHost::Apply(const QString& path, int module, HORVCHANNEL channel) {
    // The old plug-in goes first, so a failed Apply leaves nothing loaded rather than the previous
    // choice.
    Clear();
    if (!Available() || !QFileInfo(path).isFile()) return false;
    fPlugin = Addon.WADSP_Load(QFile::encodeName(path).constData(), 5, 5, 100, 100, nullptr);
    if (!fPlugin) return false;
    fPath = path;
    if (!StartModule(module)) {
        Clear();
        return false;
    }
    AttachTo(channel);
    return true;
}

bool TDspHost::StartModule(int module) {
    if (!fPlugin || module < 0) return false;
    if (!WadspAddon.Start(fPlugin, uint32_t(module), 0)) return false;
    fModule = module;
    return true;
}

void TDspHost::Clear() {
    if (!fPlugin) return;
    WadspAddon.ChannelRemoveDSP(fPlugin);
    if (WadspAddon.Stop) WadspAddon.Stop(fPlugin);
    WadspAddon.FreeDSP(fPlugin);
    fPlugin = 0;
    fPath.clear();
    fModule = -1;
    fChannel = 0;
}

void TDspHost::AttachTo(HORVCHANNEL channel) {
    if (!fPlugin || !channel) return;
    // The same number may be a new channel after the old one was freed: ask the add-on
    // where its hook really is.
    const HORVCHANNEL now = WadspAddon.GetChannel ? WadspAddon.GetChannel(fPlugin) : fChannel;
    if (now == channel && fChannel == channel) return;
    // A refused hook leaves fChannel at 0, so the next AttachTo tries again; without GetChannel,
    // now is fChannel and the stored number alone decides at the check above.
    fChannel = Addon.WADSP_ChannelSetDSP(fPlugin, channel, 0) ? channel : 0;
}

std::vector<TOrvDspControl> TDspHost::Controls() const {
    std::vector<TOrvDspControl> out;
    if (!fPlugin || !WadspAddon.GetControlCount || !WadspAddon.GetControl) return out;
    const uint32_t n = WadspAddon.GetControlCount(fPlugin);
    for (uint32_t i = 0; i < n; ++i) {
        TOrvDspControl c{};
        if (WadspAddon.GetControl(fPlugin, i, &c)) out.push_back(c);
    }
    return out;
}

bool TDspHost::SetControl(int index, float value) {
    return fPlugin && index >= 0 && WadspAddon.SetControl &&
           WadspAddon.SetControl(fPlugin, uint32_t(index), value);
}

QString TDspHost::ControlText() const {
    QStringList parts;
    for (const TOrvDspControl& c : Controls())
        parts << QString::number(double(c.value), 'g', 9);
    return parts.join(';');
}

void TDspHost::ApplyControlText(const QString& text) {
    // Empty parts are dropped before indexing, so "0.5;;1" sets control 1 to 1 rather than control
    // 2; a part that does not parse skips its index.
    const QStringList parts = text.split(';', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const float v = parts[i].toFloat(&ok);
        if (ok) SetControl(i, v);
    }
}

TDspHost& DspHost() {
    static TDspHost host;
    return host;
}
