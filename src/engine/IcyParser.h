#pragma once
// Parsers of what an internet radio server sends: the response header block, the ICY
// metadata interleaved with the audio, and PLS/M3U playlists. Pure functions of their input,
// bounded in what they keep, so they can be fuzzed without a network.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Collects response header lines ("key: value") of the last response (a redirect starts a
// new one). Refuses more than kMaxHeaderBytes in total or kMaxHeaderLines lines.
class TIcyHeaders {
public:
    static constexpr size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr size_t kMaxHeaderLines = 200;
    // One raw line as the server sent it (CRLF included or not); false when over a limit.
    bool AddLine(const char* data, size_t size);
    bool Complete() const { return fComplete; }
    const std::string& StatusLine() const { return fStatus; }
    // Value of the first header of that name (case-insensitive), "" when absent.
    std::string Value(const std::string& name) const;
    // "key: value\0...\0\0": every line (the status line first), or only the icy- ones.
    std::string HttpList() const;
    std::string IcyList() const;
    // icy-metaint: 0 when absent; -1 when present but unusable.
    long MetaInt() const;

private:
    std::string fStatus;
    std::vector<std::string> fLines;
    size_t fBytes = 0;
    bool fComplete = false;
};

// Splits the body of an ICY stream into audio bytes and metadata blocks.
class TIcyDemuxer {
public:
    explicit TIcyDemuxer(long metaInt) : fMetaInt(metaInt), fLeft(metaInt) {}
    // Appends the audio bytes of `data` to *audio and every completed, non-empty metadata
    // block (trailing NULs removed) to *metas.
    void Feed(const uint8_t* data, size_t size, std::string* audio,
              std::vector<std::string>* metas);

private:
    long fMetaInt;
    long fLeft; // audio bytes until the next length byte
    bool fInMeta = false;
    size_t fMetaLeft = 0; // metadata bytes still to come
    bool fNeedLength = false;
    std::string fMeta;
};

// The header block of an "ICY 200 OK" answer, which curl hands on as body. `raw` keeps the
// bytes seen so far; once the blank line has come, every line goes to *headers and the bytes
// after the block to *rest (the first body bytes). Bad: not an ICY answer, or a block over
// the header limit.
enum class TIcyHeadResult { NeedMore, Done, Bad };
TIcyHeadResult SplitIcyHead(std::string& raw, const char* data, size_t size, TIcyHeaders* headers,
                            std::string* rest);

// The text of StreamTitle='...'; in a metadata block, or "" when absent.
std::string IcyStreamTitle(const std::string& meta);

// The first http(s) address in a PLS or M3U playlist text, or "" when there is none.
std::string FirstPlaylistUrl(const std::string& text);
// Whether an address or content type names a playlist rather than audio.
bool LooksLikeNetPlaylist(const std::string& url, const std::string& contentType);
