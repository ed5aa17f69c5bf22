// What of the library goes to the disc, and libburn leaving the program's signal handlers.

#include "DiscBurner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders, then a file of `bytes` copies of 'x', so each file's size is known
// when TotalBytes is summed. The ASSERT_TRUE inside this void helper ends only the helper on
// failure, not the test.
void Touch(const QString& path, qsizetype bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

// Trace of the expected names. Song.mp3 is kept. song.mp3 matches it apart from case, so it
// becomes "song (2).mp3". The second Song.mp3 would become "Song (2).mp3", but that matches "song
// (2).mp3" apart from case, so it becomes "Song (3).mp3". The real "song (2).mp3" is taken, so it
// becomes "song (2) (2).mp3". The second noext becomes "noext (2)".
TEST(BurnPlan, LocalFilesOnlyUnderUniqueNames) {
    QTemporaryDir dir;
    const QString d = dir.path();
    Touch(d + "/a/Song.mp3", 10);
    Touch(d + "/b/song.mp3", 20);   // same name but for case: Joliet readers ignore case
    Touch(d + "/c/Song.mp3", 30);
    Touch(d + "/c/song (2).mp3", 5); // a real file already named like the second one
    Touch(d + "/noext", 7);
    Touch(d + "/b/noext", 8);
    QDir().mkpath(d + "/folder.mp3");
    ASSERT_TRUE(QFile::link(d + "/a/Song.mp3", d + "/link.mp3"));
    const QStringList paths = {d + "/a/Song.mp3",
                               "http://example.com/live.mp3",
                               d + "/b/song.mp3",
                               "/dev/sr0/Track01.cda",
                               d + "/album.zip/cd1/t.mp3",
                               d + "/c/Song.mp3",
                               d + "/c/song (2).mp3",
                               d + "/missing.mp3",
                               d + "/folder.mp3",
                               d + "/noext",
                               d + "/b/noext",
                               d + "/link.mp3"};
    // The flags run parallel to paths. Only index 4, the entry inside album.zip, is marked as
    // coming from an archive.
    std::vector<bool> zip(size_t(paths.size()), false);
    zip[4] = true;
    const TBurnPlan plan = PlanBurn(paths, zip);
    QStringList names, sources;
    for (const TBurnFile& f : plan.Files) {
        names << f.NameOnDisc;
        sources << f.Source;
    }
    EXPECT_EQ(names, QStringList({"Song.mp3", "song (2).mp3", "Song (3).mp3", "song (2) (2).mp3",
                                  "noext", "noext (2)", "link.mp3"}));
    EXPECT_EQ(sources[1], d + "/b/song.mp3");
    // The sum covers the kept files only. link.mp3 counts 10 bytes, the size of a/Song.mp3 that it
    // links to.
    EXPECT_EQ(plan.TotalBytes, 10 + 20 + 30 + 5 + 7 + 8 + 10);
    // Skipped keeps input order: a URL, a CD track, an archive entry, a missing file and a folder.
    EXPECT_EQ(plan.Skipped, QStringList({"http://example.com/live.mp3", "/dev/sr0/Track01.cda",
                                         d + "/album.zip/cd1/t.mp3", d + "/missing.mp3",
                                         d + "/folder.mp3"}));
}

// Counts the deliveries to Handler, so the test can show that the handler installed before the
// library init still runs after it.
int Caught = 0;
void Handler(int) {
    ++Caught;
}

TEST(BurnPlan, LibburnLeavesOurSignalHandlers) {
    struct sigaction ours {};
    ours.sa_handler = Handler;
    sigemptyset(&ours.sa_mask);
    // sa_flags stays zero from the value-initialised struct.
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(sigaction(s, &ours, nullptr), 0);
    QString why;
    ASSERT_TRUE(TDiscBurner::InitLibraries(&why)) << why.toStdString();
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        sigaction(s, nullptr, &now);
        EXPECT_EQ(now.sa_handler, &Handler) << "signal " << s;
    }
    // raise runs the handler for the calling thread before it returns, so Caught can be checked
    // right after.
    raise(SIGTERM);
    EXPECT_EQ(Caught, 1);
}

} // namespace
