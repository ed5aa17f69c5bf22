#include "SafeRewrite.h"

#include <QFileInfo>
#include <filesystem>
#include <system_error>
#include <vector>

QString RewriteTempName(const QString& fileName) {
    return fileName + "~";
}

bool CopyFileRange(QFile& src, int64_t pos, int64_t count, QFile& dst) {
    if (!src.seek(pos)) return false;
    std::vector<char> buffer(1 << 20);
    while (count != 0) {
        const int64_t want =
            count < 0 ? int64_t(buffer.size()) : std::min<int64_t>(count, int64_t(buffer.size()));
        const int64_t got = src.read(buffer.data(), want);
        if (got < 0) return false;
        if (got == 0) return count < 0; // the end of the file is only fine when copying to the end
        if (dst.write(buffer.data(), got) != got) return false;
        if (count > 0) count -= got;
    }
    return true;
}

bool RewriteThroughTemp(const QString& fileName, const TRewriteWriter& writer) {
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isWritable()) return false;
    QFile original(fileName);
    if (!original.open(QIODevice::ReadOnly)) return false;
    const QString tempName = RewriteTempName(fileName);
    QFile temp(tempName);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    bool ok = writer(original, temp) && temp.flush();
    original.close();
    temp.close();
    ok = ok && temp.error() == QFileDevice::NoError;
    if (ok) QFile::setPermissions(tempName, info.permissions());
    if (ok) {
        // std::filesystem::rename replaces the target in one step on every system we build for.
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(tempName.toStdU16String()),
                                std::filesystem::path(fileName.toStdU16String()), ec);
        ok = !ec;
    }
    if (!ok) QFile::remove(tempName);
    return ok;
}
