#pragma once
// System-wide hot keys. On X11 each key of the table is grabbed on the root window by keysym
// (so it does not depend on the system's key names), with and without Caps Lock and Num Lock.
// A key another program holds registers nothing and is logged. On Wayland the desktop's
// global-shortcuts portal is asked instead, when there is one; otherwise the player runs
// without hot keys and says so in the log.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class THotKeyAction {
    PlayItem,
    PauseItem,
    StopItem,
    VolumeUp,   // the volume bar + 5
    VolumeDown, // the volume bar - 5
    PlayPrev,
    PlayNext,
    AddFiles,  // the playlist's add-files dialog
    Magnifier, // the playlist window's screen magnifier
    ToggleMute,
    PlayPause, // as the taskbar's play button: play when idle, else pause or resume
};

// X11 modifier bits as key events carry them.
enum : uint16_t {
    HotKeyShift = 1,
    HotKeyLock = 2,
    HotKeyControl = 4,
    HotKeyAlt = 8, // Mod1
};

struct THotKey {
    uint32_t keysym;
    uint16_t modifiers;
    THotKeyAction action;
    const char* name;    // for the log: "Ctrl+Alt+Insert"
    const char* trigger; // the portal's preferred trigger
    bool mediaKey;       // taken only when no other program holds it
};

const std::vector<THotKey>& HotKeyTable();

// The modifiers that make a key press mean something: the lock keys (Caps Lock and the
// modifier Num Lock sits on) and the mouse buttons do not.
uint16_t HotKeyModifiers(uint16_t state, uint16_t numLockMask);
// The row a key with this keysym and modifier state runs; exact, so Ctrl+Alt+Shift+Up and
// AltGr (another modifier) run nothing.
std::optional<THotKeyAction> HotKeyFor(uint32_t keysym, uint16_t state, uint16_t numLockMask);

using TGlobalKeysLog = std::function<void(const QString&)>;
class TShortcutPortal;

class TGlobalKeys : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class TBackend { None, X11, Portal };

    explicit TGlobalKeys(TGlobalKeysLog log, QObject* parent = nullptr);
    ~TGlobalKeys() override; // the grabs go with it

    // Registers the table with whatever the display offers.
    void Start();
    TBackend Backend() const { return backend_; }
    // The names of the rows that took (X11: grabbed; portal: bound), in table order.
    QStringList Registered() const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Activated(THotKeyAction action);

private:
    bool startX11();
    void stopX11();

    struct TGrab {
        uint8_t keycode;
        uint16_t modifiers;
        THotKeyAction action;
        size_t row;
    };
    TGlobalKeysLog log_;
    TBackend backend_ = TBackend::None;
    void* connection_ = nullptr; // xcb_connection_t*, Qt's own
    std::vector<uint32_t> roots_;
    uint16_t numLockMask_ = 0;
    std::vector<TGrab> grabs_;
    std::unique_ptr<TShortcutPortal> portal_;
};
