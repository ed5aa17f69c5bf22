// A folder added to the library window as "Add Dir" adds it: the time until every row is
// listed by name, the time until every row's tags are read, and the longest pause of the
// window's event loop meanwhile (a 5 ms timer), with the process's memory. One run per
// process, in a fresh data folder: scan_vs_strawberry.py runs it against strawberry.
//
// Usage: bench_library_scan FOLDER
// Prints one JSON line.

#include "AppPaths.h"
#include "PlaylistModel.h"
#include "LibraryStore.h"
#include "TMediaLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
double StatusMb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(strlen(key))).trimmed().split(' ')[0].toDouble() / 1024;
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_library_scan FOLDER\n");
        return 2;
    }
    if (qgetenv("QT_QPA_PLATFORM").isEmpty() && qgetenv("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ORVESSA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    InitCommon();
    const QString folder = QString::fromLocal8Bit(argv[1]);

    TMediaLibrary lib;
    lib.resize(1000, 600);
    lib.show();
    const double rssEmpty = StatusMb("VmRSS:");

    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0, gapsOver50 = 0;
    std::vector<std::pair<qint64, qint64>> longGaps; // (at, length) in ms, over 25 ms
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick) {
            longestGap = std::max(longestGap, now - lastTick);
            if (now - lastTick > 50000000) ++gapsOver50;
            if (now - lastTick > 25000000 && longGaps.size() < 20)
                longGaps.push_back({lastTick / 1000000, (now - lastTick) / 1000000});
        }
        lastTick = now;
    });

    qint64 namesNs = 0, tagsNs = 0;
    int rows = 0;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (lib.ReadingTags()) return;
        tagsNs = clock.nsecsElapsed();
        app.exit(0); // quit() would close the window first
    });
    QTimer::singleShot(300, &lib, [&] {
        clock.start();
        beat.start();
        lib.MLFolderAdd(folder);
        namesNs = clock.nsecsElapsed();
        rows = lib.List()->model()->rowCount();
        poll.start();
    });
    app.exec();
    beat.stop();

    // What was read, checked: every row holds its tags, not the file name's guess.
    const TPlaylistModel* m = lib.Store()->Model();
    int tagged = 0;
    for (int row = 0; row < m->Count(); ++row) {
        const pPlaylistItem e = m->ReturnPlItem(row);
        if (e->fHaveTag && !e->Album().isEmpty() && !e->Year().isEmpty() && e->fSongLenght > 0)
            ++tagged;
    }
    if (m->Count() > 0 && tagged < m->Count()) {
        const pPlaylistItem e = m->ReturnPlItem(0);
        std::fprintf(stderr, "first row: read %d, album \"%s\", year \"%s\", length %d, file %s\n",
                     int(e->fHaveTag), qPrintable(e->Album()), qPrintable(e->Year()),
                     e->fSongLenght, qPrintable(e->Filename()));
    }
    QString gaps;
    for (const auto& [at, length] : longGaps)
        gaps += QString("%1[%2, %3]").arg(gaps.isEmpty() ? "" : ", ").arg(at).arg(length);
    std::printf("{\"rows\": %d, \"tagged\": %d, \"names_ms\": %.0f, \"all_tags_ms\": %.0f, "
                "\"longest_event_loop_gap_ms\": %.1f, \"gaps_over_50ms\": %lld, "
                "\"gaps_over_25ms_at\": [%s], "
                "\"rss_empty_mb\": %.1f, \"rss_mb\": %.1f, \"rss_peak_mb\": %.1f}\n",
                rows, tagged, namesNs / 1e6, tagsNs / 1e6, longestGap / 1e6,
                static_cast<long long>(gapsOver50), qPrintable(gaps), rssEmpty, StatusMb("VmRSS:"),
                StatusMb("VmHWM:"));
    lib.FormCloseQuery();
    return 0;
}
