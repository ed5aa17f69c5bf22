// orvessa-tool tags show / set / remove, run as a program.
#include "TagTestUtil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct TResult {
    int code = -1;
    QJsonObject json;
};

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
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["Title"].toString(), QString::fromUtf8("Zoë 東"));
    EXPECT_EQ(r.json["Track"].toInt(), 4);
    EXPECT_EQ(r.json["Size"].toInt(), 4096);
    EXPECT_EQ(r.json["VersionID"].toInt(), 3);
    EXPECT_TRUE(r.json["Exists"].toBool());

    r = tool({"tags", "set", mp3, "--kind", "id3v1", "Title=One", "GenreID=13", "Track=2"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["Genre"].toString(), "Pop");
    EXPECT_EQ(r.json["Version"].toInt(), 2);

    r = tool({"tags", "show", mp3}); // the extension picks ID3v2
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.json["kind"].toString(), "id3v2");
    EXPECT_EQ(r.json["Comment"].toString(), "c");

    EXPECT_EQ(tool({"tags", "remove", mp3, "--kind", "id3v2"}).code, 0);
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "id3v2"}).json["Exists"].toBool(true), false);
    EXPECT_EQ(tool({"tags", "remove", mp3, "--kind", "id3v2"}).code, 1); // nothing to remove
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "id3v1"}).json["Title"].toString(), "One");

    // Wrong usage exits with 2, failures with 1.
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "id3v2", "Nope=1"}).code, 2);
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "id3v2", "Track=x"}).code, 2);
    EXPECT_EQ(tool({"tags", "set", mp3, "--kind", "wav", "Title=x"}).code, 2);
    EXPECT_EQ(tool({"tags", "show", mp3, "--kind", "flac"}).code, 2);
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
    EXPECT_EQ(tool({"tags", "show", ogg}).json["Artist"].toString("x"), "");
}
