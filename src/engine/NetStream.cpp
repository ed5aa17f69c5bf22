// Internet streams: libcurl on a worker thread fills a bounded byte ring; the decoder (MPEG
// audio through mpg123's feed mode, or Ogg Vorbis) takes from it on the update thread and
// never waits long, so neither the mixing nor the update thread hangs on the network.

#include "EngineLog.h"
#include "EngineState.h"
#include "IcyParser.h"

#include <curl/curl.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
// Capacity of the byte ring between the curl worker and the decoder. WriteCb blocks while all of
// it is filled, so at most this much audio waits undecoded.
constexpr size_t kRingBytes = 256 * 1024;
// Cap on a playlist body kept in fPlaylist. A longer one ends the transfer with
// ORV_ERROR_FILEFORM.
constexpr size_t kMaxPlaylistBytes = 64 * 1024;
constexpr long kMaxRedirects = 5;
constexpr int kStallWaitMs = 100; // longest a decoder read waits before giving silence

// Network timeout in milliseconds. A value of 0 means unset and gives 10000; any other value is
// clamped to 100..600000, so 50 becomes 100 and 900000 becomes 600000.
uint32_t NetTimeoutMs() {
    const uint32_t v = TEngine::Get().ConfigValue(ORV_CONFIG_NET_TIMEOUT);
    return v ? std::clamp<uint32_t>(v, 100, 600000) : 10000;
}

// One HTTP(S) download on its own thread, shared between the worker (curl callbacks writing
// headers, metadata and audio) and the reader side (the decoder and API queries). Every field from
// fMutex down is guarded by it. fCv wakes both a writer waiting for ring room and readers waiting
// for data or headers.
class TNetSource {
public:
    TNetSource(std::string url, uint64_t offset, uint32_t flags, TOrvDownloadProc proc, void* user,
               bool allowPlaylist)
        : fUrl(std::move(url)), fOffset(offset), fFlags(flags), fProc(proc), fUser(user),
          fAllowPlaylist(allowPlaylist), fTimeout(std::chrono::milliseconds(NetTimeoutMs())) {
        // The ring is sized once here and never resized, which keeps the modulo-kRingBytes
        // indexing below valid.
        fRing.resize(kRingBytes);
        // The proxy is captured at construction, so the worker uses the setting in force when the
        // stream was created.
        fProxy = TEngine::Get().Proxy();
    }
    // fAbort is set before joining. A WriteCb waiting for ring room and ProgressCb both check it
    // and return 0 or 1, which makes curl_easy_perform return so the join can finish.
    ~TNetSource() {
        fAbort = true;
        fCv.notify_all();
        if (fWorker.joinable()) fWorker.join();
    }
    void Start() {
        // fStart anchors the header timeout in ProgressCb and fLastData the stall timeout. Both
        // must be set before the worker starts reading them.
        fStart = fLastData = Clock::now();
        fRunning = true;
        fWorker = std::thread([this] { Run(); });
    }

    // Waits until the headers are in and, for audio, `bytes` are buffered (or the end).
    bool WaitReady(size_t bytes) {
        std::unique_lock<std::mutex> lock(fMutex);
        // Waits one second beyond the network timeout, so ProgressCb normally gives up first and
        // leaves its reason in fError.
        fCv.wait_for(lock, fTimeout + std::chrono::seconds(1), [&] {
            // For a playlist only the end counts, since its text goes to fPlaylist and never to
            // the ring. For audio, either the end or `bytes` buffered in the ring ends the wait.
            return fEnded || (fHeadersDone && (fIsPlaylist ? false : fCount >= bytes));
        });
        // Ready means the headers are parsed and there is either ring data or a playlist. A
        // timeout with nothing, or an end before the first audio byte, gives false.
        return fHeadersDone && (fCount > 0 || fIsPlaylist);
    }
    // Takes up to n bytes, waiting at most waitMs for the first one.
    size_t Read(uint8_t* out, size_t n, int waitMs) {
        std::unique_lock<std::mutex> lock(fMutex);
        // Returns early on any data, the end or an abort. After waitMs with none, got is 0 and the
        // caller chooses between silence and the end.
        fCv.wait_for(lock, std::chrono::milliseconds(waitMs),
                     [&] { return fCount > 0 || fEnded || fAbort; });
        const size_t got = std::min(n, fCount);
        // Copies out with wrap-around: fHead 262000 with got 200 reads 144 bytes, then 56 from
        // index 0, leaving fHead at 56.
        for (size_t i = 0; i < got; ++i)
            out[i] = fRing[(fHead + i) % kRingBytes];
        fHead = (fHead + got) % kRingBytes;
        fCount -= got;
        // fConsumed counts every byte taken, for ORV_FILEPOS_CURRENT.
        fConsumed += got;
        // Wakes a WriteCb that is waiting for room.
        if (got) fCv.notify_all();
        return got;
    }
    // Copies up to n buffered bytes without consuming them, so format sniffing leaves the stream
    // whole for the decoder.
    std::vector<uint8_t> Peek(size_t n) {
        std::lock_guard<std::mutex> lock(fMutex);
        std::vector<uint8_t> v(std::min(n, fCount));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = fRing[(fHead + i) % kRingBytes];
        return v;
    }
    size_t Buffered() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fCount;
    }
    bool Ended() {
        std::lock_guard<std::mutex> lock(fMutex);
        // True only once the worker has finished and the ring is drained, so buffered audio still
        // plays after the connection closes.
        return fEnded && fCount == 0;
    }
    // Does not join. The worker notices fAbort in ProgressCb or WriteCb, and the destructor joins.
    void Abort() {
        fAbort = true;
        fCv.notify_all();
    }
    void SetChannel(HORVCHANNEL h) { fChannel = h; }

    // Positions count from fOffset, where the request resumed: with offset 1000 and 5000 bytes
    // taken, CURRENT is 6000. The counts are of audio bytes in the ring, after metadata removal.
    uint64_t FilePosition(uint32_t mode) {
        std::lock_guard<std::mutex> lock(fMutex);
        switch (mode) {
        case ORV_FILEPOS_CURRENT:
            return fOffset + fConsumed;
        case ORV_FILEPOS_DOWNLOAD:
            return fOffset + fConsumed + fCount;
        case ORV_FILEPOS_END:
            return fLength != ORV_POS_ERROR ? fOffset + fLength : uint64_t(kRingBytes);
        case ORV_FILEPOS_START:
            return fOffset;
        case ORV_FILEPOS_CONNECTED:
            // fRunning is set in Start and cleared when the worker finishes.
            return fRunning ? 1 : 0;
        case ORV_FILEPOS_BUFFER:
            return fCount;
        default:
            return ORV_POS_ERROR;
        }
    }
    // Tag lists; copied out under the lock (the worker may change them).
    std::string Tags(uint32_t kind) {
        std::lock_guard<std::mutex> lock(fMutex);
        // The lists are built only in TakeHeaders, so nothing is handed out before the final
        // response's headers.
        if (!fHeadersDone) return {};
        if (kind == ORV_TAG_HTTP) return fHttpTags;
        if (kind == ORV_TAG_ICY) return fIcyTags;
        if (kind == ORV_TAG_META) return fMeta;
        return {};
    }
    std::string ContentType() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fContentType;
    }
    bool IsPlaylist() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fIsPlaylist;
    }
    std::string PlaylistText() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fPlaylist;
    }
    std::string EffectiveUrl() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fEffectiveUrl;
    }
    int32_t Error() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fError;
    }

private:
    // Runs the whole transfer on the worker. It sets up curl and blocks in curl_easy_perform while
    // the callbacks fill the ring. It then records the outcome, wakes waiters and calls the user
    // procedure once with no data to mark the end.
    void Run() {
        NameThisThread("orv-net");
        CURL* c = curl_easy_init();
        CURLcode rc = CURLE_FAILED_INIT;
        curl_slist* hdrs = nullptr;
        // curl writes its failure message here. The buffer lives on this frame, which lasts
        // through curl_easy_perform.
        char why[CURL_ERROR_SIZE] = "";
        if (c) {
            curl_easy_setopt(c, CURLOPT_ERRORBUFFER, why);
            // Asks the server to interleave ICY metadata with the audio. The icy-metaint header of
            // the reply then gives the interval TIcyDemuxer splits at.
            hdrs = curl_slist_append(hdrs, "Icy-MetaData: 1");
            curl_easy_setopt(c, CURLOPT_URL, fUrl.c_str());
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, hdrs);
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvessa");
            // Only web addresses: a redirect must not reach files or other protocols.
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            // HTTP error statuses fail the transfer instead of arriving as body.
            curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
            // Shoutcast answers "ICY 200 OK", which curl only takes with this.
            curl_easy_setopt(c, CURLOPT_HTTP09_ALLOWED, 1L);
            // No signals are used, since the transfer runs on a worker thread.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            // Only the connect phase has a curl timeout. Later phases are timed by ProgressCb,
            // because a live stream has no total duration.
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(fTimeout.count()));
            if (!fProxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, fProxy.c_str());
            // A nonzero offset resumes with a range request, and FilePosition adds it back to its
            // counts.
            if (fOffset) curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(fOffset));
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TNetSource::HeaderCb);
            curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TNetSource::WriteCb);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
            // Progress callbacks are enabled so ProgressCb runs periodically even while no data
            // arrives. That lets aborts and timeouts end the transfer.
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TNetSource::ProgressCb);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
            // TakeHeaders reads curl info through fCurl from inside the callbacks.
            fCurl = c;
            rc = curl_easy_perform(c);
        }
        // Before the end is announced, so that the caller waiting for it finds the line logged.
        // Our own refusals (a callback's Refuse) have been logged where they happened.
        if (rc != CURLE_OK && !fAbort && !fOwnReason)
            LogLine("stream %s: %s", fUrl.c_str(), why[0] ? why : curl_easy_strerror(rc));
        {
            std::lock_guard<std::mutex> lock(fMutex);
            // An error already set by Refuse is kept. Otherwise a failure before the headers
            // counts as a failed open, and one after them as an ended stream.
            if (rc != CURLE_OK && fError == ORV_OK) {
                if (!fHeadersDone)
                    fError =
                        rc == CURLE_TOO_MANY_REDIRECTS ? ORV_ERROR_FILEOPEN : ORV_ERROR_FILEOPEN;
                else
                    fError = ORV_ERROR_ENDED;
            }
            // fEnded, together with fCount, drives Ended and releases any WaitReady or Read wait.
            fEnded = true;
            fRunning = false;
        }
        fCv.notify_all();
        // The user procedure gets a null buffer once the transfer ends, unless it was aborted.
        if (fProc && !fAbort) fProc(nullptr, 0, fUser);
        if (c) curl_easy_cleanup(c);
        curl_slist_free_all(hdrs);
    }

    // curl calls this for each header line, including those of every redirect response. The lock
    // guards fHeaders against readers.
    static size_t HeaderCb(char* data, size_t, size_t n, void* self) {
        auto* s = static_cast<TNetSource*>(self);
        std::unique_lock<std::mutex> lock(s->fMutex);
        if (!s->fHeaders.AddLine(data, n)) {
            // a header block beyond any real server's
            s->Refuse(ORV_ERROR_FILEFORM, "header block too long");
            return 0;
        }
        // Only lines starting with HTTP or ICY are status lines, and only those go to the user
        // procedure when ORV_STREAM_STATUS is set.
        const bool status =
            n >= 4 && (std::strncmp(data, "HTTP", 4) == 0 || std::strncmp(data, "ICY ", 4) == 0);
        if (status && s->fProc && (s->fFlags & ORV_STREAM_STATUS)) {
            const std::string line = s->fHeaders.StatusLine();
            // The lock is dropped before the user procedure runs, so that procedure may call
            // methods that take fMutex.
            lock.unlock();
            s->fProc(line.c_str(), 0, s->fUser);
        }
        // Returning n accepts the line; any other count makes curl abort the transfer.
        return n;
    }

    // First body bytes: the final response is known.
    bool TakeHeaders() {
        // Runs once, with fMutex held. It builds the tag lists, content type, final address and
        // length, decides between playlist and audio, and creates the demuxer. It returns false,
        // after Refuse, when icy-metaint is present but unusable.
        fHeadersDone = true;
        fHttpTags = fHeaders.HttpList();
        fIcyTags = fHeaders.IcyList();
        fContentType = fHeaders.Value("content-type");
        char* eff = nullptr;
        if (curl_easy_getinfo(fCurl, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
            fEffectiveUrl = eff;
        curl_off_t len = -1;
        if (curl_easy_getinfo(fCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) == CURLE_OK &&
            len >= 0)
            fLength = uint64_t(len);
        // Playlist detection happens only when this source allows it, which is the first level in
        // OrvStreamCreateURL.
        fIsPlaylist = fAllowPlaylist && LooksLikeNetPlaylist(fEffectiveUrl, fContentType);
        const long metaInt = fHeaders.MetaInt();
        if (metaInt < 0) {
            Refuse(ORV_ERROR_FILEFORM, "unusable icy-metaint header");
            return false;
        }
        // A playlist's demuxer gets interval 0, since its body goes to fPlaylist instead.
        fDemux = std::make_unique<TIcyDemuxer>(fIsPlaylist ? 0 : metaInt);
        // Wakes WaitReady, which for a playlist needs fHeadersDone.
        fCv.notify_all();
        return true;
    }

    // curl calls this for each body chunk. Returning fewer than n bytes aborts the transfer, which
    // is how refusals and aborts end it.
    static size_t WriteCb(char* data, size_t, size_t n, void* self) {
        auto* s = static_cast<TNetSource*>(self);
        std::unique_lock<std::mutex> lock(s->fMutex);
        // Body arriving with no status line means curl parsed no HTTP status, as with an ICY
        // answer passed on as HTTP/0.9 body.
        if (!s->fHeadersDone && s->fHeaders.StatusLine().empty()) {
            // curl passes an "ICY 200 OK" answer on as body: split its header block here.
            std::string rest;
            // fRawHead accumulates across calls until the blank line arrives. NeedMore accepts the
            // chunk and waits for more.
            switch (SplitIcyHead(s->fRawHead, data, n, &s->fHeaders, &rest)) {
            case TIcyHeadResult::NeedMore: return n;
            case TIcyHeadResult::Bad:
                s->Refuse(ORV_ERROR_FILEFORM, "bad ICY header block (too long or neither HTTP nor ICY)");
                return 0;
            case TIcyHeadResult::Done: break;
            }
            if (!s->TakeHeaders()) return 0;
            // The recursive call takes the lock itself. With fHeadersDone now true, it goes down
            // the normal path and treats `rest` as body. The chunk counts as taken only if all of
            // rest was.
            lock.unlock();
            return rest.empty() || WriteCb(const_cast<char*>(rest.data()), 1, rest.size(), self) ==
                                       rest.size()
                       ? n
                       : 0;
        }
        // For an HTTP answer, the first body chunk means the final response's headers are
        // complete.
        if (!s->fHeadersDone && !s->TakeHeaders()) return 0;
        // Body arrival resets the stall timer that ProgressCb checks.
        s->fLastData = Clock::now();
        if (s->fIsPlaylist) {
            if (s->fPlaylist.size() + n > kMaxPlaylistBytes) {
                s->Refuse(ORV_ERROR_FILEFORM, "playlist too long");
                return 0;
            }
            s->fPlaylist.append(data, n);
            return n;
        }
        std::string audio;
        std::vector<std::string> metas;
        s->fDemux->Feed(reinterpret_cast<const uint8_t*>(data), n, &audio, &metas);
        bool newMeta = false;
        // Only the last metadata block of the chunk is kept. newMeta is true if any block differs
        // from the one kept before it: a stored A followed by blocks A, B gives true.
        for (auto& m : metas) {
            newMeta = newMeta || m != s->fMeta;
            s->fMeta = std::move(m);
        }
        // Wait for room: the decoder drains the ring at playing speed.
        size_t done = 0;
        while (done < audio.size()) {
            // Blocks this worker up to 50 ms at a time while the ring is full, so a slow reader
            // throttles the download instead of losing audio. fAbort ends the wait.
            s->fCv.wait_for(lock, std::chrono::milliseconds(50),
                            [&] { return s->fCount < kRingBytes || s->fAbort; });
            if (s->fAbort) return 0;
            // Copies as much as fits, writing after the newest byte at (fHead + fCount) wrapped.
            const size_t room = std::min(kRingBytes - s->fCount, audio.size() - done);
            for (size_t i = 0; i < room; ++i)
                s->fRing[(s->fHead + s->fCount + i) % kRingBytes] = uint8_t(audio[done + i]);
            s->fCount += room;
            done += room;
            s->fLastData = Clock::now(); // a full buffer is no stall
            if (room) s->fCv.notify_all();
        }
        // The handle is read before unlocking. It stays 0 until SetChannel runs after the channel
        // exists, so no sync is queued before then.
        const HORVCHANNEL ch = s->fChannel;
        lock.unlock();
        // The user procedure gets the audio after metadata removal, and is called outside the
        // lock.
        if (s->fProc && !audio.empty()) s->fProc(audio.data(), uint32_t(audio.size()), s->fUser);
        if (newMeta && ch)
            if (auto c = TEngine::Get().Find(ch)) c->QueueSyncs(ORV_SYNC_META, 0, 0);
        return n;
    }

    // curl calls this periodically; a nonzero return aborts the transfer.
    static int ProgressCb(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* s = static_cast<TNetSource*>(self);
        // fAbort is atomic, so it is checked before taking the lock.
        if (s->fAbort) return 1;
        std::lock_guard<std::mutex> lock(s->fMutex);
        const auto now = Clock::now();
        // No complete answer in time (nothing, or a header that never ends), or a stall.
        if ((!s->fHeadersDone && now - s->fStart > s->fTimeout) ||
            (s->fHeadersDone && now - s->fLastData > s->fTimeout)) {
            s->Refuse(s->fHeadersDone ? ORV_ERROR_ENDED : ORV_ERROR_FILEOPEN,
                      s->fHeadersDone ? "no data within the time limit"
                                      : "no complete answer within the time limit");
            return 1;
        }
        return 0;
    }

    // Under fMutex: a callback ends the transfer for a reason of ours.
    void Refuse(int32_t code, const char* why) {
        // After this the callback returns a refusing value, so curl fails. Run then keeps this
        // code, because fError is no longer ORV_OK, and skips its own log line because fOwnReason
        // is set.
        fError = code;
        fOwnReason = true;
        LogLine("stream %s: %s", fUrl.c_str(), why);
    }

    const std::string fUrl;
    const uint64_t fOffset;
    const uint32_t fFlags;
    const TOrvDownloadProc fProc;
    void* const fUser;
    const bool fAllowPlaylist;
    const Clock::duration fTimeout;
    std::string fProxy;
    std::thread fWorker;
    CURL* fCurl = nullptr;
    // Atomic so that the destructor, Abort, ProgressCb and Read wait predicates can use it
    // alongside the worker.
    std::atomic<bool> fAbort{false};
    // Atomic because the creating thread sets it while the worker reads it in WriteCb.
    std::atomic<HORVCHANNEL> fChannel{0};

    std::mutex fMutex;
    std::condition_variable fCv;
    std::vector<uint8_t> fRing;
    // fHead indexes the oldest unread byte and fCount says how many follow it. fCount never
    // exceeds kRingBytes.
    size_t fHead = 0, fCount = 0;
    // fLength stays ORV_POS_ERROR when the server sent no usable Content-Length.
    uint64_t fConsumed = 0, fLength = ORV_POS_ERROR;
    bool fHeadersDone = false, fEnded = false, fRunning = false, fIsPlaylist = false;
    int32_t fError = ORV_OK;
    bool fOwnReason = false;
    Clock::time_point fStart, fLastData;
    TIcyHeaders fHeaders;
    std::unique_ptr<TIcyDemuxer> fDemux;
    std::string fRawHead, fHttpTags, fIcyTags, fMeta, fContentType, fPlaylist, fEffectiveUrl;
};

// ---- decoders over the ring (non-seekable) ----

class TNetDecoder {
public:
    virtual ~TNetDecoder() = default;
    // Returns the frames written, 0 at the end or on a format change, and -1 on a decode error.
    virtual int64_t Read(int16_t* out, int64_t frames) = 0;
    uint32_t Freq = 0, Chans = 0, CType = 0;

protected:
    // Silence while the network is behind; the mixer keeps running.
    int64_t Silence(int16_t* out, int64_t frames) {
        // Gives at most a twentieth of a second per call and at least one frame: 2205 frames at
        // 44100 Hz. Each frame is Chans 16-bit samples.
        const int64_t n = std::min<int64_t>(frames, std::max<uint32_t>(Freq / 20, 1));
        std::memset(out, 0, size_t(n) * Chans * 2);
        return n;
    }
};

// MPEG audio through mpg123's feed mode. Bytes taken from the ring are pushed in with mpg123_feed
// and decoded output is pulled out, so mpg123 itself never reads the network.
class TNetMpeg final : public TNetDecoder {
public:
    explicit TNetMpeg(std::shared_ptr<TNetSource> src) : fSrc(std::move(src)) {}
    ~TNetMpeg() override {
        if (fH) mpg123_delete(fH);
    }
    bool Open() {
        int err = 0;
        fH = mpg123_new(nullptr, &err);
        if (!fH) {
            LogLine("MPEG audio stream: %s", mpg123_plain_strerror(err));
            return false;
        }
        mpg123_param(fH, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Limits how far mpg123 scans for a frame header after losing sync.
        mpg123_param(fH, MPG123_RESYNC_LIMIT, 8192, 0);
        if (mpg123_open_feed(fH) != MPG123_OK) return false;
        // Clears every output format, then allows each supported rate in mono or stereo with
        // signed 16-bit only, so output matches the int16_t buffers.
        mpg123_format_none(fH);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(fH, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        // Feed until the first frame tells the format; bounded in bytes and time.
        uint8_t buf[4096];
        const auto deadline = Clock::now() + std::chrono::milliseconds(NetTimeoutMs());
        // Gives up after 256 KiB fed or the network timeout, whichever comes first, returning
        // false without a log line of its own.
        for (size_t fed = 0; fed < 256 * 1024 && Clock::now() < deadline;) {
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            off_t num = 0;
            const int rc = mpg123_decode_frame(fH, &num, &audio, &bytes);
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int chans = 0, enc = 0;
                mpg123_getformat(fH, &rate, &chans, &enc);
                if (!PlausibleFormat(rate, chans)) return false;
                Freq = uint32_t(rate);
                Chans = uint32_t(chans);
                CType = ORV_CTYPE_STREAM_MP3;
                return true;
            }
            if (rc != MPG123_NEED_MORE && rc != MPG123_OK) {
                LogLine("MPEG audio stream: %s", mpg123_strerror(fH));
                return false;
            }
            const size_t got = fSrc->Read(buf, sizeof buf, kStallWaitMs);
            // Only no data from a source that has ended counts as the end. No data while still
            // connected loops again.
            if (got == 0 && fSrc->Ended()) {
                LogLine("MPEG audio stream: ended before its first frame");
                return false;
            }
            if (got) mpg123_feed(fH, buf, got);
            fed += got;
        }
        return false;
    }
    int64_t Read(int16_t* out, int64_t frames) override {
        // Bytes wanted: frames times channels times 2 bytes per sample.
        const size_t want = size_t(frames) * Chans * 2;
        uint8_t buf[8192];
        // Runs up to 64 feed-and-decode rounds, then returns silence so the caller is not held.
        for (int round = 0; round < 64; ++round) {
            size_t done = 0;
            const int rc = mpg123_read(fH, out, want, &done);
            if (done > 0) return int64_t(done / (Chans * 2));
            if (rc == MPG123_NEW_FORMAT) {
                long rate = 0;
                int chans = 0, enc = 0;
                mpg123_getformat(fH, &rate, &chans, &enc);
                // A mid-stream change of rate or channel count ends the stream with 0, since the
                // channel was created with fixed Freq and Chans. An unchanged format just
                // continues.
                if (uint32_t(rate) != Freq || uint32_t(chans) != Chans) return 0;
                continue;
            }
            if (rc != MPG123_NEED_MORE && rc != MPG123_OK) return -1;
            const size_t got = fSrc->Read(buf, sizeof buf, kStallWaitMs);
            // No data within kStallWaitMs means the end if the source has ended and drained, and
            // silence otherwise.
            if (got == 0) return fSrc->Ended() ? 0 : Silence(out, frames);
            mpg123_feed(fH, buf, got);
        }
        return Silence(out, frames);
    }

private:
    std::shared_ptr<TNetSource> fSrc;
    mpg123_handle* fH = nullptr;
};

// Ogg Vorbis through vorbisfile, fed only by a read callback over the ring.
class TNetVorbis final : public TNetDecoder {
public:
    explicit TNetVorbis(std::shared_ptr<TNetSource> src) : fSrc(std::move(src)) {}
    ~TNetVorbis() override {
        if (fOpen) ov_clear(&fFile);
    }
    bool Open() {
        // Null seek, close and tell callbacks make vorbisfile treat the source as unseekable.
        // ov_clear then never closes the source, which fSrc owns.
        const ov_callbacks cb{ReadCb, nullptr, nullptr, nullptr};
        if (const int rc = ov_open_callbacks(this, &fFile, nullptr, 0, cb); rc != 0) {
            LogLine("Ogg Vorbis stream: %s (%d)", VorbisReason(rc), rc);
            return false;
        }
        fOpen = true;
        const vorbis_info* vi = ov_info(&fFile, -1);
        // fOpen is already true here, so the destructor clears fFile even when the format is
        // refused.
        if (!vi || !PlausibleFormat(vi->rate, vi->channels)) return false;
        Freq = uint32_t(vi->rate);
        Chans = uint32_t(vi->channels);
        CType = ORV_CTYPE_STREAM_OGG;
        return true;
    }
    int64_t Read(int16_t* out, int64_t frames) override {
        // Decodes whatever has arrived: within a link the reader waits only briefly, and
        // vorbisfile takes "no data yet" as a soft end it recovers from on the next call, so
        // a slow stream never holds the update thread and buffered audio is never held back.
        char* dst = reinterpret_cast<char*>(out);
        const long want = long(frames * Chans * 2);
        int section = 0;
        long n;
        do
            n = ov_read(&fFile, dst, int(std::min<long>(want, 65536)), 0, 2, 1, &section);
        while (n == OV_HOLE);
        if (n == 0) return fSrc->Ended() ? 0 : Silence(out, frames);
        if (n < 0) return -1;
        const vorbis_info* vi = ov_info(&fFile, section);
        // Each link of a chained stream may differ. A link with another rate or channel count ends
        // playback with 0.
        if (!vi || uint32_t(vi->channels) != Chans || uint32_t(vi->rate) != Freq) return 0;
        // ov_read counts bytes, so 4096 bytes of stereo make 1024 frames.
        return n / long(Chans * 2);
    }

private:
    // vorbisfile calls this for raw Ogg bytes. It returns whole items of `size` bytes, and
    // vorbisfile takes 0 as no data.
    static size_t ReadCb(void* ptr, size_t size, size_t n, void* self) {
        auto* d = static_cast<TNetVorbis*>(self);
        if (size == 0) return 0;
        // Within a link (INITSET), it waits only kStallWaitMs, so a slow network yields a short
        // read.
        if (d->fOpen && d->fFile.ready_state == INITSET)
            return d->fSrc->Read(static_cast<uint8_t*>(ptr), size * n, kStallWaitMs) / size;
        // Headers (at the start and of each new link of a chained stream) cannot be read
        // again once taken: wait for all of them, bounded by the network timeout.
        const auto deadline = Clock::now() + std::chrono::milliseconds(NetTimeoutMs());
        // Polls in 50 ms reads until data arrives, the source ends or the deadline passes.
        while (Clock::now() < deadline) {
            const size_t got = d->fSrc->Read(static_cast<uint8_t*>(ptr), size * n, 50);
            if (got) return got / size;
            if (d->fSrc->Ended()) break;
        }
        return 0;
    }
    std::shared_ptr<TNetSource> fSrc;
    OggVorbis_File fFile{};
    bool fOpen = false;
};

// ---- the channel's procedures ----

struct TNetStream {
    // Shared with gStreams and with the decoder.
    std::shared_ptr<TNetSource> Src;
    std::unique_ptr<TNetDecoder> Dec;
    // Keeps each returned string alive until the next ProcTags call of that kind, since the caller
    // holds only a pointer.
    std::string TagText[3]; // HTTP, ICY, META as last handed out
};

// gStreams maps channel handles to their sources for OrvStreamGetFilePosition. Its shared
// references keep a source alive while a lookup holds one.
std::mutex gStreamsMutex;
std::unordered_map<HORVCHANNEL, std::shared_ptr<TNetSource>> gStreams;

int64_t ProcRead(void* u, int16_t* buf, int64_t frames) {
    return static_cast<TNetStream*>(u)->Dec->Read(buf, frames);
}
const char* ProcTags(void* u, uint32_t kind) {
    auto* s = static_cast<TNetStream*>(u);
    // The TagText index subtracts ORV_TAG_HTTP, so HTTP, ICY and META map to slots 0 to 2 in that
    // order.
    if (kind < ORV_TAG_HTTP || kind > ORV_TAG_META) return nullptr;
    std::string t = s->Src->Tags(kind);
    if (t.empty()) return nullptr;
    std::string& keep = s->TagText[kind - ORV_TAG_HTTP];
    keep = std::move(t);
    return keep.c_str();
}
// Runs when the channel is freed. It aborts the transfer first, removes the map entry and deletes
// the stream. Once no other reference to the source remains, its destructor joins the worker.
void ProcFree(void* u) {
    auto* s = static_cast<TNetStream*>(u);
    s->Src->Abort();
    {
        std::lock_guard<std::mutex> lock(gStreamsMutex);
        // The entry is searched by source pointer, since TNetStream does not keep its handle.
        for (auto it = gStreams.begin(); it != gStreams.end(); ++it)
            if (it->second == s->Src) {
                gStreams.erase(it);
                break;
            }
    }
    delete s;
}

// Sniffs MPEG audio. It matches an ID3 tag at the start, or anywhere a 0xFF byte followed by a
// byte with its top three bits set, which is the frame sync pattern.
bool LooksLikeMpegStart(const std::vector<uint8_t>& b) {
    if (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] & 0xE0) == 0xE0) return true;
    return false;
}

} // namespace

// Opens an internet stream. It validates its arguments, starts a source, follows at most one
// playlist, then picks a decoder from the content type or the leading bytes. Finally it creates a
// channel over that decoder and registers the source for position queries. Any failure returns 0
// with the error set.
ORV_API HORVCHANNEL OrvStreamCreateURL(const char* url, uint64_t offset, uint32_t flags,
                                       TOrvDownloadProc proc, void* user) {
    if (!url || !*url) {
        SetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    if (flags & ORV_SAMPLE_FLOAT) {
        SetError(ORV_ERROR_FORMAT);
        return 0;
    }
    if (!(flags & ORV_STREAM_DECODE) && !TEngine::Get().Inited()) {
        SetError(ORV_ERROR_INIT);
        return 0;
    }
    static std::once_flag curlInit;
    // curl_global_init must run once before any easy handle, and call_once ensures that across
    // concurrent callers.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::string address = url;
    const bool playlists = TEngine::Get().ConfigValue(ORV_CONFIG_NET_PLAYLIST) >= 1;
    std::shared_ptr<TNetSource> src;
    // A playlist names the stream; one level only (a playlist of playlists is refused).
    for (int depth = 0; depth < 2; ++depth) {
        // Only the first level may be a playlist, so the source it names must be audio.
        src = std::make_shared<TNetSource>(address, offset, flags, proc, user,
                                           playlists && depth == 0);
        src->Start();
        // Decoding waits for 16 KiB buffered, or fails as WaitReady describes.
        if (!src->WaitReady(16 * 1024)) {
            const int32_t e = src->Error();
            SetError(e != ORV_OK ? e : ORV_ERROR_FILEOPEN);
            return 0;
        }
        if (!src->IsPlaylist()) break;
        // For a playlist, WaitReady's predicate is only fEnded, so this returns when the transfer
        // finishes or times out.
        src->WaitReady(SIZE_MAX); // the whole playlist (bounded by size and timeout)
        if (src->Error() != ORV_OK) {
            SetError(src->Error());
            return 0;
        }
        address = FirstPlaylistUrl(src->PlaylistText());
        // Dropping the playlist source runs its destructor, which joins its finished worker.
        src.reset();
        if (address.empty() || depth == 1) {
            SetError(ORV_ERROR_FILEFORM);
            return 0;
        }
        // The resume offset applies only to the address given, not to the stream a playlist names.
        offset = 0;
    }
    const std::string type = src->ContentType();
    // Up to 8 KiB are peeked for sniffing and stay in the ring for the decoder.
    const std::vector<uint8_t> head = src->Peek(8192);
    std::unique_ptr<TNetDecoder> dec;
    bool tried = true; // a decoder that tries and fails has said why
    // Ogg is tried first, by content type or the OggS capture pattern; otherwise MPEG is tried by
    // type or sync bytes.
    if (type.find("ogg") != std::string::npos ||
        (head.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0)) {
        auto v = std::make_unique<TNetVorbis>(src);
        if (v->Open()) dec = std::move(v);
    } else if (type.find("mpeg") != std::string::npos || type.find("mp3") != std::string::npos ||
               LooksLikeMpegStart(head)) {
        auto m = std::make_unique<TNetMpeg>(src);
        if (m->Open()) dec = std::move(m);
    } else
        tried = false;
    if (!dec) {
        // Logs only when no decoder was tried and the source has no error, since the other paths
        // already logged their reason.
        if (src->Error() == ORV_OK && !tried)
            LogLine("stream %s: neither MP3 nor Ogg Vorbis, content type \"%s\"", url,
                    type.c_str());
        SetError(src->Error() != ORV_OK ? src->Error() : ORV_ERROR_FILEFORM);
        return 0;
    }
    // The channel owns the stream through procs.free, which deletes it. When channel creation
    // fails, it is deleted here instead.
    auto* stream = new TNetStream{src, std::move(dec), {}};
    TOrvStreamProcs procs{};
    procs.ctype = stream->Dec->CType;
    procs.read = ProcRead;
    procs.getTags = ProcTags;
    procs.free = ProcFree;
    const HORVCHANNEL h =
        OrvStreamCreateProcs(stream->Dec->Freq, stream->Dec->Chans, flags, &procs, stream, url);
    if (!h) {
        const int32_t e = OrvErrorGetCode();
        delete stream;
        SetError(e);
        return 0;
    }
    // Set only now, so WriteCb starts queuing metadata syncs only once the channel exists.
    src->SetChannel(h);
    {
        std::lock_guard<std::mutex> lock(gStreamsMutex);
        gStreams[h] = src;
    }
    SetError(ORV_OK);
    return h;
}

// Finds the source by channel handle. A known channel that is not a net stream gives
// ORV_ERROR_NOTAVAIL, and an unknown handle gives ORV_ERROR_HANDLE.
ORV_API uint64_t OrvStreamGetFilePosition(HORVCHANNEL handle, uint32_t mode) {
    std::shared_ptr<TNetSource> src;
    {
        std::lock_guard<std::mutex> lock(gStreamsMutex);
        auto it = gStreams.find(handle);
        // The shared_ptr copy keeps the source alive after the lock is released, even if ProcFree
        // erases the entry meanwhile.
        if (it != gStreams.end()) src = it->second;
    }
    if (!src) {
        SetError(TEngine::Get().Find(handle) ? ORV_ERROR_NOTAVAIL : ORV_ERROR_HANDLE);
        return ORV_POS_ERROR;
    }
    const uint64_t v = src->FilePosition(mode);
    // An unknown mode returns ORV_POS_ERROR, which is reported as ORV_ERROR_ILLPARAM.
    SetError(v == ORV_POS_ERROR ? ORV_ERROR_ILLPARAM : ORV_OK);
    return v;
}
