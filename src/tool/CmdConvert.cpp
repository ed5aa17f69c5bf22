// orvessa-tool convert: the converter's run without a window, on the same code as the
// options window's page (naming, tags, quality table, failure rules).

#include "AddonLoader.h"
#include "CommonProc.h"
#include "ConvertRun.h"
#include "ToolCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

namespace {
constexpr const char* kUsage =
    "convert SRC... --format wav|mp3|ogg|flac [--quality 0|1|2] [--bits 8|16|24|32] --dest DIR";

// The encoder commands go to standard error, as the window writes them to its debug log.
class TToolObserver : public TConvertObserver {
public:
    // Lines are dropped unless --verbose was given.
    explicit TToolObserver(bool verbose) : verbose_(verbose) {}
    void Log(const QString& line) override {
        if (verbose_) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }

private:
    bool verbose_;
};

TToolCommand convert("convert", kUsage, [](const QStringList& argsIn) {
    QStringList args = argsIn;
    QString formatText, qualityText = "0", bitsText = "16", dest;
    // The flag is taken before the options, so it is not left among the sources.
    const bool verbose = TakeFlag(args, "--verbose");
    // --format and --dest are required. Quality defaults to 0 and bits to 16 when their options
    // are absent.
    if (!TakeOption(args, "--format", &formatText) || !TakeOption(args, "--dest", &dest))
        return UsageError(kUsage);
    TakeOption(args, "--quality", &qualityText);
    TakeOption(args, "--bits", &bitsText);
    TConvertSettings settings;
    bool okQuality = false, okBits = false;
    // toInt clears the ok flags on text that is not a number. So "high" fails as well as an
    // out-of-range 3.
    settings.Quality = qualityText.toInt(&okQuality);
    settings.Bits = bitsText.toInt(&okBits);
    // A negative BitsPosition means the bits value has no place in the quality table.
    if (args.isEmpty() || !ParseConvertFormat(formatText, &settings.Format) || !okQuality ||
        settings.Quality < 0 || settings.Quality > 2 || !okBits || BitsPosition(settings.Bits) < 0)
        return UsageError(kUsage);
    // Known options were already removed, so any leftover "--" argument is an unknown option.
    for (const QString& a : args)
        if (a.startsWith("--")) return UsageError(kUsage);
    if (!QFileInfo(dest).isDir()) return Fail("The destination is not a folder: " + dest);
    settings.Dest = QFileInfo(dest).absoluteFilePath();

    InitCommon(); // the extension lists the stream factory checks
    QStringList sources;
    for (const QString& a : args)
        sources << QFileInfo(a).absoluteFilePath();
    // The FLAC engine plugin is loaded as well, because the run may read FLAC sources. Tags are
    // switched to UTF-8 only when the tag add-on loaded.
    LoadAddons();
    LoadEnginePlugin("orv_flac.so");
    if (TagsAvailable) Addon.TAGS_SetUTF8(true);
    if (!EncAvailable) return Fail("The encoder add-on is not available");

    TToolObserver observer(verbose);
    TConvertRun run(sources, settings);
    const TConvertResult result = run.Run(&observer);
    QJsonArray outputs, failures;
    for (const TConvertOutput& o : result.Outputs)
        outputs.append(QJsonObject{{"source", o.Source}, {"output", o.Output}});
    for (const TConvertFailure& f : result.Failures)
        failures.append(QJsonObject{{"source", f.Source}, {"reason", f.Reason}});
    PrintJson(QJsonObject{{"outputs", outputs}, {"failures", failures}});
    // The exit code is 1 when any source failed, even though the outputs of the other sources are
    // still printed.
    return result.Failures.empty() ? 0 : 1;
});
} // namespace
