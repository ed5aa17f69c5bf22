/*
 * Lists the DSP plug-ins found under appDir_ and ladspaPath_, with row 0 as None and row n as
 * files_[n-1], and drives a TDspHost to load the chosen one on the current channel. A click goes
 * through apply, which reloads only when the chosen key differs from appliedKey_, and then through
 * store, which writes the row, the module and their names to section Options of config.ini. The
 * loading_ flag keeps the list and module handlers quiet while the code itself changes selections.
 * TDspConfigDialog edits the loaded plug-in's controls directly on the host and stores after each
 * edit.
 */
#include "TDspPage.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "OptionsLang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
const char* const kSection = "Options";
} // namespace

TDspPage::TDspPage(QWidget* parent, TDspHost& host, const QString& appDir,
                   const QString& ladspaPath)
    : QWidget(parent), host_(host), appDir_(appDir), ladspaPath_(ladspaPath) {
    setObjectName("DspPage");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    DsPCount = new QGroupBox(this);
    DsPCount->setObjectName("DsPCount");
    auto* gl = new QVBoxLayout(DsPCount);
    DspListBox = new QListWidget(DsPCount);
    DspListBox->setObjectName("DspListBox");
    gl->addWidget(DspListBox);
    v->addWidget(DsPCount, 1);
    auto* form = new QFormLayout;
    DspVersion = new QLineEdit(this);
    DspVersion->setObjectName("DspVersion");
    DspVersion->setReadOnly(true);
    DspName = new QLineEdit(this);
    DspName->setObjectName("DspName");
    DspName->setReadOnly(true);
    DspModules = new QComboBox(this);
    DspModules->setObjectName("DspModules");
    configDsp = new QPushButton(this);
    configDsp->setObjectName("configDsp");
    form->addRow("Version", DspVersion);
    form->addRow("Name", DspName);
    form->addRow("Modules", DspModules);
    form->addRow(QString(), configDsp);
    v->addLayout(form);
    RetranslateTexts();

    connect(DspListBox, &QListWidget::itemClicked, this, [this] { DspListBoxClick(); });
    connect(DspModules, &QComboBox::activated, this, [this] { DspModulesChange(); });
    connect(configDsp, &QPushButton::clicked, this, [this] { configDspClick(); });

    // The stored choice: by name, the position only for settings from before names.
    loading_ = true;
    RefreshList();
    const TIniFile ini = ConfigIni();
    // keys lines up with the list rows: an empty key for None at row 0, then one key per file. A
    // found index is therefore a row. A stored name wins, and the old DspSelection position is
    // used only when no name was written; a miss (-1) falls back to None.
    QStringList keys{QString()};
    keys << KeysOf(files_);
    const QString name = ini.ReadString(kSection, "DspSelectionName", "");
    int row = name.isEmpty() ? FindStoredRow(keys, "", ini.ReadInteger(kSection, "DspSelection", 0))
                             : FindStoredRow(keys, name, -1);
    if (row < 0) row = 0;
    DspListBox->setCurrentRow(row);
    RefreshInfo();
    const QString module = ini.ReadString(kSection, "DspModuleName", "");
    // The module is found by its name first, then by its stored position. A position outside the
    // new list keeps the choice that RefreshInfo made.
    int m = module.isEmpty() ? -1 : DspModules->findText(module);
    if (m < 0) m = ini.ReadInteger(kSection, "DspModuleSelection", 0);
    if (m >= 0 && m < DspModules->count()) DspModules->setCurrentIndex(m);
    loading_ = false;
    // Applied without writing back: nothing has changed, and the settings file keeps the
    // order its sections are written in at close.
    apply();
    // The saved control values apply only when a plug-in actually loaded.
    if (host_.Loaded()) host_.ApplyControlText(ini.ReadString(kSection, "DspControls", ""));
}

TDspPage::~TDspPage() {
    host_.Clear();
}

void TDspPage::SetPorts(TDspPagePorts ports) {
    ports_ = std::move(ports);
    // The host is attached to the channel as soon as the ports can name one.
    if (ports_.CurrentChannel) host_.AttachTo(ports_.CurrentChannel());
}

void TDspPage::RetranslateTexts() {
    DsPCount->setTitle(LangText(SAvailableDSP) + " : " + QString::number(files_.size()));
    configDsp->setText(LangText(SConfiguration));
    // The None row's text follows the language, like the group title.
    if (DspListBox->count() > 0) DspListBox->item(0)->setText(LangText(SNone));
}

void TDspPage::RefreshList() {
    // The selection is remembered by key, not by row, because the rebuild can shift rows.
    const QString selected =
        DspListBox->currentRow() > 0 ? files_.value(DspListBox->currentRow() - 1).key : QString();
    // loading_ is saved and restored, so a call made during the constructor leaves loading mode
    // on.
    const bool wasLoading = loading_;
    loading_ = true;
    DspListBox->clear();
    DspListBox->addItem(LangText(SNone));
    // Without a DSP host the list is just None.
    files_ = TDspHost::Available() ? DspPluginFiles(appDir_, ladspaPath_) : QList<TPluginFile>();
    for (const TPluginFile& f : files_) {
        auto* item = new QListWidgetItem(f.name, DspListBox);
        item->setToolTip(f.path);
    }
    RetranslateTexts();
    const int at = selected.isEmpty() ? -1 : int(KeysOf(files_).indexOf(selected));
    DspListBox->setCurrentRow(at >= 0 ? at + 1 : 0);
    loading_ = wasLoading;
}

void TDspPage::RefreshInfo() {
    // The module's text is kept across the rebuild, so the same module is chosen again if the new
    // list has it; otherwise row 0 is chosen.
    const QString module = DspModules->currentText();
    DspVersion->setText("0.0.0");
    DspName->setText(LangText(SNoPlugin));
    DspModules->clear();
    const int row = DspListBox->currentRow();
    if (row <= 0) {
        DspModules->addItem(LangText(SNone));
    } else {
        const TDspInfo info = TDspHost::Inspect(files_.value(row - 1).path);
        if (info.accepted) {
            DspVersion->setText(info.version);
            DspName->setText(info.name);
            for (int i = 0; i < info.modules.size(); ++i)
                DspModules->addItem(info.usable.value(i) ? info.modules[i]
                                                         : info.modules[i] + " " +
                                                               LangText(SUnusableModule));
        }
    }
    const int keep = DspModules->findText(module);
    DspModules->setCurrentIndex(keep >= 0 ? keep : 0);
}

void TDspPage::DspListBoxClick() {
    // Clicking the plug-in already applied makes apply return false, so nothing is stored and
    // Applied is not called.
    if (loading_ || !apply()) return;
    store();
    if (ports_.Applied) ports_.Applied();
}

bool TDspPage::apply() {
    const int row = DspListBox->currentRow();
    const QString key = row > 0 ? files_.value(row - 1).key : QString();
    // Comparing keys, not rows, means a rebuild that moves rows does not reload the plug-in.
    if (key == appliedKey_) return false;
    loading_ = true;
    // The old plug-in is cleared before the new one is inspected. loading_ keeps the module box
    // quiet while RefreshInfo refills it.
    host_.Clear();
    RefreshInfo();
    if (row > 0) {
        const uint32_t channel = ports_.CurrentChannel ? ports_.CurrentChannel() : 0;
        // A module index of -1 becomes 0, and without a CurrentChannel port the channel is 0.
        host_.Apply(files_[row - 1].path, std::max(0, DspModules->currentIndex()), channel);
    }
    appliedKey_ = key;
    loading_ = false;
    return true;
}

void TDspPage::DspModulesChange() {
    // Ignored while loading, with no plug-in loaded, or with an empty module list.
    if (loading_ || !host_.Loaded() || DspModules->currentIndex() < 0) return;
    host_.StartModule(DspModules->currentIndex());
    store();
}

void TDspPage::configDspClick() {
    if (!host_.Loaded()) return;
    TDspConfigDialog dialog(this, host_, [this] { store(); });
    dialog.exec();
}

void TDspPage::store() {
    TIniFile ini = ConfigIni();
    // A list with no selection (-1) is stored as row 0, None.
    const int row = std::max(0, DspListBox->currentRow());
    const int module = std::max(0, DspModules->currentIndex());
    ini.WriteInteger(kSection, "DspSelection", row);
    // Both the position and the name are stored. The next start reads the name first, so a plug-in
    // list that changed between runs still finds the plug-in.
    ini.WriteString(kSection, "DspSelectionName", row > 0 ? files_.value(row - 1).key : QString());
    ini.WriteInteger(kSection, "DspModuleSelection", module);
    ini.WriteString(kSection, "DspModuleName", row > 0 ? DspModules->currentText() : QString());
    ini.WriteString(kSection, "DspControls", host_.ControlText());
    if (ports_.Chosen) ports_.Chosen(row, module);
}

TDspConfigDialog::TDspConfigDialog(QWidget* parent, TDspHost& host, std::function<void()> changed)
    : QDialog(parent) {
    setObjectName("DspConfig");
    setWindowTitle(LangText(SConfiguration));
    auto* form = new QFormLayout(this);
    const std::vector<TOrvDspControl> controls = host.Controls();
    for (int i = 0; i < int(controls.size()); ++i) {
        const TOrvDspControl& c = controls[size_t(i)];
        // The name lives in a fixed array; qstrnlen stops at the array's end, so a name with no
        // terminator is read only within the array.
        const QString name = QString::fromUtf8(c.name, int(qstrnlen(c.name, sizeof c.name)));
        if (c.flags & ORV_DSP_CONTROL_TOGGLE) {
            auto* box = new QCheckBox(this);
            box->setObjectName(QString("control%1").arg(i));
            // A toggle shows as checked for any positive value and is written back as 1 or 0.
            box->setChecked(c.value > 0);
            connect(box, &QCheckBox::toggled, this, [&host, i, changed](bool on) {
                host.SetControl(i, on ? 1.f : 0.f);
                if (changed) changed();
            });
            form->addRow(name, box);
            continue;
        }
        auto* spin = new QDoubleSpinBox(this);
        spin->setObjectName(QString("control%1").arg(i));
        const bool integer = c.flags & ORV_DSP_CONTROL_INTEGER;
        // Decimals are set before the range and the value, because QDoubleSpinBox rounds both to
        // its decimals.
        spin->setDecimals(integer ? 0 : 3);
        // A side without its flag is left open at plus or minus 1e6.
        spin->setRange(c.flags & ORV_DSP_CONTROL_MIN ? c.min : -1e6,
                       c.flags & ORV_DSP_CONTROL_MAX ? c.max : 1e6);
        // About a hundredth of the range a step, or of the value when the range is open.
        const double span = (c.flags & ORV_DSP_CONTROL_MIN) && (c.flags & ORV_DSP_CONTROL_MAX)
                                ? double(c.max - c.min)
                                : std::max(1.0, std::fabs(double(c.value)));
        // With a range of 0..10 the step is 0.1. With an open range, a value of 250 gives a step
        // of 2.5, and a value of 0.2 counts as 1, giving 0.01.
        spin->setSingleStep(integer ? 1 : span / 100);
        // The value is set before the connect, so opening the dialog neither writes the control
        // back nor stores it.
        spin->setValue(c.value);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [&host, i, changed](double value) {
            host.SetControl(i, float(value));
            if (changed) changed();
        });
        form->addRow(name, spin);
    }
    // A plug-in without controls shows a single None label.
    if (controls.empty()) form->addRow(new QLabel(LangText(SNone), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // There is only Close, since every edit already reached the host and the settings file.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}
