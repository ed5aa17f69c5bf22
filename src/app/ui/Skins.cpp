/*
 * Provides skins, each a name plus a set of colours. A skin is either one of three built into the
 * program or a style sheet file in the skins folder laid over the second built-in entry's colours.
 * AdjustSkin shifts the hue and saturation of every colour, SkinStyleSheet turns the colours into
 * one application style sheet with the file's extra rules appended last, and SkinIconColor picks
 * the icon tint from how dark the text colour is.
 */
#include "Skins.h"
#include "CommonProc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const TSkin kBuiltIn[] = {
    {"Garnet II (internal)",
     QColor(0x2b, 0x14, 0x18),
     QColor(0x4a, 0x1c, 0x24),
     QColor(0x1e, 0x0e, 0x11),
     QColor(0xf0, 0xdc, 0xdc),
     QColor(0xb0, 0x30, 0x40),
     QColor(0x70, 0x30, 0x38),
     QColor(0x3a, 0x18, 0x1e),
     {}},
    {"graphite (internal)",
     QColor(0x35, 0x37, 0x3a),
     QColor(0x45, 0x48, 0x4c),
     QColor(0x26, 0x28, 0x2b),
     QColor(0xe6, 0xe6, 0xe6),
     QColor(0x3d, 0x7e, 0xc8),
     QColor(0x5a, 0x60, 0x68),
     QColor(0x2e, 0x30, 0x33),
     {}},
    {"WMP11 (internal)",
     QColor(0xe8, 0xee, 0xf4),
     QColor(0xc8, 0xd6, 0xe6),
     QColor(0xff, 0xff, 0xff),
     QColor(0x10, 0x20, 0x30),
     QColor(0x33, 0x99, 0xff),
     QColor(0xb8, 0xc8, 0xd8),
     QColor(0xff, 0xff, 0xe8),
     {}},
};

// Rotates the hue by the given degrees and scales saturation by the given percent, clamped to
// 0..255. Saturation 100 becomes 150 at +50 and 0 at -150. Colours without a hue get hue 0 and
// saturation 0, so greys stay grey.
QColor adjust(const QColor& c, int hue, int saturation) {
    int h, s, l, a;
    c.getHsl(&h, &s, &l, &a);
    if (h >= 0) h = (h + hue) % 360;
    s = qBound(0, s + s * saturation / 100, 255);
    return QColor::fromHsl(h < 0 ? 0 : h, h < 0 ? 0 : s, l, a);
}

// Packs red into the low byte, then green, then blue, the form passed to IsDarkColor.
uint32_t colorRef(const QColor& c) {
    return uint32_t(c.red() | c.green() << 8 | c.blue() << 16);
}
} // namespace

QStringList BuiltInSkinNames() {
    QStringList names;
    for (const TSkin& s : kBuiltIn)
        names << s.name;
    return names;
}

// Built-in names match regardless of case and win over a file of the same name. Otherwise the skin
// is name.qss in the folder, read as UTF-8; the function returns false, leaving skin untouched,
// when that file cannot be opened.
bool FindSkin(const QString& name, const QString& skinsFolder, TSkin* skin) {
    for (const TSkin& s : kBuiltIn)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            *skin = s;
            return true;
        }
    QFile f(QDir(skinsFolder).filePath(name + ".qss"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    *skin = kBuiltIn[1];
    skin->name = name;
    skin->extraStyleSheet = QString::fromUtf8(f.readAll());
    return true;
}

TSkin AdjustSkin(const TSkin& skin, int hue, int saturation) {
    TSkin r = skin;
    for (QColor* c : {&r.window, &r.panel, &r.base, &r.fontColor, &r.highlightFocused,
                      &r.highlightUnfocused, &r.activeEdit})
        *c = adjust(*c, hue, saturation);
    return r;
}

QString SkinStyleSheet(const TSkin& s) {
    const auto n = [](const QColor& c) { return c.name(); };
    // The placeholders are: %1 window, %2 text, %3 panel, %4 base, %5 focused highlight, %6
    // focused line edit, %7 unfocused highlight, and %8 black or white chosen against the focused
    // highlight. The extra sheet comes last, so its rules override earlier ones of equal
    // specificity.
    return QString("QWidget { background-color: %1; color: %2; }"
                   "QWidget#TopPanel, QGroupBox { background-color: %3; }"
                   "QWidget#TopPanel QLabel, QWidget#TopPanel QToolButton { background: transparent; }"
                   "QPlainTextEdit, QListView, QTreeView, QTableView, QLineEdit { "
                   "background-color: %4; "
                   "selection-background-color: %5; }"
                   "QLineEdit:focus { background-color: %6; }"
                   "QProgressBar { border: 1px solid %3; text-align: center; }"
                   "QProgressBar::chunk { background-color: %5; }"
                   // Menus: the item under the pointer must stand out, and a border keeps
                   // a menu apart from a window of the same colour.
                   "QMenu { border: 1px solid %7; }"
                   "QMenu::item { padding: 3px 24px 3px 24px; background: transparent; }"
                   "QMenu::item:selected { background-color: %5; color: %8; }"
                   "QMenu::item:disabled { color: %7; }"
                   "QMenu::separator { height: 1px; background: %7; margin: 3px 6px; }")
               .arg(n(s.window), n(s.fontColor), n(s.panel), n(s.base), n(s.highlightFocused),
                    n(s.activeEdit), n(s.highlightUnfocused),
                    IsDarkColor(colorRef(s.highlightFocused)) ? QStringLiteral("#ffffff")
                                                               : QStringLiteral("#000000")) +
           s.extraStyleSheet;
}

QColor SkinIconColor(const TSkin& skin) {
    // Dark text sits on a light skin: icons take a darker, greyer focused highlight.
    if (IsDarkColor(colorRef(skin.fontColor))) {
        int h, s, l;
        skin.highlightFocused.getHsl(&h, &s, &l);
        // Saturation is cut to 45% and lightness to 80%, so s 200 and l 150 become 90 and 120.
        return QColor::fromHsl(h < 0 ? 0 : h, int(s * 0.45), int(l * 0.8));
    }
    // Light text on a dark skin: a pale mix, three parts white and one part highlight.
    const QColor u = skin.highlightUnfocused;
    // Each channel is (255·191 + c·64) / 256, truncated; an unfocused highlight channel of 0x5a
    // (90) gives 212.
    return QColor((255 * 191 + u.red() * 64) / 256, (255 * 191 + u.green() * 64) / 256,
                  (255 * 191 + u.blue() * 64) / 256);
}
