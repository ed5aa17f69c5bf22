#pragma once
// The program's icons: one-colour SVG drawings compiled in as resources (":/icons/<id>.svg"),
// painted in the skin's blend colour at whatever size and pixel ratio a button asks for.
// The colour is read when the icon is painted, so a skin or hue change only has to repaint.

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>
#include <vector>

class QAbstractButton;

namespace SkinIcons {

// The icon lists; each has its own design size, the font glyphs their own colour.
enum class TIconList { Border, Player, LargePlayer, Library, Font };

struct TIconEntry {
    const char* id;
    TIconList list;
};

// Every icon, list by list.
const std::vector<TIconEntry>& All();
QSize DesignSize(TIconList list);
// The list an id belongs to; false for an unknown id.
bool ListOf(const QString& id, TIconList* list);
QString ResourcePath(const QString& id);

// An icon that paints itself in the current colour of its list; a null icon for an unknown id.
QIcon Icon(const QString& id);
// The drawing at that size in device pixels, in color (disabled: faded).
QImage Render(const QString& id, const QSize& pixels, const QColor& color);

// The blend colour of the border, player, large-player and library lists.
void SetColor(const QColor& color);
QColor Color();
// The colour of the font glyphs (white until set).
void SetFontColor(const QColor& color);
QColor FontColor();

// Gives the button that icon instead of any text, and repaints it whenever a colour changes.
// The icon size: iconSize when valid, else the size the button had from an earlier call, else
// the list's design size.
void Set(QAbstractButton* button, const QString& id, QSize iconSize = {});
// The id a button shows, "" for none.
QString IdOf(const QAbstractButton* button);

} // namespace SkinIcons
