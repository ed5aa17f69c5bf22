/*
 * Opens a path as an engine channel by trying decoders in a fixed order and returning the first
 * nonzero handle. The order is the core file stream, the module loader, a first group of decoder
 * add-ons, MIDI, a second group, then CD audio. The core's error code is saved after its attempt
 * and set again when everything fails. That way callers see the core's reason rather than the last
 * add-on's. Two helpers parse CD track names and decide whether an unopened path goes to the video
 * step.
 */
#include "StreamCreation.h"
#include "FileNames.h"
#include "AddonLoader.h"
#include "CdDrives.h"
#include "CommonProc.h"
#include "Engine.h"
#include "ByteSource.h"
#include "SafeFile.h"

bool ParseCdTrackPath(const QString& path, QString* device, int* track) {
    const QString name = NameWithoutExt(path);
    if (!name.startsWith("track", Qt::CaseInsensitive)) return false;
    bool ok = false;
    // The digits after the five-letter prefix are a one-based number: 3 becomes track 2. Zero,
    // negative or non-numeric suffixes return false, and the device is everything before the last
    // slash.
    const int number = name.mid(5).toInt(&ok);
    if (!ok || number < 1) return false;
    *device = path.left(path.lastIndexOf('/'));
    *track = number - 1;
    return true;
}

uint32_t CreateAudioStream(const QString& path, int decodingMode, int outFrequency,
                           const TModuleFlags& m, QString* used) {
    if (!IsAudioFile(path)) return 0;
    const QByteArray p = FileNameBytes(path);
    // Direct play leaves the decode flag off so the channel itself can be played. The other modes
    // get a decode channel for the tempo wrapper or the converter.
    const uint32_t base = ORV_UNICODE | (decodingMode == PlayDirect ? 0 : ORV_STREAM_DECODE);
    // Only regular files go to the decoders: a pipe or a device would hang them.
    if (MediaPathKind(p.constData()) != TMediaPathKind::Usable) {
        OrvSetError(ORV_ERROR_FILEOPEN);
        return 0;
    }
    // Records which decoder opened the channel, only on success and only when the caller passed a
    // string.
    auto done = [&](uint32_t h, const QString& name) {
        if (h && used) *used = name;
        return h;
    };
    if (uint32_t h = OrvStreamCreateFile(false, p.constData(), 0, 0, base)) return done(h, "core");
    const int32_t coreError = OrvErrorGetCode();
    // Module loads add the three caller-chosen TModuleFlags bits and two fixed loader flags to the
    // common flags.
    const uint32_t musicFlags =
        base | m.SurroundMode | m.FastProWay | m.Ramping | ORV_MUSIC_PRESCAN | ORV_MUSIC_STOPBACK;
    if (uint32_t h = OrvMusicLoad(false, p.constData(), 0, 0, musicFlags, uint32_t(outFrequency)))
        return done(h, "module");

    QString addon;
    if (uint32_t h = OpenWithDecoderAddons(
            {"orv_wma.so", "orv_mpc.so", "orv_ofr.so", "orv_wv.so", "orv_spx.so", "orv_flac.so"}, p,
            base, &addon))
        return done(h, addon);
    if (MidiAvailable && Addon.MIDI_StreamCreateFile)
        if (uint32_t h = Addon.MIDI_StreamCreateFile(false, p.constData(), 0, 0, base,
                                                     uint32_t(outFrequency)))
            return done(h, "orv_midi.so");
    if (uint32_t h = OpenWithDecoderAddons({"orv_ape.so", "orv_aac.so", "orv_alac.so", "orv_ac3.so",
                                            "orv_tta.so", "orv_adx.so", "orv_opus.so"},
                                           p, base, &addon))
        return done(h, addon);

    // CD audio, unless the door of the first drive is open.
    if (CdAvailable && Addon.CD_DoorIsOpen && !Addon.CD_DoorIsOpen(0)) {
        // A path that exists is opened as a file by the CD add-on. A missing one is read as a
        // track name and mapped to a drive index, where a negative index means no drive matched.
        if (PathKindOf(path) != TPathKind::Missing && Addon.CD_StreamCreateFile) {
            if (uint32_t h = Addon.CD_StreamCreateFile(p.constData(), base))
                return done(h, "orv_cd.so");
        } else if (Addon.CD_StreamCreate) {
            QString device;
            int track = 0;
            if (ParseCdTrackPath(path, &device, &track)) {
                const int drive = CdDriveIndex(device);
                if (drive >= 0)
                    if (uint32_t h = Addon.CD_StreamCreate(uint32_t(drive), uint32_t(track), base))
                        return done(h, "orv_cd.so");
            }
        }
    }
    OrvSetError(coreError);
    return 0;
}

TVideoStep VideoStepFor(const QString& path, int decodingMode) {
    // Example: a video file in converter mode gives None, so no decoder is left to take it.
    if (decodingMode == DecodeForConverter || !IsVideoFile(path)) return TVideoStep::None;
    return IsDvdFile(path) ? TVideoStep::Dvd : TVideoStep::Video;
}
