// Reading the tags of many MP3 and OGG files: our readers against TagLib, side by side.
//   bench_tags --corpus DIR --base-mp3 a.mp3 --base-ogg a.ogg [benchmark options]
// The first run fills DIR with 10,000 tagged copies of each base file.
#include "ID3v2.h"
#include "OggVorbis.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <vector>

namespace {
constexpr int FileCount = 10000;
// makeCorpus fills these before any benchmark runs. The readers walk them in index order.
std::vector<QString> Mp3Files, OggFiles;

// nameOf(dir, "mp3", 7) gives "dir/mp3_00007.mp3": %2 supplies both the prefix and the extension.
QString nameOf(const QString& dir, const char* ext, int i) {
    return QString("%1/%2_%3.%2").arg(dir).arg(ext).arg(i, 5, 10, QChar('0'));
}

// Every index's names are pushed even when the files already exist, so a later run reuses the
// corpus. The first copy, read or save failure returns false, leaving the name lists partly
// filled.
bool makeCorpus(const QString& dir, const QString& baseMp3, const QString& baseOgg) {
    QDir().mkpath(dir);
    for (int i = 0; i < FileCount; ++i) {
        const QString mp3 = nameOf(dir, "mp3", i), ogg = nameOf(dir, "ogg", i);
        Mp3Files.push_back(mp3);
        OggFiles.push_back(ogg);
        // Only a pair missing either file is rebuilt, and then both of its files are made again.
        if (QFile::exists(mp3) && QFile::exists(ogg)) continue;
        // Artist repeats every 250 indexes and album every 900, so readers see repeated strings as
        // in a real collection.
        const QString artist = QString("Artist %1").arg(i % 250);
        const QString album = QString("Album %1").arg(i % 900);
        const QString title = QString::fromUtf8("Title number %1 — ünïcødé").arg(i);
        // QFile::copy does not overwrite an existing target, so any leftover file of the pair is
        // removed first.
        QFile::remove(mp3);
        QFile::remove(ogg);
        if (!QFile::copy(baseMp3, mp3) || !QFile::copy(baseOgg, ogg)) return false;
        TID3v2 id3;
        id3.SetTitle(title);
        id3.SetArtist(artist);
        id3.SetAlbum(album);
        id3.SetTrack(uint16_t(i % 20 + 1));
        id3.SetYear(QString::number(1960 + i % 60));
        id3.SetGenre("Rock");
        id3.SetComment("Generated for the tag benchmark");
        TOggVorbis vorbis;
        // The OGG copy is read before its fields are set, and SaveTag then writes the changed tag
        // back to the same file.
        if (!id3.SaveToFile(mp3) || !vorbis.ReadFromFile(ogg)) return false;
        vorbis.Title = title;
        vorbis.Artist = artist;
        vorbis.Album = album;
        // Track 1 to 20 and date 1960 to 2019, the same values as the MP3 of that index.
        vorbis.Track = uint16_t(i % 20 + 1);
        vorbis.Date = QString::number(1960 + i % 60);
        vorbis.Genre = "Rock";
        vorbis.Comment = "Generated for the tag benchmark";
        if (!vorbis.SaveTag(ogg)) return false;
    }
    return true;
}

// The fields both readers hand over: the six of the playlist plus the comment; for OGG also
// the length, rate and channels.
void BM_OrvessaMP3(benchmark::State& state) {
    // Each file is parsed from scratch in every iteration. Summing the field sizes gives the reads
    // a result that cannot be optimised away.
    for (auto _ : state) {
        size_t total = 0;
        for (const QString& f : Mp3Files) {
            TID3v2 t;
            t.ReadFromFile(f);
            total += t.Title().size() + t.Artist().size() + t.Album().size() + t.Year().size() +
                     t.Genre().size() + t.Comment().size() + t.Track();
        }
        benchmark::DoNotOptimize(total);
    }
    // Items are files, so the report gives files per second: iterations times 10,000.
    state.SetItemsProcessed(state.iterations() * int64_t(Mp3Files.size()));
}

void BM_TagLibMP3(benchmark::State& state) {
    // File names are encoded once, outside the timing, so the TagLib side pays no conversion per
    // file.
    std::vector<QByteArray> names;
    for (const QString& f : Mp3Files)
        names.push_back(QFile::encodeName(f));
    for (auto _ : state) {
        size_t total = 0;
        for (const QByteArray& n : names) {
            // The second argument turns off TagLib's audio properties, matching the MP3 side of
            // our reader, which reads tags only here.
            TagLib::MPEG::File file(n.constData(), false);
            if (TagLib::ID3v2::Tag* t = file.ID3v2Tag())
                total += t->title().size() + t->artist().size() + t->album().size() + t->year() +
                         t->genre().size() + t->comment().size() + t->track();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}

void BM_OrvessaOGG(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        for (const QString& f : OggFiles) {
            TOggVorbis t;
            t.ReadFromFile(f);
            total += t.Title.size() + t.Artist.size() + t.Album.size() + t.Date.size() +
                     t.Genre.size() + t.Comment.size() + t.Track + t.Duration() + t.SampleRate() +
                     t.ChannelModeID();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(OggFiles.size()));
}

void BM_TagLibOGG(benchmark::State& state) {
    std::vector<QByteArray> names;
    for (const QString& f : OggFiles)
        names.push_back(QFile::encodeName(f));
    for (auto _ : state) {
        double total = 0;
        for (const QByteArray& n : names) {
            // Audio properties are read here in TagLib's Fast mode, because the OGG comparison
            // also covers length, rate and channels.
            TagLib::Ogg::Vorbis::File file(n.constData(), true, TagLib::AudioProperties::Fast);
            if (TagLib::Ogg::XiphComment* t = file.tag())
                total += t->title().size() + t->artist().size() + t->album().size() + t->year() +
                         t->genre().size() + t->comment().size() + t->track();
            if (auto* p = file.audioProperties())
                total += p->lengthInMilliseconds() + p->sampleRate() + p->channels();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}

// Each benchmark repeats for at least 3 seconds.
BENCHMARK(BM_OrvessaMP3)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TagLibMP3)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OrvessaOGG)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TagLibOGG)->Unit(benchmark::kMillisecond)->MinTime(3);

// Returns the value after the first occurrence of name and removes both words from argv, so that
// benchmark::Initialize never sees them. The shift also moves the terminating null: for {prog,
// --corpus, D, --x, y}, argv becomes {prog, --x, y, null} and argc drops from 5 to 3. A name in
// last place, with no value after it, is not matched.
QString takeArg(int& argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) {
            const QString v = QString::fromLocal8Bit(argv[i + 1]);
            for (int k = i; k + 2 <= argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            return v;
        }
    return {};
}
} // namespace

int main(int argc, char** argv) {
    const QString corpus = takeArg(argc, argv, "--corpus");
    const QString mp3 = takeArg(argc, argv, "--base-mp3");
    const QString ogg = takeArg(argc, argv, "--base-ogg");
    // Exit code 2 means a usage error, and 1 means the corpus could not be made.
    if (corpus.isEmpty() || mp3.isEmpty() || ogg.isEmpty()) {
        std::fprintf(stderr, "usage: bench_tags --corpus DIR --base-mp3 F --base-ogg F [...]\n");
        return 2;
    }
    // The corpus and its name lists must exist before any benchmark runs, because every benchmark
    // reads those lists.
    if (!makeCorpus(corpus, mp3, ogg)) {
        std::fprintf(stderr, "bench_tags: could not make the files in %s\n", qPrintable(corpus));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
