// Finding plug-in files: depth first, subfolders after files, link loops end, depth capped,
// LADSPA_PATH added once; a stored choice found again by name after the folder changed.

#include "PluginFiles.h"
#include "PulseTestServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class PluginFiles : public ::testing::Test {
protected:
    void SetUp() override { fRoot = QString::fromStdString(MakeTempFolder("orv-plugfiles-")); }
    void TearDown() override { RemoveTree(fRoot.toStdString()); }
    void Touch(const QString& rel) {
        QDir().mkpath(QFileInfo(fRoot + "/" + rel).path());
        QFile f(fRoot + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void Link(const QString& target, const QString& rel) {
        ASSERT_TRUE(QFile::link(target, fRoot + "/" + rel));
    }
    QStringList Names(const QList<TPluginFile>& files) {
        QStringList n;
        for (const auto& f : files)
            n << f.key;
        return n;
    }
    QString fRoot;
};

TEST_F(PluginFiles, WalkIsDepthFirstFilesBeforeSubfoldersAndEndsOnLinkLoops) {
    Touch("Plugins/b.so");
    Touch("Plugins/a.so");
    Touch("Plugins/readme.txt");
    Touch("Plugins/sub/c, with comma.so"); // a comma is part of a name, not a separator
    Touch("Plugins/sub/deeper/d.so");
    Touch("Plugins/zz/e.so");
    Link(fRoot + "/Plugins", "Plugins/sub/loop");           // back up: must not go round
    Link(fRoot + "/Plugins/zz", "Plugins/sub/again");       // a second way into zz: once
    Link(fRoot + "/nowhere", "Plugins/dangling.so");        // not a file
    const auto files = FindPluginFiles(fRoot + "/Plugins", {"*.so"});
    EXPECT_EQ(Names(files), QStringList({"a.so", "b.so", "sub/c, with comma.so",
                                         "sub/again/e.so", "sub/deeper/d.so"}));
    EXPECT_EQ(files[2].name, "c, with comma.so");
    EXPECT_EQ(files[2].path, fRoot + "/Plugins/sub/c, with comma.so");

    // The depth cap: nothing below it is visited.
    EXPECT_EQ(Names(FindPluginFiles(fRoot + "/Plugins", {"*.so"}, 1)),
              QStringList({"a.so", "b.so", "sub/c, with comma.so", "zz/e.so"}));
    EXPECT_TRUE(FindPluginFiles(fRoot + "/none", {"*.so"}).isEmpty());
}

TEST_F(PluginFiles, PresetPacksAreFolders) {
    Touch("VisPlugins/Pack A/x.milk");
    Touch("VisPlugins/Pack B/y.milk");
    Touch("VisPlugins/loose.milk");
    const auto packs = FindPluginFiles(fRoot + "/VisPlugins", {}, 0, true);
    EXPECT_EQ(Names(packs), QStringList({"Pack A", "Pack B"}));
}

TEST_F(PluginFiles, LadspaPathFoldersFollowTheProgramsOwnAndAddEachFileOnce) {
    Touch("app/Plugins/own.so");
    Touch("sys1/amp.so");
    Touch("sys2/filter.so");
    Link(fRoot + "/sys1/amp.so", "app/Plugins/amp-link.so");
    const auto files = DspPluginFiles(fRoot + "/app/",
                                      fRoot + "/sys1::" + fRoot + "/sys2:" + fRoot + "/sys1");
    EXPECT_EQ(Names(files), QStringList({"amp-link.so", "own.so", fRoot + "/sys2/filter.so"}));
}

TEST(StoredRow, NameWinsPositionOnlyForOldSettings) {
    // After a folder change "b.so" moved from row 1 to row 2.
    const QStringList keys = {"a.so", "new.so", "b.so"};
    const struct {
        const char* key;
        int pos;
        int row;
    } cases[] = {
        {"b.so", 1, 2},   // found by name where it is now
        {"gone.so", 1, -1}, // its plug-in was removed: not the one at its old place
        {"", 1, 1},       // old settings: the position
        {"", 7, -1},      // out of range
        {"", -1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindStoredRow(keys, c.key, c.pos), c.row) << c.key << " " << c.pos;
}

} // namespace
