// orvessa-tool tags show / set / remove: the tag classes from the command line.
#include "CommonProc.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "OggVorbis.h"
#include "SafeFile.h"
#include "SafeRewrite.h"
#include "TagsLang.h"
#include "ToolCommand.h"
#include "WAVfile.h"
#include "WMATags.h"
#include "WMAfile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <map>

namespace {
using TFields = std::map<QString, QString>; // FIELD=VALUE pairs of "tags set"

// Raised for a field name or value the kind does not take (usage error).
struct TBadField {
    // The usage text shown to the user. Thrown out of a Set function, it is caught by tags set
    // before anything is saved.
    QString Message;
};

// Empty or blank text gives 0. Otherwise the trimmed text must be an unsigned number no greater
// than max, or TBadField is thrown. For example, " 7 " gives 7, while "300" with max 255 throws.
uint32_t number(const QString& field, const QString& text, uint32_t max) {
    bool ok = false;
    const uint value = text.trimmed().isEmpty() ? 0 : text.trimmed().toUInt(&ok);
    if (!text.trimmed().isEmpty() && (!ok || value > max))
        throw TBadField{QString("%1 takes a number from 0 to %2").arg(field).arg(max)};
    return value;
}

// The language text with its %s placeholder replaced by the file name.
QString cantRead(const QString& file) {
    return LangText(SCantReadFileTag).replace("%s", file);
}
QString cantSave(const QString& file) {
    // LastRewriteError is appended after a colon only when it has something to say.
    const QString why = LastRewriteError();
    return LangText(SCantSaveFileTag).replace("%s", file) + (why.isEmpty() ? "" : ": " + why);
}

// "does not exist", or what the path is when it is there but not a file.
QString notAFile(const QString& file) {
    // A missing path uses the language text. Any other path that is not a regular file is
    // described by its kind.
    const TPathKind kind = PathKindOf(file);
    if (kind == TPathKind::Missing) return LangText(SFileDoesNotExist).replace("%s", file);
    return QString("\"%1\" is %2, not a media file").arg(file, PathKindText(kind));
}

// ---- one reader/writer per kind ----
struct TKind {
    // Fills out with the fields as the class reads them; false with a message on failure.
    std::function<bool(const QString& file, QJsonObject& out, QString& error)> Show;
    // Applies FIELD=VALUE pairs and saves. It may throw TBadField for an unknown field or bad
    // value. Empty when the kind cannot be written.
    std::function<bool(const QString& file, const TFields& fields, QString& error)> Set;
    std::function<bool(const QString& file)> Remove; // empty: the kind cannot be written
};

QJsonObject id3v1Json(const TID3v1& t) {
    return {{"Exists", t.Exists()},   {"Version", t.Version()}, {"Title", t.Title()},
            {"Artist", t.Artist()},   {"Album", t.Album()},     {"Year", t.Year()},
            {"Comment", t.Comment()}, {"Track", t.Track()},     {"GenreID", t.GenreID()},
            {"Genre", t.Genre()}};
}

QJsonObject id3v2Json(const TID3v2& t) {
    return {{"Exists", t.Exists()},   {"VersionID", t.VersionID()},     {"Size", t.Size()},
            {"Title", t.Title()},     {"Artist", t.Artist()},           {"Album", t.Album()},
            {"Track", t.Track()},     {"TrackString", t.TrackString()}, {"Year", t.Year()},
            {"Genre", t.Genre()},     {"Comment", t.Comment()},         {"Composer", t.Composer()},
            {"Encoder", t.Encoder()}, {"Copyright", t.Copyright()},     {"Language", t.Language()},
            {"Link", t.Link()},       {"OrigArtist", t.OrigArtist()}};
}

// ExtraTag holds several entries separated by NUL characters; empty pieces are dropped, so
// "a\0\0b" gives ["a", "b"].
QJsonObject vorbisJson(const TOggVorbis& t) {
    QJsonArray extra;
    for (const QString& e : t.ExtraTag.split(QChar(0), Qt::SkipEmptyParts))
        extra << e;
    return {{"FileSize", t.FileSize()},
            {"ChannelModeID", t.ChannelModeID()},
            {"SampleRate", t.SampleRate()},
            {"BitRateNominal", t.BitRateNominal()},
            {"Samples", double(t.Samples())},
            {"ID3v2Size", t.ID3v2Size()},
            {"Duration", t.Duration()},
            {"BitRate", t.BitRate()},
            {"Valid", t.Valid()},
            {"StreamVersion", t.StreamVersion()},
            {"SerialNumber", double(t.SerialNumber())},
            {"Title", t.Title},
            {"Artist", t.Artist},
            {"Album", t.Album},
            {"Track", t.Track},
            {"Date", t.Date},
            {"Genre", t.Genre},
            {"Comment", t.Comment},
            {"Composer", t.Composer},
            {"Lyrics", t.Lyrics},
            {"URL", t.URL},
            {"Copyright", t.Copyright},
            {"Vendor", t.Vendor},
            {"ExtraTag", extra}};
}

QJsonObject wavJson(const TWAVfile& w) {
    return {{"Valid", w.Valid()},
            {"FormatID", w.FormatID()},
            {"Format", w.Format()},
            {"ChannelNumber", w.ChannelNumber()},
            {"ChannelMode", w.ChannelMode()},
            {"SampleRate", double(w.SampleRate())},
            {"BytesPerSecond", double(w.BytesPerSecond())},
            {"BlockAlign", w.BlockAlign()},
            {"BitsPerSample", w.BitsPerSample()},
            {"SampleNumber", w.SampleNumber()},
            {"HeaderSize", w.HeaderSize()},
            {"FileSize", double(w.FileSize())},
            {"Duration", w.Duration()}};
}

// The string fields of TTagsData by name, for showing and setting.
const std::pair<const char*, QString TTagsData::*> WmaTextFields[] = {
    {"Encoder", &TTagsData::Encoder},     {"Version", &TTagsData::Version},
    {"Genre", &TTagsData::Genre},         {"Author", &TTagsData::Author},
    {"Title", &TTagsData::Title},         {"Album", &TTagsData::Album},
    {"Composer", &TTagsData::Composer},   {"Url", &TTagsData::Url},
    {"Track", &TTagsData::Track},         {"Year", &TTagsData::Year},
    {"CopyRight", &TTagsData::CopyRight}, {"Comments", &TTagsData::Comments},
    {"Lyrics", &TTagsData::Lyrics}};

// Fields are applied in the map's sorted order by exact, case-sensitive name. An unknown name
// throws TBadField after the earlier fields have been set on target, but before the caller saves,
// so the file stays unchanged.
template <class T>
void applyFields(T& target, const TFields& fields,
                 const std::map<QString, std::function<void(T&, const QString&)>>& setters) {
    for (const auto& [name, value] : fields) {
        const auto it = setters.find(name);
        if (it == setters.end()) throw TBadField{"unknown field: " + name};
        it->second(target, value);
    }
}

// Built once on first use. Each entry holds Show, Set and Remove, and an empty Set or Remove is
// what tags set and tags remove check to reject a kind.
const std::map<QString, TKind>& kinds() {
    static const std::map<QString, TKind> table = {
        {"id3v1",
         {[](const QString& f, QJsonObject& out, QString& error) {
              TID3v1 t;
              // The comma expression stores the message in error and returns false.
              if (!t.ReadFromFile(f)) return error = cantRead(f), false;
              out = id3v1Json(t);
              return true;
          },
          [](const QString& f, const TFields& fields, QString& error) {
              TID3v1 t;
              // The read result is not checked. The fields are applied to whatever the read left
              // in t, and then saved.
              t.ReadFromFile(f);
              using S = std::function<void(TID3v1&, const QString&)>;
              applyFields<TID3v1>(
                  t, fields,
                  {{"Title", S([](TID3v1& t, const QString& v) { t.SetTitle(v); })},
                   {"Artist", S([](TID3v1& t, const QString& v) { t.SetArtist(v); })},
                   {"Album", S([](TID3v1& t, const QString& v) { t.SetAlbum(v); })},
                   {"Year", S([](TID3v1& t, const QString& v) { t.SetYear(v); })},
                   {"Comment", S([](TID3v1& t, const QString& v) { t.SetComment(v); })},
                   {"Track", S([](TID3v1& t, const QString& v) {
                        // number caps the value at 255, so the uint8_t cast keeps it whole.
                        t.SetTrack(uint8_t(number("Track", v, 255)));
                    })},
                   {"GenreID", S([](TID3v1& t, const QString& v) {
                        t.SetGenreID(uint8_t(number("GenreID", v, 255)));
                    })}});
              if (!t.SaveToFile(f)) return error = cantSave(f), false;
              return true;
          },
          [](const QString& f) { return TID3v1().RemoveFromFile(f); }}},
        {"id3v2",
         {[](const QString& f, QJsonObject& out, QString& error) {
              TID3v2 t;
              if (!t.ReadFromFile(f)) return error = cantRead(f), false;
              out = id3v2Json(t);
              return true;
          },
          [](const QString& f, const TFields& fields, QString& error) {
              TID3v2 t;
              t.ReadFromFile(f);
              using S = std::function<void(TID3v2&, const QString&)>;
              // Turns a member-function setter into an S, so each text field needs one line in the
              // table.
              auto text = [](void (TID3v2::*setter)(const QString&)) {
                  return S([setter](TID3v2& t, const QString& v) { (t.*setter)(v); });
              };
              applyFields<TID3v2>(t, fields,
                                  {{"Title", text(&TID3v2::SetTitle)},
                                   {"Artist", text(&TID3v2::SetArtist)},
                                   {"Album", text(&TID3v2::SetAlbum)},
                                   {"Year", text(&TID3v2::SetYear)},
                                   {"Genre", text(&TID3v2::SetGenre)},
                                   {"Comment", text(&TID3v2::SetComment)},
                                   {"Composer", text(&TID3v2::SetComposer)},
                                   {"Encoder", text(&TID3v2::SetEncoder)},
                                   {"Copyright", text(&TID3v2::SetCopyright)},
                                   {"Language", text(&TID3v2::SetLanguage)},
                                   {"Link", text(&TID3v2::SetLink)},
                                   {"OrigArtist", text(&TID3v2::SetOrigArtist)},
                                   {"Track", S([](TID3v2& t, const QString& v) {
                                        // Capped at 65535 so the uint16_t cast keeps the value
                                        // whole.
                                        t.SetTrack(uint16_t(number("Track", v, 65535)));
                                    })}});
              if (!t.SaveToFile(f)) return error = cantSave(f), false;
              return true;
          },
          [](const QString& f) { return TID3v2().RemoveFromFile(f); }}},
        {"vorbis",
         {[](const QString& f, QJsonObject& out, QString& error) {
              TOggVorbis t;
              if (!t.ReadFromFile(f)) return error = cantRead(f), false;
              out = vorbisJson(t);
              return true;
          },
          [](const QString& f, const TFields& fields, QString& error) {
              TOggVorbis t;
              // Here a failed read stops the write before any field is applied.
              if (!t.ReadFromFile(f)) return error = cantRead(f), false;
              using S = std::function<void(TOggVorbis&, const QString&)>;
              // Wraps a pointer to a QString member, since Vorbis fields are set by plain
              // assignment.
              auto text = [](QString TOggVorbis::*field) {
                  return S([field](TOggVorbis& t, const QString& v) { t.*field = v; });
              };
              applyFields<TOggVorbis>(t, fields,
                                      {{"Title", text(&TOggVorbis::Title)},
                                       {"Artist", text(&TOggVorbis::Artist)},
                                       {"Album", text(&TOggVorbis::Album)},
                                       {"Date", text(&TOggVorbis::Date)},
                                       {"Genre", text(&TOggVorbis::Genre)},
                                       {"Comment", text(&TOggVorbis::Comment)},
                                       {"Composer", text(&TOggVorbis::Composer)},
                                       {"Lyrics", text(&TOggVorbis::Lyrics)},
                                       {"URL", text(&TOggVorbis::URL)},
                                       {"Copyright", text(&TOggVorbis::Copyright)},
                                       {"Track", S([](TOggVorbis& t, const QString& v) {
                                            t.Track = uint16_t(number("Track", v, 65535));
                                        })}});
              if (!t.SaveTag(f)) return error = cantSave(f), false;
              return true;
          },
          [](const QString& f) { return TOggVorbis().ClearTag(f); }}},
        {"wma",
         {[](const QString& f, QJsonObject& out, QString& error) {
              TWMAfile w;
              TTagsData d;
              if (!w.ReadFromFile(f)) return error = cantRead(f), false;
              // ReadWMATags fills error itself, so no message is built here.
              if (!ReadWMATags(f, d, &error)) return false;
              out = {{"Valid", w.Valid()},
                     {"FileSize", w.FileSize()},
                     {"ChannelModeID", w.ChannelModeID()},
                     {"SampleRate", w.SampleRate()},
                     {"BitRate", double(d.BitRate)},
                     {"Duration", double(d.Duration)},
                     {"Filesize", double(d.Filesize)},
                     {"VBR", d.VBR}};
              // The text fields come from the same WmaTextFields table that Set matches names
              // against.
              for (const auto& [name, field] : WmaTextFields)
                  out[name] = d.*field;
              return true;
          },
          [](const QString& f, const TFields& fields, QString& error) {
              TTagsData d;
              if (!ReadWMATags(f, d, &error)) return false;
              // Each name is matched against WmaTextFields, with Version excluded, so it can be
              // shown but not set. Values are trimmed. A name that matches nothing throws
              // TBadField before WriteWMATags runs.
              for (const auto& [name, value] : fields) {
                  bool known = false;
                  for (const auto& [fieldName, field] : WmaTextFields)
                      if (name == fieldName && name != "Version") {
                          d.*field = value.trimmed();
                          known = true;
                      }
                  if (!known) throw TBadField{"unknown field: " + name};
              }
              return WriteWMATags(f, d, &error);
          },
          [](const QString& f) { return WriteWMATags(f, TTagsData{}); }}},
        {"wav",
         {[](const QString& f, QJsonObject& out, QString& error) {
              // Show only. Set and Remove are left empty, so tags set and tags remove turn wav
              // away as a usage error.
              TWAVfile w;
              if (!w.ReadFromFile(f)) return error = cantRead(f), false;
              out = wavJson(w);
              return true;
          },
          {},
          {}}},
    };
    return table;
}

// The kind given with --kind, or the one of the file's extension.
bool takeKind(QStringList& args, const QString& file, QString* kind) {
    // An explicit --kind must be a key of the table. Otherwise the extension decides: .mp1, .mp2
    // and .mp3 map to id3v2, so id3v1 is reachable only through --kind. An unknown extension
    // returns false.
    if (TakeOption(args, "--kind", kind)) return kinds().count(*kind) > 0;
    const QString ext = LowerExt(file);
    if (ext == ".mp1" || ext == ".mp2" || ext == ".mp3")
        *kind = "id3v2";
    else if (ext == ".ogg")
        *kind = "vorbis";
    else if (ext == ".wma")
        *kind = "wma";
    else if (ext == ".wav")
        *kind = "wav";
    else
        return false;
    return true;
}

// The path must be a regular file before the kind's reader runs. The file and kind keys are added
// after the reader's fields.
int show(const QString& file, const QString& kind) {
    QJsonObject out;
    QString error;
    if (PathKindOf(file) != TPathKind::Regular) return Fail(notAFile(file));
    if (!kinds().at(kind).Show(file, out, error)) return Fail(error);
    out["file"] = file;
    out["kind"] = kind;
    PrintJson(out);
    return 0;
}

// Used only in usage texts; it lists the keys of the kinds table.
const char* const KindList = "id3v1|id3v2|vorbis|wma|wav";

TToolCommand tagsShow("tags show", "tags show FILE [--kind id3v1|id3v2|vorbis|wma|wav]",
                      [](const QStringList& arguments) {
                          QStringList args = arguments;
                          QString kind;
                          if (args.isEmpty()) return UsageError("tags show needs a file");
                          const QString file = args.takeFirst();
                          // Arguments left over after the file and --kind are also a usage error.
                          if (!takeKind(args, file, &kind) || !args.isEmpty())
                              return UsageError(QString("tags show FILE --kind ") + KindList);
                          return show(file, kind);
                      });

TToolCommand tagsSet("tags set", "tags set FILE --kind K FIELD=VALUE...",
                     [](const QStringList& arguments) {
                         QStringList args = arguments;
                         QString kind;
                         if (args.isEmpty()) return UsageError("tags set needs a file");
                         const QString file = args.takeFirst();
                         // Unlike tags show, the kind must be given; the extension is never used
                         // here.
                         if (!TakeOption(args, "--kind", &kind) || !kinds().count(kind))
                             return UsageError(QString("tags set needs --kind ") + KindList);
                         if (!kinds().at(kind).Set)
                             return UsageError(kind + " has no fields to write");
                         TFields fields;
                         for (const QString& a : args) {
                             // Split at the first '=', so the value may contain '='. For example,
                             // "Title=a=b" sets Title to "a=b". An index of 0 or less rejects both
                             // a missing '=' and an empty name, and a repeated field keeps its
                             // last value.
                             const qsizetype eq = a.indexOf('=');
                             if (eq <= 0) return UsageError("expected FIELD=VALUE, got: " + a);
                             fields[a.left(eq)] = a.mid(eq + 1);
                         }
                         if (fields.empty())
                             return UsageError("tags set needs at least one FIELD=VALUE");
                         // Checked only after all arguments parse, so usage errors are reported
                         // first.
                         if (PathKindOf(file) != TPathKind::Regular)
                             return Fail(notAFile(file));
                         QString error;
                         // A TBadField thrown from inside Set comes before any save, so a bad
                         // field leaves the file as it was and is reported as a usage error.
                         try {
                             if (!kinds().at(kind).Set(file, fields, error))
                                 return Fail(error.isEmpty() ? cantSave(file) : error);
                         } catch (const TBadField& bad) {
                             return UsageError(bad.Message);
                         }
                         // On success the tag is read back from the file and printed, showing what
                         // was actually stored.
                         return show(file, kind);
                     });

TToolCommand
    tagsRemove("tags remove", "tags remove FILE --kind K", [](const QStringList& arguments) {
        QStringList args = arguments;
        QString kind;
        if (args.isEmpty()) return UsageError("tags remove needs a file");
        const QString file = args.takeFirst();
        if (!TakeOption(args, "--kind", &kind) || !kinds().count(kind) || !args.isEmpty())
            return UsageError(QString("tags remove needs --kind ") + KindList);
        if (!kinds().at(kind).Remove) return UsageError(kind + " has no tag to remove");
        if (PathKindOf(file) != TPathKind::Regular) return Fail(notAFile(file));
        // The failure text gets the same LastRewriteError suffix as cantSave.
        if (!kinds().at(kind).Remove(file)) {
            const QString why = LastRewriteError();
            return Fail(LangText(SCantRemoveFileTag).replace("%s", file) +
                        (why.isEmpty() ? "" : ": " + why));
        }
        PrintJson(QJsonObject{{"file", file}, {"kind", kind}, {"removed", true}});
        return 0;
    });
} // namespace
