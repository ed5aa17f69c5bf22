#pragma once
// The preset dialog: lists the presets of eqpreset.ini, loads one into the equalizer's
// sliders (whose change events apply it), saves the sliders under a name, deletes one.

#include "EqPresets.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TEq;

class TFormPreset : public QWidget {
    Q_OBJECT
public:
    explicit TFormPreset(TEq& owner);

    void FillPresetList();
    void PresetListClick();
    void btnLoadClick() { PresetListClick(); }
    void bnSaveClick();
    void BtnDeleteClick();
    void ApplyLanguage();

    QLineEdit* PresetName = nullptr;
    QListWidget* PresetList = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* bnSave = nullptr;
    QPushButton* BtnDelete = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEq& eq_;
    TEqPresets store_;
    QLabel* sPanel1 = nullptr;
    QPushButton* hide_ = nullptr;
    bool firstShow_ = true;
};
