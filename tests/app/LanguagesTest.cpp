/*
 * Tests the language registry. ScanFolder collects .lng files below a folder after the built-in
 * English at index 0, and SetCurrent picks one and signals LanguageChanged. LangText,
 * LangTextByName, ResolveLabel and FormatSize then use its [Constants] section, with English as
 * the fallback. TranslateWindow sets object properties from the section named after a window.
 * TLanguages is a singleton, so each test rescans and most end back in English.
 */
#include "Languages.h"
#include "CommonProc.h"
#include "Lang.h"
#include "LangConsts.h"
#include "Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Declares a constant whose built-in English text the translations replace.
ORV_LANG(STestOnlyConstant, "Built-in text");

namespace {
void writeLng(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(Languages, EnglishIsBuiltInAndFilesTranslate) {
    QTemporaryDir dir;
    writeLng(dir.filePath("fr.lng"), "\xEF\xBB\xBF[Language]\nName=Fran\xC3\xA7"
                                     "ais\n"
                                     "[Constants]\nSTestOnlyConstant=Texte\nSBytes=octets\n"
                                     "[Main]\nlbl.text=Bonjour\nMarquee.text=never\n");
    writeLng(dir.filePath("sub/de.lng"), "[Constants]\nSTestOnlyConstant=Text\n");
    auto& langs = TLanguages::instance();
    // Subfolders are searched too. A name given in [Language] is used, otherwise the file's base
    // name.
    langs.ScanFolder(dir.path());
    ASSERT_EQ(langs.Count(), 3);
    EXPECT_EQ(langs.NameAt(0), "English");
    EXPECT_EQ(langs.NameAt(1), "Français");
    EXPECT_EQ(langs.NameAt(2), "de"); // no name: the file's name

    int changes = 0;
    QObject listener; // ends the connection with the test
    QObject::connect(&langs, &TLanguages::LanguageChanged, &listener, [&] { ++changes; });
    langs.SetCurrent(1);
    EXPECT_EQ(LangText(STestOnlyConstant), "Texte");
    EXPECT_EQ(FormatSize(int64_t(10)), "10 octets");
    EXPECT_EQ(LangText(SError), "Error"); // not translated: English
    // A label starting with "@" is looked up as a constant name, and any other label comes back as
    // it is.
    EXPECT_EQ(ResolveLabel("@STestOnlyConstant"), "Texte");
    EXPECT_EQ(ResolveLabel("Plain label"), "Plain label");

    QObject window;
    window.setObjectName("Main");
    QObject lbl(&window), marquee(&window);
    lbl.setObjectName("lbl");
    marquee.setObjectName("Marquee");
    // Section names match regardless of case, and "Marquee.*" skips every property of that object.
    langs.TranslateWindow(&window, "main", {"Marquee.*"});
    EXPECT_EQ(lbl.property("text").toString(), "Bonjour");
    EXPECT_FALSE(marquee.property("text").isValid());

    // Counting this call, two SetCurrent calls have run, each signalling once.
    langs.SetCurrent(7); // out of range: English
    EXPECT_EQ(langs.CurrentIndex(), 0);
    EXPECT_EQ(LangText(STestOnlyConstant), "Built-in text");
    EXPECT_EQ(LangTextByName("STestOnlyConstant"), "Built-in text");
    EXPECT_EQ(LangTextByName("SNoSuchConstant"), "");
    EXPECT_EQ(changes, 2);
}

TEST(Languages, ExclusionsWithTheOlderPropertyNamesKeepTheirTexts) {
    QTemporaryDir dir;
    writeLng(dir.filePath("fr.lng"),
             "[Main]\nbtnDebug.toolTip=Déboguer\nbtnDebug.text=D\n"
             "VolumeTrackBar.Hint=Volume\nlbl_songTime.text=00:00\nbtnPlay.Hint=Lecture\n");
    auto& langs = TLanguages::instance();
    langs.ScanFolder(dir.path());
    langs.SetCurrent(1);
    QObject window;
    window.setObjectName("Main");
    QObject debug(&window), volume(&window), time(&window), play(&window);
    debug.setObjectName("btnDebug");
    volume.setObjectName("VolumeTrackBar");
    time.setObjectName("lbl_songTime");
    play.setObjectName("btnPlay");
    // Exclusions written with the older names Hint and HTMLText also block toolTip and text.
    langs.TranslateWindow(&window, "Main",
                          {"btnDebug.Hint", "VolumeTrackBar.Hint", "lbl_songTime.HTMLText"});
    EXPECT_FALSE(debug.property("toolTip").isValid());
    EXPECT_EQ(debug.property("text").toString(), "D");
    EXPECT_FALSE(volume.property("toolTip").isValid());
    EXPECT_FALSE(volume.property("Hint").isValid());
    EXPECT_FALSE(time.property("text").isValid());
    // An older name in the file sets the property it means.
    EXPECT_EQ(play.property("toolTip").toString(), "Lecture");
    // Returns the singleton to English so later tests start from it.
    langs.SetCurrent(0);
}

TEST(Languages, ADamagedFileIsSkippedWithALineInTheDebugWindow) {
    QTemporaryDir dir;
    writeLng(dir.filePath("a-garbage.lng"), QByteArray("\x00\x01\xff\xfe binary", 12));
    writeLng(dir.filePath("b-good.lng"), "[Language]\nName=Good\n[Constants]\nSError=Erreur\n");
    QDir().mkpath(dir.filePath("c-folder.lng")); // a folder with the extension is no file
    // Static so the capture-less lambda can reach it.
    static QStringList logged;
    logged.clear();
    SetLogSink([](const QString& line) { logged << line; });
    auto& langs = TLanguages::instance();
    langs.ScanFolder(dir.path());
    SetLogSink(nullptr);
    // The garbage file and the folder are left out, leaving English and "Good".
    ASSERT_EQ(langs.Count(), 2);
    EXPECT_EQ(langs.NameAt(1), "Good");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("a-garbage.lng skipped")) << logged[0].toStdString();
    langs.SetCurrent(0);
}

TEST(Languages, EmptyFolderRunsInEnglish) {
    QTemporaryDir dir;
    // A missing folder leaves only English, replacing the languages of earlier scans, and an
    // out-of-range index falls back to it.
    TLanguages::instance().ScanFolder(dir.filePath("missing"));
    EXPECT_EQ(TLanguages::instance().Count(), 1);
    TLanguages::instance().SetCurrent(3);
    EXPECT_EQ(LangText(SCreatePlaylist), "Creating playlist");
}
