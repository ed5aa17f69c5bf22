#include "TDataModule1.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "Languages.h"
#include "SkinIcons.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace {
// The skin's style sheet goes on every window rather than on the application: Qt re-applies an
// application sheet to each widget once for every ancestor it has (over 3800 restylings for
// 580 widgets), a window's sheet once or twice per widget. Windows made later get the sheet
// when they are first polished.
class TWindowSheets : public QObject {
public:
    static TWindowSheets* Instance() {
        static QPointer<TWindowSheets> instance;
        if (!instance && QCoreApplication::instance()) {
            instance = new TWindowSheets(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(instance);
        }
        return instance;
    }

    bool HasSheet() const { return !sheet_.isEmpty(); }

    // A window with a sheet of its own keeps it.
    void Apply(QWidget* w) {
        if (w->styleSheet() == sheet_) return;
        if (!w->styleSheet().isEmpty() && !w->property(kSkinned).toBool()) return;
        w->setProperty(kSkinned, true);
        w->setStyleSheet(sheet_);
    }

    void SetSheet(const QString& sheet) {
        sheet_ = sheet;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_WState_Polished)) Apply(w);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Polish || type == QEvent::ParentChange) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) {
                if (type == QEvent::Polish) Apply(w);
            } else if (w->property(kSkinned).toBool()) {
                // Polished while it had no parent, now inside a window: it takes the window's
                // sheet, which follows later skins.
                w->setProperty(kSkinned, QVariant());
                w->setStyleSheet(QString());
            }
        }
        return false;
    }

private:
    using QObject::QObject;

    static constexpr const char* kSkinned = "OrvSkinSheet";
    QString sheet_;
};
} // namespace

void ApplySkinToWindow(QWidget* window) {
    if (!window || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (TWindowSheets* sheets = TWindowSheets::Instance(); sheets && sheets->HasSheet())
        sheets->Apply(window);
}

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
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        if (TWindowSheets* sheets = TWindowSheets::Instance()) sheets->SetSheet(SkinStyleSheet(skin_));
    emit InterfaceColorsChanged();
    return true;
}

void TDataModule1::UpdateIconsColor(const QColor& color) {
    iconColor_ = color;
    SkinIcons::SetColor(color);
    SkinIcons::SetFontColor(color);
}
