// orv_cd.so: audio CD tracks through libcdio. A drive is an index into CdDriveList(): the
// system's CD drives, or the ORVESSA_CD_DRIVES list (colon separated devices or .cue images)
// when that is set. Tracks are 0-based here; the path form is <device>/TrackNN.cda with NN from 1.
// Audio is read through cdparanoia's verifying reader, on drives and images alike (on an
// image it reads the exact sectors), so scratches and drive jitter are corrected; a drive
// it cannot work with is read plainly.

#include "AddonDeclarations.h"
#include "CdDriveList.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The shared numbering: the library's CD bands, stream creation and the burner count the
// same way.
std::vector<std::string> Drives() {
    return CdDriveList();
}

// libcdio's own log handler ends the process on an error (a bad cue file is enough).
void QuietLog(cdio_log_level_t, const char*) {}

CdIo_t* OpenDevice(const std::string& dev) {
    cdio_log_set_handler(QuietLog);
    const bool cue = dev.size() > 4 && strcasecmp(dev.c_str() + dev.size() - 4, ".cue") == 0;
    return cue ? cdio_open_cue(dev.c_str()) : cdio_open(dev.c_str(), DRIVER_UNKNOWN);
}

CdIo_t* OpenDrive(uint32_t drive) {
    const std::vector<std::string> d = Drives();
    if (drive >= d.size()) {
        OrvSetError(ORV_ERROR_DEVICE);
        return nullptr;
    }
    CdIo_t* p = OpenDevice(d[drive]);
    if (!p) OrvSetError(ORV_ERROR_NOTAVAIL);
    return p;
}

// First sector and sector count of audio track `index` (0-based); false for a data track.
bool TrackSpan(CdIo_t* p, uint32_t index, lsn_t* first, uint32_t* count) {
    const track_t n = cdio_get_num_tracks(p);
    const track_t firstTrack = cdio_get_first_track_num(p);
    if (n == CDIO_INVALID_TRACK || index >= n) return false;
    const track_t t = track_t(firstTrack + index);
    if (cdio_get_track_format(p, t) != TRACK_FORMAT_AUDIO) return false;
    lsn_t a = cdio_get_track_lsn(p, t), b = cdio_get_track_last_lsn(p, t);
    if (a == CDIO_INVALID_LSN || b == CDIO_INVALID_LSN) return false;
    // Only sectors that exist: a broken cue sheet can start a track before the disc's first
    // sector or end it past the lead-out, and the verifying reader would retry every one of
    // those for a long time.
    const lsn_t leadOut = cdio_get_disc_last_lsn(p);
    a = std::max<lsn_t>(a, 0);
    if (leadOut != CDIO_INVALID_LSN) b = std::min<lsn_t>(b, leadOut - 1);
    if (b < a) return false;
    *first = a;
    *count = uint32_t(b - a + 1);
    return true;
}

// What one listing reads: the table of contents and CD-TEXT are read when the tracks are
// counted, and the lengths and texts asked for right after come from here instead of
// opening the drive again for each track. A short life keeps a swapped disc from showing
// stale data.
struct TDiscSnapshot {
    std::string Device;
    std::chrono::steady_clock::time_point Taken;
    std::vector<uint32_t> Lengths; // bytes, or uint32_t(-1) for a data track
    std::string CdText;            // as OrvCD_GetID gives it; empty without CD-TEXT
    bool Fresh(const std::string& dev) const {
        return !Device.empty() && dev == Device &&
               std::chrono::steady_clock::now() - Taken < std::chrono::seconds(10);
    }
};
std::mutex SnapshotLock;
TDiscSnapshot Snapshot;

std::string ReadCdText(CdIo_t* p) {
    std::string text;
    cdtext_t* ct = cdio_get_cdtext(p);
    if (!ct) return text;
    const struct {
        cdtext_field_t field;
        const char* key;
    } keys[] = {{CDTEXT_FIELD_TITLE, "TITLE"},           {CDTEXT_FIELD_PERFORMER, "PERFORMER"},
                {CDTEXT_FIELD_SONGWRITER, "SONGWRITER"}, {CDTEXT_FIELD_COMPOSER, "COMPOSER"},
                {CDTEXT_FIELD_ARRANGER, "ARRANGER"},     {CDTEXT_FIELD_MESSAGE, "MESSAGE"}};
    const track_t n = cdio_get_num_tracks(p);
    const track_t first = cdio_get_first_track_num(p);
    for (int t = 0; n != CDIO_INVALID_TRACK && t <= n; ++t)
        for (const auto& k : keys) {
            const char* v = cdtext_get_const(ct, k.field, t == 0 ? 0 : track_t(first + t - 1));
            if (v && *v) {
                text += std::string(k.key) + std::to_string(t) + "=" + v;
                text.push_back('\0');
            }
        }
    if (!text.empty()) text.push_back('\0');
    return text;
}

struct TCdStream {
    CdIo_t* Cd = nullptr;
    cdrom_drive_t* Drive = nullptr;
    cdrom_paranoia_t* Paranoia = nullptr;
    lsn_t First = 0;
    uint32_t Sectors = 0;
    uint64_t Pos = 0;        // bytes from the track's start
    int64_t NextSector = -1; // track sector the reader gives next; -1: seek first
    int64_t HaveSector = -1; // track sector held in Sector
    uint8_t Sector[CDIO_CD_FRAMESIZE_RAW];
    ~TCdStream() {
        if (Paranoia) cdio_paranoia_free(Paranoia);
        if (Drive) cdio_cddap_close_no_free_cdio(Drive);
        if (Cd) cdio_destroy(Cd);
    }
    void OpenReader() {
        Drive = cdio_cddap_identify_cdio(Cd, CDDA_MESSAGE_FORGETIT, nullptr);
        if (!Drive || cdio_cddap_open(Drive) != 0) return;
        Paranoia = cdio_paranoia_init(Drive);
        if (!Paranoia) return;
        // Full verification; a sector that stays unreadable after the retries is skipped
        // rather than stalling playback for good.
        cdio_paranoia_modeset(Paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        cdio_paranoia_set_range(Paranoia, First, First + lsn_t(Sectors) - 1);
    }
    bool Load(uint32_t sector) {
        if (HaveSector == int64_t(sector)) return true;
        if (!Paranoia) { // a drive the verifying reader cannot work with: plain reads
            if (cdio_read_audio_sector(Cd, Sector, First + lsn_t(sector)) != DRIVER_OP_SUCCESS)
                return false;
            HaveSector = sector;
            return true;
        }
        if (NextSector != int64_t(sector)) {
            cdio_paranoia_seek(Paranoia, First + lsn_t(sector), SEEK_SET);
            NextSector = sector;
        }
        const int16_t* data = cdio_paranoia_read_limited(Paranoia, nullptr, kRetries);
        if (!data) {
            NextSector = HaveSector = -1;
            return false;
        }
        std::memcpy(Sector, data, sizeof Sector);
        HaveSector = sector;
        NextSector = int64_t(sector) + 1;
        return true;
    }
    static constexpr int kRetries = 10;
};

int64_t CdRead(void* user, int16_t* out, int64_t frames) {
    auto* s = static_cast<TCdStream*>(user);
    const uint64_t total = uint64_t(s->Sectors) * CDIO_CD_FRAMESIZE_RAW;
    int64_t done = 0;
    while (done < frames && s->Pos < total) {
        const uint32_t sector = uint32_t(s->Pos / CDIO_CD_FRAMESIZE_RAW);
        const uint32_t in = uint32_t(s->Pos % CDIO_CD_FRAMESIZE_RAW);
        if (!s->Load(sector)) return done ? done : -1;
        const int64_t n = std::min<int64_t>(frames - done, (CDIO_CD_FRAMESIZE_RAW - in) / 4);
        std::memcpy(out + done * 2, s->Sector + in, size_t(n) * 4);
        done += n;
        s->Pos += uint64_t(n) * 4;
    }
    return done;
}
bool CdSeek(void* user, uint64_t pos) {
    auto* s = static_cast<TCdStream*>(user);
    if (pos > uint64_t(s->Sectors) * CDIO_CD_FRAMESIZE_RAW) return false;
    s->Pos = pos & ~uint64_t(3);
    return true;
}
uint64_t CdLength(void* user) {
    return uint64_t(static_cast<TCdStream*>(user)->Sectors) * CDIO_CD_FRAMESIZE_RAW;
}
uint64_t CdPosition(void* user) {
    return static_cast<TCdStream*>(user)->Pos;
}
void CdFree(void* user) {
    delete static_cast<TCdStream*>(user);
}
const TOrvStreamProcs kProcs = {ORV_CTYPE_STREAM_PLUGIN,
                                CdRead,
                                CdSeek,
                                CdLength,
                                CdPosition,
                                nullptr,
                                nullptr,
                                nullptr,
                                CdFree};

HORVCHANNEL StreamOn(CdIo_t* cd, uint32_t track, uint32_t flags, const std::string& name) {
    if (!cd) return 0;
    auto* s = new TCdStream;
    s->Cd = cd;
    if (!TrackSpan(cd, track, &s->First, &s->Sectors)) {
        delete s;
        OrvSetError(ORV_ERROR_NOTAVAIL);
        return 0;
    }
    s->OpenReader();
    const HORVCHANNEL h = OrvStreamCreateProcs(44100, 2, flags, &kProcs, s, name.c_str());
    if (!h) delete s;
    return h;
}

} // namespace

extern "C" __attribute__((visibility("default"))) uint32_t OrvCD_GetTracks(uint32_t drive) {
    const std::vector<std::string> d = Drives();
    CdIo_t* p = OpenDrive(drive);
    if (!p) return uint32_t(-1);
    TDiscSnapshot snap;
    snap.Device = d[drive];
    snap.Taken = std::chrono::steady_clock::now();
    const track_t n = cdio_get_num_tracks(p);
    bool audio = false;
    for (track_t i = 0; n != CDIO_INVALID_TRACK && i < n; ++i) {
        lsn_t a;
        uint32_t c = 0;
        const bool ok = TrackSpan(p, i, &a, &c);
        audio = audio || ok;
        snap.Lengths.push_back(ok ? c * CDIO_CD_FRAMESIZE_RAW : uint32_t(-1));
    }
    if (audio) snap.CdText = ReadCdText(p);
    cdio_destroy(p);
    {
        std::lock_guard<std::mutex> g(SnapshotLock);
        Snapshot = audio ? std::move(snap) : TDiscSnapshot{};
    }
    if (!audio) OrvSetError(ORV_ERROR_NOTAVAIL);
    return audio ? uint32_t(n) : uint32_t(-1);
}

extern "C" __attribute__((visibility("default"))) uint32_t OrvCD_GetTrackLength(uint32_t drive,
                                                                                uint32_t track) {
    {
        const std::vector<std::string> d = Drives();
        std::lock_guard<std::mutex> g(SnapshotLock);
        if (drive < d.size() && Snapshot.Fresh(d[drive])) {
            const uint32_t len = track < Snapshot.Lengths.size() ? Snapshot.Lengths[track] : uint32_t(-1);
            OrvSetError(len == uint32_t(-1) ? ORV_ERROR_NOTAVAIL : ORV_OK);
            return len;
        }
    }
    CdIo_t* p = OpenDrive(drive);
    if (!p) return uint32_t(-1);
    lsn_t first;
    uint32_t count = 0;
    const bool ok = TrackSpan(p, track, &first, &count);
    cdio_destroy(p);
    if (!ok) OrvSetError(ORV_ERROR_NOTAVAIL);
    return ok ? count * CDIO_CD_FRAMESIZE_RAW : uint32_t(-1);
}

// id 4: the CD-TEXT as "KEY<n>=value\0 ... \0\0", n = 0 for the disc, else the track.
extern "C" __attribute__((visibility("default"))) const char* OrvCD_GetID(uint32_t drive,
                                                                          uint32_t id) {
    thread_local std::string text;
    if (id != 4) {
        OrvSetError(ORV_ERROR_NOTAVAIL);
        return nullptr;
    }
    const std::vector<std::string> d = Drives();
    bool cached = false;
    if (drive < d.size()) {
        std::lock_guard<std::mutex> g(SnapshotLock);
        if ((cached = Snapshot.Fresh(d[drive]))) text = Snapshot.CdText;
    }
    if (!cached) {
        CdIo_t* p = OpenDrive(drive);
        if (!p) return nullptr;
        text = ReadCdText(p);
        cdio_destroy(p);
    }
    if (text.empty()) {
        OrvSetError(ORV_ERROR_NOTAVAIL);
        return nullptr;
    }
    OrvSetError(ORV_OK);
    return text.c_str();
}

extern "C" __attribute__((visibility("default"))) bool OrvCD_DoorIsOpen(uint32_t drive) {
    const std::vector<std::string> d = Drives();
    if (drive >= d.size()) return false;
    cdio_log_set_handler(QuietLog);
    CdIo_t* p = cdio_open(d[drive].c_str(), DRIVER_DEVICE);
    if (!p) return false; // an image or nothing to ask: no door
    const int st = mmc_get_tray_status(p);
    cdio_destroy(p);
    return st == 1;
}

// action 0 opens, 1 closes, 2 toggles.
extern "C" __attribute__((visibility("default"))) bool OrvCD_Door(uint32_t drive, uint32_t action) {
    const std::vector<std::string> d = Drives();
    if (drive >= d.size() || action > 2) {
        OrvSetError(drive >= d.size() ? ORV_ERROR_DEVICE : ORV_ERROR_ILLPARAM);
        return false;
    }
    const bool open = action == 0 || (action == 2 && !OrvCD_DoorIsOpen(drive));
    const driver_return_code_t rc = open ? cdio_eject_media_drive(d[drive].c_str())
                                         : cdio_close_tray(d[drive].c_str(), nullptr);
    OrvSetError(rc == DRIVER_OP_SUCCESS ? ORV_OK : ORV_ERROR_NOTAVAIL);
    return rc == DRIVER_OP_SUCCESS;
}

extern "C" __attribute__((visibility("default"))) HORVCHANNEL
OrvCD_StreamCreate(uint32_t drive, uint32_t track, uint32_t flags) {
    const std::vector<std::string> d = Drives();
    if (drive >= d.size()) {
        OrvSetError(ORV_ERROR_DEVICE);
        return 0;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/Track%02u.cda", track + 1);
    return StreamOn(OpenDrive(drive), track, flags, d[drive] + name);
}

// "<device>/TrackNN.cda": the device (or cue image) and the track number from 1.
extern "C" __attribute__((visibility("default"))) HORVCHANNEL
OrvCD_StreamCreateFile(const char* file, uint32_t flags) {
    const std::string path = file ? file : "";
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos || slash == 0 || base.size() < 10 ||
        strncasecmp(base.c_str(), "track", 5) != 0 ||
        strcasecmp(base.c_str() + base.size() - 4, ".cda") != 0) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return 0;
    }
    const std::string digits = base.substr(5, base.size() - 9);
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(digits) < 1) {
        OrvSetError(ORV_ERROR_FILEFORM);
        return 0;
    }
    CdIo_t* cd = OpenDevice(path.substr(0, slash));
    if (!cd) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return 0;
    }
    return StreamOn(cd, uint32_t(std::stoi(digits) - 1), flags, path);
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {
        ORV_ADDON_ENTRY(OrvCD_StreamCreate), ORV_ADDON_ENTRY(OrvCD_StreamCreateFile),
        ORV_ADDON_ENTRY(OrvCD_DoorIsOpen),   ORV_ADDON_ENTRY(OrvCD_Door),
        ORV_ADDON_ENTRY(OrvCD_GetTracks),    ORV_ADDON_ENTRY(OrvCD_GetTrackLength),
        ORV_ADDON_ENTRY(OrvCD_GetID)};
    static const TOrvAddonDescriptor desc = OrvAddonDescribe(kOrvCdAddon, nullptr, entries);
    return &desc;
}
