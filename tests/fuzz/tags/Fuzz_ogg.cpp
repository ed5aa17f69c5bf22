// Ogg Vorbis reader and the header-packet gathering of a save, over arbitrary bytes.
#include "OggPages.h"
#include "OggVorbis.h"
#include "TagSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTagSource source(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TOggVorbis tag;
    if (!tag.ReadFromSource(source))
        return 0;
    (void)tag.Valid();
    const QByteArray packet = tag.BuildCommentPacket();
    TOggPackets headers;
    if (ReadOggPackets(source, tag.ID3v2Size(), 3, 1 << 24, headers)) {
        const QList<QByteArray> pages =
            PaginateOggPackets({packet, headers.Packets[2]}, headers.Serial, 1, 0);
        // The pages we would write gather back into the same packets.
        QByteArray all;
        for (const QByteArray& p : pages)
            all += p;
        TTagSource again(all);
        TOggPackets back;
        if (!ReadOggPackets(again, 0, 2, 1 << 25, back) || back.Packets[0] != packet ||
            back.Packets[1] != headers.Packets[2])
            __builtin_trap();
    }
    return 0;
}
