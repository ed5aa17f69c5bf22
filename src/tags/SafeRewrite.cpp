/*
 * Replaces a media file through a temporary copy: RewriteThroughTemp opens a TReplaceFile, opens
 * the link's target for reading, hands both files to the writer, and commits only when the writer
 * returns true and the temporary file shows no device error. The failure text is kept per thread
 * for LastRewriteError. CopyFileRange is the block copy that writers use to carry the original's
 * bytes over.
 */
#include "SafeRewrite.h"
#include "FileNames.h"

#include "SafeFile.h"

#include <vector>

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

namespace {
// Thread-local, so a rewrite failing on one thread never changes the text another thread reads.
thread_local QString lastError;
}

QString LastRewriteError() {
    return lastError;
}

bool RewriteThroughTemp(const QString& fileName, const TRewriteWriter& writer, QString* error) {
    // Cleared first, so after a success LastRewriteError returns empty.
    lastError.clear();
    auto failWith = [&](const QString& text) {
        lastError = text;
        if (error) *error = text;
        return false;
    };
    TReplaceFile replace(fileName);
    if (!replace.Open(true)) return failWith(replace.ErrorString());
    // Read the file the link points to: that is the one being replaced.
    QFile original;
    if (!OpenFileByName(original, replace.TargetName(), QIODevice::ReadOnly)) return failWith(original.errorString());
    if (!writer(original, replace.Temp(), replace.TempName()))
        return failWith(replace.Temp().errorString());
    // A writer can return true after a write to the temporary file failed; the device's error
    // state still catches that before the commit.
    if (replace.Temp().error() != QFileDevice::NoError)
        return failWith(replace.Temp().errorString());
    original.close();
    if (!replace.Commit()) return failWith(replace.ErrorString());
    return true;
}
