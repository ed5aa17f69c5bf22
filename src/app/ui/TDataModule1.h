#pragma once
// The skin and language module: chooses the language and the skin at start, and tints the
// icons after the skin.

#include "Skins.h"

#include <QObject>

class QWidget;

// Gives a window the skin's style sheet now. A window calls it before it makes its children, so
// that none of them is styled twice; other windows get the sheet when they are first polished.
void ApplySkinToWindow(QWidget* window);

class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(QObject* parent = nullptr);

    // Applies a skin (built-in or from the skins folder) with a hue offset and saturation;
    // a name that is found nowhere leaves the current skin in force.
    bool LoadSkin(const QString& name, int hue, int saturation);
    const TSkin& CurrentSkin() const { return skin_; }
    QString SkinsFolder() const;

    void UpdateIconsColor(const QColor& color);
    QColor IconColor() const { return iconColor_; }

signals:
    void InterfaceColorsChanged();

private:
    TSkin skin_;
    QColor iconColor_;
};
