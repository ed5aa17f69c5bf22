/*
 * Grabs the hot-key table system-wide and turns matching key presses into the Activated signal.
 * Start tries X11 first: startX11 finds the Num Lock modifier, grabs every keycode of each row on
 * every root window under each lock combination, and keeps a row only when all its grabs succeed.
 * It then installs the object as a native event filter, and nativeEventFilter matches presses
 * against grabs_ once the lock bits are stripped. Without X11, a Wayland session hands the table
 * to TShortcutPortal, whose Activated is forwarded. stopX11, run by the destructor, releases the
 * grabs with the same lock combinations used to take them.
 */
#include "GlobalKeys.h"
#include "GlobalKeysPortal.h"

#include <QGuiApplication>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Both modifiers the Ctrl+Alt rows need; a press matches only when exactly these bits remain after
// the locks are stripped.
constexpr uint16_t CtrlAlt = HotKeyControl | HotKeyAlt;
// Every modifier bit a key event can carry (Shift .. Mod5).
constexpr uint16_t KeyModifierBits = 0xff;

// The header keeps the connection as void*, so it need not include xcb; this casts it back.
xcb_connection_t* xcb(void* c) {
    return static_cast<xcb_connection_t*>(c);
}
} // namespace

// Built once on first call and never changed. A row's index is its identity in grabs_ and in the
// portal's shortcut ids, so reordering rows changes those ids.
const std::vector<THotKey>& HotKeyTable() {
    static const std::vector<THotKey> table{
        {XK_Insert, CtrlAlt, THotKeyAction::PlayItem, "Ctrl+Alt+Insert", "CTRL+ALT+Insert", false},
        {XK_Home, CtrlAlt, THotKeyAction::PauseItem, "Ctrl+Alt+Home", "CTRL+ALT+Home", false},
        {XK_Prior, CtrlAlt, THotKeyAction::StopItem, "Ctrl+Alt+Page Up", "CTRL+ALT+Prior", false},
        {XK_Up, CtrlAlt, THotKeyAction::VolumeUp, "Ctrl+Alt+Up", "CTRL+ALT+Up", false},
        {XK_Down, CtrlAlt, THotKeyAction::VolumeDown, "Ctrl+Alt+Down", "CTRL+ALT+Down", false},
        {XK_Left, CtrlAlt, THotKeyAction::PlayPrev, "Ctrl+Alt+Left", "CTRL+ALT+Left", false},
        {XK_Right, CtrlAlt, THotKeyAction::PlayNext, "Ctrl+Alt+Right", "CTRL+ALT+Right", false},
        {XK_l, CtrlAlt, THotKeyAction::AddFiles, "Ctrl+Alt+L", "CTRL+ALT+l", false},
        {XK_m, CtrlAlt, THotKeyAction::Magnifier, "Ctrl+Alt+M", "CTRL+ALT+m", false},
        {XF86XK_AudioMute, 0, THotKeyAction::ToggleMute, "Volume Mute", "XF86AudioMute", true},
        {XF86XK_AudioLowerVolume, 0, THotKeyAction::VolumeDown, "Volume Down",
         "XF86AudioLowerVolume", true},
        {XF86XK_AudioRaiseVolume, 0, THotKeyAction::VolumeUp, "Volume Up",
         "XF86AudioRaiseVolume", true},
        {XF86XK_AudioNext, 0, THotKeyAction::PlayNext, "Next Track", "XF86AudioNext", true},
        {XF86XK_AudioPrev, 0, THotKeyAction::PlayPrev, "Previous Track", "XF86AudioPrev", true},
        {XF86XK_AudioStop, 0, THotKeyAction::StopItem, "Stop Media", "XF86AudioStop", true},
        {XF86XK_AudioPlay, 0, THotKeyAction::PlayPause, "Play/Pause Media", "XF86AudioPlay", true},
    };
    return table;
}

// Keeps the low eight modifier bits, which drops the pointer-button bits, and removes Caps Lock
// and Num Lock. Example: state 0x14 (Control plus Num Lock on Mod2) with numLockMask 0x10 gives
// 0x14 & 0xff & ~0x12 = 0x04, plain Control.
uint16_t HotKeyModifiers(uint16_t state, uint16_t numLockMask) {
    return state & KeyModifierBits & ~uint16_t(HotKeyLock | numLockMask);
}

// Returns the first row whose keysym matches and whose modifiers equal the stripped state exactly.
std::optional<THotKeyAction> HotKeyFor(uint32_t keysym, uint16_t state, uint16_t numLockMask) {
    const uint16_t mods = HotKeyModifiers(state, numLockMask);
    for (const THotKey& k : HotKeyTable())
        if (k.keysym == keysym && k.modifiers == mods) return k.action;
    return std::nullopt;
}

TGlobalKeys::TGlobalKeys(TGlobalKeysLog log, QObject* parent)
    : QObject(parent), log_(std::move(log)) {}

TGlobalKeys::~TGlobalKeys() {
    stopX11();
}

// Does nothing once a backend is chosen. X11 wins whenever Qt exposes an X11 connection; only
// otherwise is the Wayland portal tried.
void TGlobalKeys::Start() {
    if (backend_ != TBackend::None) return;
    if (startX11()) {
        backend_ = TBackend::X11;
        return;
    }
    if (QGuiApplication::platformName().startsWith("wayland")) {
        // Connected before Start so that activations arriving through the portal come out as this
        // object's own Activated.
        portal_ = std::make_unique<TShortcutPortal>(log_);
        connect(portal_.get(), &TShortcutPortal::Activated, this, &TGlobalKeys::Activated);
        // True means only that the portal exists; binding goes on asynchronously, so backend_
        // becomes Portal before any key is bound.
        if (portal_->Start()) {
            backend_ = TBackend::Portal;
            return;
        }
        portal_.reset();
        if (log_) log_("Hot keys are off: no global-shortcuts portal on this Wayland desktop");
        return;
    }
    if (log_)
        log_("Hot keys are off: the display (" + QGuiApplication::platformName() +
             ") offers no system-wide keys");
}

QStringList TGlobalKeys::Registered() const {
    // With a portal, its bound list is returned as is, which stays empty until the desktop
    // answers. On X11 a row has one grab per keycode, so names are deduplicated below.
    if (portal_) return portal_->Registered();
    QStringList names;
    for (const TGrab& g : grabs_)
        if (!names.contains(HotKeyTable()[g.row].name)) names << HotKeyTable()[g.row].name;
    return names;
}

bool TGlobalKeys::startX11() {
    // Null when Qt is not running on X11, which makes Start fall through to the portal.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    connection_ = c;
    // One root per screen; each key is grabbed on all of them.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots_.push_back(it.data->root);

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    // Num Lock sits on whichever modifier the keyboard map puts it (usually Mod2).
    numLockMask_ = 0;
    // The keycode list ends with XCB_NO_SYMBOL and is malloc'd, hence the free below. The modifier
    // map holds 8 modifiers of keycodes_per_modifier entries each. The first modifier holding any
    // Num Lock keycode gives the mask, e.g. index 4 (Mod2) gives 0x10.
    if (xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock)) {
        auto* map = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (map) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
            const int perModifier = map->keycodes_per_modifier;
            for (int mod = 0; mod < 8 && !numLockMask_; ++mod)
                for (int i = 0; i < perModifier; ++i)
                    for (const xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n)
                        if (codes[mod * perModifier + i] == *n) numLockMask_ = uint16_t(1u << mod);
            std::free(map);
        }
        std::free(numLock);
    }
    // X11 matches a grab's modifiers exactly, so each grab is repeated under these lock
    // combinations; without a Num Lock modifier only the first two are used.
    const uint16_t locks[] = {0, HotKeyLock, numLockMask_, uint16_t(HotKeyLock | numLockMask_)};
    const int lockCount = numLockMask_ ? 4 : 2;

    for (size_t row = 0; row < HotKeyTable().size(); ++row) {
        const THotKey& key = HotKeyTable()[row];
        // A keysym can sit on several keycodes; all of them are grabbed.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, key.keysym);
        if (!codes || *codes == XCB_NO_SYMBOL) {
            std::free(codes);
            if (log_) log_(QString("Hot key %1: not on this keyboard, not registered").arg(key.name));
            continue;
        }
        // All requests first, then one round trip settles them all.
        struct TPending {
            xcb_void_cookie_t cookie;
            xcb_window_t root;
            xcb_keycode_t code;
            uint16_t mods;
            bool taken;
        };
        std::vector<TPending> pending;
        // Requests fan out as keycodes × roots × lock combinations; e.g. one keycode, one screen
        // and a Num Lock modifier give four grabs.
        for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
            for (const uint32_t root : roots_)
                for (int l = 0; l < lockCount; ++l) {
                    const uint16_t mods = key.modifiers | locks[l];
                    // The checked variant sends a failure back through xcb_request_check instead
                    // of the event queue.
                    pending.push_back({xcb_grab_key_checked(c, 0, root, mods, *code,
                                                            XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC),
                                       root, *code, mods, true});
                }
        bool held = false;
        for (TPending& p : pending)
            if (xcb_generic_error_t* error = xcb_request_check(c, p.cookie)) {
                held = true;
                std::free(error);
                p.taken = false; // not ours to release
            }
        if (held) {
            // Half a key would work only with some lock states: release the rest.
            for (const TPending& p : pending)
                if (p.taken) xcb_ungrab_key(c, p.code, p.root, p.mods);
            // Flushed right away, since no reply will push the ungrabs out.
            xcb_flush(c);
            if (log_)
                log_(QString("Hot key %1: another program holds it, not registered").arg(key.name));
        } else {
            // Only the row's own modifiers are stored; stopX11 rebuilds the lock bits and
            // nativeEventFilter strips them.
            for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
                grabs_.push_back({*code, key.modifiers, key.action, row});
        }
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    // From here on, KeyPress events reach nativeEventFilter.
    qApp->installNativeEventFilter(this);
    if (log_) log_(QString("Hot keys on X11: %1 of %2 registered")
                       .arg(Registered().size())
                       .arg(HotKeyTable().size()));
    // True even when no row was grabbed: X11 stays the backend and the portal is not tried.
    return true;
}

void TGlobalKeys::stopX11() {
    // Nothing to undo when X11 never started; clearing connection_ at the end makes a second call
    // a no-op.
    if (!connection_) return;
    if (qApp) qApp->removeNativeEventFilter(this);
    xcb_connection_t* c = xcb(connection_);
    // All four lock combinations are released; when numLockMask_ is 0 the last two repeat the
    // first two.
    for (const TGrab& g : grabs_)
        for (const uint32_t root : roots_)
            for (const uint16_t locks : {uint16_t(0), uint16_t(HotKeyLock), numLockMask_,
                                         uint16_t(HotKeyLock | numLockMask_)})
                xcb_ungrab_key(c, g.keycode, root, g.modifiers | locks);
    // Sends the queued ungrabs, which have no replies to force them out.
    xcb_flush(c);
    grabs_.clear();
    connection_ = nullptr;
}

bool TGlobalKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (grabs_.empty() || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event another client sent with SendEvent; masking it
    // lets such presses match too.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    // The grabs are on root windows, so a grabbed press names a root as its event window.
    if (std::find(roots_.begin(), roots_.end(), key->event) == roots_.end()) return false;
    const uint16_t mods = HotKeyModifiers(key->state, numLockMask_);
    for (const TGrab& g : grabs_)
        if (g.keycode == key->detail && g.modifiers == mods) {
            // Returning true consumes the press, so Qt does not deliver it further.
            emit Activated(g.action);
            return true;
        }
    return false;
}
