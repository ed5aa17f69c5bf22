#pragma once
// The options window's rules without its widgets: the stored keys with their defaults and
// fallbacks, the device lists, the module flags, the labels built from language constants,
// the proxy text and the shortcut list.

#include <QString>
#include <QSize>
#include <QStringList>
#include <cstdint>
#include <vector>

class TIniFile;

// Everything section "Options" of config.ini keeps, brought into range on read.
struct TOptionsSettings {
    int TabIndex = 0;
    int ComboFrequency = 2;
    int MidiFont = 0; // -1: no soundfont chosen
    int BufferLenght = 500;
    int FadingTime = 0;
    int PlaybMode = 2;
    int SurroundMode = 2;
    int RampingMode = 1;
    int DspSelection = 0;
    int DspModuleSelection = 0;
    int Hue = 0;
    int Saturation = 0;
    uint32_t SpectrumBarsColor = 9077375; // 0x00BBGGRR
    uint32_t SpectrumTopsColor = 5022441;
    uint32_t CircleColor = 13136665;
    uint32_t OscilloscopeColor = 16297047;
    bool VisualizationLineMode = true;
    bool VisualizationBarMode = false;
    bool VisualizationDotMode = false;
    int ScreenRes = 3;
    int VisType = 0;
    int PlgSelect = 0;
    int ModSelect = 0;
    int Icon = 0;
    bool MinimizeToTray = false;
    bool NotificationsEnabled = false;
    int InputBits = 1;
    int Quality = 0;
    int Format = 1;
    bool IsDirectConnection = true;
    QString ProxyName = DefaultProxyName();
    QString LoadSkins; // written only
    int Lang = 0;      // written only
    // Playback/SelectedOutput minus one: the output list row.
    int OutputRow = 0;

    // How many entries the lists behind the list keys hold when the window reads them;
    // a stored index outside its list takes the key's fallback.
    struct TListSizes {
        int soundfonts = 0;
        int dspPlugins = 0;
        int dspModules = 0;
        int visPlugins = 0;
        int visModules = 0;
        int outputs = 0;
        bool visualizationAvailable = true;
    };

    static QString DefaultProxyName() { return QStringLiteral("proxy.example.net:8080"); }
    static TOptionsSettings Read(const TIniFile& ini, const TListSizes& sizes);
    void Write(TIniFile& ini) const;
    // The drawing mode (0 line, 1 fill, 2 dot) the three mode keys select.
    int DrawingMode() const;
    void SetDrawingMode(int mode);
};

// Fixed lists of the window.
inline constexpr int kPageCount = 9;
QStringList FrequencyItems();  // "192000 Hz" ... "11025 Hz"
int FrequencyAt(int row);      // 48000 for a row outside the list
QStringList ScreenResItems();  // "320X240" ... "1280x1024"
// The largest picture a visualization plug-in renders: the size of that row, 800x600 (the
// stored key's fallback) for a row outside the list.
QSize VisRenderCap(int row);
QStringList VisTypeItems();    // "None", "projectM", "Orvessa plug-ins"
QStringList FormatItems();     // converter output formats
QStringList BitLengthItems();  // converter sample widths

// The buffer length the engine gets: within 150 to 5000 ms.
int EngineBufferLength(int ms);

// Module flags the main window adds when it loads a tracker module, by track-bar position.
uint32_t FastProWayFlag(int position); // 0, 0x4000 (PT1), 0x2000 (FT2)
uint32_t SurroundFlag(int position);   // 0, 0x800, 0x1000
uint32_t RampingFlag(int position);    // 0, 0x200, 0x400
// The labels beside the track bars, in the current language.
QString BufferLabel(int ms);
QString FadingLabel(int ms);
QString PlaybackModeLabel(int position);
QString SurroundLabel(int position);
QString RampingLabel(int position);
// Saturation from the mouse: -9..9 snaps to 0.
int SnapSaturation(int value);

// A device as the engine lists it.
struct TDeviceEntry {
    int number = 0;
    QString name;
    QString id; // the sound server's sink or source name; numbering shifts between runs
    uint32_t flags = 0;
};
// A row of a device list: the device it stands for, not the row position.
struct TDeviceRow {
    int number = 0;
    QString name;
    QString id;
    QString text; // what the row shows
};
inline constexpr uint32_t kDeviceEnabled = 1;
inline constexpr uint32_t kDeviceDefault = 2;
inline constexpr uint32_t kDeviceLoopback = 8;
// Outputs: every enabled device.
std::vector<TDeviceRow> OutputRows(const std::vector<TDeviceEntry>& devices);
// Recording inputs: enabled and not loopback (on the sound server: not a sink's monitor).
// *selected gets the row of the default input, else the first; -1 when there is none.
std::vector<TDeviceRow> InputRows(const std::vector<TDeviceEntry>& devices, int* selected);
// The row of a stored device: by id when it has one (numbers move), else by number; -1.
int FindDeviceRow(const std::vector<TDeviceRow>& rows, int number, const QString& id);
// "name (kind)", or the kind alone for an empty name; the kind is the flags' top byte.
QString InputKindText(uint32_t flags);
QString InputDescription(const QString& name, uint32_t flags);

// The proxy text without its password: "user:pass@server:port" -> "user@server:port".
struct TProxyText {
    QString stored;   // what config.ini keeps
    QString password; // kept in the secret store or for the session only
};
TProxyText SplitProxyPassword(const QString& proxy);
// Puts a password back into a stored proxy text for the connection.
QString JoinProxyPassword(const QString& stored, const QString& password);
// The secret store's key for the password of a proxy stored as "user@server:port".
inline QString ProxySecretKey(const QString& stored) { return "proxy " + stored; }

// The read-only list of Ctrl+Alt shortcuts on the Miscellaneous page.
QString ShortcutMemoText();
