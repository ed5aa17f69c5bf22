#pragma once
// Skins: a set of colours turned into a Qt style sheet and palette. Three are built in;
// more are "*.qss" style sheets in the skins folder (named by their file name).

#include <QColor>
#include <QString>
#include <QStringList>

struct TSkin {
    QString name;
    QColor window;             // window and panel background
    QColor panel;              // title panels, group boxes
    QColor base;               // lists and edit boxes
    QColor fontColor;          // the skin's global font colour
    QColor highlightFocused;   // selection in a focused control
    QColor highlightUnfocused; // selection in an unfocused control
    QColor activeEdit;         // an edit box being typed in
    QString extraStyleSheet;   // a folder skin's own style sheet
};

QStringList BuiltInSkinNames();
// The skin of that name among the built-in ones and the "*.qss" files of skinsFolder;
// false when there is none (the caller keeps the current skin).
bool FindSkin(const QString& name, const QString& skinsFolder, TSkin* skin);
// Turns every colour's hue by hue degrees (0..360) and changes its saturation by
// saturation percent (-100..100).
TSkin AdjustSkin(const TSkin& skin, int hue, int saturation);
QString SkinStyleSheet(const TSkin& skin);
// The colour icons are tinted with: for a dark font colour (a light skin) the focused
// highlight, darker and greyer; for a light one (a dark skin) a pale mix of three parts white
// and one part unfocused highlight.
QColor SkinIconColor(const TSkin& skin);
