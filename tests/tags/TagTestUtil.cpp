/*
 * Runs external programs and builds small media files for the tag tests. A one-second stereo 44100
 * Hz sine tone is synthesised with sox into a folder that lives for the whole test process,
 * encoded there once per format, and each maker then copies the encoded file into the caller's
 * folder under the requested name.
 */
#include "TagTestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

bool HaveTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QByteArray RunTool(const QString& program, const QStringList& args, bool mergeErrors) {
    QProcess p;
    if (mergeErrors) p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Two minutes at most; a timeout, a crash or a non-zero exit all give a null array.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    QByteArray out = p.readAllStandardOutput();
    // A successful run without output still returns a non-null array, so callers can tell it from
    // a failure with isNull.
    if (out.isNull()) out = QByteArray("");
    return out;
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

namespace {
QTemporaryDir& cacheDir() {
    // Created on first use and removed when the process exits.
    static QTemporaryDir dir;
    return dir;
}

QString cachedOrMake(const QString& name, const QString& encoder, const QStringList& args) {
    const QString cached = cacheDir().filePath(name);
    if (!QFile::exists(cached)) {
        if (!HaveTool("sox") || !HaveTool(encoder)) return {};
        const QString wav = cacheDir().filePath("tone.wav");
        if (!QFile::exists(wav))
            RunTool("sox",
                    {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "1", "sine", "440"});
        QStringList a = args;
        // %IN and %OUT stand for the tone and the encoded file.
        a.replaceInStrings("%IN", wav);
        a.replaceInStrings("%OUT", cached);
        if (RunTool(encoder, a).isNull()) return {};
    }
    return cached;
}

QString copyTo(const QString& cached, const QString& folder, const QString& name) {
    if (cached.isEmpty()) return {};
    const QString target = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so an existing target is removed first.
    QFile::remove(target);
    return QFile::copy(cached, target) ? target : QString();
}
} // namespace

QString MakeMp3(const QString& folder, const QString& name) {
    return copyTo(cachedOrMake("tone.mp3", "lame", {"--quiet", "%IN", "%OUT"}), folder, name);
}

QString MakeOgg(const QString& folder, const QString& name) {
    return copyTo(cachedOrMake("tone.ogg", "oggenc", {"-Q", "-o", "%OUT", "%IN"}), folder, name);
}
