#include "MidiSong.h"

#include <algorithm>
#include <cstring>

namespace {

using u128 = unsigned __int128;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A variable-length quantity of at most 4 bytes (28 bits), as files may hold.
bool ReadVlq(const uint8_t* d, size_t end, size_t& p, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = d[p++];
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

struct TTempo {
    uint64_t fTick;
    uint32_t fMicros; // per quarter note
    uint32_t fTrack;
};

struct TTrack {
    size_t fFirst = 0, fCount = 0; // its events in the event list, before merging
    uint64_t fEndTick = 0;
};

// Time of a tick count: ticks are summed with a weight (the tempo for PPQ files, a constant
// for SMPTE ones) and the sum gives frames as sum * rate / fDivisor.
struct TTiming {
    bool fSmpte = false;
    uint32_t fWeight = 1;  // SMPTE: 1, or 1001 for 29.97 frames per second
    uint64_t fDivisor = 1; // PPQ: ticks per quarter * 1e6; SMPTE: ticks per second (* 1000
                           // for 29.97, whose weight 1001 makes that 30000/1001 frames)
    uint64_t Frames(u128 sum, uint32_t rate) const {
        const u128 f = sum * rate / fDivisor;
        return f > u128(UINT64_MAX) ? UINT64_MAX : uint64_t(f);
    }
};

// Gives events [b, e) (sorted by tick, the tick held in fFrame) their frames; returns the
// weighted sum at `endTick`. `sum` is where the group starts (format 2 plays tracks in turn).
u128 Sweep(TMidiEvent* b, TMidiEvent* e, const TTempo* tb, const TTempo* te, uint64_t endTick,
           u128 sum, const TTiming& tm, uint32_t rate) {
    uint64_t tick = 0;
    uint32_t tempo = 500000; // 120 BPM until the file says otherwise
    auto advance = [&](uint64_t to) {
        sum += u128(to - tick) * (tm.fSmpte ? tm.fWeight : tempo);
        tick = to;
    };
    auto tempoUpTo = [&](uint64_t to) {
        for (; tb != te && tb->fTick <= to; ++tb) {
            advance(tb->fTick);
            if (!tm.fSmpte) tempo = tb->fMicros;
        }
    };
    for (TMidiEvent* ev = b; ev != e; ++ev) {
        tempoUpTo(ev->fFrame);
        advance(ev->fFrame);
        ev->fFrame = tm.Frames(sum, rate);
    }
    tempoUpTo(endTick);
    advance(endTick);
    return sum;
}

class TParser {
public:
    TParser(const uint8_t* d, TMidiSong& s) : fData(d), fSong(s) {}
    std::string fWhy;
    std::vector<TTempo> fTempos;
    std::vector<TTrack> fTracks;

    // One MTrk chunk's bytes [p, end). False only when a bound is exceeded.
    bool Track(size_t p, size_t end) {
        TTrack t;
        t.fFirst = fSong.fEvents.size();
        uint64_t tick = 0;
        uint8_t running = 0;
        while (p < end) {
            uint32_t delta;
            if (!ReadVlq(fData, end, p, delta) || p >= end) break;
            const uint64_t at = tick + delta;
            uint8_t status = fData[p];
            if (status & 0x80)
                ++p;
            else if (running)
                status = running;
            else
                break; // data without a status: the rest of the track is unreadable
            if (status < 0xF0) {
                const size_t need = (status & 0xE0) == 0xC0 ? 1 : 2; // program, pressure
                if (end - p < need) break;
                const uint8_t d1 = fData[p], d2 = need == 2 ? fData[p + 1] : 0;
                if ((d1 | d2) & 0x80) break;
                p += need;
                running = status;
                if (!Add(at, status, d1, d2)) return false;
            } else if (status == 0xFF) {
                if (p >= end) break;
                const uint8_t type = fData[p++];
                uint32_t len;
                if (!ReadVlq(fData, end, p, len) || len > end - p) break;
                if (type == 0x51 && len >= 3) {
                    const uint32_t us =
                        uint32_t(fData[p]) << 16 | uint32_t(fData[p + 1]) << 8 | fData[p + 2];
                    if (us > 0) fTempos.push_back({at, us, uint32_t(fTracks.size())});
                }
                p += len;
                tick = at;
                if (type == 0x2F) break; // end of track
                continue;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t len;
                if (!ReadVlq(fData, end, p, len) || len > end - p) break;
                // F7 packets continue or escape a message; only whole F0 messages are sent.
                if (status == 0xF0) {
                    uint32_t n = len;
                    if (n && fData[p + n - 1] == 0xF7) --n;
                    if (n) {
                        fSong.fSysexBytes.insert(fSong.fSysexBytes.end(), fData + p, fData + p + n);
                        fSong.fSysexStart.push_back(uint32_t(fSong.fSysexBytes.size()));
                        if (!Add(at, 0xF0, 0, 0)) return false;
                        fSong.fEvents.back().fSysex = uint32_t(fSong.fSysexStart.size() - 2);
                    }
                }
                p += len;
            } else {
                break; // real-time and common bytes have no place in a file
            }
            tick = at;
        }
        t.fEndTick = tick;
        t.fCount = fSong.fEvents.size() - t.fFirst;
        fTracks.push_back(t);
        return true;
    }

private:
    bool Add(uint64_t tick, uint8_t status, uint8_t d1, uint8_t d2) {
        if (fSong.fEvents.size() >= kMidiMaxEvents) {
            fWhy = "too many events";
            return false;
        }
        TMidiEvent e;
        e.fFrame = tick;
        e.fStatus = status;
        e.fData1 = d1;
        e.fData2 = d2;
        fSong.fEvents.push_back(e);
        return true;
    }
    const uint8_t* fData;
    TMidiSong& fSong;
};

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

} // namespace

std::vector<uint8_t> ExtractSmf(const uint8_t* d, size_t size) {
    if (size >= 14 && std::memcmp(d, "MThd", 4) == 0) return {d, d + size};
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "RMID", 4) != 0)
        return {};
    size_t p = 12;
    while (p + 8 <= size) {
        const uint32_t len = Le32(d + p + 4);
        if (len > size - p - 8) return {};
        if (std::memcmp(d + p, "data", 4) == 0) {
            if (len >= 14 && std::memcmp(d + p + 8, "MThd", 4) == 0)
                return {d + p + 8, d + p + 8 + len};
            return {};
        }
        p += 8 + size_t(len) + (len & 1);
    }
    return {};
}

bool ParseMidiSong(const uint8_t* d, size_t size, uint32_t rate, TMidiSong& result,
                   std::string* why) {
    result = TMidiSong();
    TMidiSong song;
    if (size < 14 || std::memcmp(d, "MThd", 4) != 0) return Fail(why, "no MThd header");
    const uint32_t headLen = Be32(d + 4);
    if (headLen < 6 || headLen > size - 8) return Fail(why, "bad header length");
    const uint16_t format = uint16_t(d[8] << 8 | d[9]);
    const uint16_t division = uint16_t(d[12] << 8 | d[13]);
    if (format > 2) return Fail(why, "unknown format");
    if (rate == 0) return Fail(why, "no rate");
    TTiming tm;
    if (division & 0x8000) {
        const int fps = -int(int8_t(division >> 8));
        const uint32_t perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0) return Fail(why, "bad SMPTE division");
        tm.fSmpte = true;
        if (fps == 29) { // drop-frame: 29.97 frames per second
            tm.fWeight = 1001;
            tm.fDivisor = uint64_t(30000) * perFrame;
        } else {
            tm.fDivisor = uint64_t(fps) * perFrame;
        }
    } else {
        if (division == 0) return Fail(why, "zero division");
        tm.fDivisor = uint64_t(division) * 1000000;
    }

    TParser parser(d, song);
    size_t p = 8 + size_t(headLen);
    // Chunk lengths are often wrong in the last track: a short chunk is read to the file end.
    while (p + 8 <= size && parser.fTracks.size() < 65535) {
        const uint32_t len = Be32(d + p + 4);
        const size_t start = p + 8, end = start + std::min<size_t>(len, size - start);
        if (std::memcmp(d + p, "MTrk", 4) == 0 && !parser.Track(start, end))
            return Fail(why, parser.fWhy);
        p = end;
    }
    if (parser.fTracks.empty()) return Fail(why, "no track");

    auto byTick = [](const auto& a, const auto& b) { return a.fFrame < b.fFrame; };
    u128 sum = 0;
    if (format == 2) { // tracks in turn, each with its own tempo map
        size_t tb = 0;
        for (uint32_t i = 0; i < parser.fTracks.size(); ++i) {
            const TTrack& t = parser.fTracks[i];
            size_t te = tb;
            while (te < parser.fTempos.size() && parser.fTempos[te].fTrack == i)
                ++te;
            TMidiEvent* first = song.fEvents.data() + t.fFirst;
            sum = Sweep(first, first + t.fCount, parser.fTempos.data() + tb,
                        parser.fTempos.data() + te, t.fEndTick, sum, tm, rate);
            tb = te;
        }
    } else { // all tracks at once, sharing one tempo map
        std::stable_sort(song.fEvents.begin(), song.fEvents.end(), byTick);
        std::stable_sort(parser.fTempos.begin(), parser.fTempos.end(),
                         [](const TTempo& a, const TTempo& b) { return a.fTick < b.fTick; });
        uint64_t endTick = 0;
        for (const TTrack& t : parser.fTracks)
            endTick = std::max(endTick, t.fEndTick);
        sum = Sweep(song.fEvents.data(), song.fEvents.data() + song.fEvents.size(),
                    parser.fTempos.data(), parser.fTempos.data() + parser.fTempos.size(), endTick,
                    0, tm, rate);
    }
    song.fEndFrame = tm.Frames(sum, rate);
    if (song.fEndFrame > kMidiMaxSeconds * rate) return Fail(why, "longer than a day");
    song.fEvents.shrink_to_fit();
    result = std::move(song);
    return true;
}
