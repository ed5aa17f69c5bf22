// ZIP member extraction and the temporary folder that holds extracted members.
#include "CommonProc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <zip.h>

QString TempFolder() {
    return AppDir + "Temp/";
}

bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!za) return false;
    bool ok = false;
    // Members are stored with "/"; a Windows-made list may give "\".
    QString name = member;
    name.replace('\\', '/');
    zip_int64_t index = zip_name_locate(za, name.toUtf8().constData(), 0);
    if (index < 0) index = zip_name_locate(za, name.toUtf8().constData(), ZIP_FL_NOCASE);
    // The member lands under its own base name only: whatever its stored path says
    // ("../x", "/etc/x"), nothing is written outside the target folder.
    const QString baseName = QFileInfo(name).fileName();
    if (index >= 0 && !baseName.isEmpty() && baseName != "." && baseName != "..") {
        if (zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0)) {
            QDir().mkpath(folder);
            QSaveFile out(QDir(folder).filePath(baseName));
            if (out.open(QIODevice::WriteOnly)) {
                char buf[65536];
                zip_int64_t n;
                ok = true;
                while ((n = zip_fread(zf, buf, sizeof buf)) > 0)
                    if (out.write(buf, n) != n) {
                        ok = false;
                        break;
                    }
                if (n < 0) ok = false;
                ok = ok ? out.commit() : (out.cancelWriting(), false);
            }
            zip_fclose(zf);
        }
    }
    zip_close(za);
    return ok;
}

void CleanTempFolder() {
    QDir temp(TempFolder());
    if (!temp.exists()) return;
    for (const QFileInfo& fi : temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(fi.absoluteFilePath());
        f.setPermissions(f.permissions() | QFile::WriteOwner);
        f.remove();
    }
}
