/*
 * Handles the HTTP and ICY side of network streams. TIcyHeaders collects one response's status and
 * header lines and reads the metadata interval from them. SplitIcyHead builds such a header from
 * raw "ICY " bytes. TIcyDemuxer takes the body that follows and, for a positive interval,
 * separates audio bytes from the metadata blocks placed after every interval's worth of audio.
 * IcyStreamTitle reads the title out of a block, and the playlist helpers spot a playlist response
 * and pull its first http(s) address.
 */
#include "IcyParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.size() >= n && Lower(s.substr(0, n)) == prefix;
}

} // namespace

// fBytes is never reset here, so the byte cap applies to every line fed to this object, including
// those of earlier responses replaced by a later status line.
bool TIcyHeaders::AddLine(const char* data, size_t size) {
    fBytes += size;
    if (fBytes > kMaxHeaderBytes) return false;
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // Embedded NULs would cut the tag lists short.
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    if (StartsWithNoCase(line, "http/") || StartsWithNoCase(line, "icy ")) {
        // A new response (after a redirect or a 100 Continue) replaces the previous one.
        fStatus = line;
        fLines.clear();
        fComplete = false;
        return true;
    }
    // A blank line marks the header complete only once a status line has been seen; before one, it
    // is accepted but changes nothing.
    if (line.empty()) {
        fComplete = !fStatus.empty();
        return true;
    }
    if (fLines.size() >= kMaxHeaderLines) return false;
    fLines.push_back(line);
    return true;
}

std::string TIcyHeaders::Value(const std::string& name) const {
    const std::string want = Lower(name);
    for (const auto& l : fLines) {
        const size_t colon = l.find(':');
        if (colon != std::string::npos && Lower(Trim(l.substr(0, colon))) == want)
            return Trim(l.substr(colon + 1));
    }
    return {};
}

// Each line ends with a NUL and the list ends with one more, so an empty header gives a single
// NUL.
std::string TIcyHeaders::HttpList() const {
    std::string out;
    if (!fStatus.empty()) out.append(fStatus).push_back('\0');
    for (const auto& l : fLines)
        out.append(l).push_back('\0');
    out.push_back('\0');
    return out;
}

// The status is listed only when it is an "ICY " line; of the header lines, only those starting
// with "icy-" are kept.
std::string TIcyHeaders::IcyList() const {
    std::string out;
    if (StartsWithNoCase(fStatus, "icy ")) out.append(fStatus).push_back('\0');
    for (const auto& l : fLines)
        if (StartsWithNoCase(l, "icy-")) out.append(l).push_back('\0');
    out.push_back('\0');
    return out;
}

// 0 means no interval given; -1 means one was given but was not a whole decimal number in
// 1..1048576. For example "8192x" gives -1, while " 8192 " gives 8192 because Value trims it.
long TIcyHeaders::MetaInt() const {
    const std::string v = Value("icy-metaint");
    if (v.empty()) return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Servers use 8000..32768; anything outside a sane range is refused, not trusted.
    if (errno != 0 || end == v.c_str() || *end != '\0' || n < 1 || n > 1024 * 1024) return -1;
    return n;
}

// State lives in the members, so a block or its length byte may be split across calls. After
// fMetaInt audio bytes comes one length byte, counted in units of 16: a byte of 2 means 32
// metadata bytes, and 0 means no block, so audio resumes. The NUL padding is cut off, and blocks
// that end up empty are not reported.
void TIcyDemuxer::Feed(const uint8_t* data, size_t size, std::string* audio,
                       std::vector<std::string>* metas) {
    size_t i = 0;
    while (i < size) {
        if (fMetaInt <= 0) {
            audio->append(reinterpret_cast<const char*>(data + i), size - i);
            return;
        }
        if (fNeedLength) {
            fMetaLeft = size_t(data[i++]) * 16;
            fNeedLength = false;
            fMeta.clear();
            if (fMetaLeft == 0) {
                fLeft = fMetaInt;
                continue;
            }
            fInMeta = true;
            continue;
        }
        if (fInMeta) {
            const size_t n = std::min(fMetaLeft, size - i);
            fMeta.append(reinterpret_cast<const char*>(data + i), n);
            i += n;
            fMetaLeft -= n;
            if (fMetaLeft == 0) {
                fInMeta = false;
                fLeft = fMetaInt;
                const size_t end = fMeta.find('\0');
                if (end != std::string::npos) fMeta.resize(end);
                if (!fMeta.empty()) metas->push_back(fMeta);
            }
            continue;
        }
        const size_t n = std::min(size_t(fLeft), size - i);
        audio->append(reinterpret_cast<const char*>(data + i), n);
        i += n;
        fLeft -= long(n);
        if (fLeft == 0) fNeedLength = true;
    }
}

// For "StreamTitle='It's';StreamUrl='';" the search for "';" skips the quote inside the title,
// giving "It's".
std::string IcyStreamTitle(const std::string& meta) {
    static const char key[] = "StreamTitle='";
    const size_t at = meta.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + sizeof(key) - 1;
    // The title ends at "';" (a title may itself contain quotes), else at the last quote.
    size_t end = meta.find("';", start);
    if (end == std::string::npos) end = meta.rfind('\'');
    if (end == std::string::npos || end < start) end = meta.size();
    return meta.substr(start, end - start);
}

// Only as much of "ICY " as has arrived is compared, so a first chunk of just "IC" still returns
// NeedMore. Each line goes to AddLine with its CR LF. The final blank line is added separately to
// mark the header complete, and it also counts toward the byte cap. Bytes after the blank line are
// the first body bytes.
TIcyHeadResult SplitIcyHead(std::string& raw, const char* data, size_t size, TIcyHeaders* headers,
                            std::string* rest) {
    if (raw.size() + size > TIcyHeaders::kMaxHeaderBytes) return TIcyHeadResult::Bad;
    raw.append(data, size);
    static const std::string icy = "ICY ";
    if (raw.compare(0, std::min<size_t>(4, raw.size()), icy, 0, std::min<size_t>(4, raw.size())) != 0)
        return TIcyHeadResult::Bad;
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return TIcyHeadResult::NeedMore;
    // Every line up to the blank one ends with CR LF: `end` itself is the last line's end.
    for (size_t pos = 0; pos < end + 2;) {
        const size_t eol = raw.find("\r\n", pos);
        if (!headers->AddLine(raw.data() + pos, eol + 2 - pos)) return TIcyHeadResult::Bad;
        pos = eol + 2;
    }
    headers->AddLine("\r\n", 2);
    *rest = raw.substr(end + 4);
    raw.clear();
    return TIcyHeadResult::Done;
}

std::string FirstPlaylistUrl(const std::string& text) {
    size_t pos = 0;
    for (int lines = 0; pos < text.size() && lines < 10000; ++lines) {
        size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        // PLS: FileN=address; M3U: the address alone.
        if (StartsWithNoCase(line, "file")) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) line = Trim(line.substr(eq + 1));
        }
        if (StartsWithNoCase(line, "http://") || StartsWithNoCase(line, "https://")) return line;
    }
    return {};
}

bool LooksLikeNetPlaylist(const std::string& url, const std::string& contentType) {
    const std::string ct = Lower(contentType);
    if (ct.find("scpls") != std::string::npos || ct.find("mpegurl") != std::string::npos)
        return true;
    std::string path = Lower(url.substr(0, url.find_first_of("?#")));
    for (const char* ext : {".pls", ".m3u", ".m3u8"}) {
        const size_t n = std::strlen(ext);
        if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return true;
    }
    return false;
}
