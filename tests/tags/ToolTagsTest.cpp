// orvessa-tool tags show / set / remove, run as a program.
#include "TagTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
struct TResult {
    int code = -1;
    QJsonObject json;
};

// Runs the tool from the build's binary folder, waits up to 60 s and parses standard output as one
// JSON object; output that is not a JSON object gives an empty object.
TResult tool(const QStringList& args) {
    QProcess p;
    p.start(QString(ORVESSA_BIN_DIR) + "/orvessa-tool", args);
    p.waitForFinished(60000);
    return {p.exitCode(), QJsonDocument::fromJson(p.readAllStandardOutput()).object()};
}
} // namespace

TEST(ToolTagsTest, ShowSetRemoveAndTheirErrors) {
    QTemporaryDir dir;
    const QString mp3 = MakeMp3(dir.path());
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";

    TResult r = tool({"tags", "set", mp3, "--kind", "id3v2", QString::fromUtf8("Title=Zoë 東"),
                      "Track=4", "Comment=c"});
    // set prints the tag as saved, so its fields are checked from the reply.
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["Title"].toString(), QString::fromUtf8("Zoë 東"));
    EXPECT_EQ(r.json["Track"].toInt(), 4);
    EXPECT_EQ(r.json["Size"].toInt(), 4096);
    EXPECT_EQ(r.json["VersionID"].toInt(), 3);
    EXPECT_TRUE(r.json["Exists"].toBool());

    r = tool({"tags", "set", mp3, "--kind", "id3v1", "Title=One", "GenreID=13", "Track=2"});
    ASSERT_EQ(r.code, 0);
    // Genre ID 13 is expected to read back as Pop.
    EXPECT_EQ(r.json["Genre"].toString(), "Pop");
    EXPECT_EQ(r.json["Version"].toInt(), 2);

    r = tool({"tags", "show", mp3}); // the extension picks ID3v2
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["kind"].toString(), "id3v2");
    EXPECT_EQ(r.json["Comment"].toString(), "c");

    EXPECT_EQ(tool({"tags", "remove", mp3, "--kind", "id3v2"}).code, 0);
    // toBool(true) makes a missing Exists key fail the check instead of passing it.
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "id3v2"}).json["Exists"].toBool(true), false);
    EXPECT_EQ(tool({"tags", "remove", mp3, "--kind", "id3v2"}).code, 1); // nothing to remove
    // Removing ID3v2 leaves the ID3v1 tag in place.
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "id3v1"}).json["Title"].toString(), "One");

    // Wrong usage exits with 2, failures with 1.
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "id3v2", "Nope=1"}).code, 2);
    // A track that is not a number is a usage error, like an unknown field name.
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "id3v2", "Track=x"}).code, 2);
    // wav is not a kind that set accepts, and flac not one that show accepts.
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "wav", "Title=x"}).code, 2);
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "flac"}).code, 2);
    // A missing file and a kind the file does not hold are failures, not usage errors.
    EXPECT_EQ(tool({"tags", "show", dir.filePath("none.mp3")}).code, 1);
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "vorbis"}).code, 1);
}

TEST(ToolTagsTest, VorbisCommentsThroughTheTool) {
    QTemporaryDir dir;
    const QString ogg = MakeOgg(dir.path());
    if (ogg.isEmpty()) GTEST_SKIP() << "oggenc or sox is not installed";
    TResult r = tool({"tags", "set", ogg, "--kind", "vorbis", "Artist=A", "Track=9"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["Artist"].toString(), "A");
    EXPECT_EQ(r.json["Track"].toInt(), 9);
    EXPECT_TRUE(r.json["Valid"].toBool());
    EXPECT_EQ(r.json["SampleRate"].toInt(), 44100);
    EXPECT_EQ(tool({"tags", "remove", ogg, "--kind", "vorbis"}).code, 0);
    // toString("x") would give x if Artist were absent or not a string, so the empty result shows
    // the field is present and blank.
    EXPECT_EQ(tool({"tags", "show", ogg}).json["Artist"].toString("x"), "");
}

namespace {
struct TRun {
    int code = -1;
    QByteArray out, err;
    qint64 ms = 0;
};
// Like tool, but keeps both output streams and the elapsed time; after 20 s the program is killed
// and a default TRun with code -1 comes back, so a hang fails the checks instead of stalling the
// test.
TRun runTool(const QStringList& args) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QString(ORVESSA_BIN_DIR) + "/orvessa-tool", args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError(), t.elapsed()};
}
} // namespace

TEST(ToolTagsTest, PlantedLinkBesideTheFileIsNotWrittenThrough) {
    QTemporaryDir dir;
    const QString mp3 = MakeMp3(dir.path());
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    WriteAll(dir.filePath("victim.txt"), "precious");
    // A symbolic link to victim.txt under the file's name with a trailing tilde.
    ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), mp3 + "~"));
    // The 5000-character comment must come back whole from show after the set.
    const TRun r = runTool({"tags", "set", mp3, "--kind", "id3v2",
                            "Comment=" + QString(5000, QChar('c'))});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(ReadAll(dir.filePath("victim.txt")), "precious");
    EXPECT_FALSE(QFileInfo(mp3).isSymLink());
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "id3v2"}).json["Comment"].toString(),
              QString(5000, QChar('c')));
}

TEST(ToolTagsTest, SpecialFilesAreRefusedAtOnceAndNamed) {
    QTemporaryDir dir;
    const QString mp3 = MakeMp3(dir.path());
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    // Named pipes with the extensions of three formats, next to a folder with an .mp3 name.
    for (const char* name : {"x.mp3", "x.ogg", "x.wav"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mp3"));

    for (const char* name : {"x.mp3", "x.ogg", "x.wav"}) {
        const QString fifo = dir.filePath(name);
        TRun r = runTool({"info", fifo});
        EXPECT_EQ(r.code, 1) << name; // no hang: runTool gives up after 20 s
        // info reports on standard output as a JSON array with one object per file.
        const QJsonArray list = QJsonDocument::fromJson(r.out).array();
        ASSERT_EQ(list.size(), 1);
        EXPECT_TRUE(list[0].toObject()["message"].toString().contains("named pipe"));
        r = runTool({"decode", fifo, "-o", dir.filePath("out.wav")});
        EXPECT_EQ(r.code, 1);
        // decode and tags report the problem on standard error instead.
        EXPECT_TRUE(r.err.contains("named pipe")) << r.err.constData();
        r = runTool({"tags", "show", fifo});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("named pipe")) << r.err.constData();
    }
    TRun r = runTool({"tags", "show", dir.filePath("folder.mp3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("is a folder")) << r.err.constData();
    // /dev/null is a character device and is refused for writing too.
    r = runTool({"tags", "set", "/dev/null", "--kind", "id3v2", "Title=x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("character device")) << r.err.constData();

    // info keeps a result per file and exits 1 when any failed.
    r = runTool({"info", mp3, dir.filePath("missing.mp3"), dir.filePath("folder.mp3")});
    EXPECT_EQ(r.code, 1);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(list.size(), 3);
    // The readable MP3 reports a positive freq, the missing file carries an error key, and the
    // folder a message.
    EXPECT_GT(list[0].toObject()["freq"].toInt(), 0);
    EXPECT_TRUE(list[1].toObject().contains("error"));
    EXPECT_TRUE(list[2].toObject()["message"].toString().contains("folder"));
    // With every file readable, info exits 0.
    EXPECT_EQ(runTool({"info", mp3}).code, 0);
}
