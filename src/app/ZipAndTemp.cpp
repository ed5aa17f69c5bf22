// ZIP member extraction and the temporary folder that holds extracted members.
#include "CommonProc.h"
#include "FileNames.h"
#include "IniFile.h"
#include "SafeFile.h"
#include "TextFiles.h"
#include "ZipExtraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>
#include <zip.h>

namespace {
// Bumped whenever the player lets go of what it extracted into Temp/: an extraction for
// the transport that is still running then stops.
std::atomic<uint64_t> transportGeneration{0};
// Held while a finished copy is renamed into place and while a job is told to stop: once
// Cancel() or CleanTempFolder() returned, no stopped job puts its copy over a newer one.
std::mutex commitMutex;

// Free space kept on the disk after an extraction.
constexpr int64_t kFreeSpaceReserve = 64 << 20;

bool extract(const QString& archive, const QString& member, const QString& folder, int64_t limit,
             const std::function<bool()>& wanted, QString* error) {
    auto failWith = [&](const QString& text) {
        *error = text;
        return false;
    };
    int err = 0;
    zip_t* za = zip_open(FileNameBytes(archive).constData(), ZIP_RDONLY, &err);
    if (!za) return failWith("Cannot open the archive " + archive);
    const std::unique_ptr<zip_t, decltype(&zip_discard)> closer(za, &zip_discard);
    // Members are stored with "/"; a Windows-made list may give "\".
    QString name = member;
    name.replace('\\', '/');
    zip_int64_t index = zip_name_locate(za, name.toUtf8().constData(), 0);
    if (index < 0) index = zip_name_locate(za, name.toUtf8().constData(), ZIP_FL_NOCASE);
    // The member lands under its own base name only: whatever its stored path says
    // ("../x", "/etc/x"), nothing is written outside the target folder.
    const QString baseName = QFileInfo(name).fileName();
    if (index < 0 || baseName.isEmpty() || baseName == "." || baseName == "..")
        return failWith(QString("%1 holds no member %2").arg(archive, member));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return failWith("Cannot read the size of " + member);
    const int64_t declared = int64_t(std::min<zip_uint64_t>(st.size, INT64_MAX));
    if (declared > limit)
        return failWith(QString("%1 is too large to extract (%2, the limit is %3)")
                            .arg(member, FormatSize(declared), FormatSize(limit)));
    QDir().mkpath(folder);
    const int64_t free = FreeSpaceAt(folder);
    if (free >= 0 && declared > free - kFreeSpaceReserve)
        return failWith(QString("Not enough free space to extract %1 (%2 needed)")
                            .arg(member, FormatSize(declared)));
    zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!zf) return failWith("Cannot read " + member);
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> zfCloser(zf, &zip_fclose);
    // Our scratch folder: a link planted there is replaced, never written through.
    TReplaceFile out(QDir(folder).filePath(baseName), false);
    if (!out.Open()) return failWith(out.ErrorString());
    std::vector<char> buf(1 << 16);
    int64_t written = 0;
    zip_int64_t n;
    while ((n = zip_fread(zf, buf.data(), buf.size())) > 0) {
        written += n;
        // The data may run past what the directory declared: never beyond it.
        if (written > declared) return failWith(member + " is larger than the archive says");
        if (out.Temp().write(buf.data(), n) != n) return failWith(out.Temp().errorString());
        if (wanted && !wanted()) return failWith("Extraction of " + member + " stopped");
    }
    if (n < 0) return failWith(QString("%1: %2").arg(member, zip_file_strerror(zf)));
    if (written != declared) return failWith(member + " is shorter than the archive says");
    const std::lock_guard lock(commitMutex);
    if (wanted && !wanted()) return failWith("Extraction of " + member + " stopped");
    if (!out.Commit()) return failWith(out.ErrorString());
    return true;
}

bool isTempFolder(const QString& folder) {
    return QDir(folder).absolutePath() == QDir(TempFolder()).absolutePath();
}
} // namespace

QString TempFolder() {
    return AppDir + "Temp/";
}

int64_t ZipMemberLimit() {
    const int mb = ConfigIni().ReadInteger("Options", "ZipMemberLimitMB", 2048);
    return int64_t(mb > 0 ? mb : 2048) << 20;
}

bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder,
                    QString* error) {
    const int64_t limit = ZipMemberLimit();
    const bool forTransport = isTempFolder(folder);
    const uint64_t generation = transportGeneration.load();
    const std::function<bool()> wanted = [=] {
        return !forTransport || transportGeneration.load() == generation;
    };
    QString why;
    bool ok = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // On the UI thread: the copy runs on a worker while windows and the instance
        // socket keep being served.
        std::atomic<bool> finished{false};
        QEventLoop loop;
        std::thread worker([&] {
            ok = extract(archive, member, folder, limit, wanted, &why);
            finished = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
        worker.join();
    } else {
        ok = extract(archive, member, folder, limit, wanted, &why);
    }
    if (!ok) {
        LogDebug("ZIP: " + why);
        if (error) *error = why;
    }
    return ok;
}

bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder) {
    return ExtractFromZip(archive, member, folder, nullptr);
}

struct TZipExtraction::TState {
    std::atomic<bool> cancelled{false};
    bool ok = false;
    QString error;
    bool ownerGone = false; // read and written on the owner's thread only
};

TZipExtraction::TZipExtraction(const QString& archive, const QString& member,
                               const QString& folder, QObject* context, TDone done)
    : state_(std::make_shared<TState>()) {
    const int64_t limit = ZipMemberLimit();
    const bool forTransport = isTempFolder(folder);
    const uint64_t generation = transportGeneration.load();
    worker_ = std::thread([=, state = state_, done = std::move(done), self = this] {
        const std::function<bool()> wanted = [&] {
            return !state->cancelled.load() &&
                   (!forTransport || transportGeneration.load() == generation);
        };
        state->ok = extract(archive, member, folder, limit, wanted, &state->error);
        // The owner hears of the end on its own thread, even after Cancel(), so that it can
        // let go of the job; not once the job itself is gone.
        QMetaObject::invokeMethod(
            context,
            [state, done, self] {
                if (!state->ok) LogDebug("ZIP: " + state->error);
                if (!state->ownerGone && done) done(self, state->ok, state->error);
            },
            Qt::QueuedConnection);
    });
}

TZipExtraction::~TZipExtraction() {
    Cancel();
    state_->ownerGone = true;
    if (worker_.joinable()) worker_.join();
}

void TZipExtraction::Cancel() {
    const std::lock_guard lock(commitMutex);
    state_->cancelled = true;
}

void CleanTempFolder() {
    {
        const std::lock_guard lock(commitMutex);
        ++transportGeneration;
    }
    QDir temp(TempFolder());
    if (!temp.exists()) return;
    for (const QFileInfo& fi : temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(fi.absoluteFilePath());
        f.setPermissions(f.permissions() | QFile::WriteOwner);
        f.remove();
    }
}
