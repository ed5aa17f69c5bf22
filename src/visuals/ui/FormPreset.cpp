/*
 * A small always-on-top tool window over the equalizer that lists the named presets of the preset
 * file, loads one into the equalizer's band and reverb sliders, saves the current positions under
 * the typed name and deletes the selected entry. It reads and writes through its own TEqPresets
 * store and touches the equalizer only through its slider accessors, so applying a preset runs the
 * same handlers as moving the sliders by hand. The list is refilled on every show and after each
 * save or delete.
 */
#include "FormPreset.h"
#include "Equalizer.h"
#include "Languages.h"
#include "VisualsLang.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

// As a child of the equalizer the dialog is deleted with it.
TFormPreset::TFormPreset(TEq& owner)
    : QWidget(&owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), eq_(owner),
      store_(TEqPresets::DefaultPath()) {
    setObjectName("FormPreset");
    setWindowTitle(LangText(SPresetCaption));
    resize(220, 260);

    sPanel1 = new QLabel(LangText(SPresetCaption), this);
    sPanel1->setObjectName("sPanel1");
    sPanel1->setAlignment(Qt::AlignCenter);
    sPanel1->setAutoFillBackground(true);
    sPanel1->setBackgroundRole(QPalette::Mid);
    // The filter turns a press on this caption strip into a window move, as the window is
    // frameless.
    sPanel1->installEventFilter(this);
    auto* hide = hide_ = new QPushButton("x", this);
    hide->setObjectName("Eq_Hide");
    hide->setToolTip(LangText(SEqHideHint));
    hide->setFlat(true);
    hide->setFixedSize(16, 16);
    connect(hide, &QPushButton::clicked, this, &QWidget::hide);

    // The field keeps the "no name" text until a list entry is clicked or the user types.
    PresetName = new QLineEdit(LangText(SPresetNoName), this);
    PresetName->setObjectName("PresetName");
    PresetList = new QListWidget(this);
    PresetList->setObjectName("PresetList");
    btnLoad = new QPushButton(LangText(SPresetLoad), this);
    bnSave = new QPushButton(LangText(SPresetSave), this);
    BtnDelete = new QPushButton(LangText(SPresetDelete), this);
    connect(PresetList, &QListWidget::itemClicked, this, [this] { PresetListClick(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
    connect(bnSave, &QPushButton::clicked, this, [this] { bnSaveClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });

    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this,
            &TFormPreset::ApplyLanguage);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 4);
    grid->addWidget(sPanel1, 0, 0, 1, 2);
    grid->addWidget(hide, 0, 2);
    grid->addWidget(PresetName, 1, 0, 1, 3);
    grid->addWidget(PresetList, 2, 0, 1, 3);
    grid->addWidget(btnLoad, 3, 0);
    grid->addWidget(bnSave, 3, 1);
    grid->addWidget(BtnDelete, 3, 2);
}

void TFormPreset::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->geometry().center() - rect().center());
    }
    // Refilled on every show, so the list follows the store's current names.
    FillPresetList();
}

bool TFormPreset::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sPanel1 && event->type() == QEvent::MouseButtonPress && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPreset::FillPresetList() {
    PresetList->clear();
    PresetList->addItems(store_.Names());
}

void TFormPreset::PresetListClick() {
    const int i = PresetList->currentRow();
    if (i < 0) return;
    PresetName->setText(PresetList->item(i)->text());
    // The row index matches the store's entry because the list is filled from Names in the same
    // order.
    const TEqPreset p = store_.Load(i);
    // Each change fires the equalizer's slider events, which apply it and show the readout.
    for (int n = 1; n <= EqBandCount; ++n)
        eq_.Trackbar(n)->setValue(p.Bands[size_t(n - 1)]);
    // Presets carry bands and reverb only; the pre-amp gain stays where it is.
    eq_.ReverbTrack()->setValue(p.Reverb);
    eq_.RepaintCurve();
}

void TFormPreset::bnSaveClick() {
    TEqPreset p;
    p.Name = PresetName->text();
    for (int n = 1; n <= EqBandCount; ++n)
        p.Bands[size_t(n - 1)] = eq_.Trackbar(n)->value();
    p.Reverb = eq_.ReverbTrack()->value();
    // Saves under the field's text as it stands, including the "no name" text if unchanged, then
    // refreshes the list.
    store_.Save(p);
    FillPresetList();
}

void TFormPreset::BtnDeleteClick() {
    const int i = PresetList->currentRow();
    if (i < 0) return;
    // Deletes by row; the refill that follows clears the selection.
    store_.Delete(i);
    FillPresetList();
}

void TFormPreset::ApplyLanguage() {
    setWindowTitle(LangText(SPresetCaption));
    sPanel1->setText(LangText(SPresetCaption));
    hide_->setToolTip(LangText(SEqHideHint));
    btnLoad->setText(LangText(SPresetLoad));
    bnSave->setText(LangText(SPresetSave));
    BtnDelete->setText(LangText(SPresetDelete));
    TLanguages::instance().TranslateWindow(this, "Preset");
}
