/*
 * Builds icons from single-colour SVG resources and paints them in a colour read at paint time.
 * One static state holds the two colours, a renderer cache keyed by id, and weak pointers to every
 * button given an icon through Set. The icon engine asks Render for a pixmap at the requested
 * device size, tints the drawing's shape with its list's colour, and stores the result in the
 * global pixmap cache under a key that includes that colour. A colour change therefore needs no
 * new icons: the setters repaint the registered buttons, and the new colour's key misses the
 * cache, so the pixmaps are redrawn.
 */
#include "SkinIcons.h"

#include <QAbstractButton>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QSvgRenderer>

#include <memory>

namespace SkinIcons {
namespace {

using L = TIconList;

struct TState {
    QColor color{Qt::gray};
    QColor fontColor{Qt::white};
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // Buttons are held by QPointer, so deleted ones read as null and are dropped on the next
    // repaint.
    std::vector<QPointer<QAbstractButton>> buttons;
};

TState& state() {
    static TState s;
    return s;
}

// Font icons take the font colour; every other list takes the blend colour.
QColor colorFor(TIconList list) {
    return list == L::Font ? state().fontColor : state().color;
}

QSvgRenderer* renderer(const QString& id) {
    auto& cache = state().renderers;
    auto it = cache.find(id);
    if (it == cache.end()) {
        auto r = std::make_shared<QSvgRenderer>(ResourcePath(id));
        // A renderer that fails to load is cached as null, so a missing resource is tried only
        // once and Render then yields a transparent image.
        it = cache.insert(id, r->isValid() ? r : nullptr);
    }
    return it.value().get();
}

QSize fitted(TIconList list, const QSize& size) {
    // The list's design size is scaled to fit inside the request while keeping its shape. A 31x21
    // large-player icon asked for at 62x62 becomes 62x42.
    return DesignSize(list).scaled(size, Qt::KeepAspectRatio);
}

void repaintButtons() {
    auto& buttons = state().buttons;
    // Drops pointers to deleted buttons before repainting the rest.
    std::erase_if(buttons, [](const QPointer<QAbstractButton>& b) { return b.isNull(); });
    for (const auto& b : buttons)
        b->update();
}

// Paints the drawing in its list's colour of the moment; pixmaps are cached per colour.
class TSkinIconEngine final : public QIconEngine {
public:
    TSkinIconEngine(QString id, TIconList list) : id_(std::move(id)), list_(list) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State st) override {
        // Asks for a pixmap in device pixels and centres its logical size in rect. At ratio 1, a
        // 12x12 border icon in a 30x20 rect is drawn at 20x20, 5 pixels in from the left.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, st);
        pm.setDevicePixelRatio(dpr);
        const QSize logical = pm.size() / dpr;
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - logical.width()) / 2,
                                                          (rect.height() - logical.height()) / 2),
                                  logical),
                            pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return fitted(list_, size);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const QSize pixels = fitted(list_, size);
        if (pixels.isEmpty()) return {};
        QColor c = colorFor(list_);
        // A disabled icon keeps 40% of the colour's alpha, so opaque becomes 0.4.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4);
        // The key holds the id, the pixel size and the colour as eight hex digits of ARGB. Each
        // colour and size gets its own entry, and pixmaps in an earlier colour are simply no
        // longer looked up.
        const QString key = QStringLiteral("orv-icon:%1:%2x%3:%4")
                                .arg(id_)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(c.rgba(), 8, 16, QLatin1Char('0'));
        QPixmap pm;
        if (!QPixmapCache::find(key, &pm)) {
            pm = QPixmap::fromImage(Render(id_, pixels, c));
            QPixmapCache::insert(key, pm);
        }
        return pm;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State st, qreal scale) override {
        // Drawn at the device size, never scaled up from a smaller picture.
        QPixmap pm = pixmap(size, mode, st);
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    // Only the design size is advertised; other sizes are fitted on request.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {DesignSize(list_)}; }
    QIconEngine* clone() const override { return new TSkinIconEngine(id_, list_); }
    QString key() const override { return QStringLiteral("OrvSkinIcon"); }
    QString iconName() override { return id_; }
    // The engine reports itself as not null even when the resource is missing; such an icon paints
    // transparent.
    bool isNull() override { return false; }

private:
    QString id_;
    TIconList list_;
};

} // namespace

// ListOf takes the first match and compares ids case-sensitively, so "stop" (library) and
// "Stop_but" (player) are separate icons.
const std::vector<TIconEntry>& All() {
    static const std::vector<TIconEntry> all = {
        {"exit", L::Border}, {"Minimize", L::Border}, {"Maximize", L::Border},
        {"MiniFormMin", L::Border}, {"Fullscreen", L::Border}, {"Hide", L::Border},
        {"options", L::Player}, {"Debug", L::Player}, {"equalizer", L::Player},
        {"playlist", L::Player}, {"visualizer", L::Player}, {"media-library", L::Player},
        {"Repeat", L::Player}, {"ShuffleOff", L::Player}, {"Play_but", L::Player},
        {"pause_but", L::Player}, {"Stop_but", L::Player}, {"Open_but", L::Player},
        {"Tempo", L::Player}, {"Mute", L::Player}, {"UnMute", L::Player},
        {"Presets", L::Player}, {"AddToFavorites", L::Player},
        {"RemoveFromFavorites", L::Player}, {"Volume", L::Player},
        {"previous_but", L::LargePlayer}, {"next_but", L::LargePlayer},
        {"back", L::Library}, {"forward", L::Library}, {"refresh", L::Library},
        {"stop", L::Library}, {"go", L::Library}, {"home", L::Library},
        {"favorites", L::Library}, {"add", L::Library}, {"remove", L::Library},
        {"select", L::Library}, {"misc", L::Library}, {"list", L::Library},
        {"SearchPrevious", L::Library}, {"SearchNext", L::Library},
        {"FontSearch", L::Font},
    };
    return all;
}

// Player and Library both fall through to 21x21.
QSize DesignSize(TIconList list) {
    switch (list) {
    case L::Border: return {12, 12};
    case L::LargePlayer: return {31, 21};
    case L::Font: return {15, 15};
    case L::Player:
    case L::Library: break;
    }
    return {21, 21};
}

// A linear search of All(); list may be null when only membership matters.
bool ListOf(const QString& id, TIconList* list) {
    for (const TIconEntry& e : All())
        if (id == QLatin1String(e.id)) {
            if (list) *list = e.list;
            return true;
        }
    return false;
}

QString ResourcePath(const QString& id) {
    return QStringLiteral(":/icons/") + id + QStringLiteral(".svg");
}

// The engine keeps the id and the list rather than a colour, which is why the icon follows later
// colour changes.
QIcon Icon(const QString& id) {
    TIconList list;
    if (!ListOf(id, &list)) return {};
    return QIcon(new TSkinIconEngine(id, list));
}

// Returns an image of the requested size in every case; it stays transparent when the resource is
// missing or the size is empty.
QImage Render(const QString& id, const QSize& pixels, const QColor& color) {
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer* svg = renderer(id);
    if (!svg || pixels.isEmpty()) return img;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The SVG is stretched over the whole pixel size; the engine's callers pass a size already
    // fitted to the design aspect.
    svg->render(&p, QRectF(QPointF(0, 0), pixels));
    // The drawing gives the shape; the colour is the skin's.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(img.rect(), color);
    return img;
}

void SetColor(const QColor& color) {
    // An unchanged colour repaints nothing.
    if (state().color == color) return;
    state().color = color;
    repaintButtons();
}

QColor Color() {
    return state().color;
}

void SetFontColor(const QColor& color) {
    if (state().fontColor == color) return;
    state().fontColor = color;
    repaintButtons();
}

QColor FontColor() {
    return state().fontColor;
}

void Set(QAbstractButton* button, const QString& id, QSize iconSize) {
    TIconList list;
    if (!button || !ListOf(id, &list)) return;
    // known is true when an earlier Set already registered the button; only then is its current
    // icon size kept and the button not added again.
    const bool known = !IdOf(button).isEmpty();
    button->setIcon(Icon(id));
    if (iconSize.isValid())
        button->setIconSize(iconSize);
    else if (!known)
        button->setIconSize(DesignSize(list));
    button->setText(QString());
    // This property records the id for IdOf, and its presence is what marks the button as
    // registered.
    button->setProperty("SkinIcon", id);
    if (!known) state().buttons.emplace_back(button);
}

QString IdOf(const QAbstractButton* button) {
    return button ? button->property("SkinIcon").toString() : QString();
}

} // namespace SkinIcons
