// Burns the given files to a libburn address ("stdio:/path/image.iso") the way "Burn Library
// to Disk" does, and prints {"seconds", "bytes", "status"} as JSON.
//
// Usage: bench_burn_image ADDRESS FILE...

#include "DiscBurner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_burn_image ADDRESS FILE...\n");
        return 2;
    }
    QStringList files;
    for (int i = 2; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    const TBurnPlan plan = PlanBurn(files);
    TDiscBurner burner;
    burner.SetActiveAddress(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    int result = 1;
    QObject::connect(&burner, &TDiscBurner::BurnComplete, &app, [&](TBurnStatus status, const QString& error) {
        const double secs = clock.nsecsElapsed() / 1e9;
        const QString image = QString::fromLocal8Bit(argv[1]).mid(6);
        std::printf("{\"seconds\": %.3f, \"bytes\": %lld, \"status\": \"%s\"}\n", secs,
                    static_cast<long long>(QFileInfo(image).size()),
                    status == TBurnStatus::Ok ? "ok" : qPrintable(error));
        result = status == TBurnStatus::Ok ? 0 : 1;
        app.quit();
    });
    clock.start();
    if (!burner.Start(plan, false)) {
        std::fprintf(stderr, "%s\n", qPrintable(burner.LastError()));
        return 1;
    }
    app.exec();
    return result;
}
