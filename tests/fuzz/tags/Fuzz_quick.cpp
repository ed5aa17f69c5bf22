// The header-only tag reader over arbitrary bytes. It reads files, so each input goes to a
// file first: the first byte picks the extension (mp3, ogg, flac), the rest is the file.
#include "QuickTagReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const char* const exts[] = {"mp3", "ogg", "flac"};
    const QString name = QDir::tempPath() +
                         QString("/orv-fuzz-quick-%1.").arg(QCoreApplication::applicationPid()) +
                         exts[data[0] % 3];
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    TQuickTags q;
    const bool taken = QuickReadTags(name, q);
    QFile::remove(name);
    // What is taken has a usable format; what is declined is left empty.
    if (taken && (q.Freq < 1000 || q.Freq > 384000 || q.Chans < 1 || q.Chans > 8)) __builtin_trap();
    if (!taken && (q.Frames != 0 || !q.Title.isEmpty())) __builtin_trap();
    return 0;
}
