// A settings file of any bytes: the encoding detection and line split, then the profile
// reads and one batch of writes on it. A written value must read back as written.
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QDir::tempPath() + QString("/orv-fuzz-ini-%1.ini").arg(getpid());
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : ParseIniText(bytes))
        if (line.contains('\n') || line.contains('\r')) std::abort();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(bytes);
    }
    {
        TIniFile ini(path);
        for (const QString& section : ini.ReadSections())
            for (const QString& key : ini.ReadSection(section)) {
                (void)ini.ReadInteger(section, key, 0);
                (void)ini.ReadFloat(section, key, 0);
            }
        // The first section's name and a key name made from the input.
        const QString section = ini.ReadSections().value(0, "General");
        if (!section.contains(']') && section == section.trimmed() && !section.isEmpty()) {
            ini.WriteString(section, "FuzzKey", "value\nInjected=1");
            if (ini.ReadString(section, "FuzzKey", "") != "value Injected=1") std::abort();
            ini.DeleteKey(section, "FuzzKey");
        }
    }
    QFile::remove(path);
    return 0;
}
