/*
 * Holds the options window's logic that needs no widgets. This covers the combo-box item lists and
 * the value behind each row, reading and writing the saved settings with range checks, turning
 * slider positions into engine flags and labels, building device rows, and splitting a proxy
 * password out of the stored proxy text. TOptionsSettings::Read repairs every integer it reads, so
 * the window can use each value directly as a row or slider position. Write stores all of them
 * except the output row back under the same Options keys. Row numbers in the value functions
 * follow the order of the matching item lists.
 */
#include "OptionsLogic.h"
#include "Formatting.h"
#include "IniFile.h"
#include "OptionsLang.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {
const QString kOptions = QStringLiteral("Options");

// A list index: outside 0..count-1 the key's fallback.
int listIndex(int value, int count, int fallback) {
    return value >= 0 && value < count ? value : fallback;
}

// Negative values and values above 0xFFFFFF fall back to def, which is the field's built-in value.
uint32_t colour(const TIniFile& ini, const QString& key, uint32_t def) {
    const int v = ini.ReadInteger(kOptions, key, int(def));
    // A colour is 0x00BBGGRR; anything else is not one.
    return v >= 0 && v <= 0xFFFFFF ? uint32_t(v) : def;
}
} // namespace

QStringList FrequencyItems() {
    return {"192000 Hz", "96000 Hz", "48000 Hz", "44100 Hz", "22050 Hz", "11025 Hz"};
}

// Rows follow FrequencyItems. Any other row gives 48000, which is row 2 and also the
// ComboFrequency default.
int FrequencyAt(int row) {
    static const int kRates[] = {192000, 96000, 48000, 44100, 22050, 11025};
    return row >= 0 && row < 6 ? kRates[row] : 48000;
}

QStringList ScreenResItems() {
    return {"320X240", "512x384", "640x480", "800x600", "1024x768", "1280x1024"};
}

// Rows follow ScreenResItems. Outside them, row 3 (800x600) is used, which matches the ScreenRes
// default.
QSize VisRenderCap(int row) {
    static const QSize kSizes[] = {{320, 240},  {512, 384},  {640, 480},
                                   {800, 600},  {1024, 768}, {1280, 1024}};
    return kSizes[row >= 0 && row < int(std::size(kSizes)) ? row : 3];
}

QStringList VisTypeItems() {
    // The kind numbers are the visualisation host's: none, projectM packs, our own plug-ins.
    return {LangText(SNone), "projectM", "Orvessa plug-ins"};
}

QStringList FormatItems() { return {"Wav", "Mp3", "Ogg", "Flac"}; }
QStringList BitLengthItems() { return {"8 bits", "16 bits", "24 bits", "32 bits"}; }

TOptionsSettings TOptionsSettings::Read(const TIniFile& ini, const TListSizes& sizes) {
    TOptionsSettings s;
    // Every integer has a default, so a missing key reads the same as on a fresh install.
    const auto num = [&](const char* key, int def) { return ini.ReadInteger(kOptions, key, def); };
    const auto within = [&](const char* key, int def, int lo, int hi) {
        return std::clamp(num(key, def), lo, hi);
    };
    s.TabIndex = listIndex(num("TabIndex", 0), kPageCount, 0);
    s.ComboFrequency = listIndex(num("ComboFrequency", 2), 6, 2);
    // A fallback of -1 means no soundfont is chosen. With zero soundfonts, every stored value
    // becomes -1.
    s.MidiFont = listIndex(num("MidiFont", 0), sizes.soundfonts, -1);
    // Here out-of-range numbers are pulled to the nearest end. For example, a stored 100 is read
    // as 150, and 9000 as 3000.
    s.BufferLenght = within("BufferLenght", 500, 150, 3000);
    s.FadingTime = within("FadingTime", 0, 0, 5000);
    s.PlaybMode = within("PlaybMode", 2, 0, 2);
    s.SurroundMode = within("SurroundMode", 2, 0, 2);
    s.RampingMode = within("RampingMode", 1, 0, 2);
    s.DspSelection = listIndex(num("DspSelection", 0), sizes.dspPlugins, 0);
    s.DspModuleSelection = listIndex(num("DspModuleSelection", 0), sizes.dspModules, 0);
    s.Hue = within("Hue", 0, 0, 360);
    s.Saturation = within("Saturation", 0, -100, 100);
    s.SpectrumBarsColor = colour(ini, "SpectrumBarsColor", s.SpectrumBarsColor);
    s.SpectrumTopsColor = colour(ini, "SpectrumTopsColor", s.SpectrumTopsColor);
    s.CircleColor = colour(ini, "CircleColor", s.CircleColor);
    s.OscilloscopeColor = colour(ini, "OscilloscopeColor", s.OscilloscopeColor);
    // If several saved flags are true, the first in line, bar, dot order wins. If none is true,
    // line mode is used.
    s.VisualizationLineMode = ini.ReadBool(kOptions, "VisualizationLineMode", true);
    s.VisualizationBarMode = ini.ReadBool(kOptions, "VisualizationBarMode", false);
    s.VisualizationDotMode = ini.ReadBool(kOptions, "VisualizationDotMode", false);
    // The three are radio buttons: exactly one holds.
    s.SetDrawingMode(s.DrawingMode());
    s.ScreenRes = listIndex(num("ScreenRes", 3), 6, 3);
    // Without visualisation, the type is forced to row 0 whatever was saved.
    s.VisType = sizes.visualizationAvailable ? listIndex(num("VisType", 0), int(VisTypeItems().size()), 0) : 0;
    s.PlgSelect = listIndex(num("PlgSelect", 0), sizes.visPlugins, 0);
    s.ModSelect = listIndex(num("ModSelect", 0), sizes.visModules, 0);
    s.Icon = within("Icon", 0, 0, 3);
    s.MinimizeToTray = ini.ReadBool(kOptions, "MinimizeToTray", false);
    s.NotificationsEnabled = ini.ReadBool(kOptions, "NotificationsEnabled", false);
    s.InputBits = listIndex(num("InputBits", 1), 4, 1);
    s.Quality = within("Quality", 0, 0, 2);
    s.Format = listIndex(num("Format", 1), 4, 1);
    s.IsDirectConnection = ini.ReadBool(kOptions, "IsDirectConnection", true);
    // The proxy text is cut to 1024 characters, whatever length was stored.
    s.ProxyName = ini.ReadString(kOptions, "ProxyName", DefaultProxyName()).left(1024);
    s.LoadSkins = ini.ReadString(kOptions, "LoadSkins", "");
    // Only negative values are corrected here. There is no upper bound.
    s.Lang = std::max(0, num("Lang", 0));
    // SelectedOutput is stored 1-based in the Playback section, while the row is 0-based. For
    // example, a stored 1 gives row 0, and a stored 0 gives -1, which becomes row 0 by fallback.
    s.OutputRow = listIndex(ini.ReadInteger("Playback", "SelectedOutput", 1) - 1, sizes.outputs, 0);
    return s;
}

void TOptionsSettings::Write(TIniFile& ini) const {
    const auto num = [&](const char* key, int v) { ini.WriteInteger(kOptions, key, v); };
    const auto flag = [&](const char* key, bool v) { ini.WriteBool(kOptions, key, v); };
    num("TabIndex", TabIndex);
    num("ComboFrequency", ComboFrequency);
    num("MidiFont", MidiFont);
    num("BufferLenght", BufferLenght);
    num("FadingTime", FadingTime);
    num("PlaybMode", PlaybMode);
    num("SurroundMode", SurroundMode);
    num("RampingMode", RampingMode);
    num("DspSelection", DspSelection);
    num("DspModuleSelection", DspModuleSelection);
    num("Hue", Hue);
    num("Saturation", Saturation);
    num("SpectrumBarsColor", int(SpectrumBarsColor));
    num("SpectrumTopsColor", int(SpectrumTopsColor));
    num("CircleColor", int(CircleColor));
    num("OscilloscopeColor", int(OscilloscopeColor));
    flag("VisualizationLineMode", VisualizationLineMode);
    flag("VisualizationBarMode", VisualizationBarMode);
    flag("VisualizationDotMode", VisualizationDotMode);
    num("ScreenRes", ScreenRes);
    num("VisType", VisType);
    num("PlgSelect", PlgSelect);
    num("ModSelect", ModSelect);
    num("Icon", Icon);
    flag("MinimizeToTray", MinimizeToTray);
    flag("NotificationsEnabled", NotificationsEnabled);
    num("InputBits", InputBits);
    num("Quality", Quality);
    num("Format", Format);
    flag("IsDirectConnection", IsDirectConnection);
    ini.WriteString(kOptions, "ProxyName", ProxyName);
    ini.WriteString(kOptions, "LoadSkins", LoadSkins);
    num("Lang", Lang);
}

int TOptionsSettings::DrawingMode() const {
    if (VisualizationLineMode) return 0;
    if (VisualizationBarMode) return 1;
    if (VisualizationDotMode) return 2;
    return 0;
}

void TOptionsSettings::SetDrawingMode(int mode) {
    VisualizationLineMode = mode == 0;
    VisualizationBarMode = mode == 1;
    VisualizationDotMode = mode == 2;
}

// Allows up to 5000 ms, while Read clamps the saved buffer to 3000.
int EngineBufferLength(int ms) { return std::clamp(ms, 150, 5000); }

// Positions other than 1 and 2 give no flag, so OR-ing in the result for position 0 changes
// nothing.
uint32_t FastProWayFlag(int position) {
    return position == 1 ? 0x4000 : position == 2 ? 0x2000 : 0;
}
uint32_t SurroundFlag(int position) { return position == 1 ? 0x800 : position == 2 ? 0x1000 : 0; }
uint32_t RampingFlag(int position) { return position == 1 ? 0x200 : position == 2 ? 0x400 : 0; }

QString BufferLabel(int ms) { return LangText(SBuffer) + " : " + FormatDuration(ms); }
QString FadingLabel(int ms) { return LangText(SFadeTime) + " : " + FormatDuration(ms); }

// Any position other than 1 or 2 reads as Normal.
QString PlaybackModeLabel(int position) {
    if (position == 1) return LangText(SPlaybackMode) + " : PT1";
    if (position == 2) return LangText(SPlaybackMode) + " : FT2";
    return LangText(SPlaybackMode) + " : " + LangText(SNormal);
}

// Any position other than 1 or 2 reads as Off.
QString SurroundLabel(int position) {
    if (position == 1 || position == 2)
        return LangText(SSurround) + " : " + QString::number(position);
    return LangText(SSurround) + " : " + LangText(SOff);
}

QString RampingLabel(int position) {
    if (position == 1) return LangText(SRamping) + " : " + LangText(SNormal);
    if (position == 2) return LangText(SRamping) + " : " + LangText(SSensitive);
    return LangText(SRamping) + " : " + LangText(SOff);
}

// Values within 9 of zero snap to 0. For example, 7 becomes 0, and -10 stays -10.
int SnapSaturation(int value) { return value > -10 && value < 10 ? 0 : value; }

std::vector<TDeviceRow> OutputRows(const std::vector<TDeviceEntry>& devices) {
    std::vector<TDeviceRow> rows;
    for (const TDeviceEntry& d : devices)
        if (d.flags & kDeviceEnabled) rows.push_back({d.number, d.name, d.id, d.name});
    return rows;
}

std::vector<TDeviceRow> InputRows(const std::vector<TDeviceEntry>& devices, int* selected) {
    std::vector<TDeviceRow> rows;
    int chosen = -1;
    for (const TDeviceEntry& d : devices) {
        if (!(d.flags & kDeviceEnabled) || (d.flags & kDeviceLoopback)) continue;
        // The first usable device is chosen until a device flagged default appears, and a later
        // default replaces an earlier one. With no usable device, *selected is -1.
        if (chosen < 0 || (d.flags & kDeviceDefault)) chosen = int(rows.size());
        rows.push_back({d.number, d.name, d.id, InputDescription(d.name, d.flags)});
    }
    if (selected) *selected = chosen;
    return rows;
}

// A non-empty id is matched first. Only when no row has that id does the number decide. Returns -1
// when neither matches.
int FindDeviceRow(const std::vector<TDeviceRow>& rows, int number, const QString& id) {
    if (!id.isEmpty())
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return int(i);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].number == number) return int(i);
    return -1;
}

QString InputKindText(uint32_t flags) {
    // Only the top byte of flags chooses the text, and the lower 24 bits are ignored.
    switch (flags >> 24) {
    case 0x02: return LangText(SInputPcSpeaker);
    case 0x03: return LangText(SInputLineIn);
    case 0x05:
    case 0x06: return LangText(SInputMicro);
    case 0x07: return LangText(SInputPhone);
    case 0x08:
    case 0x09: return LangText(SInputDigital);
    default: return LangText(SInputUndefined);
    }
}

QString InputDescription(const QString& name, uint32_t flags) {
    const QString kind = InputKindText(flags);
    // An empty name shows only the kind.
    return name.isEmpty() ? kind : name + " (" + kind + ")";
}

// Splits "user:pass@host" into "user@host" and "pass", at the last '@' and the first ':' before
// it. For example, "a:b:c@h" gives "a@h" and "b:c". Without an '@', or without a ':' before it,
// the text is returned whole with no password.
TProxyText SplitProxyPassword(const QString& proxy) {
    const int at = proxy.lastIndexOf('@');
    if (at < 0) return {proxy, {}};
    const QString credentials = proxy.left(at);
    const int colon = credentials.indexOf(':');
    if (colon < 0) return {proxy, {}};
    return {credentials.left(colon) + proxy.mid(at), credentials.mid(colon + 1)};
}

// Reverses SplitProxyPassword by putting ":password" before the last '@'. With no '@', or with an
// empty password, the stored text is returned unchanged.
QString JoinProxyPassword(const QString& stored, const QString& password) {
    const int at = stored.lastIndexOf('@');
    if (at < 0 || password.isEmpty()) return stored;
    return stored.left(at) + ":" + password + stored.mid(at);
}

// This fixed text does not go through LangText, so it stays in English in every language.
QString ShortcutMemoText() {
    return QStringLiteral(
        "To execute a command, always combine Ctrl + Alt + command.\n"
        "----------------------------------------\n"
        "Commands section\n"
        "----------------------------------------\n"
        "Play = Insert or X\n"
        "Pause = Home or C\n"
        "Stop = Page Up or V\n"
        "Back = Left or Z\n"
        "Forward = Right or B\n"
        "Volume +5% = Up\n"
        "Volume -5% = Down\n"
        "Start / Stop Record = R\n"
        "Load File = L\n"
        "----------------------------------------\n"
        "Show/Hide section\n"
        "----------------------------------------\n"
        "Magnifier = M\n"
        "Playlist = A\n"
        "Equalizer = S\n"
        "Visualizer = D\n"
        "MediaLibrary = F\n");
}
