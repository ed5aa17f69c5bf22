// The visualisation page: the kinds' lists, the chosen plug-in and module handed to the host,
// the choice kept by name across a change of the plug-in folder (positions only for older
// settings), arrow keys ignored in the list, and the list's entries read once.

#include "AddonLoader.h"
#include "AppPaths.h"
#include "IniFile.h"
#include "OptionsLogic.h"
#include "TVisPage.h"
#include "VisCatalog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder as AppDir, the add-ons loaded from the build's bin
// folder, the kinds box set to projectM, and three packs (Alpha, Beta, Gamma) of three presets
// each.
class VisPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        AppDir = fDir.path() + "/";
        // The add-ons must load here, or VisAvailable stays false and the test stops.
        LoadAddonsFrom(ORVESSA_BIN_DIR);
        ASSERT_TRUE(VisAvailable);
        fKinds.addItems(VisTypeItems());
        fKinds.setCurrentIndex(kVisKindProjectM);
        for (const char* pack : {"Alpha", "Beta", "Gamma"})
            for (const char* preset : {"one.milk", "two.milk", "three.prjm"}) Put(pack, preset);
        // The page's system folder exists but is empty, so the page lists only the packs made
        // above.
        QDir().mkpath(fDir.filePath("system"));
    }
    void TearDown() override {
        // The host is stopped first, while the add-ons are still loaded.
        fHost.StopPlugin();
        UnloadAddons();
    }
    // Makes the pack folder when it is missing, so the same call adds a new pack or a new preset
    // to an existing one.
    void Put(const QString& pack, const QString& preset) {
        QDir().mkpath(fDir.filePath("VisPlugins/" + pack));
        QFile f(fDir.filePath("VisPlugins/" + pack + "/" + preset));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[preset00]\n");
    }
    // Every call builds a new page, which reads the settings as it is made. ChoiceChanged only
    // counts calls, and Chosen keeps the last kind, plugin row and module row reported.
    std::unique_ptr<TVisPage> Page() {
        auto page = std::make_unique<TVisPage>(nullptr, fHost, &fKinds, AppDir, fDir.filePath("system"));
        TVisPagePorts ports;
        ports.ChoiceChanged = [this] { ++fChanges; };
        ports.Chosen = [this](int kind, int plugin, int module) { fChosen = {kind, plugin, module}; };
        page->SetPorts(std::move(ports));
        return page;
    }
    static QStringList Rows(const QListWidget* list) {
        QStringList r;
        for (int i = 0; i < list->count(); ++i)
            r << list->item(i)->text();
        return r;
    }
    static QStringList Modules(const TVisPage& page) {
        QStringList r;
        for (int i = 0; i < page.VisModules->rowCount(); ++i)
            r << page.VisModules->item(i, 0)->text();
        return r;
    }
    // Calls the click slot directly after moving the current row, as a user's click on that row
    // would.
    static void Click(TVisPage& page, int row) {
        page.PluginList->setCurrentRow(row);
        page.PluginListClick();
    }
    QTemporaryDir fDir;
    QComboBox fKinds;
    // Empty ports: the host reports nothing back to the test.
    TVisHost fHost{TVisPorts{}};
    int fChanges = 0;
    // A value of -1 means Chosen was never called.
    std::array<int, 3> fChosen{-1, -1, -1};
};

TEST_F(VisPage, AChoiceGoesToTheHostAndComesBackByNameAfterTheFolderChanged) {
    {
        // The page goes at the end of this block, before the folder changes and the settings are
        // rewritten.
        auto page = Page();
        EXPECT_EQ(Rows(page->PluginList), QStringList({"Alpha", "Beta", "Gamma"}));
        EXPECT_EQ(page->PluginCount->title(), "Available Plugins : 3");
        Click(*page, 1);
        EXPECT_EQ(page->Descript->text(), "Beta (3 presets)");
        // Presets are listed by name without extension and sorted, so "three" comes before "two"
        // and the .prjm file is counted too.
        EXPECT_EQ(Modules(*page), QStringList({"one", "three", "two"}));
        page->VisModules->selectRow(2);
        page->VisModulesClick(2);
        EXPECT_EQ(fHost.Choice().kind, kVisKindProjectM);
        EXPECT_EQ(fHost.Choice().path, fDir.filePath("VisPlugins/Beta"));
        EXPECT_EQ(fHost.Choice().module, 2);
        // Only the module click counts as a change. Listing and clicking the pack do not.
        EXPECT_EQ(fChanges, 1);
        EXPECT_EQ(fChosen, (std::array<int, 3>{kVisKindProjectM, 1, 2}));
    }
    // A pack before it goes and a preset before "two" comes: names find the choice again.
    ASSERT_TRUE(QDir(fDir.filePath("VisPlugins/Alpha")).removeRecursively());
    // "four" sorts first in Beta, which moves "two" from row 2 to row 3. The "by name" case
    // therefore expects host module 3 while its stored positions still say 1 and 2.
    Put("Beta", "four.milk");

    // With Alpha gone the packs are Beta and Gamma. Stored position 1 now means Gamma, positions 7
    // and 9 fall back to the first pack and preset, and a stored name that no longer exists gives
    // the host no pack even though position 0 is valid.
    const struct {
        const char* what;
        QString name, moduleName;
        int position, module;
        QString path;   // the pack the host gets; empty: none
        int hostModule; // and its preset
    } cases[] = {
        {"by name", "Beta", "two", 1, 2, fDir.filePath("VisPlugins/Beta"), 3},
        {"old settings: positions", "", "", 1, 1, fDir.filePath("VisPlugins/Gamma"), 1},
        {"positions out of range", "", "", 7, 9, fDir.filePath("VisPlugins/Beta"), 0},
        {"the stored pack is gone", "Alpha", "one", 0, 0, "", 0},
    };
    // fChanges is never reset, so it stays at the 1 from the click above. Building a page from the
    // settings must add no change.
    for (const auto& c : cases) {
        TIniFile ini = ConfigIni();
        ini.WriteString("Options", "PlgSelectName", c.name);
        ini.WriteString("Options", "ModSelectName", c.moduleName);
        ini.WriteInteger("Options", "PlgSelect", c.position);
        ini.WriteInteger("Options", "ModSelect", c.module);
        // Clears the host so that a case which finds nothing shows an empty path, not the previous
        // case's path.
        fHost.SetChoice({});
        auto page = Page();
        EXPECT_EQ(fHost.Choice().path, c.path) << c.what;
        EXPECT_EQ(fHost.Choice().module, c.hostModule) << c.what;
        EXPECT_EQ(fChanges, 1) << c.what; // reading the settings starts nothing
        // The options window writes the positions back at close: it gets the ones read.
        EXPECT_EQ(fChosen[2], c.hostModule) << c.what;
    }
}

TEST_F(VisPage, KindsListTheirOwnEntriesAndArrowKeysChangeNothing) {
    QDir().mkpath(fDir.filePath("VisPlugins/Libs"));
    ASSERT_TRUE(QFile::copy(FAKE_VIS_PLUGIN, fDir.filePath("VisPlugins/Libs/fake.so")));
    auto page = Page();
    // Changing the box's index does not by itself call the page here, so the slot is called
    // directly.
    fKinds.setCurrentIndex(kVisKindOwn);
    page->cbVisTypeChange();
    EXPECT_EQ(Rows(page->PluginList), QStringList({"fake.so"}));
    EXPECT_EQ(page->Descript->text(), "Fake colours");
    EXPECT_EQ(Modules(*page), QStringList({"Red", "Green"}));
    EXPECT_EQ(fHost.Choice().kind, kVisKindOwn);
    EXPECT_TRUE(page->btnConfigVis->isEnabled());
    page->VisModules->selectRow(1);
    page->VisModulesClick(1);
    EXPECT_EQ(fHost.Choice().module, 1);

    fKinds.setCurrentIndex(kVisKindProjectM);
    page->cbVisTypeChange();
    // Switching to projectM selects the first pack.
    ASSERT_EQ(page->PluginList->currentRow(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(page->PluginList, &down);
    EXPECT_EQ(page->PluginList->currentRow(), 0);

    // The empty kind clears the list and the table, disables configuration and stores the kind in
    // the settings.
    fKinds.setCurrentIndex(kVisKindNone);
    page->cbVisTypeChange();
    EXPECT_EQ(page->PluginList->count(), 0);
    EXPECT_EQ(page->VisModules->rowCount(), 0);
    EXPECT_TRUE(page->Descript->text().isEmpty());
    EXPECT_FALSE(page->btnConfigVis->isEnabled());
    EXPECT_EQ(fHost.Choice().kind, kVisKindNone);
    EXPECT_EQ(ConfigIni().ReadInteger("Options", "VisType", -1), kVisKindNone);
}

// What the fake plug-in counts, read through our own handle on the same file.
struct FakeVisStats {
    // The field order must match the fake plug-in's own layout, because the counters are read
    // through a pointer into its memory.
    int alive, overlaps, created, destroyed, renders, sawSound, sawFft;
    int lastWidth, lastHeight, lastX, lastY, configured, clicks, configuredModule;
};

TEST_F(VisPage, ConfigurationOpensTheChosenPluginsDialogWithNoneRunning) {
    // Our own kind: the chosen module's instance is made for the dialog and goes again.
    QDir().mkpath(fDir.filePath("VisPlugins/Libs"));
    const QString fake = fDir.filePath("VisPlugins/Libs/fake.so");
    ASSERT_TRUE(QFile::copy(FAKE_VIS_PLUGIN, fake));
    // The library is opened by its copied path before the page loads it, so the page's later load
    // of the same path uses this same instance and its counters.
    void* lib = dlopen(QFile::encodeName(fake).constData(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    auto* stats = reinterpret_cast<FakeVisStats* (*)()>(dlsym(lib, "fake_vis_stats"))();
    auto page = Page();
    fKinds.setCurrentIndex(kVisKindOwn);
    page->cbVisTypeChange();
    page->VisModules->selectRow(1);
    page->VisModulesClick(1);
    // Configuration is done with no plug-in running, and it must leave none running afterwards.
    ASSERT_FALSE(fHost.Running());
    page->btnConfigVis->click();
    EXPECT_EQ(stats->configured, 1);
    EXPECT_EQ(stats->configuredModule, 1);
    EXPECT_EQ(stats->alive, 0);
    EXPECT_FALSE(fHost.Running());
    // Drops only the test's own reference to the library.
    dlclose(lib);

    // projectM's dialog, before any pack has started in this process: OK keeps the values in
    // the host's settings file, Cancel keeps what was there.
    fHost.SettingsFile = fDir.filePath("VisPlugins/vis.ini");
    fKinds.setCurrentIndex(kVisKindProjectM);
    page->cbVisTypeChange();
    const struct {
        bool ok;
        int seconds;
        bool shuffle;
        int keptSeconds;
        bool keptShuffle;
    } cases[] = {{true, 45, true, 45, true}, {false, 99, false, 45, true}, {true, 20, false, 20, false}};
    for (const auto& c : cases) {
        // The click blocks in the dialog's modal loop. This zero timer runs inside that loop,
        // fills in the dialog and closes it.
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QSpinBox*>("PresetDuration")->setValue(c.seconds);
            dialog->findChild<QCheckBox*>("Shuffle")->setChecked(c.shuffle);
            c.ok ? dialog->accept() : dialog->reject();
        });
        page->btnConfigVis->click();
        // Opened anew after each click so the values on disk are read.
        const QSettings ini(fHost.SettingsFile, QSettings::IniFormat);
        EXPECT_EQ(ini.value("projectM/PresetDuration").toInt(), c.keptSeconds) << c.seconds;
        EXPECT_EQ(ini.value("projectM/Shuffle").toBool(), c.keptShuffle) << c.seconds;
        EXPECT_FALSE(fHost.Running());
    }
}

TEST_F(VisPage, ShowingThePageAgainReadsNoEntryAgain) {
    auto page = Page();
    Click(*page, 0);
    // The count is taken after the first listing, so the refreshes below must add no reads.
    const int reads = VisEntryReads();
    page->Refresh();
    page->Refresh();
    EXPECT_EQ(VisEntryReads(), reads);
    EXPECT_EQ(Rows(page->PluginList), QStringList({"Alpha", "Beta", "Gamma"}));
    // "Delta" sorts after Gamma. The current row stays on Alpha.
    Put("Delta", "x.milk"); // a new pack shows at the next refresh
    page->Refresh();
    EXPECT_EQ(Rows(page->PluginList).size(), 4);
    EXPECT_EQ(page->PluginList->currentItem()->text(), "Alpha");

    // Screenshots are taken only when this environment variable is set.
    if (qEnvironmentVariableIsSet("ORVESSA_SHOTS")) {
        // The page as the options window holds it, with the system's packs listed too.
        QWidget sheet;
        auto* layout = new QVBoxLayout(&sheet);
        layout->addWidget(&fKinds);
        // No system folder is passed, so the system's packs are listed too. Row 5 assumes there
        // are at least six rows.
        TVisPage real(&sheet, fHost, &fKinds, AppDir);
        layout->addWidget(&real);
        sheet.resize(460, 520);
        sheet.show();
        real.PluginList->setCurrentRow(5);
        real.PluginListClick();
        sheet.grab().save("/work/shots/vis-options-page.png");
        // fKinds belongs to the fixture: it is taken out of the layout and unparented so that
        // destroying the sheet does not delete it.
        layout->removeWidget(&fKinds);
        fKinds.setParent(nullptr);
    }
}

} // namespace
