#pragma once
// Ogg pages (RFC 3533): reading page headers, gathering the packets at the start of a
// stream, building pages with their checksum.

#include <QByteArray>
#include <QList>
#include <cstdint>

class TTagSource;

struct TOggHeader {
    int64_t Pos = 0; // where "OggS" is
    uint8_t StreamVersion = 0;
    uint8_t TypeFlag = 0;
    int64_t AbsolutePosition = 0; // granule position
    uint32_t Serial = 0;
    uint32_t PageNumber = 0;
    uint32_t Checksum = 0;
    uint8_t Segments = 0;
    uint8_t LacingValues[255] = {};
    int64_t DataSize = 0; // sum of the lacing values

    int64_t HeaderSize() const { return 27 + Segments; }
    int64_t End() const { return Pos + HeaderSize() + DataSize; }
};

// False when there is no complete page header at pos (its data may still be cut short).
bool ReadOggHeader(TTagSource& source, int64_t pos, TOggHeader& page);
// Parses a page header from memory (at least 27 bytes plus the segment table).
bool ParseOggHeader(const uint8_t* p, int64_t available, TOggHeader& page);

// The Ogg checksum: CRC-32, polynomial 0x04C11DB7, initial value 0, no reflection, no
// final inversion.
uint32_t OggCRC(const char* data, int64_t size, uint32_t crc = 0);
// Sets the page number of a whole page held in memory and recomputes its checksum.
void RenumberOggPage(QByteArray& page, uint32_t pageNumber);

// The first packets of the logical stream that starts with the page at pos.
struct TOggPackets {
    QList<QByteArray> Packets;
    QList<int> EndPage;      // per packet: index of the page where it ends (0 = first)
    QList<bool> EndsPage;    // per packet: it is the last thing on that page
    QList<int64_t> PageEnds; // end position of each page read
    uint32_t Serial = 0;
    bool OtherStreamsBetween = false; // pages of another stream were skipped
};
// Gathers packets until count are complete; false when the stream ends first or a packet
// would exceed maxPacket bytes.
bool ReadOggPackets(TTagSource& source, int64_t pos, int count, int64_t maxPacket,
                    TOggPackets& out);

// Lays packets out on pages numbered from firstPageNumber, 255 segments at most per page.
// Pages where no packet ends carry the granule position -1, the others granule.
QList<QByteArray> PaginateOggPackets(const QList<QByteArray>& packets, uint32_t serial,
                                     uint32_t firstPageNumber, int64_t granule);

// Granule position of the last page of the stream, found by searching back from the end of
// the data; -1 when none is found.
int64_t LastOggGranule(TTagSource& source, uint32_t serial);
