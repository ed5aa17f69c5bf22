// The Extensions page of the options window with the XDG homes in a temporary folder.

#include "AppPaths.h"
#include "Associations.h"
#include "TExtensionsPage.h"
#include "TOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Does nothing unless ORVESSA_SHOTS names a folder. adjustSize gives the widget its layout size
// before the grab, and files are saved as assoc-<name>.png.
void Shot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("ORVESSA_SHOTS");
    if (dir.isEmpty()) return;
    w.adjustSize();
    w.grab().save(QString::fromUtf8(dir) + "/assoc-" + name + ".png");
}

class ExtensionsPage : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "extensions_page_tests";
        static char* argv[] = {name, nullptr};
        // Widgets need a QApplication, which is created once for the whole process.
        if (!QApplication::instance()) new QApplication(argc, argv);
        AppDir = home_.path() + "/";
        // The XDG variables send mimeapps.list into the temporary folder. XDG_CURRENT_DESKTOP is
        // unset so the desktop running the tests cannot change the outcome.
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    QByteArray mimeApps() {
        QFile f(home_.filePath("config/mimeapps.list"));
        // A missing file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A page whose result message is recorded instead of shown.
    std::unique_ptr<TExtensionsPage> page(const QStringList& handled = {}) {
        // The first argument shows up as the icon slider's starting value, checked below.
        auto p = std::make_unique<TExtensionsPage>(1, handled);
        p->ProgramPath = "/usr/bin/orvessa";
        // The callback replaces the message box, so no dialog blocks the test.
        p->ShowResult = [this](bool ok, const QString& text) {
            results_ << ok;
            texts_ << text;
        };
        return p;
    }
    QTemporaryDir home_;
    QList<bool> results_;
    QStringList texts_;
};

TEST_F(ExtensionsPage, BoxesNamedByExtensionAndSelectAllNone) {
    auto p = page();
    const QList<QCheckBox*> boxes = p->findChildren<QCheckBox*>();
    // There is one box for each association extension.
    ASSERT_EQ(boxes.size(), AssociationExtensions().size());
    ASSERT_NE(p->findChild<QCheckBox*>("FileAssMpplus"), nullptr);
    // The object name spells out the '+' that the label shows.
    EXPECT_EQ(p->findChild<QCheckBox*>("FileAssMpplus")->text(), ".Mp+");
    ASSERT_NE(p->findChild<QCheckBox*>("FileAssAiff"), nullptr);
    EXPECT_EQ(p->Box("mp3")->text(), ".Mp3");
    EXPECT_EQ(p->IconsTrack->value(), 1);

    p->SelAll->click();
    for (QCheckBox* b : boxes) EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    p->SelNone->click();
    for (QCheckBox* b : boxes) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();

    int reported = -1;
    QObject::connect(p.get(), &TExtensionsPage::IconChanged, [&](int i) { reported = i; });
    // A slider value of 9 comes out as icon 3, and the signal reports the same value as Icon().
    p->IconsTrack->setValue(9);
    EXPECT_EQ(p->Icon(), 3);
    EXPECT_EQ(reported, 3);
}

TEST_F(ExtensionsPage, AssociateAndRefreshGoByOurDefaultsOnly) {
    QDir().mkpath(home_.filePath("config"));
    QFile list(home_.filePath("config/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Another program's default for flac, which the page must leave alone.
    list.write("[Default Applications]\naudio/flac=other.desktop;\n");
    list.close();

    auto p = page();
    p->Box("mp3")->setChecked(true);
    p->Box("mid")->setChecked(true);
    EXPECT_TRUE(p->Associate());
    EXPECT_EQ(results_, QList<bool>{true});
    EXPECT_EQ(texts_.value(0), "File extensions updated successfully.");
    EXPECT_TRUE(p->AssociationBtn->isEnabled());
    // The foreign line survives byte for byte.
    EXPECT_TRUE(mimeApps().contains("audio/flac=other.desktop;\n"));

    // A fresh page ticks what is ours: mp3, and every extension sharing audio/midi.
    auto fresh = page();
    fresh->Refresh();
    QStringList ticked;
    for (const TAssocExtension& e : AssociationExtensions())
        if (fresh->Box(e.ext)->isChecked()) ticked << e.ext;
    // The list follows the order of AssociationExtensions.
    EXPECT_EQ(ticked, (QStringList{"mp3", "midi", "mid", "rmi", "kar"}));
    Shot(*fresh, "extensions-page");

    // Refresh never unticks; Associate with mp3 unticked takes only our id away.
    fresh->Box("mp3")->setChecked(false);
    fresh->Box("flac")->setChecked(false);
    fresh->Refresh();
    EXPECT_TRUE(fresh->Box("mp3")->isChecked());
    fresh->Box("mp3")->setChecked(false);
    EXPECT_TRUE(fresh->Associate());
    const TMimeAppsList after(mimeApps());
    // Unticking mp3 removes only this program's default, leaving no default for audio/mpeg.
    EXPECT_EQ(after.DefaultFor("audio/mpeg"), "");
    EXPECT_EQ(after.DefaultFor("audio/midi"), "orvessa.desktop");
    EXPECT_EQ(after.DefaultFor("audio/flac"), "other.desktop");
}

TEST_F(ExtensionsPage, OnlyHandledExtensionsAreApplied) {
    // The program plays no .zip here (its lists say so): the box is off and ignored.
    auto p = page({".mp3", ".ogg"});
    EXPECT_EQ(p->Handled(), (QStringList{"mp3", "ogg"}));
    EXPECT_FALSE(p->Box("zip")->isEnabled());
    // Even when checked, the disabled zip box writes nothing.
    p->Box("zip")->setChecked(true);
    p->Box("ogg")->setChecked(true);
    EXPECT_TRUE(p->Associate());
    const TMimeAppsList after(mimeApps());
    EXPECT_EQ(after.DefaultFor("application/zip"), "");
    EXPECT_EQ(after.DefaultFor("audio/ogg"), "orvessa.desktop");
}

TEST_F(ExtensionsPage, WriteFailureShowsTheFailureMessage) {
    // The config home is a file, so mimeapps.list cannot be written.
    QFile blocker(home_.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto p = page();
    p->Box("wav")->setChecked(true);
    EXPECT_FALSE(p->Associate());
    EXPECT_EQ(results_, QList<bool>{false});
    EXPECT_TRUE(texts_.value(0).startsWith("Failed to register one or more file extensions."));
    EXPECT_TRUE(texts_.value(0).contains("mimeapps.list")) << texts_.value(0).toStdString();
    // The button is enabled again after a failure, as it is after success.
    EXPECT_TRUE(p->AssociationBtn->isEnabled());
}

// The options window holds the page, and its update button waits for the check to end.
TEST_F(ExtensionsPage, OptionsWindowHostsThePageAndTheUpdateButtonWaits) {
    TOptions options;
    ASSERT_NE(options.Extensions, nullptr);
    EXPECT_EQ(options.Extensions->parentWidget(), options.PageHost("ExtensionSheet"));
    // The page's tab is made current so the screenshot shows it.
    options.Sheet()->setCurrentWidget(options.PageHost("ExtensionSheet")->parentWidget());
    Shot(options, "options-extensions");

    std::function<void()> finish;
    TOptionsPorts ports;
    // The callback is stored instead of called, so the test decides when the check ends.
    ports.CheckForUpdate = [&](std::function<void()> finished) { finish = std::move(finished); };
    options.SetPorts(ports);
    auto* button = options.findChild<QPushButton*>("btnUpdate");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(finish);
    // While the check runs the button stays disabled; calling the stored callback re-enables it.
    EXPECT_FALSE(button->isEnabled());
    finish();
    EXPECT_TRUE(button->isEnabled());
}

} // namespace
