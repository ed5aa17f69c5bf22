/*
 * Builds the ordered list of CD drive paths, either from an environment override taken as written
 * or from the kernel's optical drive nodes found in /dev.
 */
#include "CdDriveList.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>

std::vector<std::string> CdDriveList() {
    std::vector<std::string> list;
    // A set but empty variable gives an empty list, and /dev is not scanned.
    if (const char* env = std::getenv("ORVESSA_CD_DRIVES")) {
        const std::string s = env;
        size_t p = 0;
        while (p <= s.size()) {
            // Splits on ':'. With "a::b", the pieces are "a" and "b": the empty piece is dropped,
            // and npos is clamped so the last piece is taken.
            const size_t q = std::min(s.find(':', p), s.size());
            if (q > p) list.push_back(s.substr(p, q - p));
            p = q + 1;
        }
        return list;
    }
    // The kernel names every SCSI/ATAPI optical drive srN.
    if (DIR* d = opendir("/dev")) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 2 && n.compare(0, 2, "sr") == 0 &&
                std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
                list.push_back(n);
        }
        closedir(d);
    }
    // Natural order puts sr2 before sr10. The "/dev/" prefix is added only after sorting.
    std::sort(list.begin(), list.end(), NaturalNameLess);
    for (std::string& n : list)
        n = "/dev/" + n;
    return list;
}
