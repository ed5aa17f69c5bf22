// Every add-on module against the registration list the program is built around: what each
// built module declares, what the loader registers from a full, a partial and an empty
// folder, and the modules it must refuse.

#include "AddonLoader.h"
#include "AddonRegistry.h"
#include "PulseTestServer.h"

#include <QFile>
#include <QLibrary>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// One row of the registration list: the module file, its extensions, its filter label, and whether
// it is required, registered and built. moreExtensions is a second extension group, registered as
// an entry of its own.
struct TRow {
    const char* file;
    QStringList extensions;
    const char* label;
    bool required;
    bool registered;
    bool built; // the build makes this module
    QStringList moreExtensions;
};

// The registration list, in its fixed order.
const TRow kList[] = {
    {"orv_aac.so", {"aac", "m4a"}, "", false, true, true, {}},
    {"orv_ac3.so", {"ac3"}, "", false, true, true, {}},
    {"orv_adx.so", {"adx"}, "CRI ADX", false, true, true, {}},
    {"orv_fx.so", {}, "", true, true, true, {}},
    {"orv_mpc.so", {"mp+", "mpc", "mpp"}, "MusePack", false, true, true, {}},
    {"orv_ofr.so", {"ofr", "ofs"}, "OptimFrog", false, true, false, {}},
    {"orv_spx.so", {"spx"}, "Speex", false, true, true, {}},
    {"orv_tta.so", {"tta"}, "True Audio File", false, true, true, {}},
    {"orv_wadsp.so", {}, "", false, false, true, {}},
    {"orv_alac.so", {"alac"}, "", false, true, true, {}},
    {"orv_ape.so", {"mac", "ape"}, "Monkey's", false, true, true, {}},
    {"orv_cd.so", {"cda"}, "@SCDMusic", false, true, true, {}},
    {"orv_enc.so", {}, "", false, true, true, {}},
    {"orv_flac.so", {"flac"}, "Flac", false, true, true, {}},
    {"orv_midi.so", {"midi", "mid", "kar"}, "@SMidis", false, true, true, {"rmi"}},
    {"orv_opus.so", {"opus"}, "Opus Audio File", false, true, true, {}},
    {"orv_wma.so", {"wma"}, "Wma", false, true, true, {}},
    {"orv_wv.so", {"wv"}, "WavePack", false, true, true, {}},
    {"orv_vis.so", {}, "", false, false, true, {}},
    {"orv_tags.so", {}, "", true, true, true, {}},
};

// Splits a ';'-separated declaration string, treating nullptr as empty and dropping empty pieces:
// "aac;m4a" gives {"aac", "m4a"}, and "" or nullptr give {}.
QStringList Split(const char* list) {
    return QString::fromUtf8(list ? list : "").split(';', Qt::SkipEmptyParts);
}

class AddonDeclarations : public ::testing::Test {
protected:
    // Modules are unloaded after every test, so each test loads its own folder from scratch.
    void TearDown() override { UnloadAddons(); }
};

TEST_F(AddonDeclarations, EveryBuiltModuleDeclaresItsRowOfTheList) {
    int built = 0;
    for (const TRow& row : kList) {
        SCOPED_TRACE(row.file);
        QLibrary lib(QString(ORVESSA_BIN_DIR "/") + row.file);
        // Loading must succeed exactly for built rows, so orv_ofr.so must fail to load.
        ASSERT_EQ(lib.load(), row.built) << lib.errorString().toStdString();
        if (!row.built) continue;
        ++built;
        const auto get =
            reinterpret_cast<TOrvAddonGetDescriptorProc>(lib.resolve("OrvAddonGetDescriptor"));
        ASSERT_NE(get, nullptr);
        const TOrvAddonDescriptor* d = get();
        // The descriptor must pass the loader's own usability check before any of its fields are
        // read.
        ASSERT_TRUE(OrvAddonDescriptorUsable(d));
        EXPECT_EQ(d->version, ORV_ADDON_DESCRIPTOR_VERSION);
        EXPECT_TRUE(d->name && *d->name);
        EXPECT_EQ(Split(d->extensions), row.extensions);
        EXPECT_STREQ(d->label, row.label);
        EXPECT_EQ(bool(d->flags & ORV_ADDON_REQUIRED), row.required);
        EXPECT_EQ(!(d->flags & ORV_ADDON_UNREGISTERED), row.registered);
        EXPECT_EQ(Split(d->moreExtensions), row.moreExtensions);

        // Entries: named once, typed, callable; the engine's opener is the module's own.
        QSet<QString> names;
        TOrvStreamCreateFileProc opener = nullptr;
        // Every built module must publish at least one entry.
        ASSERT_GT(d->entryCount, 0u);
        for (uint32_t i = 0; i < d->entryCount; ++i) {
            const TOrvAddonEntry& e = d->entries[i];
            ASSERT_NE(e.name, nullptr);
            EXPECT_FALSE(names.contains(e.name)) << e.name;
            names.insert(e.name);
            EXPECT_NE(e.type, 0u) << e.name;
            EXPECT_NE(e.proc, nullptr) << e.name;
            // Each entry's pointer must be the same address as the module's exported symbol of
            // that name.
            EXPECT_EQ(reinterpret_cast<const void*>(e.proc),
                      reinterpret_cast<const void*>(lib.resolve(e.name)))
                << e.name << " is not the module's export of that name";
            if (e.type == kOrvProcType<TOrvStreamCreateFileProc>)
                opener = reinterpret_cast<TOrvStreamCreateFileProc>(e.proc);
        }
        // createFile must be the last entry typed as a file opener, or nullptr when no entry has
        // that type.
        EXPECT_EQ(d->createFile, opener);
        lib.unload();
    }
    // 19 of the 20 rows are built; orv_ofr.so is the one that is not.
    EXPECT_EQ(built, 19);
}

// The registrations expected when only the modules in `present` can be loaded.
void ExpectRegistrations(const QSet<QString>& present) {
    // Registrations follow the list order. Each registered row gives one entry for its extensions
    // and, when moreExtensions is non-empty, a second one with no label that is never required.
    // orv_midi.so thus gives {"midi", "mid", "kar"} and then {"rmi"}. Unregistered rows
    // (orv_wadsp.so, orv_vis.so) give none, so 18 rows yield 19 entries.
    const TAddonRegistrations regs = GetAddonRegistrations();
    size_t i = 0;
    for (const TRow& row : kList) {
        if (!row.registered) continue;
        const bool available = present.contains(row.file);
        for (const QStringList* exts : {&row.extensions, &row.moreExtensions}) {
            const bool first = exts == &row.extensions;
            if (!first && exts->isEmpty()) break; // no second registration
            SCOPED_TRACE(std::string(row.file) + " " + exts->join(';').toStdString());
            // An ASSERT rather than an EXPECT, so a short list stops the check before regs is
            // indexed past its end.
            ASSERT_LT(i, regs.size());
            const TAddonRegistration& r = regs[i++];
            EXPECT_EQ(r.DllName, row.file);
            EXPECT_EQ(r.Extensions, *exts);
            EXPECT_EQ(r.FilterLabel, first ? row.label : "");
            EXPECT_EQ(r.Required, first && row.required);
            // Availability depends only on whether the module was loadable from the folder, not on
            // the declaration.
            EXPECT_EQ(r.available(), available);
        }
    }
    // No registrations may follow the expected ones.
    EXPECT_EQ(i, regs.size());
}

TEST_F(AddonDeclarations, LoaderRegistersTheListWhicheverModulesArePresent) {
    QSet<QString> all;
    for (const TRow& row : kList)
        if (row.built) all.insert(row.file);
    // The full build folder: every built module should be available.
    LoadAddonsFrom(ORVESSA_BIN_DIR);
    ExpectRegistrations(all);

    // Absent modules register from the declarations the program was built with.
    const std::string partial = MakeTempFolder("orv-someaddons-");
    // Only these three copies are in the folder, so every other module is absent but must still be
    // registered.
    const QSet<QString> some = {"orv_flac.so", "orv_tags.so", "orv_midi.so"};
    for (const QString& file : some)
        ASSERT_TRUE(QFile::copy(QString(ORVESSA_BIN_DIR "/") + file,
                                QString::fromStdString(partial) + "/" + file));
    LoadAddonsFrom(QString::fromStdString(partial));
    ExpectRegistrations(some);
    EXPECT_TRUE(FlacAvailable);
    EXPECT_FALSE(AacAvailable);
    EXPECT_EQ(Addon.AAC_StreamCreateFile, nullptr);
    // orv_tags.so is required but present, so only orv_fx.so is reported missing.
    EXPECT_EQ(MissingRequiredAddons(), QStringList({"orv_fx.so"}));

    const std::string empty = MakeTempFolder("orv-noaddons-");
    LoadAddonsFrom(QString::fromStdString(empty));
    // An empty folder keeps every registration and makes none of them available.
    ExpectRegistrations({});
    RemoveTree(partial);
    RemoveTree(empty);
}

TEST_F(AddonDeclarations, RefusedModulesCountAsAbsent) {
    // orv_fx.so: another engine generation; orv_tags.so: the first descriptor layout, which
    // has no add-on part; orv_aac.so: no descriptor at all; orv_midi.so: its font function
    // published with another type; orv_adx.so: complete, with its own declaration.
    LoadAddonsFrom(FAKE_ADDONS_DIR "/refused");
    EXPECT_FALSE(FxAvailable);
    EXPECT_EQ(Addon.FX_TempoCreate, nullptr);
    EXPECT_FALSE(TagsAvailable);
    EXPECT_EQ(Addon.TAGS_Read, nullptr);
    EXPECT_FALSE(AacAvailable);
    EXPECT_EQ(Addon.AAC_StreamCreateFile, nullptr);
    EXPECT_FALSE(MidiAvailable);
    // The refused MIDI module's correctly typed opener is still bound, while its mistyped font
    // entry stays null.
    EXPECT_NE(Addon.MIDI_StreamCreateFile, nullptr);
    EXPECT_EQ(Addon.MIDI_FontInit, nullptr);
    EXPECT_TRUE(AdxAvailable);
    EXPECT_NE(Addon.ADX_StreamCreateFileUser, nullptr);
    // orv_aac.so is refused too, but it is not required, so it is not listed.
    EXPECT_EQ(MissingRequiredAddons(), QStringList({"orv_fx.so", "orv_tags.so"}));

    const TAddonRegistrations regs = GetAddonRegistrations();
    // Refusals change no count: the same 19 registrations as with the real modules.
    ASSERT_EQ(regs.size(), 19u);
    EXPECT_EQ(regs[0].DllName, "orv_aac.so"); // refused, yet registered as built
    EXPECT_EQ(regs[0].Extensions, QStringList({"aac", "m4a"}));
    EXPECT_EQ(regs[2].DllName, "orv_adx.so"); // a loaded module speaks for itself
    // The loaded orv_adx.so's own declaration replaces the built-in one, adding "ahx" and its own
    // label, at the same position.
    EXPECT_EQ(regs[2].Extensions, QStringList({"adx", "ahx"}));
    EXPECT_EQ(regs[2].FilterLabel, "ADX test");
    // regs[3] is orv_fx.so, which stays required even though it was refused.
    EXPECT_TRUE(regs[3].Required);
    // regs[14] is orv_midi.so's second registration; it follows the refused module and is
    // unavailable as well.
    EXPECT_EQ(regs[14].Extensions, QStringList({"rmi"}));
    EXPECT_FALSE(regs[14].available());
}

} // namespace
