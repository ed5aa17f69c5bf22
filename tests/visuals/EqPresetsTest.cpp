/*
 * Exercises TEqPresets against a real INI file in a temporary directory, reading results back both
 * through the store and through a TIniFile on the same path. Presets live in numbered sections
 * starting at Preset1, with a Count under EqPresets. The tests cover the built-in list, saving by
 * name, deleting with renumbering, and reading files that are partial, hand-written or out of
 * range.
 */
#include "EqPresets.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct EqPresetsTest : testing::Test {
    // Members are initialised in declaration order, so dir must come before path, and path before
    // store and ini, which both open it.
    QTemporaryDir dir;
    QString path = dir.filePath("eqpreset.ini");
    TEqPresets store{path};
    TIniFile ini{path};

    // Replaces the whole file with raw text so a test can feed hand-made contents.
    void WriteFile(const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Band n gets firstBand + n, so Preset("Mine", -3, 5) has 6 in band 9.
    TEqPreset Preset(const QString& name, int firstBand, int reverb) {
        TEqPreset p;
        p.Name = name;
        for (int n = 0; n < EqBandCount; ++n)
            p.Bands[size_t(n)] = firstBand + n;
        p.Reverb = reverb;
        return p;
    }
};
} // namespace

TEST_F(EqPresetsTest, BuiltInPresetsAreWrittenInOrderWithTheirCount) {
    // Nothing is written until WriteDefaultPresets is called, and a missing file reads as an empty
    // list.
    EXPECT_FALSE(store.FileExists());
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(store.Names().isEmpty());

    store.WriteDefaultPresets();
    EXPECT_TRUE(store.FileExists());
    EXPECT_EQ(ini.ReadInteger("EqPresets", "Count", 0), 12);
    EXPECT_EQ(store.Names(),
              QStringList({"Flat", "Classical", "Club", "Dance", "Pop", "Reggae", "Rock", "Techno",
                           "Live", "Full Bass", "Full Treble", "My Favorite Preset"}));
    const TEqPreset rock = store.Load(6);
    EXPECT_EQ(rock.Bands, (std::array<int, 10>{-8, -7, -6, 6, 8, 6, -6, -9, -9, -11}));
    EXPECT_EQ(rock.Reverb, 4);
    // Sections are numbered from 1, so Preset11 holds index 10, Full Treble, and EQ1 is its first
    // band.
    EXPECT_EQ(ini.ReadInteger("Preset11", "EQ1", 0), 15);
    EXPECT_EQ(ini.ReadInteger("Preset9", "Reverb", 0), 6);
}

TEST_F(EqPresetsTest, SaveAppendsANewNameAndOverwritesAMatchInPlaceIgnoringCase) {
    store.WriteDefaultPresets();
    // Save returns the index it wrote, and a new name goes after the 12 built-ins.
    EXPECT_EQ(store.Save(Preset("Mine", -3, 5)), 12);
    EXPECT_EQ(store.Count(), 13);
    EXPECT_EQ(store.Load(12).Name, "Mine");
    EXPECT_EQ(store.Load(12).Bands[9], 6);
    EXPECT_EQ(store.Load(12).Reverb, 5);

    // A match in another letter case overwrites in place and takes the name as typed.
    EXPECT_EQ(store.Save(Preset("ROCK", 1, 9)), 6);
    EXPECT_EQ(store.Count(), 13);
    const TEqPreset rock = store.Load(6);
    EXPECT_EQ(rock.Name, "ROCK");
    EXPECT_EQ(rock.Bands[0], 1);
    EXPECT_EQ(rock.Reverb, 9);
    EXPECT_EQ(store.Load(7).Name, "Techno");

    // No check of the name: an empty one is listed as an empty row.
    EXPECT_EQ(store.Save(Preset("", 0, 0)), 13);
    EXPECT_EQ(store.Names().last(), "");
    // The second empty name matches the first, so it overwrites index 13 and the count stays at
    // 14.
    EXPECT_EQ(store.Save(Preset("", 2, 2)), 13);
    EXPECT_EQ(store.Count(), 14);
}

TEST_F(EqPresetsTest, DeletingTheMiddlePresetRenumbersDensely) {
    store.Save(Preset("A", -10, 1));
    store.Save(Preset("B", -5, 2));
    store.Save(Preset("C", 0, 3));
    // Deleting index 1 moves C down into Preset2 and removes the last section, Preset3.
    ASSERT_TRUE(store.Delete(1));
    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Names(), QStringList({"A", "C"}));
    const TEqPreset c = store.Load(1);
    EXPECT_EQ(c.Bands, Preset("C", 0, 3).Bands);
    EXPECT_EQ(c.Reverb, 3);
    EXPECT_EQ(store.Load(0).Reverb, 1);
    EXPECT_TRUE(ini.ReadSection("Preset3").isEmpty()); // no keys left behind

    EXPECT_FALSE(store.Delete(-1)); // no selection
    // An index equal to the count is out of range and is refused too.
    EXPECT_FALSE(store.Delete(2));
    EXPECT_EQ(store.Count(), 2);
}

TEST_F(EqPresetsTest, DeletingTheOnlyPresetLeavesAnEmptyList) {
    store.Save(Preset("Solo", 1, 1));
    ASSERT_TRUE(store.Delete(0));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(store.Names().isEmpty());
    EXPECT_TRUE(ini.ReadSection("Preset1").isEmpty());
}

TEST_F(EqPresetsTest, MissingKeysAndSectionsReadAsDefaults) {
    // Count promises 3 but only two sections exist. The second one uses lower-case section and key
    // names and holds values outside the slider and reverb ranges.
    WriteFile("[EqPresets]\r\nCount=3\r\n[Preset1]\r\nName=Partial\r\nEQ2=-4\r\n"
              "[preset2]\r\nname=lower\r\nEQ1=99\r\nReverb=-5\r\n");
    EXPECT_EQ(store.Names(), QStringList({"Partial", "lower", "no name"}));
    const TEqPreset partial = store.Load(0);
    EXPECT_EQ(partial.Bands[1], -4);
    EXPECT_EQ(partial.Bands[0], 0);
    EXPECT_EQ(partial.Reverb, 0); // no Reverb key
    const TEqPreset clamped = store.Load(1);
    EXPECT_EQ(clamped.Bands[0], 15); // slider range
    // A reverb of -5 is raised to 0.
    EXPECT_EQ(clamped.Reverb, 0);
    const TEqPreset missing = store.Load(2);
    // A section that is missing entirely gives the name "no name" and all-zero bands.
    EXPECT_EQ(missing.Name, "no name");
    EXPECT_EQ(missing.Bands, (std::array<int, 10>{}));
}

TEST_F(EqPresetsTest, AbsurdCountsAreBounded) {
    WriteFile("[EqPresets]\nCount=-4\n");
    // A negative count reads as 0.
    EXPECT_EQ(store.Count(), 0);
    WriteFile("[EqPresets]\nCount=2000000000\n");
    EXPECT_EQ(store.Count(), TEqPresets::MaxPresets);
}

TEST_F(EqPresetsTest, AnExistingEmptyFileStaysEmpty) {
    WriteFile("");
    // An empty but present file counts as existing, so code that writes the defaults only for a
    // missing file leaves it alone.
    EXPECT_TRUE(store.FileExists());
    EXPECT_EQ(store.Count(), 0);
}
