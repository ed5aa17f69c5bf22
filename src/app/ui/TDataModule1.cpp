#include "TDataModule1.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "Languages.h"
#include "SkinIcons.h"

#include <QApplication>
#include <QDir>

TDataModule1::TDataModule1(QObject* parent) : QObject(parent) {
    setObjectName("DataModule1");
    QDir().mkpath(AppDir + "Lang");
    TLanguages::instance().ScanFolder(AppDir + "Lang");
    QDir().mkpath(SkinsFolder());

    const TIniFile ini = ConfigIni();
    int lang = ini.ReadInteger("Options", "Lang", 0);
    EnsureInRange(0, lang, TLanguages::instance().Count() - 1, 0);
    const QString skin = ini.ReadString("Options", "LoadSkins", BuiltInSkinNames().value(1));
    int hue = ini.ReadInteger("Options", "Hue", 0);
    ClampInt(0, hue, 360);
    int saturation = ini.ReadInteger("Options", "Saturation", 0);
    ClampInt(-100, saturation, 100);

    TLanguages::instance().SetCurrent(lang);
    // The skin engine's own fallback: the default skin when the saved one is not found.
    if (!LoadSkin(skin, hue, saturation)) LoadSkin(BuiltInSkinNames().value(1), hue, saturation);
}

QString TDataModule1::SkinsFolder() const {
    return AppDir + "Skins";
}

bool TDataModule1::LoadSkin(const QString& name, int hue, int saturation) {
    TSkin found;
    if (!FindSkin(name, SkinsFolder(), &found)) return false;
    skin_ = AdjustSkin(found, hue, saturation);
    UpdateIconsColor(SkinIconColor(skin_));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(SkinStyleSheet(skin_));
    emit InterfaceColorsChanged();
    return true;
}

void TDataModule1::UpdateIconsColor(const QColor& color) {
    iconColor_ = color;
    SkinIcons::SetColor(color);
    SkinIcons::SetFontColor(color);
}
