/*
 * Builds the Extensions page: a grid of check boxes, one per offered association extension, an
 * icon slider with its preview, and Select all, Deselect and Associate buttons. The handled list
 * decides which boxes are enabled and which extensions Associate touches. Refresh ticks the boxes
 * whose types already belong to the program. Associate sends the ticked and unticked handled
 * extensions with the chosen icon to TAssociations and reports through ShowResult. Each box is
 * found again through an object name built from its extension, so Box and the constructor must
 * both use boxName.
 */
#include "TExtensionsPage.h"
#include "Associations.h"
#include "ExtensionsLang.h"
#include "LangConsts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// "mp3" -> "FileAssMp3", "mp+" -> "FileAssMpplus".
QString boxName(const QString& ext) {
    const QString e = ext == "mp+" ? QString("mpplus") : ext;
    return "FileAss" + e.left(1).toUpper() + e.mid(1);
}
// The visible caption, for example "mp3" becomes ".Mp3"; unlike boxName it keeps "+" as it is.
QString boxCaption(const QString& ext) {
    return "." + ext.left(1).toUpper() + ext.mid(1);
}
// Box i goes to row i / 8 and column i % 8, so the eleventh extension (i = 10) sits in row 1,
// column 2.
constexpr int kColumns = 8;
} // namespace

TExtensionsPage::TExtensionsPage(int icon, const QStringList& handled, QWidget* parent)
    : QWidget(parent) {
    setObjectName("ExtensionsPage");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox("File types", this);
    group->setObjectName("gbFileTypes");
    auto* grid = new QGridLayout(group);
    const QList<TAssocExtension>& all = AssociationExtensions();
    for (int i = 0; i < all.size(); ++i) {
        auto* box = new QCheckBox(boxCaption(all[i].ext), group);
        box->setObjectName(boxName(all[i].ext));
        box->setToolTip(all[i].mimeTypes.join(", "));
        grid->addWidget(box, i / kColumns, i % kColumns);
        boxes_ << box;
    }
    v->addWidget(group);

    // Only extensions the program plays are handled (an add-on that is missing takes its
    // extensions away); their order is the program's list order.
    for (const QString& h : handled.isEmpty() ? QStringList() : handled) {
        const TAssocExtension* a = FindAssociationExtension(h);
        if (a && !handled_.contains(a->ext)) handled_ << a->ext;
    }
    if (handled.isEmpty())
        for (const TAssocExtension& a : all) handled_ << a.ext;
    // boxes_ was filled in the order of all, so index i of both lists names the same extension.
    for (int i = 0; i < all.size(); ++i) boxes_[i]->setEnabled(handled_.contains(all[i].ext));

    auto* bottom = new QHBoxLayout;
    auto* iconBox = new QGroupBox("Icon", this);
    iconBox->setObjectName("gbIcon");
    auto* ih = new QHBoxLayout(iconBox);
    IconsTrack = new QSlider(Qt::Horizontal, iconBox);
    IconsTrack->setObjectName("IconsTrack");
    IconsTrack->setRange(0, kAssociationIconCount - 1);
    IconsTrack->setPageStep(1);
    IconsTrack->setTickPosition(QSlider::TicksBelow);
    IconsTrack->setMinimumWidth(120);
    IconsImage = new QLabel(iconBox);
    IconsImage->setObjectName("IconsImage");
    IconsImage->setFixedSize(52, 52);
    IconsImage->setAlignment(Qt::AlignCenter);
    ih->addWidget(IconsTrack);
    ih->addWidget(IconsImage);
    bottom->addWidget(iconBox);
    bottom->addStretch();
    auto* buttons = new QVBoxLayout;
    SelAll = new QPushButton("Select all", this);
    SelAll->setObjectName("SelAll");
    SelNone = new QPushButton("Deselect", this);
    SelNone->setObjectName("SelNone");
    AssociationBtn = new QPushButton("Associate", this);
    AssociationBtn->setObjectName("AssociationBtn");
    buttons->addWidget(SelAll);
    buttons->addWidget(SelNone);
    buttons->addWidget(AssociationBtn);
    bottom->addLayout(buttons);
    v->addLayout(bottom);
    v->addStretch();

    // The stored icon is clamped into the slider's range. showIcon is called directly because this
    // setValue runs before valueChanged is connected and would not reach the lambda.
    IconsTrack->setValue(std::clamp(icon, 0, kAssociationIconCount - 1));
    showIcon(IconsTrack->value());
    connect(IconsTrack, &QSlider::valueChanged, this, [this](int position) {
        showIcon(position);
        emit IconChanged(position);
    });
    connect(SelAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(SelNone, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(AssociationBtn, &QPushButton::clicked, this, [this] { Associate(); });

    // The default shows a modal box; Associate calls ShowResult only when it is set, so a caller
    // may also clear it.
    ShowResult = [this](bool ok, const QString& text) {
        if (ok)
            QMessageBox::information(this, LangText(SInformation), text, QMessageBox::Ok);
        else
            QMessageBox::critical(this, LangText(SError), text, QMessageBox::Ok);
    };
}

// The extension is normalised through the offered list before the lookup, so an unknown extension
// gives null.
QCheckBox* TExtensionsPage::Box(const QString& ext) const {
    const TAssocExtension* a = FindAssociationExtension(ext);
    return a ? findChild<QCheckBox*>(boxName(a->ext)) : nullptr;
}

int TExtensionsPage::Icon() const {
    return IconsTrack->value();
}

void TExtensionsPage::showIcon(int position) {
    const QImage image = AssociationIcon(position, 48);
    IconsImage->setPixmap(QPixmap::fromImage(image));
}

void TExtensionsPage::SelectAll(bool on) {
    // Painting is held back while many boxes change. Only boxes whose state differs are set, so
    // toggled fires once per real change. Disabled boxes change too, but Associate never reads
    // them.
    setUpdatesEnabled(false);
    for (QCheckBox* box : boxes_)
        if (box->isChecked() != on) box->setChecked(on);
    setUpdatesEnabled(true);
}

// Only ticks, for extensions that are both handled and already point at the program; a box with no
// match keeps whatever state it had.
void TExtensionsPage::Refresh() {
    const TAssociations assoc(TAssocEnv::FromSystem(
        ProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramPath));
    for (const TAssocState& s : assoc.States())
        if (s.ours && handled_.contains(s.ext))
            if (QCheckBox* box = Box(s.ext)) box->setChecked(true);
}

bool TExtensionsPage::Associate() {
    // The button stays disabled and the wait cursor stays up while Apply runs; both are restored
    // before the result message, so the box never shows over a busy cursor.
    AssociationBtn->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList ticked, unticked;
    // Only handled extensions that have a box are sent, so disabled boxes reach neither list.
    for (const QString& ext : handled_)
        if (QCheckBox* box = Box(ext)) (box->isChecked() ? ticked : unticked) << ext;
    TAssociations assoc(TAssocEnv::FromSystem(
        ProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramPath));
    const bool ok = assoc.Apply(ticked, unticked, Icon());
    QApplication::restoreOverrideCursor();
    AssociationBtn->setEnabled(true);
    QString text = LangText(ok ? SAssociationSuccess : SAssociationFailed);
    // On failure each error from TAssociations goes on a line of its own below the failure text.
    if (!ok) text += "\n\n" + assoc.Errors().join('\n');
    if (ShowResult) ShowResult(ok, text);
    return ok;
}
