// orv_tags.so: a channel's tags as formatted text, read with TagLib from the channel's file.
//
// Format: text with fields %TITL %ARTI %ALBM %GNRE %YEAR %TRCK %CMNT %COMP %COPY %DISC
// %AART %SUBT, functions %IFV1(x,a) (a when x is not empty), %IFV2(x,a,b) (a or b),
// %IUPC(x) %ILWC(x) %ICAP(x) %ITRM(x) (upper, lower, capitalised, trimmed), and the escapes
// %% %( %) %, for the characters themselves. Results are UTF-8, or Latin-1 after
// OrvTAGS_SetUTF8(false).

#include "AddonDeclarations.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <fileref.h>
#include <map>
#include <mutex>
#include <string>
#include <tag.h>
#include <tpropertymap.h>
#include <vector>

namespace {

// Read on every OrvTAGS_Read call and written by OrvTAGS_SetUTF8, so it is atomic. It starts
// false, so results are Latin-1 until UTF-8 is switched on.
std::atomic<bool> gUtf8{false};

using TFields = std::map<std::string, std::string>; // code -> UTF-8 text

// The fields of the last channel and file read on one thread. They are read again only when the
// handle or the filename changes.
struct TCache {
    HORVCHANNEL handle = 0;
    std::string file;
    TFields fields;
};

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

// Returns an empty map when the filename is empty or TagLib cannot open the file or finds no tag.
// YEAR and TRCK are set only when nonzero, so a year of 0 formats as nothing.
TFields ReadFields(HORVCHANNEL handle, const std::string& file, uint32_t ctype) {
    TFields f;
    if (!file.empty()) {
        // The false skips reading audio properties; only the tag is needed here.
        TagLib::FileRef ref(file.c_str(), false);
        if (!ref.isNull() && ref.tag()) {
            const TagLib::Tag* t = ref.tag();
            f["TITL"] = Utf8(t->title());
            f["ARTI"] = Utf8(t->artist());
            f["ALBM"] = Utf8(t->album());
            f["GNRE"] = Utf8(t->genre());
            f["CMNT"] = Utf8(t->comment());
            if (t->year()) f["YEAR"] = std::to_string(t->year());
            if (t->track()) f["TRCK"] = std::to_string(t->track());
            const TagLib::PropertyMap props = t->properties();
            // The first value of a property. It is empty when the key is missing or has no values.
            auto prop = [&](const char* key) {
                auto it = props.find(key);
                return it != props.end() && !it->second.isEmpty() ? Utf8(it->second.front())
                                                                  : std::string();
            };
            f["COMP"] = prop("COMPOSER");
            f["COPY"] = prop("COPYRIGHT");
            f["DISC"] = prop("DISCNUMBER");
            f["AART"] = prop("ALBUMARTIST");
            f["SUBT"] = prop("SUBTITLE");
        }
    }
    // A module's own name is its title when the tag library found none.
    if (f["TITL"].empty() && ctype == ORV_CTYPE_MUSIC)
        if (const char* name = OrvChannelGetTags(handle, ORV_TAG_MUSIC_NAME)) f["TITL"] = name;
    return f;
}

// Strips leading and trailing whitespace, casting to unsigned char so bytes above 0x7F are safe to
// pass to isspace. "  ab " gives "ab", and an all-space string gives "".
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Walks the format once through the cursor fP. Each function's arguments are parsed by a recursive
// call to Text, so calls can nest. fFields is a reference, so the map must outlive the formatter.
class TFormatter {
public:
    TFormatter(const TFields& f, const char* fmt) : fFields(f), fP(fmt) {}
    std::string Run() { return Text(false); }

private:
    // Text up to the end, or inside a function up to an unescaped ',' or ')'.
    std::string Text(bool inArg) {
        std::string out;
        while (*fP) {
            const char c = *fP;
            if (inArg && (c == ',' || c == ')')) break;
            if (c != '%') {
                out += c;
                ++fP;
                continue;
            }
            // When '%' is the last character, n is the terminator and code below is empty, so the
            // '%' is kept as written.
            const char n = fP[1];
            if (n == '%' || n == '(' || n == ')' || n == ',') {
                out += n;
                fP += 2;
                continue;
            }
            // strnlen stops at the terminator, so a short tail such as "%TI" gives a 2-character
            // code and is never read past.
            const std::string code(fP + 1, strnlen(fP + 1, 4));
            // A known field that is missing from the map, such as YEAR for a year of 0, adds
            // nothing.
            if (code.size() == 4 && IsField(code)) {
                auto it = fFields.find(code);
                if (it != fFields.end()) out += it->second;
                fP += 5;
                continue;
            }
            // A 4-character code means fP[1..4] are not the terminator, so fP[5] is at most the
            // terminator.
            if (code.size() == 4 && fP[5] == '(' && IsFunction(code)) {
                fP += 6;
                std::vector<std::string> args;
                for (;;) {
                    // Each argument is Text(true): "%IFV1(%YEAR, (%YEAR%))" stops at the first ','
                    // or unescaped ')', so the '(' after the space is kept as text.
                    args.push_back(Text(true));
                    if (*fP == ',') {
                        ++fP;
                        continue;
                    }
                    // A function left open at the end of the format still runs, with the arguments
                    // read so far.
                    if (*fP == ')') ++fP;
                    break; // ')' or the end of the text
                }
                out += Call(code, args);
                continue;
            }
            // An unknown code such as "%ABCD" keeps its '%', and the letters follow as plain text.
            out += c; // not ours: kept as written
            ++fP;
        }
        return out;
    }
    static bool IsField(const std::string& c) {
        static const char* names[] = {"TITL", "ARTI", "ALBM", "GNRE", "YEAR", "TRCK",
                                      "CMNT", "COMP", "COPY", "DISC", "AART", "SUBT"};
        for (const char* n : names)
            if (c == n) return true;
        return false;
    }
    static bool IsFunction(const std::string& c) {
        return c == "IFV1" || c == "IFV2" || c == "IUPC" || c == "ILWC" || c == "ICAP" ||
               c == "ITRM";
    }
    // Missing arguments count as empty. "%IFV2(%YEAR,has year,none)" with no year gives "none".
    static std::string Call(const std::string& code, const std::vector<std::string>& a) {
        auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
        if (code == "IFV1") return arg(0).empty() ? std::string() : arg(1);
        if (code == "IFV2") return arg(0).empty() ? arg(2) : arg(1);
        std::string s = arg(0);
        if (code == "ITRM") return Trim(s);
        bool start = true;
        for (char& ch : s) {
            const auto u = static_cast<unsigned char>(ch);
            // Bytes of UTF-8 sequences are left as they are. After one, start is false, so the
            // next ASCII letter is lowercased under ICAP.
            if (u >= 0x80) { // leave multi-byte characters alone
                start = false;
                continue;
            }
            if (code == "IUPC")
                ch = char(std::toupper(u));
            else if (code == "ILWC")
                ch = char(std::tolower(u));
            else { // ICAP
                ch = char(start ? std::toupper(u) : std::tolower(u));
                // Only whitespace starts a new word: "hELLO wORLD" gives "Hello World", and
                // "o'neil" gives "O'neil".
                start = std::isspace(u) != 0;
                continue;
            }
        }
        return s;
    }
    const TFields& fFields;
    const char* fP;
};

std::string ToLatin1(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8).to8Bit(false);
}

} // namespace

// Returns the setting it replaces.
extern "C" __attribute__((visibility("default"))) bool OrvTAGS_SetUTF8(bool enable) {
    return gUtf8.exchange(enable);
}

extern "C" __attribute__((visibility("default"))) uint32_t OrvTAGS_GetVersion() {
    return ORV_VERSION;
}

extern "C" __attribute__((visibility("default"))) const char* OrvTAGS_Read(HORVCHANNEL handle,
                                                                           const char* format) {
    // The result is thread-local, so the returned pointer stays valid until the next call on the
    // same thread. Each thread keeps its own cache.
    thread_local TCache cache;
    thread_local std::string result;
    result.clear();
    // A null format or a channel with no info gives an empty string, not null.
    if (!format) return result.c_str();
    TOrvChannelInfo info{};
    if (!OrvChannelGetInfo(handle, &info)) return result.c_str();
    // The six reads of one entry parse the file once.
    if (cache.handle != handle || cache.file != info.filename) {
        cache.handle = handle;
        cache.file = info.filename;
        cache.fields = ReadFields(handle, cache.file, info.ctype);
    }
    result = TFormatter(cache.fields, format).Run();
    // Formatting always works in UTF-8; conversion happens only on the finished text.
    if (!gUtf8) result = ToLatin1(result);
    return result.c_str();
}

extern "C" __attribute__((visibility("default"))) const TOrvAddonDescriptor*
OrvAddonGetDescriptor() {
    static const TOrvAddonEntry entries[] = {ORV_ADDON_ENTRY(OrvTAGS_Read),
                                             ORV_ADDON_ENTRY(OrvTAGS_SetUTF8),
                                             ORV_ADDON_ENTRY(OrvTAGS_GetVersion)};
    // Built once, on the first call, from the three entries above.
    static const TOrvAddonDescriptor desc = OrvAddonDescribe(kOrvTagsAddon, nullptr, entries);
    return &desc;
}
