// Any bytes as a subtitle file: parsed without a crash, every cue sorted, starting before it
// ends, and a lookup returns only lines of cues that are due.
#include "SubRip.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto track = TSubtitleTrack::ParseBytes(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto& cues = track.AllCues();
    int64_t previous = -1;
    for (const TSubtitleCue& c : cues) {
        if (c.StartMs < previous || c.EndMs <= c.StartMs || c.StartMs < 0) std::abort();
        previous = c.StartMs;
    }
    if (!cues.empty()) {
        const TSubtitleCue& first = cues.front();
        qsizetype due = 0;
        for (const TSubtitleCue& c : cues)
            if (c.StartMs <= first.StartMs && first.StartMs < c.EndMs) due += c.Lines.size();
        if (track.LinesAt(first.StartMs).size() != due) std::abort();
        if (!track.LinesAt(first.StartMs - 1).isEmpty()) std::abort();
    }
    return 0;
}
