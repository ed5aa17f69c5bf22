// Per-user associations against the desktop's own tools: xdg-mime reads our defaults,
// desktop-file-validate reads our entry, gio starts the program through its Exec line.

#include "Associations.h"
#include "PulseTestServer.h" // RunProgram, MakeTempFolder

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

bool has(const char* program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::string run(std::initializer_list<std::string> words, int* code = nullptr) {
    std::vector<std::string> keep(words);
    std::vector<const char*> argv;
    for (const std::string& w : keep) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    std::string out;
    const int rc = RunProgram(argv.data(), &out);
    if (code) *code = rc;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// XDG homes in a fresh folder, pointed at by the environment as the desktop's tools read it.
class Associations : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = QString::fromStdString(MakeTempFolder("orvessa-assoc"));
        qputenv("XDG_DATA_HOME", (root_ + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root_ + "/config").toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
        // A plain program path: the one a normal install has.
        program_ = root_ + "/bin/orvessa";
        writeAll(program_, "#!/bin/sh\nexit 0\n");
        chmod(program_.toUtf8().constData(), 0755);
    }
    void TearDown() override { RemoveTree(root_.toStdString()); }

    TAssociations make(const QString& program = {}) {
        return TAssociations(TAssocEnv::FromSystem(program.isEmpty() ? program_ : program));
    }
    bool oursFor(const TAssociations& a, const QString& ext) {
        return a.IsOurs(*FindAssociationExtension(ext));
    }

    QString root_, program_;
};

TEST_F(Associations, TickedMp3BecomesOurDefaultForTheDesktopTools) {
    TAssociations a = make();
    ASSERT_TRUE(a.Apply({"mp3"}, {}, 2)) << a.Errors().join("\n").toStdString();
    EXPECT_EQ(a.DesktopFile(), root_ + "/data/applications/orvessa.desktop");
    EXPECT_TRUE(oursFor(a, "mp3"));
    EXPECT_FALSE(oursFor(a, "flac"));

    if (!has("xdg-mime")) GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    EXPECT_EQ(run({"xdg-mime", "query", "default", "audio/mpeg"}), "orvessa.desktop");
    if (!has("desktop-file-validate")) GTEST_SKIP() << "desktop-file-utils is not installed";
    int code = -1;
    const std::string report = run({"desktop-file-validate", a.DesktopFile().toStdString()}, &code);
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.find("error"), std::string::npos) << report;

    const QByteArray entry = readAll(a.DesktopFile());
    EXPECT_TRUE(entry.contains("\nExec=" + program_.toUtf8() + " %F\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nMimeType=audio/mpeg;\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nIcon=orvessa\n")) << entry.constData();
    // The chosen icon is installed into the user's hicolor theme.
    const QImage icon(root_ + "/data/icons/hicolor/48x48/apps/orvessa.png");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              AssociationIcon(2, 48).convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(AssociationIcon(0, 48), AssociationIcon(2, 48));

    // Unticked again: no longer ours, and the entry no longer claims the type.
    ASSERT_TRUE(a.Apply({}, {"mp3"}, 2));
    EXPECT_FALSE(oursFor(a, "mp3"));
    EXPECT_NE(run({"xdg-mime", "query", "default", "audio/mpeg"}), "orvessa.desktop");
    EXPECT_FALSE(readAll(a.DesktopFile()).contains("MimeType="));
}

// Another program's lines, comments, odd syntax and line ends survive our edits; taking our
// association away again gives back the file byte for byte.
TEST_F(Associations, MimeAppsListKeepsEverythingButOurId) {
    const QByteArray original =
        "# written by hand\n"
        "stray line before any group\n"
        "[Default Applications]\r\n"
        "audio/mpeg=vlc.desktop;\r\n"
        "audio/flac = other-player.desktop;vlc.desktop;\n"
        "not a key line\n"
        "; odd comment\n"
        "\n"
        "[Added Associations]\n"
        "audio/flac=other-player.desktop;\n"
        "# trailing comment of the group\n"
        "\n"
        "[X-Custom Group]\n"
        "audio/mpeg=must-stay.desktop;\n"
        "[Removed Associations]\n"
        "audio/mpeg=orvessa.desktop;vlc-old.desktop;\n"
        "no final newline";
    const QString list = root_ + "/config/mimeapps.list";
    writeAll(list, original);

    TAssociations a = make();
    ASSERT_TRUE(a.Apply({"mp3", "mid"}, {"flac"}, 0)) << a.Errors().join("\n").toStdString();
    const TMimeAppsList after(readAll(list));
    EXPECT_EQ(after.DefaultFor("audio/mpeg"), "orvessa.desktop");
    EXPECT_EQ(after.DefaultFor("audio/midi"), "orvessa.desktop");
    EXPECT_EQ(after.DefaultFor("audio/flac"), "other-player.desktop");
    EXPECT_EQ(after.AddedFor("audio/mpeg"), QStringList{"orvessa.desktop"});
    const QByteArray text = readAll(list);
    EXPECT_TRUE(text.contains("audio/mpeg=orvessa.desktop;vlc.desktop;\r\n")) << text.constData();
    EXPECT_TRUE(text.contains("audio/flac = other-player.desktop;vlc.desktop;\n"));
    EXPECT_TRUE(text.contains("[X-Custom Group]\naudio/mpeg=must-stay.desktop;\n"));
    // Our own earlier removal must not hide the new association; the other id stays.
    EXPECT_TRUE(text.contains("[Removed Associations]\naudio/mpeg=vlc-old.desktop;\n"));
    // New keys go after the group's last key, ahead of the comments leading on.
    EXPECT_TRUE(text.contains("audio/flac=other-player.desktop;\naudio/mpeg=orvessa.desktop;\n"
                              "audio/midi=orvessa.desktop;\n# trailing comment"))
        << text.constData();

    // Unticking flac never touched another program's flac entry; unticking ours now gives
    // back the file as it was, apart from our removal entry, which is not put back.
    ASSERT_TRUE(a.Apply({}, {"mp3", "mid"}, 0));
    QByteArray expected = original;
    expected.replace("audio/mpeg=orvessa.desktop;vlc-old.desktop;", "audio/mpeg=vlc-old.desktop;");
    EXPECT_EQ(readAll(list), expected);
    EXPECT_FALSE(oursFor(a, "mp3"));
    EXPECT_EQ(a.DefaultFor("audio/mpeg"), "vlc.desktop");
}

// Refresh counts a type as ours only when its default is our id: an added association, a
// later place in the list or another program's default do not count.
TEST_F(Associations, OnlyOurDefaultCountsAsOurs) {
    writeAll(root_ + "/config/mimeapps.list",
             "[Default Applications]\n"
             "audio/mpeg=vlc.desktop;orvessa.desktop;\n"
             "audio/x-wav=orvessa.desktop;\n"
             "audio/ogg=orvessa.desktop;\n"
             "audio/x-vorbis+ogg=other.desktop;\n"
             "[Added Associations]\n"
             "audio/flac=orvessa.desktop;\n");
    // A desktop's own list wins over the general one.
    writeAll(root_ + "/config/kde-mimeapps.list",
             "[Default Applications]\naudio/x-wav=kwave.desktop;\naudio/aac=orvessa.desktop;\n");
    TAssociations plain = make();
    struct Case {
        const char* ext;
        bool ours;
    };
    for (const Case& c : {Case{"mp3", false}, Case{"wav", true}, Case{"ogg", false},
                          Case{"flac", false}, Case{"aac", false}})
        EXPECT_EQ(oursFor(plain, c.ext), c.ours) << c.ext;

    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    TAssociations kde = make();
    EXPECT_FALSE(oursFor(kde, "wav"));
    EXPECT_TRUE(oursFor(kde, "aac"));
    qunsetenv("XDG_CURRENT_DESKTOP");
}

// Extensions that share a type are associated together, and a ticked one keeps the type
// even when a sibling is unticked in the same run.
TEST_F(Associations, SharedTypesGoTogether) {
    TAssociations a = make();
    ASSERT_TRUE(a.Apply({"mid", "aif"}, {"midi", "kar", "rmi"}, 0));
    QStringList ours;
    for (const TAssocState& s : a.States())
        if (s.ours) ours << s.ext;
    EXPECT_EQ(ours, (QStringList{"aiff", "aif", "midi", "mid", "rmi", "kar"}));
    // The package adds the glob the shared database lacks for .rmi, no types of its own.
    const QByteArray package = readAll(a.MimePackageFile());
    EXPECT_TRUE(package.contains("<mime-type type=\"audio/midi\">")) << package.constData();
    EXPECT_TRUE(package.contains("*.rmi"));
    EXPECT_FALSE(package.contains("x-orvessa-playlist"));

    ASSERT_TRUE(a.Apply({}, {"mid", "aif"}, 0));
    for (const TAssocState& s : a.States()) EXPECT_FALSE(s.ours) << s.ext.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a.MimePackageFile()));
}

// Our playlist type is unknown to the shared database: the package defines it and the
// user's database, rebuilt by update-mime-database, knows the glob afterwards.
TEST_F(Associations, OwnTypeIsDefinedForThePlaylistExtension) {
    TAssociations a = make();
    ASSERT_TRUE(a.Apply({"opl"}, {}, 1));
    const QByteArray package = readAll(a.MimePackageFile());
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-orvessa-playlist\">"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.opl\"/>"));
    EXPECT_TRUE(oursFor(a, "opl"));
    if (!has("update-mime-database")) GTEST_SKIP() << "update-mime-database is not installed";
    EXPECT_TRUE(readAll(root_ + "/data/mime/globs2").contains("application/x-orvessa-playlist:*.opl"));
}

// A program path with a blank, quotes, a dollar, a backquote and a backslash: gio reads our
// Exec line and starts exactly that program with the file. (A percent sign is written as
// "%%", which the table below checks: GLib looks for the program before it undoes "%%", so
// it cannot take part here.)
TEST_F(Associations, ExecRoundTripsAnAwkwardProgramPath) {
    const QString folder = root_ + "/my \"odd\" $HOME `id` back\\slash 'q'";
    const QString program = folder + "/orvessa";
    writeAll(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ORVESSA_EXEC_RECORD\"\n");
    chmod(program.toUtf8().constData(), 0755);
    const QString record = root_ + "/record.txt";
    qputenv("ORVESSA_EXEC_RECORD", record.toUtf8());

    TAssociations a = make(program);
    ASSERT_TRUE(a.Apply({"mp3"}, {}, 0)) << a.Errors().join("\n").toStdString();
    if (has("desktop-file-validate")) {
        int code = -1;
        const std::string report = run({"desktop-file-validate", a.DesktopFile().toStdString()}, &code);
        EXPECT_EQ(code, 0) << report;
    }
    if (!has("gio")) GTEST_SKIP() << "gio is not installed";
    const QString media = root_ + "/a song.mp3";
    writeAll(media, "x");
    int code = -1;
    const std::string out = run({"gio", "launch", a.DesktopFile().toStdString(), media.toStdString()}, &code);
    ASSERT_EQ(code, 0) << out;
    // The program runs detached: wait for its record.
    for (int i = 0; i < 100 && !QFileInfo::exists(record); ++i) QThread::msleep(50);
    QThread::msleep(100);
    const QStringList lines = QString::fromUtf8(readAll(record)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << readAll(record).constData();
    EXPECT_EQ(lines[0], program);
    EXPECT_TRUE(lines[1] == media || lines[1].endsWith("/a song.mp3")) << lines[1].toStdString();
    qunsetenv("ORVESSA_EXEC_RECORD");
}

TEST(DesktopExec, QuotesAndEscapesByTheEntryRules) {
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/orvessa", "/usr/bin/orvessa"},
        {"/opt/my player/orvessa", "\"/opt/my player/orvessa\""},
        {"/opt/100%/orvessa", "/opt/100%%/orvessa"},
        {"/opt/a\"b/orvessa", "\"/opt/a\\\\\"b/orvessa\""},
        {"/opt/$x`y`/orvessa", "\"/opt/\\\\$x\\\\`y\\\\`/orvessa\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/tab\there", "\"/opt/tab\\there\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecProgram(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec))
            << c.program;
}

// Unwritable places and a list we cannot read give a clear error and change nothing.
TEST_F(Associations, WriteFailuresAreReportedAndNothingIsLost) {
    // The config home is a file: its folder cannot be made.
    writeAll(root_ + "/config", "not a folder");
    TAssociations blocked = make();
    EXPECT_FALSE(blocked.Apply({"mp3"}, {}, 0));
    ASSERT_FALSE(blocked.Errors().isEmpty());
    EXPECT_TRUE(blocked.Errors().join(" ").contains("mimeapps.list"))
        << blocked.Errors().join(" ").toStdString();
    QFile::remove(root_ + "/config");

    // The list is a folder: it is neither read nor replaced.
    QDir().mkpath(root_ + "/config/mimeapps.list");
    TAssociations folder = make();
    EXPECT_FALSE(folder.Apply({"mp3"}, {}, 0));
    EXPECT_TRUE(folder.Errors().join(" ").contains("cannot read")) << folder.Errors().join(" ").toStdString();
    EXPECT_TRUE(QFileInfo(root_ + "/config/mimeapps.list").isDir());

    // An extension that is not offered is refused before anything is written.
    QDir(root_ + "/config/mimeapps.list").removeRecursively();
    TAssociations a = make();
    EXPECT_FALSE(a.Apply({"exe"}, {}, 0));
    EXPECT_FALSE(QFileInfo::exists(a.DesktopFile()));
    EXPECT_FALSE(QFileInfo::exists(a.MimeAppsFile()));
}

TEST(AssociationTable, FortyExtensionsWithTheirLookups) {
    EXPECT_EQ(AssociationExtensions().size(), 40);
    ASSERT_NE(FindAssociationExtension(".MP3"), nullptr);
    EXPECT_EQ(FindAssociationExtension(".MP3")->mimeTypes.first(), "audio/mpeg");
    ASSERT_NE(FindAssociationExtension("mpplus"), nullptr);
    EXPECT_EQ(FindAssociationExtension("mpplus")->ext, "mp+");
    EXPECT_EQ(FindAssociationExtension("exe"), nullptr);
}

} // namespace

namespace {
// orvessa-tool associations / associate: the page's state and action from the command line.
TEST_F(Associations, ToolAssociatesAndReports) {
    const auto tool = [](std::initializer_list<std::string> args, int* code) {
        std::vector<std::string> words{ORVESSA_BIN_DIR "/orvessa-tool"};
        words.insert(words.end(), args);
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        argv.push_back(nullptr);
        std::string out;
        *code = RunProgram(argv.data(), &out);
        const size_t at = out.find('[');
        return QJsonDocument::fromJson(QByteArray::fromStdString(at == std::string::npos ? "" : out.substr(at))).array();
    };
    int code = -1;
    QJsonArray r = tool({"associate", "--icon", "3", ".FLAC", "mpplus"}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].toObject()["ext"].toString(), "mp+");
    EXPECT_EQ(r[0].toObject()["mime"].toString(), "audio/x-musepack");
    EXPECT_TRUE(r[0].toObject()["ours"].toBool());
    EXPECT_TRUE(r[1].toObject()["ours"].toBool());
    // The entry starts the player beside the tool.
    EXPECT_TRUE(readAll(root_ + "/data/applications/orvessa.desktop")
                    .contains("Exec=" + QByteArray(ORVESSA_BIN_DIR) + "/orvessa %F\n"));

    r = tool({"associations"}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(r.size(), 40);
    QStringList ours;
    for (const QJsonValue& v : r)
        if (v.toObject()["ours"].toBool()) ours << v.toObject()["ext"].toString();
    EXPECT_EQ(ours, (QStringList{"mp+", "mpp", "mpc", "flac"}));

    tool({"associate", "--remove", "mpc"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(TAssociations(TAssocEnv::FromSystem(program_)).IsOurs(*FindAssociationExtension("mpp")));

    tool({"associate", "exe"}, &code);
    EXPECT_EQ(code, 2);
    tool({"associate", "--icon", "4", "mp3"}, &code);
    EXPECT_EQ(code, 2);
    // A write failure is exit code 1.
    QFile::remove(root_ + "/config/mimeapps.list");
    QDir().mkpath(root_ + "/config/mimeapps.list");
    tool({"associate", "mp3"}, &code);
    EXPECT_EQ(code, 1);
}
} // namespace
