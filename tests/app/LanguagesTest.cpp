#include "Languages.h"
#include "CommonProc.h"
#include "Lang.h"
#include "LangConsts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    langs.ScanFolder(dir.path());
    ASSERT_EQ(langs.Count(), 3);
    EXPECT_EQ(langs.NameAt(0), "English");
    EXPECT_EQ(langs.NameAt(1), "Français");
    EXPECT_EQ(langs.NameAt(2), "de"); // no name: the file's name

    int changes = 0;
    QObject::connect(&langs, &TLanguages::LanguageChanged, [&] { ++changes; });
    langs.SetCurrent(1);
    EXPECT_EQ(LangText(STestOnlyConstant), "Texte");
    EXPECT_EQ(FormatSize(int64_t(10)), "10 octets");
    EXPECT_EQ(LangText(SError), "Error"); // not translated: English
    EXPECT_EQ(ResolveLabel("@STestOnlyConstant"), "Texte");
    EXPECT_EQ(ResolveLabel("Plain label"), "Plain label");

    QObject window;
    window.setObjectName("Main");
    QObject lbl(&window), marquee(&window);
    lbl.setObjectName("lbl");
    marquee.setObjectName("Marquee");
    langs.TranslateWindow(&window, "main", {"Marquee.*"});
    EXPECT_EQ(lbl.property("text").toString(), "Bonjour");
    EXPECT_FALSE(marquee.property("text").isValid());

    langs.SetCurrent(7); // out of range: English
    EXPECT_EQ(langs.CurrentIndex(), 0);
    EXPECT_EQ(LangText(STestOnlyConstant), "Built-in text");
    EXPECT_EQ(LangTextByName("STestOnlyConstant"), "Built-in text");
    EXPECT_EQ(LangTextByName("SNoSuchConstant"), "");
    EXPECT_EQ(changes, 2);
}

TEST(Languages, EmptyFolderRunsInEnglish) {
    QTemporaryDir dir;
    TLanguages::instance().ScanFolder(dir.filePath("missing"));
    EXPECT_EQ(TLanguages::instance().Count(), 1);
    TLanguages::instance().SetCurrent(3);
    EXPECT_EQ(LangText(SCreatePlaylist), "Creating playlist");
}
