#include "IniFile.h"
#include "CommonProc.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(IniFile, MissingFileAndKeysGiveDefaults) {
    QTemporaryDir dir;
    const TIniFile ini(dir.filePath("none.ini"));
    EXPECT_EQ(ini.ReadInteger("General", "Top", 7), 7);
    EXPECT_EQ(ini.ReadString("General", "Name", "def"), "def");
    EXPECT_TRUE(ini.ReadBool("General", "On", true));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.ini")));
}

TEST(IniFile, ProfileSemantics) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\r\nTop=120\r\nBad=12abc\r\nOn=5\r\nOff=0\r\nName = Some Text \r\n"
            "Empty=\r\n\r\n[Other]\r\nTop=9\r\n");
    f.close();
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("general", "TOP", 0), 120);
    EXPECT_EQ(ini.ReadInteger("Other", "Top", 0), 9);
    EXPECT_EQ(ini.ReadInteger("General", "Bad", 3), 3); // unparsable: the default
    EXPECT_EQ(ini.ReadInteger("General", "Empty", 4), 4);
    EXPECT_TRUE(ini.ReadBool("General", "On", false)); // any non-zero number
    EXPECT_FALSE(ini.ReadBool("General", "Off", true));
    EXPECT_TRUE(ini.ReadBool("General", "Bad", true)); // not a number: default
    EXPECT_EQ(ini.ReadString("GENERAL", "name", ""), "Some Text");
    EXPECT_EQ(ini.ReadSection("general"),
              (QStringList{"Top", "Bad", "On", "Off", "Name", "Empty"}));
}

TEST(IniFile, EveryWriteReachesTheDiskAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    TIniFile writer(path);
    EXPECT_TRUE(writer.WriteInteger("Playback", "Volume", 82));
    EXPECT_TRUE(writer.WriteBool("Playback", "Mute", true));
    EXPECT_TRUE(writer.WriteString("General", "Top", "10"));
    EXPECT_TRUE(writer.WriteInteger("playback", "VOLUME", 50)); // same key, other case

    // A second object (another window) reads what the first wrote, at once.
    const TIniFile reader(path);
    EXPECT_EQ(reader.ReadInteger("Playback", "Volume", 0), 50);
    EXPECT_TRUE(reader.ReadBool("Playback", "Mute", false));
    EXPECT_EQ(reader.ReadSections(), (QStringList{"Playback", "General"}));
    EXPECT_EQ(reader.ReadSection("Playback"), (QStringList{"Volume", "Mute"}));

    EXPECT_TRUE(writer.DeleteKey("Playback", "Mute"));
    EXPECT_FALSE(reader.ValueExists("Playback", "Mute"));
    EXPECT_TRUE(writer.EraseSection("playback"));
    EXPECT_FALSE(reader.SectionExists("Playback"));
    EXPECT_EQ(reader.ReadInteger("General", "Top", 0), 10);

    // A value cannot smuggle in another key.
    writer.WriteString("General", "Name", "a\nInjected=1");
    EXPECT_FALSE(reader.ValueExists("General", "Injected"));
}

TEST(IniFile, UnwritableFileIsReportedNotFatal) {
    QTemporaryDir dir;
    TIniFile ini(dir.filePath("no/such/folder/config.ini"));
    EXPECT_FALSE(ini.WriteInteger("A", "B", 1));
    EXPECT_FALSE(ini.WriteInteger("A", "B", 2)); // logged once, still no crash
    EXPECT_EQ(ini.ReadInteger("A", "B", 5), 5);
}

namespace {
QStringList capturedLog;
void captureLog(const QString& line) {
    capturedLog << line;
}
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(IniFile, OnlyBoundedRegularFilesAreRead) {
    QTemporaryDir dir;
    // A pipe with no writer and a link to an endless device read as empty, at once.
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(TIniFile(fifo).ReadInteger("General", "Top", 7), 7);
    const QString zero = dir.filePath("zero.ini");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_EQ(TIniFile(zero).ReadString("General", "Name", "def"), "def");
    // Writing leaves the device alone; the failure is reported.
    {
        TIniFile ini(zero);
        ini.WriteInteger("General", "Top", 1);
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_TRUE(QFileInfo(zero).isSymLink());

    // Over the bound: moved aside with a line in the debug window, defaults apply, and the
    // next save starts a fresh file.
    const QString big = dir.filePath("config.ini");
    QByteArray text = "[General]\r\nTop=5\r\n";
    text += QByteArray(MaxIniFileBytes, ';');
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    capturedLog.clear();
    SetLogSink(captureLog);
    EXPECT_EQ(TIniFile(big).ReadInteger("General", "Top", 9), 9);
    SetLogSink(nullptr);
    EXPECT_FALSE(QFile::exists(big));
    EXPECT_EQ(QFileInfo(big + ".bad").size(), text.size());
    ASSERT_EQ(capturedLog.size(), 1);
    EXPECT_TRUE(capturedLog[0].contains("config.ini.bad")) << capturedLog[0].toStdString();
    ASSERT_TRUE(TIniFile(big).WriteInteger("General", "Top", 3));
    EXPECT_EQ(fileBytes(big), "[General]\r\nTop=3\r\n");

    // Exactly at the bound is still a settings file.
    QByteArray atBound = "[A]\r\nB=1\r\n";
    atBound += QByteArray(MaxIniFileBytes - atBound.size(), ';');
    const QString edge = dir.filePath("edge.ini");
    {
        QFile f(edge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(atBound);
    }
    EXPECT_EQ(TIniFile(edge).ReadInteger("A", "B", 0), 1);
}

TEST(IniFile, ABatchOfWritesReachesTheDiskOnceInItsOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Playback]\r\nVolume=10\r\n");
    }
    const QByteArray before = fileBytes(path);
    {
        TIniFile ini(path);
        EXPECT_TRUE(ini.WriteBool("MiniGeneral", "MiniMode", false));
        EXPECT_TRUE(ini.WriteInteger("General", "Top", 1));
        EXPECT_TRUE(ini.WriteInteger("Playback", "Volume", 82));
        EXPECT_TRUE(ini.WriteInteger("Playback", "Mute", 0));
        // Another object sees the batch at once; the disk does not yet.
        EXPECT_EQ(TIniFile(path).ReadInteger("Playback", "Volume", 0), 82);
        EXPECT_EQ(fileBytes(path), before);
    }
    EXPECT_EQ(fileBytes(path), "[Playback]\r\nVolume=82\r\nMute=0\r\n[MiniGeneral]\r\nMiniMode=0\r\n"
                               "[General]\r\nTop=1\r\n");

    // A change made on disk by someone else is seen by the next read.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Playback]\r\nVolume=33\r\n");
    }
    EXPECT_EQ(TIniFile(path).ReadInteger("Playback", "Volume", 0), 33);
}

TEST(IniFile, EncodingsAndLineBreaksOfSettingsText) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF[A]\r\nk=\xC3\xA9\r\n", {"[A]", QString::fromUtf8("k=é")}},
        {"[A]\rk=\xE9\n", {"[A]", QString::fromUtf8("k=é")}}, // Windows-1252, lone CR
        {QByteArray("\xFF\xFE[\0A\0]\0\n\0", 10), {"[A]"}},       // UTF-16 LE
        {QByteArray("\xFE\xFF\0[\0A\0]", 8), {"[A]"}},            // UTF-16 BE
        {"", {}},
        {"\x80\x81\n\n", {QString::fromUtf8("€\xC2\x81"), ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIniText(c.bytes), c.lines) << c.bytes.toHex().constData();
}
