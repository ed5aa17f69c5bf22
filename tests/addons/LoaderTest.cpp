// The add-on loader: registrations in order, availability rules, required add-ons,
// and the engine start of the main window.

#include "AddonLoader.h"
#include "AddonRegistry.h"
#include "PulseTestServer.h"

#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Each test ends with UnloadAddons, so every test starts from a loader with no registrations,
// flags or resolved functions left by the one before.
class AddonLoader : public ::testing::Test {
protected:
    void TearDown() override { UnloadAddons(); }
};

// The exact registration order the loader must produce. orv_midi.so appears twice because one
// module makes two registrations, at indices 13 (midi, mid, kar) and 14 (rmi).
const QStringList kOrder = {"orv_aac.so",  "orv_ac3.so",  "orv_adx.so",  "orv_fx.so",
                            "orv_mpc.so",  "orv_ofr.so",  "orv_spx.so",  "orv_tta.so",
                            "orv_alac.so", "orv_ape.so",  "orv_cd.so",   "orv_enc.so",
                            "orv_flac.so", "orv_midi.so", "orv_midi.so", "orv_opus.so",
                            "orv_wma.so",  "orv_wv.so",   "orv_tags.so"};

// An empty folder still yields the full registration list: registration does not depend on finding
// a module, only availability does.
TEST_F(AddonLoader, EmptyFolderRegistersAllUnavailableAndNamesBothRequired) {
    const std::string empty = MakeTempFolder("orv-noaddons-");
    LoadAddonsFrom(QString::fromStdString(empty));
    const TAddonRegistrations regs = GetAddonRegistrations();
    QStringList names;
    for (const auto& r : regs) {
        names << r.DllName;
        EXPECT_FALSE(r.available()) << r.DllName.toStdString();
        // Required is true for exactly two names, fx and tags, and false for every other
        // registration.
        EXPECT_EQ(r.Required, r.DllName == "orv_fx.so" || r.DllName == "orv_tags.so");
    }
    // QStringList equality is order-sensitive, so this checks both the set of registrations and
    // their sequence.
    EXPECT_EQ(names, kOrder); // the DSP host and the visualisation host are not registered
    EXPECT_EQ(regs[2].FilterLabel, "CRI ADX");
    EXPECT_EQ(regs[4].Extensions, QStringList({"mp+", "mpc", "mpp"}));
    // Index 10 is orv_cd.so in kOrder.
    EXPECT_EQ(regs[10].FilterLabel, "@SCDMusic");
    EXPECT_EQ(regs[13].Extensions, QStringList({"midi", "mid", "kar"}));
    EXPECT_EQ(regs[14].Extensions, QStringList({"rmi"}));
    // The rmi registration carries no filter label of its own.
    EXPECT_EQ(regs[14].FilterLabel, "");
    // Both midi registrations share one availability flag, so loading the module once decides both
    // entries.
    EXPECT_EQ(regs[13].AvailableFlag, regs[14].AvailableFlag);
    // Missing required add-ons come out in registration order, so fx is listed before tags.
    EXPECT_EQ(MissingRequiredAddons(), QStringList({"orv_fx.so", "orv_tags.so"}));
    // Each missing name goes on its own "  - " line, and every line, the heading included, ends in
    // \r\n.
    EXPECT_EQ(RequiredAddonsMessage(),
              "The following BASS DLLs are required, but could not be loaded:\r\n"
              "  - orv_fx.so\r\n  - orv_tags.so\r\n");
    // Reached even when an expectation above fails, because EXPECT_* does not abort the test.
    RemoveTree(empty);
}

TEST_F(AddonLoader, AModuleLackingARuleFunctionIsUnavailable) {
    // A module counts as available only when all its rule functions resolve. Functions that did
    // resolve are kept, as the next checks show.
    LoadAddonsFrom(FAKE_ADDONS_DIR "/missing");
    EXPECT_TRUE(FxAvailable);
    EXPECT_FALSE(TagsAvailable);
    EXPECT_NE(Addon.TAGS_Read, nullptr); // resolved, but the rule is not met
    EXPECT_EQ(Addon.TAGS_SetUTF8, nullptr);
    EXPECT_FALSE(MidiAvailable);
    EXPECT_NE(Addon.MIDI_StreamCreateFile, nullptr);
    for (const auto& r : GetAddonRegistrations()) {
        if (r.DllName == "orv_midi.so") {
            EXPECT_FALSE(r.available()); // both registrations: midi/mid/kar and rmi
        }
    }
    // Only tags is missing here, because the fx module in this folder meets its rule.
    EXPECT_EQ(MissingRequiredAddons(), QStringList({"orv_tags.so"}));
    EXPECT_EQ(RequiredAddonsMessage(),
              "The following BASS DLLs are required, but could not be loaded:\r\n"
              "  - orv_tags.so\r\n");
}

TEST_F(AddonLoader, CompleteModulesAreAvailableAndUnloadClearsEverything) {
    LoadAddonsFrom(FAKE_ADDONS_DIR "/complete");
    EXPECT_TRUE(FxAvailable);
    EXPECT_TRUE(TagsAvailable);
    EXPECT_TRUE(MidiAvailable);
    EXPECT_TRUE(MissingRequiredAddons().isEmpty());
    EXPECT_EQ(RequiredAddonsMessage(), "");
    // The fake tags module answers this call, so the resolved pointer is really called.
    EXPECT_STREQ(Addon.TAGS_Read(0, "%TITL"), "fake");
    // An explicit unload before TearDown's, so the cleared state can be checked; TearDown then
    // unloads an already empty loader.
    UnloadAddons();
    EXPECT_FALSE(FxAvailable);
    EXPECT_EQ(Addon.TAGS_Read, nullptr);
    EXPECT_TRUE(GetAddonRegistrations().empty());
}

TEST_F(AddonLoader, ProgramFolderHoldsTheRealModules) {
    LoadAddonsFrom(ORVESSA_BIN_DIR);
    EXPECT_TRUE(FxAvailable);
    EXPECT_TRUE(TagsAvailable);
    EXPECT_TRUE(FlacAvailable);
    EXPECT_TRUE(AacAvailable);
    // A module that is not shipped is reported like any other missing add-on, without failing the
    // required check.
    EXPECT_FALSE(OfrAvailable); // no free decoder: absent, as any missing add-on
    EXPECT_TRUE(MissingRequiredAddons().isEmpty());
}

TEST_F(AddonLoader, MainWindowEngineStartFallsBackToNoSound) {
    LoadAddonsFrom(ORVESSA_BIN_DIR);
    // No sound server at that address: device 1 fails, the retry on device 0 works.
    setenv("PULSE_SERVER", "unix:/nonexistent/orvessa-test", 1);
    // An empty string means the engine started.
    EXPECT_EQ(InitEngineForMain(1, 44100), "");
    EXPECT_EQ(OrvGetDevice(), 0u);
    // InitEngineForMain also sets these two options: the playlist option to 1 and prebuffering to
    // 0.
    EXPECT_EQ(OrvGetConfig(ORV_CONFIG_NET_PLAYLIST), 1u);
    EXPECT_EQ(OrvGetConfig(ORV_CONFIG_NET_PREBUF), 0u);
    // An unusable rate makes both attempts fail: the program must close with the text.
    OrvFree();
    // A rate of 1 fails on device 1 and again on the fallback, and the returned text is the
    // closing message.
    EXPECT_EQ(InitEngineForMain(0, 1), "Sound engine initialization failed. Closing Orvessa.");
    unsetenv("PULSE_SERVER");
}

} // namespace
