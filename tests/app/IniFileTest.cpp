#include "IniFile.h"
#include "CommonProc.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
