#include "ConvertRun.h"
#include "AddonLoader.h"
#include "ConvertLang.h"
#include "CdDriveList.h"
#include "CdListing.h"
#include "ConvertWav.h"
#include "FileNames.h"
#include "NamesAndPaths.h"
#include "SafeFile.h"
#include "StreamCreation.h"
#include "TagEditorLogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cmath>

struct TConvertRun::TSlot {
    QString Output;            // reserved name; empty when none could be had
    QString Failure;           // why it failed; empty while fine
    bool Running = false;
    bool Done = false;
    double Fraction = 0;       // of this file; -1 while its length is unknown
};

namespace {
// The encoders stop reading while they work; this much may wait in the pipe's queue.
constexpr qint64 kMaxQueued = 1 << 20;
constexpr int kBlockFrames = 16384;

QString Quoted(const QString& a) {
    if (!a.isEmpty() && !a.contains(QRegularExpression("[\\s\"'\\\\]"))) return a;
    QString q = a;
    q.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + q + '"';
}

HORVCHANNEL OpenSource(const QString& source, const TConvertSettings& s) {
    HORVCHANNEL h = CreateAudioStream(source, DecodeForConverter, s.MusicFrequency, s.ModuleFlags);
    // A track of a disc image, or of a drive the system's list does not name, goes to the CD
    // add-on by its path.
    if (!h && IsCdSource(source) && CdAvailable && Addon.CD_StreamCreateFile)
        h = Addon.CD_StreamCreateFile(FileNameBytes(source).constData(),
                                      ORV_STREAM_DECODE | ORV_UNICODE);
    return h;
}

QString EngineTag(HORVCHANNEL h, const char* format) {
    return TagsAvailable ? QString::fromUtf8(Addon.TAGS_Read(h, format)).trimmed() : QString();
}

// A disc's track: its number, and the disc's CD-TEXT when the drive (or the image standing
// for one) is among the CD drives and the disc has some. "<drive>/TrackNN.cda".
TTagItem CdTrackTags(const QString& source) {
    TTagItem tag;
    const qsizetype slash = source.lastIndexOf('/');
    bool ok = false;
    const int track = source.mid(slash + 6, source.size() - slash - 10).toInt(&ok);
    if (slash < 0 || !source.mid(slash + 1).startsWith("Track", Qt::CaseInsensitive) || !ok ||
        track < 1 || track > 99)
        return tag;
    tag.fTrack = QString::number(track);
    const std::string root = FileNameBytes(source.left(slash)).toStdString();
    const std::vector<std::string> drives = CdDriveList();
    const auto it = std::find(drives.begin(), drives.end(), root);
    if (it == drives.end() || !CdAvailable || !Addon.CD_GetID) return tag;
    const char* text = Addon.CD_GetID(uint32_t(it - drives.begin()), 4); // 4: CD-TEXT
    tag.fTitle = CdTextValue(text, kMaxCdText, QString("TITLE%1").arg(track));
    tag.fArtist = CdTextValue(text, kMaxCdText, QString("PERFORMER%1").arg(track));
    if (tag.fArtist.isEmpty()) tag.fArtist = CdTextValue(text, kMaxCdText, "PERFORMER0");
    tag.fAlbum = CdTextValue(text, kMaxCdText, "TITLE0");
    tag.fGenre = CdTextValue(text, kMaxCdText, "GENRE0");
    return tag;
}

TTagItem ReadTags(const QString& source, HORVCHANNEL h) {
    if (IsCdSource(source)) return CdTrackTags(source);
    TTagItem tag;
    TOrvChannelInfo ci{};
    OrvChannelGetInfo(h, &ci);
    const bool module = ci.ctype == ORV_CTYPE_MUSIC;
    ExtractTagForFile(source, tag, [h, module](const QString&, TModuleTags& m) {
        const char* name = module ? OrvChannelGetTags(h, ORV_TAG_MUSIC_NAME) : nullptr;
        if (!name) return false;
        m.Name = QString::fromUtf8(name);
        return true;
    });
    // The tag editor's readers know ID3, Vorbis comments and WMA; other files (FLAC, APE,
    // WavPack, ...) get their tags from the engine's reader when it finds any.
    static const QStringList ownReaders = {".mp1", ".mp2", ".mp3", ".ogg", ".wma"};
    if (module || ownReaders.contains(LowerExt(source))) return tag;
    TTagItem engine;
    engine.fTitle = EngineTag(h, "%TITL");
    engine.fArtist = EngineTag(h, "%ARTI");
    engine.fAlbum = EngineTag(h, "%ALBM");
    engine.fGenre = EngineTag(h, "%GNRE");
    engine.fYear = EngineTag(h, "%YEAR");
    engine.fTrack = EngineTag(h, "%TRCK");
    if (!engine.fTitle.isEmpty() || !engine.fArtist.isEmpty()) return engine;
    return tag;
}

// The reserved name is removed only while it is still the empty file made for it.
void DropReservation(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo fi(path);
    if (fi.isFile() && !fi.isSymLink() && fi.size() == 0) QFile::remove(path);
}

QString Tail(QByteArray& err) {
    const QString text = QString::fromLocal8Bit(err).simplified();
    return text.size() > 200 ? text.right(200) : text;
}
} // namespace

bool IsCdSource(const QString& path) { return LowerExt(path) == ".cda"; }

bool HasCdSource(const QStringList& sources) {
    return std::any_of(sources.begin(), sources.end(), IsCdSource);
}

QString FailureMessage(const std::vector<TConvertFailure>& failures) {
    QString text = LangText(SCantDecodeStream) + ": ";
    for (const TConvertFailure& f : failures)
        text += QFileInfo(f.Source).fileName() + ", ";
    return text;
}

QString FindEncoderProgram(const QString& name) {
    const QString beside = ProgramFolder() + name;
    if (!ProgramFolder().isEmpty() && QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    return QStandardPaths::findExecutable(name);
}

int ConvertWorkers(const QStringList& sources, const TConvertSettings& settings) {
    if (settings.Workers > 0) return settings.Workers;
    // One drive reads one track at a time; elsewhere two files keep two processors busy.
    if (sources.size() < 2 || HasCdSource(sources)) return 1;
    return QThread::idealThreadCount() >= 2 ? 2 : 1;
}

TConvertRun::TConvertRun(QStringList sources, TConvertSettings settings)
    : sources_(std::move(sources)), settings_(std::move(settings)) {
    for (qsizetype i = 0; i < sources_.size(); ++i)
        slots_.push_back(std::make_unique<TSlot>());
}

TConvertRun::~TConvertRun() = default;

TConvertResult TConvertRun::Run(TConvertObserver* observer) {
    const int workers = std::max(1, std::min<int>(ConvertWorkers(sources_, settings_),
                                                   int(sources_.size())));
    std::vector<std::unique_ptr<QThread>> threads;
    // QThreads, not bare threads: QProcess needs the event dispatcher a QThread has.
    for (int i = 0; i < workers; ++i) {
        threads.emplace_back(QThread::create([this, observer] { Worker(observer); }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
    TConvertResult result;
    result.Canceled = canceled_;
    for (qsizetype i = 0; i < sources_.size(); ++i) {
        const TSlot& s = *slots_[size_t(i)];
        if (!s.Failure.isEmpty())
            result.Failures.push_back({sources_[i], s.Failure});
        else if (s.Done)
            result.Outputs.push_back({sources_[i], s.Output});
    }
    return result;
}

void TConvertRun::Worker(TConvertObserver* observer) {
    for (;;) {
        int index = 0;
        QString output;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (canceled_ || next_ >= sources_.size()) return;
            index = next_++;
            // Names are taken in the order of the sources, whichever worker gets there.
            TSlot& slot = *slots_[size_t(index)];
            QString error;
            switch (ReserveOutputName(settings_.Dest, sources_[index], settings_.Format,
                                      &slot.Output, &error)) {
            case TReserveStatus::Reserved:
                slot.Running = true;
                slot.Fraction = 0;
                output = slot.Output;
                break;
            case TReserveStatus::NoFreeName:
                slot.Failure = LangText(SConvertNoName);
                break;
            case TReserveStatus::Failed:
                slot.Failure = LangText(SConvertCantCreate) + ": " + error;
                break;
            }
        }
        if (!output.isEmpty()) {
            if (observer) observer->FileStarted(index, sources_[index], output);
            ConvertOne(index, observer);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[size_t(index)]->Running = false;
            ++finished_;
        }
        Report(observer);
    }
}

void TConvertRun::Report(TConvertObserver* observer) {
    if (!observer) return;
    int file = -2, total = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        double sum = finished_;
        for (const auto& s : slots_)
            if (s->Running) {
                if (file == -2) file = s->Fraction < 0 ? -1 : int(std::lround(s->Fraction * 100));
                if (s->Fraction > 0) sum += s->Fraction;
            }
        if (file == -2) file = finished_ == int(sources_.size()) ? 100 : 0;
        total = sources_.isEmpty() ? 100 : int(std::lround(sum * 100 / double(sources_.size())));
        if (file == lastFile_ && total == lastTotal_) return;
        lastFile_ = file;
        lastTotal_ = total;
    }
    observer->Progress(file, total);
}

void TConvertRun::ConvertOne(int index, TConvertObserver* observer) {
    TSlot& slot = *slots_[size_t(index)];
    const QString source = sources_[index];
    auto fail = [&](const QString& reason) {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.Failure = reason;
    };

    const HORVCHANNEL h = OpenSource(source, settings_);
    if (!h) {
        DropReservation(slot.Output);
        fail(LangText(SConvertNoDecoder) + QString(" (engine error %1)").arg(OrvErrorGetCode()));
        return;
    }
    TOrvChannelInfo ci{};
    OrvChannelGetInfo(h, &ci);
    const uint32_t chans = std::max<uint32_t>(ci.chans, 1);
    const uint64_t length = OrvChannelGetLength(h, ORV_POS_BYTE);
    // Modules without a scan and MIDI may not know their length: the gauge has no end then.
    const bool lengthKnown = length != ORV_POS_ERROR && length > 0;
    if (!lengthKnown) {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.Fraction = -1;
    }
    const TTagItem tags = ReadTags(source, h);
    const bool toWav = settings_.Format == TConvertFormat::Wav;
    const int bits = toWav ? (BitsPosition(settings_.Bits) >= 0 ? settings_.Bits : 16) : 16;

    // Written under a scratch name beside the output; renamed onto it once complete.
    TReplaceFile out(slot.Output, false);
    auto abandon = [&](const QString& reason) {
        OrvStreamFree(h);
        out.Cancel();
        DropReservation(slot.Output);
        if (!reason.isEmpty()) fail(reason);
    };
    if (!out.Open()) return abandon(LangText(SConvertCantCreate) + ": " + out.ErrorString());

    std::unique_ptr<QProcess> encoder;
    QByteArray errors;
    const QString programName = EncoderProgram(settings_.Format);
    if (!toWav) {
        const QString program = FindEncoderProgram(programName);
        if (program.isEmpty())
            return abandon(LangText(SConvertNoEncoder).replace("%s", programName));
        const QStringList args =
            EncoderArguments(settings_.Format, settings_.Quality, tags, out.TempName());
        if (observer) {
            QString line = Quoted(program);
            for (const QString& a : args)
                line += ' ' + Quoted(a);
            observer->Log(line);
        }
        encoder = std::make_unique<QProcess>();
        encoder->setStandardOutputFile(QProcess::nullDevice());
        // Readable too: its standard error explains a failure (a write-only process reads
        // nothing and warns at every try).
        encoder->start(program, args, QIODevice::ReadWrite);
        if (!encoder->waitForStarted(10000))
            return abandon(LangText(SConvertEncoderFailed).replace("%s", programName) + ": " +
                           encoder->errorString());
    }
    auto encoderError = [&] {
        errors += encoder->readAllStandardError();
        if (errors.size() > 4096) errors = errors.right(4096);
        QString why = LangText(SConvertEncoderFailed).replace("%s", programName);
        if (encoder->exitStatus() == QProcess::CrashExit)
            why += ": " + encoder->errorString();
        else if (encoder->state() == QProcess::NotRunning)
            why += QString(" (exit code %1)").arg(encoder->exitCode());
        const QString tail = Tail(errors);
        return tail.isEmpty() ? why : why + ": " + tail;
    };
    // Every write either lands or ends the file.
    auto put = [&](const char* data, qint64 n) -> bool {
        if (toWav) return out.Temp().write(data, n) == n;
        if (encoder->state() != QProcess::Running) return false;
        encoder->write(data, n);
        while (encoder->bytesToWrite() > kMaxQueued) {
            if (canceled_) return true; // the loop sees the cancel next
            encoder->waitForBytesWritten(100);
            errors += encoder->readAllStandardError();
            if (errors.size() > 4096) errors = errors.right(4096);
            if (encoder->state() != QProcess::Running) return false;
        }
        return true;
    };

    const QByteArray header = WavHeader(ci.freq, chans, bits, toWav ? 0 : kWavSizeUnknown);
    bool writeFailed = !put(header.constData(), header.size());
    std::vector<int16_t> buffer(size_t(kBlockFrames) * chans);
    QByteArray wide;
    uint64_t decoded = 0;
    while (!writeFailed && !canceled_) {
        const uint32_t got =
            OrvChannelGetData(h, buffer.data(), uint32_t(buffer.size() * sizeof(int16_t)));
        // The end, a read error (a disc taken out) or nothing at all: this file is over.
        if (got == ORV_DATA_ERROR || got == 0) break;
        decoded += got;
        const size_t samples = got / sizeof(int16_t);
        if (bits == 16)
            writeFailed = !put(reinterpret_cast<const char*>(buffer.data()), qint64(got));
        else {
            WidenSamples(buffer.data(), samples, bits, wide);
            writeFailed = !put(wide.constData(), wide.size());
        }
        if (lengthKnown) {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.Fraction = std::min(1.0, double(decoded) / double(length));
        }
        Report(observer);
    }
    OrvStreamFree(h);

    // Ends this file without an output: the encoder goes, the scratch file and the
    // reservation are removed; a reason lists the source among the failures.
    auto discard = [&](const QString& reason) {
        if (encoder && encoder->state() != QProcess::NotRunning) {
            encoder->kill();
            encoder->waitForFinished(5000);
        }
        out.Cancel();
        DropReservation(slot.Output);
        if (!reason.isEmpty()) fail(reason);
    };
    if (canceled_) return discard({});
    if (writeFailed) return discard(encoder ? encoderError() : LangText(SConvertWriteFailed));
    // A disc's track length is exact: less than that means the reading broke off.
    if (IsCdSource(source) && lengthKnown && decoded < length)
        return discard(LangText(SConvertReadFailed));
    if (toWav) {
        const uint64_t dataBytes = decoded * uint64_t(bits) / 16;
        if (dataBytes % 2) out.Temp().write("\0", 1); // chunk padding
        const QByteArray sized = WavHeader(ci.freq, chans, bits, dataBytes);
        if (!out.Temp().seek(0) || out.Temp().write(sized) != sized.size())
            return discard(LangText(SConvertWriteFailed));
    } else {
        encoder->closeWriteChannel();
        while (!encoder->waitForFinished(200) && encoder->state() != QProcess::NotRunning)
            if (canceled_) return discard({});
        if (encoder->exitStatus() != QProcess::NormalExit || encoder->exitCode() != 0 ||
            QFileInfo(out.TempName()).size() == 0)
            return discard(encoderError());
    }
    if (!out.Commit()) return discard(LangText(SConvertWriteFailed) + ": " + out.ErrorString());
    std::lock_guard<std::mutex> lock(mutex_);
    slot.Done = true;
    slot.Fraction = 1;
}
