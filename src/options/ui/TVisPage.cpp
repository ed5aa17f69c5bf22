/*
 * Runs the visualization page: the plug-in files of the kind chosen in cbVisType, the description
 * and module table of the selected file, and a Configure button. Choices go to TVisHost. store
 * writes them to the Options section of the config ini and reports them through ports_.Chosen.
 * While loading_ is set, the click handlers, FillVisPluginList's own SelectVisPlugin call and
 * cbVisTypeChange's choice are skipped, so the lists can be rebuilt without choosing anything. The
 * constructor restores the stored plug-in and module, and Refresh runs on every show and keeps the
 * selection by name.
 */
#include "TVisPage.h"

#include "AddonLoader.h"
#include "IniFile.h"
#include "OptionsLang.h"
#include "VisCatalog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
const char* const kSection = "Options";
} // namespace

TVisPage::TVisPage(QWidget* parent, TVisHost& host, QComboBox* visType, const QString& appDir,
                   const QString& systemPresets)
    : QWidget(parent), cbVisType(visType), host_(host), appDir_(appDir),
      systemPresets_(systemPresets.isNull() ? QString(kSystemPresetFolder) : systemPresets) {
    setObjectName("VisPage");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    PluginCount = new QGroupBox(this);
    PluginCount->setObjectName("VisPluginCount");
    auto* gl = new QVBoxLayout(PluginCount);
    PluginList = new QListWidget(PluginCount);
    PluginList->setObjectName("PluginList");
    // The selection changes by mouse only: arrow keys would start plug-in after plug-in.
    PluginList->installEventFilter(this);
    gl->addWidget(PluginList);
    v->addWidget(PluginCount, 1);
    auto* form = new QGridLayout;
    Descript = new QLineEdit(this);
    Descript->setObjectName("Descript");
    Descript->setReadOnly(true);
    VisModules = new QTableWidget(0, 1, this);
    VisModules->setObjectName("VisModules");
    VisModules->horizontalHeader()->hide();
    VisModules->verticalHeader()->hide();
    VisModules->horizontalHeader()->setStretchLastSection(true);
    VisModules->setSelectionBehavior(QAbstractItemView::SelectRows);
    VisModules->setSelectionMode(QAbstractItemView::SingleSelection);
    VisModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnConfigVis = new QPushButton(this);
    btnConfigVis->setObjectName("btnConfigVis");
    // Rows as high as the pack list's.
    VisModules->verticalHeader()->setDefaultSectionSize(VisModules->fontMetrics().height() + 4);
    form->addWidget(new QLabel("Description", this), 0, 0);
    form->addWidget(Descript, 0, 1);
    auto* modulesLabel = new QLabel("Modules", this);
    modulesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addWidget(modulesLabel, 1, 0);
    form->addWidget(VisModules, 1, 1);
    form->addWidget(btnConfigVis, 2, 1);
    // The presets of a pack share the height with the pack list.
    form->setRowStretch(1, 1);
    v->addLayout(form, 1);
    // files_ is still empty here, so the title shows a count of 0 until FillVisPluginList calls
    // this again.
    RetranslateTexts();

    connect(PluginList, &QListWidget::itemClicked, this, [this] { PluginListClick(); });
    connect(VisModules, &QTableWidget::cellClicked, this, [this](int row, int) { VisModulesClick(row); });
    connect(btnConfigVis, &QPushButton::clicked, this, [this] { btnConfigVisClick(); });
    // cbVisType may be null, in which case Kind reads index 0. activated fires for user choices
    // only, not for setCurrentIndex.
    if (cbVisType)
        connect(cbVisType, &QComboBox::activated, this, [this] { cbVisTypeChange(); });

    // The stored choice: by name, the positions only for settings from before names.
    loading_ = true;
    const TIniFile ini = ConfigIni();
    const int kind = Kind();
    // With loading_ set, FillVisPluginList picks a row but does not fill the modules;
    // SelectVisPlugin runs below, once the stored row is set.
    FillVisPluginList(kind);
    const QString name = ini.ReadString(kSection, "PlgSelectName", "");
    // The stored position is passed only when no name was stored; otherwise -1 is passed, so a
    // missing name cannot fall back to a position.
    const int row = FindStoredRow(KeysOf(files_), name,
                                  name.isEmpty() ? ini.ReadInteger(kSection, "PlgSelect", 0) : -1);
    // A stored name that is gone: no plug-in rather than another one in its place.
    PluginList->setCurrentRow(row >= 0 || !name.isEmpty() || files_.isEmpty() ? row : 0);
    // With the current row at -1, this clears the description and modules instead of showing a
    // plug-in.
    SelectVisPlugin(kind);
    QStringList modules;
    // The module names come from the table just filled for the restored plug-in, so ModSelectName
    // is matched against the right list.
    for (int i = 0; i < VisModules->rowCount(); ++i)
        modules << VisModules->item(i, 0)->text();
    const QString moduleName = ini.ReadString(kSection, "ModSelectName", "");
    int m = FindStoredRow(modules, moduleName,
                          moduleName.isEmpty() ? ini.ReadInteger(kSection, "ModSelect", 0) : -1);
    // When no stored module is found, the first row selected by SelectVisPlugin stays selected.
    if (m >= 0) VisModules->selectRow(m);
    loading_ = false;
    const int at = PluginList->currentRow();
    // The host gets the restored choice directly, without store or ChoiceChanged. A module that
    // was not found is sent as 0.
    host_.SetChoice({kind, at >= 0 ? files_.value(at).path : QString(), std::max(0, m)});
}

void TVisPage::SetPorts(TVisPagePorts ports) {
    ports_ = std::move(ports);
    if (ports_.Chosen)
        ports_.Chosen(Kind(), std::max(0, PluginList->currentRow()), std::max(0, VisModules->currentRow()));
}

int TVisPage::Kind() const {
    const int kind = VisKindInRange(cbVisType ? cbVisType->currentIndex() : 0);
    // Without VisAvailable, only kVisKindOwn is kept; any other kind becomes kVisKindNone.
    return VisAvailable || kind == kVisKindOwn ? kind : kVisKindNone;
}

void TVisPage::RetranslateTexts() {
    PluginCount->setTitle(LangText(SAvailableVis) + " : " + QString::number(files_.size()));
    btnConfigVis->setText(LangText(SConfiguration));
}

bool TVisPage::eventFilter(QObject* watched, QEvent* event) {
    // Only the navigation keys listed are swallowed; every other key reaches the list as usual.
    if (watched == PluginList && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TVisPage::cbVisTypeChange() {
    // The running plug-in is stopped and the module table and description are cleared before the
    // list is rebuilt for the new kind.
    host_.StopPlugin();
    VisModules->setRowCount(0);
    Descript->clear();
    const int kind = Kind();
    FillVisPluginList(kind);
    // While loading, only the list is rebuilt; nothing is chosen or stored.
    if (loading_) return;
    if (files_.isEmpty())
        choose(); // nothing of this kind: the oscilloscope
    else
        PluginListClick();
}

void TVisPage::FillVisPluginList(int kind) {
    const int current = PluginList->currentRow();
    // The key of the selected file is taken before clear. If that file sits at index 1 in the new
    // list, row 1 is selected; if it is gone, row 0 is.
    const QString selected = current >= 0 ? files_.value(current).key : QString();
    PluginList->clear();
    files_ = VisPluginFiles(kind, appDir_, systemPresets_);
    for (const TPluginFile& f : files_) {
        auto* item = new QListWidgetItem(f.name, PluginList);
        item->setToolTip(f.path);
    }
    RetranslateTexts();
    btnConfigVis->setEnabled(kind != kVisKindNone);
    if (files_.isEmpty()) {
        Descript->clear();
        VisModules->setRowCount(0);
        return;
    }
    const int at = selected.isEmpty() ? -1 : int(KeysOf(files_).indexOf(selected));
    PluginList->setCurrentRow(at >= 0 ? at : 0);
    // Skipped while loading; the constructor and Refresh call SelectVisPlugin themselves
    // afterwards.
    if (!loading_) SelectVisPlugin(kind);
}

void TVisPage::SelectVisPlugin(int kind) {
    btnConfigVis->setEnabled(kind != kVisKindNone);
    const int row = PluginList->currentRow();
    // Also guards files_[row] below against a row left over from a longer list.
    if (kind == kVisKindNone || row < 0 || row >= files_.size()) {
        Descript->clear();
        VisModules->setRowCount(0);
        return;
    }
    const TVisEntryInfo info = VisEntryInfo(kind, files_[row].path);
    // An unusable entry shows its name plus the "unusable" text instead of a description.
    Descript->setText(info.usable ? info.description
                                  : files_[row].name + " " + LangText(SUnusableModule));
    VisModules->setRowCount(int(info.modules.size()));
    for (int i = 0; i < info.modules.size(); ++i)
        VisModules->setItem(i, 0, new QTableWidgetItem(info.modules[i]));
    // The first module is the default; callers that restore a module select it after this.
    if (!info.modules.isEmpty()) VisModules->selectRow(0);
}

void TVisPage::PluginListClick() {
    if (loading_) return;
    SelectVisPlugin(Kind());
    choose();
}

void TVisPage::VisModulesClick(int row) {
    // Clicks during loading and rows outside the table are ignored.
    if (loading_ || row < 0 || row >= VisModules->rowCount()) return;
    host_.SelectModule(row);
    // A module change only tells the host and stores the choice; ChoiceChanged is not called.
    store();
}

void TVisPage::btnConfigVisClick() {
    if (Kind() != kVisKindNone) host_.Configure();
}

void TVisPage::Refresh() {
    // Saved and put back, so a Refresh during construction does not end loading early.
    const bool wasLoading = loading_;
    loading_ = true;
    const int module = VisModules->currentRow();
    const QString moduleName = module >= 0 ? VisModules->item(module, 0)->text() : QString();
    FillVisPluginList(Kind());
    SelectVisPlugin(Kind());
    // The previous module is reselected by name; if it is gone, the first row chosen by
    // SelectVisPlugin stays.
    for (int i = 0; i < VisModules->rowCount(); ++i)
        if (VisModules->item(i, 0)->text() == moduleName) VisModules->selectRow(i);
    loading_ = wasLoading;
}

void TVisPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every time the page is shown, the lists are rebuilt, keeping the plug-in and module by name.
    Refresh();
}

void TVisPage::choose() {
    const int kind = Kind();
    const int row = PluginList->currentRow();
    // With no valid row, the host gets the kind with an empty path.
    const QString path = row >= 0 && row < files_.size() ? files_[row].path : QString();
    host_.SetChoice({kind, path, std::max(0, VisModules->currentRow())});
    store();
    if (ports_.ChoiceChanged) ports_.ChoiceChanged();
}

void TVisPage::store() {
    TIniFile ini = ConfigIni();
    const int kind = Kind();
    // Positions are clamped to 0 for writing; names are written empty when no valid plug-in row is
    // selected.
    const int row = std::max(0, PluginList->currentRow());
    const int module = std::max(0, VisModules->currentRow());
    const bool any = PluginList->currentRow() >= 0 && PluginList->currentRow() < files_.size();
    ini.WriteInteger(kSection, "VisType", kind);
    ini.WriteInteger(kSection, "PlgSelect", row);
    ini.WriteString(kSection, "PlgSelectName", any ? files_[row].key : QString());
    ini.WriteInteger(kSection, "ModSelect", module);
    ini.WriteString(kSection, "ModSelectName",
                    any && VisModules->rowCount() > module ? VisModules->item(module, 0)->text() : QString());
    // Chosen receives the same clamped rows that were written.
    if (ports_.Chosen) ports_.Chosen(kind, row, module);
}
