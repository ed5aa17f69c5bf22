/*
 * Exercises the folder walk, natural name order, the stat helpers and the user data folder lookup,
 * each walk test in a fresh temporary folder. SetUp makes a uniquely named folder that TearDown
 * deletes with everything in it, `file` fills it with files of exact sizes, and `walk` runs a
 * TFolderWalk over it. `walk` flattens each reported file to "folder|name|size" and can stop after
 * a set number of files, returning whether the walk ran to its end. The walk tests compare these
 * strings, so the order in which the walk reports files is part of what they check.
 */
#include "FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        // mkdtemp overwrites the trailing six X's in place, so it needs a writable buffer; the
        // non-const data() of std::string gives one.
        std::string tmpl = (fs::temp_directory_path() / "orvessa-fs-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root, ec);
    }
    void file(const std::string& rel, size_t bytes) {
        fs::create_directories((root / rel).parent_path());
        // The stream is a temporary, so the file is written and closed before the statement ends
        // and any walk sees its full size.
        std::ofstream(root / rel, std::ios::binary) << std::string(bytes, 'x');
    }
    // "folder|name|size" for every file the walk reports, folders relative to root.
    std::vector<std::string> walk(bool recursive, int stopAfter = -1, bool* complete = nullptr) {
        std::vector<std::string> seen;
        TFolderWalk w(root.string());
        // Every reported folder starts with Root(), so cutting its length leaves "" for the root
        // itself and "sub/" one level down, as the expected strings show.
        const std::string base = w.Root();
        const bool done = w.Run(recursive, [&](const std::string& folder, const char* name,
                                               int64_t size, int64_t modified) {
            EXPECT_GT(modified, 0);
            seen.push_back(folder.substr(base.size()) + "|" + name + "|" + std::to_string(size));
            // Returning false asks the walk to stop: with stopAfter 1 the first file makes the
            // size 1, 1 < 1 fails, and no second file is reported.
            return stopAfter < 0 || int(seen.size()) < stopAfter;
        });
        if (complete) *complete = done;
        return seen;
    }
};

} // namespace

TEST_F(FileSystemTest, WalkListsOwnFilesBeforeSubFoldersAndSkipsHiddenNames) {
    file("a.mp3", 3);
    file("sub/b.ogg", 5);
    file("sub/deeper/c.wav", 7);
    // Names starting with a dot are skipped, both a file and a whole folder with its contents.
    file(".hidden.mp3", 1);
    file(".hiddendir/d.mp3", 1);
    file("z.flac", 11);

    bool complete = false;
    std::vector<std::string> seen = walk(true, -1, &complete);
    EXPECT_TRUE(complete);
    // Six files were made; the two under dotted names leave four.
    ASSERT_EQ(seen.size(), 4u);
    // The root's two files come before anything below it.
    EXPECT_EQ(seen[0], "|a.mp3|3");
    EXPECT_EQ(seen[1], "|z.flac|11");
    EXPECT_EQ(seen[2], "sub/|b.ogg|5");
    EXPECT_EQ(seen[3], "sub/deeper/|c.wav|7");

    // Without recursion only the root's own two files come back.
    seen = walk(false);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(FileSystemTest, WalkGivesNamesInNaturalOrderFolderByFolder) {
    // Created in an order unlike the wanted one, so a walk in creation or hash order shows.
    for (const char* rel : {"10 Ten.mp3", "b/x.mp3", "2 two.mp3", "B.mp3", "A10/x.mp3",
                            "a9/x.mp3", "a.mp3", "1 One.mp3", "b/10.mp3", "b/9.mp3", "C.mp3",
                            "c/y.mp3", "02 zero-two.mp3", "b/sub/1.mp3"})
        file(rel, 1);
    std::vector<std::string> names;
    for (const std::string& s : walk(true))
        names.push_back(s.substr(0, s.rfind('|')));
    // Within a folder, files come before subfolders ("b/x.mp3" before "b/sub/1.mp3"). "2 two" and
    // "02 zero-two" have the same number, so the text after it decides (t before z), and "a9"
    // precedes "A10" because 9 < 10 whatever the case.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "|1 One.mp3", "|2 two.mp3", "|02 zero-two.mp3", "|10 Ten.mp3", "|a.mp3",
                         "|B.mp3", "|C.mp3", "a9/|x.mp3", "A10/|x.mp3", "b/|9.mp3", "b/|10.mp3",
                         "b/|x.mp3", "b/sub/|1.mp3", "c/|y.mp3"}));
}

TEST(NaturalNameOrder, DigitsByValueLettersWithoutCase) {
    const struct {
        const char *Less, *More;
    } cases[] = {
        {"2", "10"},           {"track2.mp3", "track10.mp3"}, {"a", "B"},
        {"A", "b"},            {"x9y", "x10a"},               {"007", "8"},
        {"a01b", "a1c"},       {"abc", "abcd"},               {"Z", "\xc3\xa9"}, // é after ASCII
        {"disc 1/10", "disc 2/1"},
    };
    for (const auto& c : cases) {
        // Each pair is checked both ways, so a comparison that returns true for both orders fails.
        EXPECT_TRUE(NaturalNameLess(c.Less, c.More)) << c.Less << " < " << c.More;
        EXPECT_FALSE(NaturalNameLess(c.More, c.Less)) << c.More << " > " << c.Less;
    }
    // Names equal but for case or leading zeros still have one order, and a name is not
    // less than itself.
    EXPECT_NE(NaturalNameLess("a", "A"), NaturalNameLess("A", "a"));
    // Leading zeros need a tie-break too, or "01" and "1" would count as equal.
    EXPECT_NE(NaturalNameLess("01", "1"), NaturalNameLess("1", "01"));
    EXPECT_FALSE(NaturalNameLess("same", "same"));
}

TEST_F(FileSystemTest, WalkFollowsLinkedFoldersOnceAndStopsWhenAsked) {
    file("music/one.mp3", 1);
    file("music/two.mp3", 2);
    // The link inside "music" leads back to the root, which contains "music" again; a walk without
    // a check on folders already read would never end.
    fs::create_directory_symlink(root, root / "music" / "loop"); // back to the top
    bool complete = false;
    const std::vector<std::string> seen = walk(true, -1, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(seen.size(), 2u); // the loop leads to folders already read

    // Stopping after one file makes Run report an unfinished walk.
    const std::vector<std::string> stopped = walk(true, 1, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(stopped.size(), 1u);
}

TEST_F(FileSystemTest, WalkOfWhatIsNoFolderFails) {
    file("plain.mp3", 1);
    // A plain file and a missing path must both leave the walk unopened.
    for (const fs::path& p : {root / "plain.mp3", root / "missing"}) {
        TFolderWalk w(p.string());
        EXPECT_FALSE(w.IsOpen()) << p;
        bool called = false;
        // The generic lambda accepts whatever arguments the callback gets; the assignment yields
        // true, so a call would both be recorded and let the walk go on.
        EXPECT_FALSE(w.Run(true, [&](auto&&...) { return called = true; }));
        EXPECT_FALSE(called);
    }
}

TEST_F(FileSystemTest, StatTellsFilesFromFolders) {
    // 4101 bytes runs past one 4096-byte block, so Size has to be the exact byte length.
    file("f.bin", 4096 + 5);
    TFileStat st;
    ASSERT_TRUE(StatPath((root / "f.bin").c_str(), &st));
    EXPECT_TRUE(st.IsRegular);
    EXPECT_FALSE(st.IsFolder);
    EXPECT_EQ(st.Size, 4101);
    ASSERT_TRUE(StatPath(root.c_str(), &st));
    EXPECT_TRUE(st.IsFolder);
    EXPECT_FALSE(st.IsRegular);
    EXPECT_FALSE(StatPath((root / "missing").c_str(), &st));
    // An empty path and a null pointer both give false.
    EXPECT_FALSE(StatPath("", &st));
    EXPECT_FALSE(StatPath(nullptr, &st));

    EXPECT_TRUE(IsWritableFolder(root.c_str()));
    EXPECT_FALSE(IsWritableFolder((root / "missing").c_str()));
}

TEST(UserDataHome, FollowsXdgDataHomeThenHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // setenv may invalidate what getenv returned, so the old values are copied before the loop
    // changes them.
    const std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";

    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data/x", "/home/u", "/data/x"},
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u/", "/home/u/.local/share"},
        {nullptr, "/", "/.local/share"},
    };
    // A null xdg unsets the variable; an empty one falls back to HOME like an unset one, and a
    // trailing slash on HOME, or HOME being "/", adds no second slash.
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(UserDataHome(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << c.home;
    }

    // The saved values are put back so later tests in this process see the environment they
    // started with.
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}
