/*
 * Plans and runs a data burn. PlanBurn reduces the paths to local regular files with unique names
 * for the disc's root. TDiscBurner works on threads: the scan thread fills the recorder list
 * through a signal, and Start launches run, which builds the libisofs tree, streams the image
 * through a libburn fifo to the grabbed drive and polls the drive's status for progress signals.
 * DriveLock serialises the scan, the media query and the burn. libburn's message queue is emptied
 * before each operation so that any complaint read afterwards belongs to it. Running stays true
 * until the queued Ended handler clears it on the burner's thread.
 */
#include "DiscBurner.h"
#include "FileNames.h"
#include "SafeFile.h"

#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <libisofs/libisofs.h>
// libburn puts itself in a namespace under C++; libisofs names the same burn_source
// globally, so the image's source is handed over with a cast.
#include <libburn/libburn.h>
using namespace burn;

namespace {

// libburn lets one caller at a time scan or hold drives.
std::mutex DriveLock;

bool IsUrl(const QString& p) {
    const qsizetype colon = p.indexOf("://");
    return colon > 0 && !p.left(colon).contains('/');
}

// The oldest queued message of libburn at or above "SORRY", else empty; the queue is emptied.
QString TakeBurnError() {
    QString last;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, os = 0;
    // Messages are obtained from "SORRY" upward until none are left. Each pass overwrites last, so
    // the text returned is that of the final message taken, with strerror of its OS error code
    // appended when the code is nonzero.
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &os, severity) > 0)
        last = QString::fromLocal8Bit(text).trimmed() +
               (os ? ": " + QString::fromLocal8Bit(std::strerror(os)) : QString());
    return last;
}

// Emptied before each operation so an old message is not taken for a new one.
void DropBurnMessages() {
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, os = 0;
    burn_msgs_obtain(const_cast<char*>("NEVER"), &code, text, &os, severity);
}

// A grabbed drive, let go (and ejected when asked) on every way out.
struct TGrab {
    burn_drive_info* Info = nullptr;
    burn_drive* Drive = nullptr;
    bool Eject = false;
    bool Grab(const QString& address) {
        QByteArray adr = FileNameBytes(address);
        // The last argument asks libburn to load the medium. On failure Info is reset so that the
        // destructor frees nothing it does not hold.
        if (burn_drive_scan_and_grab(&Info, adr.data(), 1) <= 0 || !Info) {
            Info = nullptr;
            return false;
        }
        Drive = Info[0].drive;
        return Drive != nullptr;
    }
    ~TGrab() {
        // The drive is released before the info array it came with is freed. Eject is set only by
        // run, and only after a good write.
        if (Drive) burn_drive_release(Drive, Eject ? 1 : 0);
        if (Info) burn_drive_info_free(Info);
    }
};

bool Writable(burn_drive* d) {
    // A file or device that can only be read (role 4) takes no image.
    if (burn_drive_get_drive_role(d) == 4) return false;
    // A blank disc is always writable. Anything else must carry one of the profiles listed below
    // and be full or appendable.
    const burn_disc_status s = burn_disc_get_status(d);
    if (s == BURN_DISC_BLANK) return true;
    // Overwritable media (DVD+RW, a file) take a new image over what they hold.
    int profile = 0;
    char name[80];
    burn_disc_get_profile(d, &profile, name);
    const bool overwritable = profile == 0x13 || profile == 0x1a || profile == 0x12 ||
                              profile == 0x43 || profile == 0xffff;
    return overwritable && (s == BURN_DISC_FULL || s == BURN_DISC_APPENDABLE);
}

} // namespace

TBurnPlan PlanBurn(const QStringList& paths, const std::vector<bool>& isArchiveMember) {
    TBurnPlan plan;
    QSet<QString> used; // names on the disc, compared without case (Joliet readers)
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& p = paths[i];
        // When isArchiveMember is shorter than paths, the missing entries count as false.
        const bool member = size_t(i) < isArchiveMember.size() && isArchiveMember[size_t(i)];
        if (member || IsUrl(p) || p.endsWith(".cda", Qt::CaseInsensitive) ||
            PathKindOf(p) != TPathKind::Regular) {
            plan.Skipped << p;
            continue;
        }
        const QFileInfo fi(p);
        QString name = fi.fileName();
        const QString stem = fi.completeBaseName(), suffix = fi.suffix();
        // Names are compared in lower case, and n counts up until a free name is found. Example:
        // "a.mp3", "A.MP3", "a.mp3" become "a.mp3", "A (2).MP3" and "a (3).mp3", because "a
        // (2).mp3" matches "A (2).MP3" in lower case. A name with no suffix, such as "README",
        // becomes "README (2)".
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = QString("%1 (%2)%3").arg(stem).arg(n).arg(suffix.isEmpty() ? "" : "." + suffix);
        used.insert(name.toLower());
        plan.Files.push_back({p, name, fi.size()});
        plan.TotalBytes += fi.size();
    }
    return plan;
}

bool TDiscBurner::InitLibraries(QString* error) {
    // The outcome is kept in statics, so every later call gets the same ok and error text without
    // touching the libraries again. why stays empty on success.
    static std::once_flag once;
    static bool ok = false;
    static QString why;
    std::call_once(once, [] {
        // libburn puts its own handlers on nearly every signal; ours stay, so a termination
        // signal still closes the program through its normal way.
        struct sigaction saved[NSIG];
        // Every handler is saved before either library starts. Index 0 is not a signal.
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, nullptr, &saved[s]);
        if (iso_init() < 0) {
            why = "libisofs could not start";
        } else if (!burn_initialize()) {
            why = "libburn could not start";
        } else {
            burn_set_signal_handling(nullptr, nullptr, 1);
            // libburn queues messages from "SORRY" upward and prints none; TakeBurnError reads
            // this queue. libisofs neither queues nor prints.
            burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                     const_cast<char*>("orvessa: "));
            iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                    const_cast<char*>("orvessa: "));
            ok = true;
        }
        // SIGKILL and SIGSTOP cannot take a handler, so they are left out of the restore.
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP) sigaction(s, &saved[s], nullptr);
    });
    if (error) *error = why;
    return ok;
}

TDiscBurner::TDiscBurner(QObject* parent) : QObject(parent) {
    // TBurnStatus has to be registered because Ended crosses threads through a queued connection.
    qRegisterMetaType<TBurnStatus>();
    // RecordersFound is emitted from the scan thread. Its receiver lives on the burner's thread,
    // so the automatic connection queues it and RecorderList is written only there.
    connect(this, &TDiscBurner::RecordersFound, this,
            [this](const QStringList& list) { RecorderList = list; });
    // Busy until the window's thread has heard of the end, so nothing sees "idle" early.
    connect(this, &TDiscBurner::Ended, this, [this](TBurnStatus status, const QString& error) {
        Running = false;
        emit BurnComplete(status, error);
    }, Qt::QueuedConnection);
}

TDiscBurner::~TDiscBurner() {
    // The worker reads CancelFlag, so a burn stops before the join waits for it.
    CancelFlag = true;
    if (Worker.joinable()) Worker.join();
    if (Scanner.joinable()) Scanner.join();
}

void TDiscBurner::ScanRecorders() {
    if (Scanner.joinable() || !InitLibraries()) return;
    Scanner = std::thread([this] {
        QStringList found;
        // The lock is held for the whole scan, so MediaInfo and run wait until it is done.
        std::lock_guard<std::mutex> lock(DriveLock);
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        // The scan runs in libburn's own thread: asked again until it has ended, else a
        // later write finds it still going.
        int r;
        while ((r = burn_drive_scan(&infos, &count)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (r > 0 && infos && count > 0) {
            for (unsigned int i = 0; i < count; ++i) {
                // Data recorders only: drives that write some kind of disc.
                const burn_drive_info& d = infos[i];
                // Drives that write no kind of disc are left out of the list.
                if (!(d.write_cdr || d.write_cdrw || d.write_dvdr || d.write_dvdram)) continue;
                char adr[BURN_DRIVE_ADR_LEN];
                // The address is decoded with FileNameFromBytes, the reverse of the FileNameBytes
                // that Grab uses, so a listed address can be passed back unchanged.
                if (burn_drive_get_adr(&infos[i], adr) > 0) found << FileNameFromBytes(adr);
            }
        }
        if (infos) burn_drive_info_free(infos);
        emit RecordersFound(found);
    });
}

bool TDiscBurner::SetActiveRecorder(int index) {
    // The index refers to the list from the last finished scan.
    if (index < 0 || index >= RecorderList.size()) return false;
    Active = RecorderList[index];
    return true;
}

bool TDiscBurner::MediaInfo(bool* writable, qint64* freeBytes, QString* error) {
    *writable = false;
    *freeBytes = 0;
    // The outputs are reset first, so every false return leaves the medium reported as not
    // writable with 0 bytes free.
    if (Running) {
        *error = "The recorder is busy.";
        return false;
    }
    QString why;
    if (!InitLibraries(&why)) {
        *error = why;
        return false;
    }
    std::lock_guard<std::mutex> lock(DriveLock);
    DropBurnMessages();
    TGrab g;
    // libburn's own complaint is preferred, and a generic text is used only when it gave none. An
    // empty Active fails here without a grab.
    if (Active.isEmpty() || !g.Grab(Active)) {
        *error = TakeBurnError();
        if (error->isEmpty()) *error = "The recorder " + Active + " could not be opened.";
        return false;
    }
    *writable = Writable(g.Drive);
    // If no write options can be made, freeBytes stays 0 while the call still returns true.
    if (burn_write_opts* o = burn_write_opts_new(g.Drive)) {
        *freeBytes = qint64(burn_disc_available_space(g.Drive, o));
        burn_write_opts_free(o);
    }
    return true;
}

bool TDiscBurner::Start(const TBurnPlan& plan, bool eject) {
    if (Running) {
        Error = "A burn runs already.";
        return false;
    }
    if (plan.Files.empty()) {
        Error = "Nothing to burn.";
        return false;
    }
    if (Active.isEmpty()) {
        Error = "No recorder is selected.";
        return false;
    }
    if (!InitLibraries(&Error)) return false;
    // Running is only cleared by the queued Ended, which the worker emits as its last step, so
    // this join does not wait long.
    if (Worker.joinable()) Worker.join(); // the last one has ended: it said so
    Error.clear();
    CancelFlag = false;
    Running = true;
    // The plan and the address are copied into the thread, so a later SetActiveAddress does not
    // touch a burn already running.
    Worker = std::thread(&TDiscBurner::run, this, plan, eject, Active);
    return true;
}

void TDiscBurner::run(TBurnPlan plan, bool eject, QString address) {
    // status is Failed until a step says otherwise; error is passed on only in that case.
    TBurnStatus status = TBurnStatus::Failed;
    QString error;
    {
        // The lock and the grab belong to this block, so the drive is released and the lock freed
        // before Ended is emitted.
        std::lock_guard<std::mutex> lock(DriveLock);
        DropBurnMessages();
        TGrab g;
        IsoImage* image = nullptr;
        IsoWriteOpts* isoOpts = nullptr;
        ::burn_source* isoSource = nullptr;
        burn::burn_source* fifo = nullptr;
        burn_disc* disc = nullptr;
        burn_session* session = nullptr;
        burn_track* track = nullptr;
        burn_write_opts* opts = nullptr;
        // The generic text leads, and libburn's latest complaint, if any, follows it.
        auto fail = [&](const QString& text) {
            const QString lib = TakeBurnError();
            error = lib.isEmpty() ? text : text + " " + lib;
        };
        // The lambda is called at once. Any step can return early while the cleanup after it still
        // frees whatever was made.
        [&] {
            if (!g.Grab(address)) return fail("The recorder " + address + " could not be opened.");
            if (!Writable(g.Drive)) return fail("The disc in the recorder is not writable.");
            if (iso_image_new("ORVESSA", &image) < 0) return fail("No image could be made.");
            // A symbolic link is added as the file it points to.
            iso_tree_set_follow_symlinks(image, 1);
            IsoDir* root = iso_image_get_root(image);
            const int total = int(plan.Files.size());
            for (int i = 0; i < total; ++i) {
                // Cancelling is checked before each file is added; status then becomes Cancelled
                // with no error text.
                if (CancelFlag) {
                    status = TBurnStatus::Cancelled;
                    return;
                }
                emit AddProgress(i, total);
                const TBurnFile& f = plan.Files[size_t(i)];
                IsoNode* node = nullptr;
                // The name on the disc comes from NameOnDisc, the content from Source.
                const int r = iso_tree_add_new_node(image, root, FileNameBytes(f.NameOnDisc).constData(),
                                                    FileNameBytes(f.Source).constData(), &node);
                if (r < 0)
                    return fail(QString("%1 could not be added: %2")
                                    .arg(f.Source, QString::fromLocal8Bit(iso_error_to_msg(r))));
            }
            emit AddProgress(total, total);
            if (iso_write_opts_new(&isoOpts, 0) < 0) return fail("No image could be made.");
            iso_write_opts_set_iso_level(isoOpts, 3); // files over 4 GiB
            iso_write_opts_set_rockridge(isoOpts, 1);
            iso_write_opts_set_joliet(isoOpts, 1);
            iso_write_opts_set_joliet_longer_paths(isoOpts, 1);
            if (iso_image_create_burn_source(image, isoOpts, &isoSource) < 0)
                return fail("No image could be made.");
            // A fifo between the image maker and the drive keeps the drive fed.
            fifo = burn_fifo_source_new(reinterpret_cast<burn::burn_source*>(isoSource), 2048, 8192, 0);
            if (!fifo) return fail("Out of memory.");
            disc = burn_disc_create();
            session = burn_session_create();
            track = burn_track_create();
            burn_disc_add_session(disc, session, BURN_POS_END);
            burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
            if (burn_track_set_source(track, fifo) != BURN_SOURCE_OK)
                return fail("The image could not be handed to the recorder.");
            burn_session_add_track(session, track, BURN_POS_END);
            opts = burn_write_opts_new(g.Drive);
            // No power calibration, a single session so the disc is closed, a real write rather
            // than a simulation, and buffer underrun protection on.
            burn_write_opts_set_perform_opc(opts, 0);
            burn_write_opts_set_multi(opts, 0);
            burn_write_opts_set_simulate(opts, 0);
            burn_write_opts_set_underrun_proof(opts, 1);
            char reasons[BURN_REASONS_LEN];
            // libburn chooses the write type for this disc and drive; when none fits, its reasons
            // text is shown.
            if (burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE)
                return fail(QString("The recorder cannot write this disc: %1.")
                                .arg(QString::fromLocal8Bit(reasons)));
            burn_drive_set_speed(g.Drive, 0, 0);
            // This is the last point at which a cancel stops the burn before anything is written.
            if (CancelFlag) {
                status = TBurnStatus::Cancelled;
                return;
            }
            burn_progress p{};
            bool cancelSent = false, copying = false;
            burn_drive_status st = BURN_DRIVE_IDLE;
            QString refused;
            // At most 51 attempts, 100 ms apart, so a drive still busy from its last write gets
            // about five seconds to free itself.
            for (int attempt = 0;; ++attempt) {
                DropBurnMessages();
                burn_disc_write(opts, disc);
                // burn_disc_write returns at once, so the status is polled until the write thread
                // has started.
                while ((st = burn_drive_get_status(g.Drive, &p)) == BURN_DRIVE_SPAWNING)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Any state other than idle means the write is under way.
                if (st != BURN_DRIVE_IDLE) break;
                // Refused at once: the thread of the drive's last write may still be on its
                // way out (libburn marks the drive idle a moment before it leaves).
                refused = TakeBurnError();
                if (!refused.contains("still going on") || attempt >= 50 || CancelFlag) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            while (st != BURN_DRIVE_IDLE) {
                // The cancel is sent to the drive only once; the loop then waits for the drive to
                // come back to idle.
                if (CancelFlag && !cancelSent) {
                    burn_drive_cancel(g.Drive);
                    cancelSent = true;
                }
                switch (st) {
                case BURN_DRIVE_WRITING:
                    if (p.sectors > 0) {
                        // BlockProgress(0, total) goes out once, so the receiver sees the copy
                        // start before the first real count.
                        if (!copying) emit BlockProgress(0, p.sectors);
                        copying = true;
                        emit BlockProgress(p.sector, p.sectors);
                    }
                    break;
                case BURN_DRIVE_WRITING_LEADIN:
                case BURN_DRIVE_WRITING_PREGAP:
                    emit PreparingBurn(2);
                    break;
                case BURN_DRIVE_CLOSING_TRACK:
                case BURN_DRIVE_CLOSING_SESSION:
                case BURN_DRIVE_WRITING_LEADOUT:
                    emit ClosingDisc(10);
                    break;
                default:
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                st = burn_drive_get_status(g.Drive, &p);
            }
            const bool wroteWell = burn_drive_wrote_well(g.Drive) == 1;
            // The fifo tells whether the image maker failed (a file that went away): 3 failing,
            // 5 abandoned, 7 aborted.
            char* fifoText = nullptr;
            int fifoSize = 0, fifoFree = 0;
            const int fifoState = burn_fifo_inquire_status(fifo, &fifoSize, &fifoFree, &fifoText);
            // A write refused at its start leaves wrote_well set: libburn's complaint tells.
            QString complaint = TakeBurnError();
            if (complaint.isEmpty()) complaint = refused;
            // A cancel outranks everything. Ok needs the drive's report of a good write, no
            // complaint and a fifo that is not failing, abandoned or aborted; anything else fails
            // with libburn's complaint or a generic text.
            if (cancelSent || CancelFlag) status = TBurnStatus::Cancelled;
            else if (wroteWell && complaint.isEmpty() && fifoState != 3 && fifoState != 5 &&
                     fifoState != 7)
                status = TBurnStatus::Ok;
            else error = complaint.isEmpty() ? "Writing failed." : complaint;
            // The eject happens when TGrab releases the drive at the end of the block.
            if (status == TBurnStatus::Ok) g.Eject = eject;
        }();
        // The objects are freed in the reverse order of their making; each pointer is still null
        // if its step was never reached.
        if (opts) burn_write_opts_free(opts);
        if (track) burn_track_free(track);
        if (session) burn_session_free(session);
        if (disc) burn_disc_free(disc);
        if (fifo) burn_source_free(fifo);
        if (isoSource) burn_source_free(reinterpret_cast<burn::burn_source*>(isoSource));
        if (isoOpts) iso_write_opts_free(isoOpts);
        if (image) iso_image_unref(image);
    } // the drive is released here
    // Ended is queued to the burner's thread, where Running is cleared and BurnComplete emitted.
    emit Ended(status, status == TBurnStatus::Failed ? error : QString());
}
