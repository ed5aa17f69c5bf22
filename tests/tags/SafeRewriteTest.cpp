// Rewrites of media files against what may sit beside or at the file: planted links,
// symbolic links to the file, hard links, and failures half-way.
#include "SafeRewrite.h"
#include "TagTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class SafeRewriteTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Goes through RewriteThroughTemp with a writer that reads the whole original, then writes
    // content, succeeding only when every byte was written; error receives the message of a
    // failure.
    static bool replaceWith(const QString& file, const QByteArray& content,
                            QString* error = nullptr) {
        return RewriteThroughTemp(
            file,
            [&](QFile& original, QFile& temp, const QString&) {
                original.readAll(); // the writer may read all of it
                return temp.write(content) == content.size();
            },
            error);
    }
    // Hidden, system and dangling entries are included and sorted by name, so a leftover temporary
    // or a vanished link shows in the comparison.
    QStringList entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};
} // namespace

TEST_F(SafeRewriteTest, PlantedLinksBesideTheFileAreNeverWrittenThrough) {
    WriteAll(path("a.mp3"), "old");
    WriteAll(path("victim.txt"), "precious");
    // Every name an older version of the program, or a guess, would use for its temporary.
    for (const char* name : {"a.mp3~", ".a.mp3.tmp", "a.mp3.tmp", "a.mp3.new"})
        ASSERT_TRUE(QFile::link(path("victim.txt"), path(name)));
    ASSERT_TRUE(replaceWith(path("a.mp3"), "new content"));
    EXPECT_EQ(ReadAll(path("victim.txt")), "precious");
    EXPECT_FALSE(QFileInfo(path("a.mp3")).isSymLink());
    EXPECT_EQ(ReadAll(path("a.mp3")), "new content");
    EXPECT_EQ(entries(), (QStringList{".a.mp3.tmp", "a.mp3", "a.mp3.new", "a.mp3.tmp", "a.mp3~",
                                      "victim.txt"})); // nothing left over, nothing removed
}

TEST_F(SafeRewriteTest, LinkToTheFileStaysALinkAndItsTargetIsRewritten) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("music"));
    WriteAll(path("music/real.mp3"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("music/real.mp3")).constData(), 0640), 0);
    // The link target is relative and is resolved from the link's folder.
    ASSERT_TRUE(QFile::link("music/real.mp3", path("link.mp3")));
    // The rewrite follows the link and replaces the real file in its own folder.
    ASSERT_TRUE(replaceWith(path("link.mp3"), "new"));
    EXPECT_TRUE(QFileInfo(path("link.mp3")).isSymLink());
    EXPECT_EQ(ReadAll(path("music/real.mp3")), "new");
    EXPECT_EQ(ReadAll(path("link.mp3")), "new");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("music/real.mp3")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // the permissions of the original
    // No temporary is left beside the real file.
    EXPECT_EQ(QDir(path("music")).entryList(QDir::Files | QDir::Hidden), QStringList{"real.mp3"});
}

TEST_F(SafeRewriteTest, FileWithSeveralHardLinksIsRefusedWithAMessage) {
    WriteAll(path("a.mp3"), "old");
    ASSERT_EQ(::link(QFile::encodeName(path("a.mp3")).constData(),
                     QFile::encodeName(path("snapshot.mp3")).constData()),
              0);
    QString error;
    // With a second hard link the rewrite is refused; error gets the message and LastRewriteError
    // returns the same text.
    EXPECT_FALSE(replaceWith(path("a.mp3"), "new", &error));
    EXPECT_TRUE(error.contains("hard links")) << error.toStdString();
    EXPECT_EQ(LastRewriteError(), error);
    EXPECT_EQ(ReadAll(path("a.mp3")), "old");
    EXPECT_EQ(ReadAll(path("snapshot.mp3")), "old");
    EXPECT_EQ(entries(), (QStringList{"a.mp3", "snapshot.mp3"}));
}

TEST_F(SafeRewriteTest, FailuresLeaveTheOriginalAndNoTemporaryFile) {
    WriteAll(path("a.mp3"), "old");
    // The writer gives up half-way.
    EXPECT_FALSE(RewriteThroughTemp(path("a.mp3"), [](QFile&, QFile& temp, const QString&) {
        temp.write("half");
        return false;
    }));
    EXPECT_EQ(ReadAll(path("a.mp3")), "old");
    EXPECT_EQ(entries(), QStringList{"a.mp3"});
    // Not a regular file, or not there: nothing is created.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.mp3")).constData(), 0600), 0);
    // A named pipe is refused, and so is a missing file.
    EXPECT_FALSE(replaceWith(path("pipe.mp3"), "x"));
    EXPECT_FALSE(replaceWith(path("missing.mp3"), "x"));
    ASSERT_TRUE(QFile::link(path("nowhere.mp3"), path("dangling.mp3")));
    // A dangling link is refused and its target is not created.
    EXPECT_FALSE(replaceWith(path("dangling.mp3"), "x"));
    EXPECT_FALSE(QFile::exists(path("nowhere.mp3")));
    EXPECT_EQ(entries(), (QStringList{"a.mp3", "dangling.mp3", "pipe.mp3"}));
    // The last failure leaves a message behind, and the next success clears it.
    EXPECT_EQ(LastRewriteError().isEmpty(), false);
    ASSERT_TRUE(replaceWith(path("a.mp3"), "fine"));
    EXPECT_TRUE(LastRewriteError().isEmpty());
}
