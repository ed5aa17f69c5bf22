/*
 * Reads and writes the framing of Ogg streams held in a TTagSource or in memory. The page header
 * parser feeds both the packet gatherer, which walks pages in order and joins lacing segments into
 * packets, and the backward search for the last granule position. Page building splits packets
 * into 255-byte segments, fills each header, then numbers the page and sets its checksum through
 * RenumberOggPage. The CRC table is built once during static initialisation and only read
 * afterwards.
 */
#include "OggPages.h"

#include "TagSource.h"

#include <cstring>

namespace {
// Lookup table for MSB-first CRC-32: entry i is i shifted into the top byte and run through eight
// shift-and-xor steps with the polynomial, so the main loop handles a whole byte per step.
struct TCrcTable {
    uint32_t v[256];
    TCrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            v[i] = r;
        }
    }
};
const TCrcTable CrcTable;
} // namespace

// Passing a previous result as crc continues a checksum across several calls; the default 0 starts
// a new one.
uint32_t OggCRC(const char* data, int64_t size, uint32_t crc) {
    for (int64_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ CrcTable.v[((crc >> 24) ^ uint8_t(data[i])) & 0xFF];
    return crc;
}

bool ParseOggHeader(const uint8_t* p, int64_t available, TOggHeader& page) {
    // Header layout: "OggS", version at 4, flags at 5, granule (LE64) at 6, serial at 14, page
    // number at 18, checksum at 22, segment count at 26, then the lacing table.
    if (available < 27 || std::memcmp(p, "OggS", 4) != 0) return false;
    page.StreamVersion = p[4];
    page.TypeFlag = p[5];
    page.AbsolutePosition = int64_t(GetLE64(p + 6));
    page.Serial = GetLE32(p + 14);
    page.PageNumber = GetLE32(p + 18);
    page.Checksum = GetLE32(p + 22);
    page.Segments = p[26];
    // The segment table must be fully present as well, for example 27 + 3 bytes when there are 3
    // segments.
    if (available < 27 + page.Segments) return false;
    std::memcpy(page.LacingValues, p + 27, page.Segments);
    page.DataSize = 0;
    for (int i = 0; i < page.Segments; ++i)
        page.DataSize += page.LacingValues[i];
    return true;
}

bool ReadOggHeader(TTagSource& source, int64_t pos, TOggHeader& page) {
    uint8_t b[27 + 255];
    // Near the end of the data fewer than 282 bytes may be left; ParseOggHeader then decides
    // whether the segment table still fits.
    const int64_t n = std::min<int64_t>(sizeof b, source.Size() - pos);
    if (n < 27 || !source.ReadAt(pos, b, n)) return false;
    page.Pos = pos;
    return ParseOggHeader(b, n, page);
}

void RenumberOggPage(QByteArray& page, uint32_t pageNumber) {
    PutLE32(page.data() + 18, pageNumber);
    // The checksum field has to be zero while the CRC of the whole page is computed.
    PutLE32(page.data() + 22, 0);
    PutLE32(page.data() + 22, OggCRC(page.constData(), page.size()));
}

// Packets can span pages, so current carries a partial packet across pages. Pages of other serials
// are counted in pageIndex and PageEnds but add no data.
bool ReadOggPackets(TTagSource& source, int64_t pos, int count, int64_t maxPacket,
                    TOggPackets& out) {
    out = TOggPackets{};
    TOggHeader page;
    if (!ReadOggHeader(source, pos, page)) return false;
    out.Serial = page.Serial;
    QByteArray current;
    int pageIndex = 0;
    while (true) {
        if (page.Serial != out.Serial) {
            out.OtherStreamsBetween = true;
        } else {
            int64_t dataPos = page.Pos + page.HeaderSize();
            for (int i = 0; i < page.Segments; ++i) {
                const int len = page.LacingValues[i];
                // Checked before resizing, so a damaged lacing table cannot make the buffer grow
                // past maxPacket.
                if (current.size() + len > maxPacket) return false;
                const qsizetype at = current.size();
                current.resize(at + len);
                if (!source.ReadAt(dataPos, current.data() + at, len)) return false;
                dataPos += len;
                // A lacing value below 255 closes a packet. A packet of exactly 510 bytes
                // therefore ends on a zero-length segment after two 255s.
                if (len < 255) {
                    out.Packets << current;
                    out.EndPage << pageIndex;
                    out.EndsPage << (i == page.Segments - 1);
                    current.clear();
                    if (out.Packets.size() == count) {
                        out.PageEnds << page.End();
                        return true;
                    }
                }
            }
        }
        // Reached when the page is used up before count packets are complete.
        out.PageEnds << page.End();
        ++pageIndex;
        if (!ReadOggHeader(source, page.End(), page)) return false;
    }
}

QList<QByteArray> PaginateOggPackets(const QList<QByteArray>& packets, uint32_t serial,
                                     uint32_t firstPageNumber, int64_t granule) {
    // Segments of all packets in order; each knows whether it ends its packet.
    struct Segment {
        int packet;
        qsizetype offset;
        int length;
        bool last;
    };
    QList<Segment> segments;
    for (int p = 0; p < packets.size(); ++p) {
        const qsizetype size = packets[p].size();
        qsizetype offset = 0;
        while (true) {
            // A 300-byte packet gives segments 255 and 45. A 255-byte packet gives 255 and then 0,
            // because only a value below 255 marks its end.
            const int len = int(std::min<qsizetype>(255, size - offset));
            segments.push_back({p, offset, len, len < 255});
            offset += len;
            if (len < 255) break;
        }
    }
    QList<QByteArray> pages;
    bool continued = false;
    for (qsizetype first = 0; first < segments.size();) {
        const qsizetype n = std::min<qsizetype>(255, segments.size() - first);
        QByteArray data;
        bool packetEnds = false;
        QByteArray page(27 + n, '\0');
        std::memcpy(page.data(), "OggS", 4);
        // Flag 0x01 marks a page whose first segment continues a packet from the page before. Byte
        // 4 (stream version) stays 0 from the zero fill.
        page[5] = char(continued ? 0x01 : 0x00);
        for (qsizetype i = 0; i < n; ++i) {
            const Segment& s = segments[first + i];
            page[27 + i] = char(s.length);
            data += packets[s.packet].mid(s.offset, s.length);
            packetEnds = packetEnds || s.last;
        }
        // With 300 single-segment packets, the first page takes 255 segments and the second takes
        // 45. Both carry granule, because packets end on each.
        const int64_t pageGranule = packetEnds ? granule : -1;
        for (int i = 0; i < 8; ++i)
            page[6 + i] = char(uint64_t(pageGranule) >> (8 * i));
        PutLE32(page.data() + 14, serial);
        page[26] = char(n);
        page += data;
        RenumberOggPage(page, firstPageNumber + uint32_t(pages.size()));
        pages << page;
        // Only the last segment placed decides whether the next page starts inside a packet.
        continued = !segments[first + n - 1].last;
        first += n;
    }
    return pages;
}

int64_t LastOggGranule(TTagSource& source, uint32_t serial) {
    // The last page starts within its maximum size (65307 bytes) of the end; a few blocks
    // more allow for trailing tags.
    constexpr int64_t Block = 65536;
    const int64_t size = source.Size();
    // Reads up to four 64 KiB blocks counting back from the end. Each read runs 282 bytes past its
    // block, so a header that straddles a block boundary is still complete. Example: with size
    // 100000, k=1 reads 65536 bytes from 34464, and k=2 reads 65818 bytes from 0 and then stops.
    for (int k = 1; k <= 4; ++k) {
        const int64_t start = std::max<int64_t>(0, size - k * Block);
        const QByteArray b =
            source.ReadAt(start, std::min<int64_t>(Block + 27 + 255, size - start));
        const auto* p = reinterpret_cast<const uint8_t*>(b.constData());
        TOggHeader page;
        // Scanning backwards means the first page that matches is the last one. It must have this
        // serial and version 0, lie wholly inside the data, and carry a granule other than -1.
        for (qsizetype i = b.size() - 27; i >= 0; --i) {
            if (p[i] == 'O' && ParseOggHeader(p + i, b.size() - i, page) && page.Serial == serial &&
                page.StreamVersion == 0 && start + i + page.HeaderSize() + page.DataSize <= size &&
                page.AbsolutePosition != -1)
                return page.AbsolutePosition;
        }
        if (start == 0) break;
    }
    return -1;
}
