#include "WMATags.h"
#include "FileNames.h"
#include "SafeFile.h"

#include "SafeRewrite.h"
#include "TagsLang.h"

#include <QFile>
#include <QFileInfo>
#include <taglib/asffile.h>
#include <taglib/asftag.h>

namespace {
TagLib::String toTag(const QString& s) {
    return TagLib::String(s.toUtf8().toStdString(), TagLib::String::UTF8);
}
QString fromTag(const TagLib::String& s) {
    return QString::fromStdString(s.to8Bit(true));
}

#ifdef _WIN32
const wchar_t* nativeName(const QString& f) {
    return reinterpret_cast<const wchar_t*>(f.utf16());
}
#define ORV_TAGLIB_NAME(f) nativeName(f)
#else
#define ORV_TAGLIB_NAME(f) FileNameBytes(f).constData()
#endif

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

QString missingFileText(const QString& fileName) {
    return LangText(SWMAFileDoesntExist).replace("%S", fileName);
}

// The record's string fields by their attribute names, in the order they are written.
struct TNamedField {
    const char* Name;
    QString TTagsData::*Field;
};
const TNamedField WrittenFields[] = {
    {"WM/EncodedBy", &TTagsData::Encoder}, {"WM/Genre", &TTagsData::Genre},
    {"Author", &TTagsData::Author},        {"WM/Composer", &TTagsData::Composer},
    {"Title", &TTagsData::Title},          {"WM/AlbumTitle", &TTagsData::Album},
    {"WM/Year", &TTagsData::Year},         {"WM/TrackNumber", &TTagsData::Track},
    {"WM/URL", &TTagsData::Url},           {"Copyright", &TTagsData::CopyRight},
    {"Description", &TTagsData::Comments}, {"WM/Lyrics", &TTagsData::Lyrics}};

// The content description object stores each of its four texts with a 16-bit byte count
// that includes the UTF-16 terminator. Other attributes go, when longer than an extended
// content descriptor can hold, to the metadata library object, whose count is 32 bits.
constexpr qsizetype DescribedLimit = (0xFFFF / 2) - 1;
constexpr qsizetype AttributeLimit = (qsizetype(0x7FFFFFFF) / 2) - 1;
qsizetype LimitOf(const char* name) {
    const QString upper = QString::fromLatin1(name).toUpper();
    return upper == "TITLE" || upper == "AUTHOR" || upper == "COPYRIGHT" || upper == "DESCRIPTION"
               ? DescribedLimit
               : AttributeLimit;
}

// Attributes read as text, by upper-case name.
const TNamedField ReadFields[] = {
    {"WM/ENCODEDBY", &TTagsData::Encoder}, {"WMFSDKVERSION", &TTagsData::Version},
    {"WM/GENRE", &TTagsData::Genre},       {"AUTHOR", &TTagsData::Author},
    {"TITLE", &TTagsData::Title},          {"WM/ALBUMTITLE", &TTagsData::Album},
    {"WM/COMPOSER", &TTagsData::Composer}, {"WM/ALBUMARTIST", &TTagsData::Composer},
    {"WM/URL", &TTagsData::Url},           {"WM/YEAR", &TTagsData::Year},
    {"WM/TRACKNUMBER", &TTagsData::Track}, {"DESCRIPTION", &TTagsData::Comments},
    {"WM/LYRICS", &TTagsData::Lyrics},     {"COPYRIGHT", &TTagsData::CopyRight}};
} // namespace

bool ReadWMATags(const QString& fileName, TTagsData& data, QString* error) {
    if (PathKindOf(fileName) != TPathKind::Regular) {
        setError(error, missingFileText(fileName));
        return false;
    }
    data = TTagsData{};
    TagLib::ASF::File file(ORV_TAGLIB_NAME(fileName), true, TagLib::AudioProperties::Average);
    if (!file.isValid() || !file.tag()) {
        setError(error, LangText(SWMACouldNotLoad));
        return false;
    }
    TagLib::ASF::Tag* tag = file.tag();
    for (const auto& [key, list] : tag->attributeListMap()) {
        if (list.isEmpty()) continue;
        const TagLib::ASF::Attribute& a = list.front();
        const QString name = fromTag(key).toUpper();
        switch (a.type()) {
        case TagLib::ASF::Attribute::UnicodeType:
            for (const TNamedField& f : ReadFields)
                if (name == f.Name) data.*f.Field = fromTag(a.toString());
            break;
        case TagLib::ASF::Attribute::BoolType:
            if (name == "ISVBR") data.VBR = a.toBool() != 0;
            break;
        case TagLib::ASF::Attribute::DWordType:
            // A numeric track would otherwise read empty and be deleted by the next save.
            if (name == "WM/TRACKNUMBER")
                data.Track = QString::number(a.toUInt());
            else if (name == "BITRATE")
                data.BitRate = a.toUInt();
            break;
        case TagLib::ASF::Attribute::QWordType:
            if (name == "FILESIZE")
                data.Filesize = int64_t(a.toULongLong());
            else if (name == "DURATION")
                data.Duration = int64_t(a.toULongLong() / 10000);
            break;
        default:
            break;
        }
    }
    // The content description object holds these four; attributes of the same names, as
    // some writers add, count only when it is empty.
    for (auto [field, value] : {std::pair{&TTagsData::Title, tag->title()},
                                {&TTagsData::Author, tag->artist()},
                                {&TTagsData::CopyRight, tag->copyright()},
                                {&TTagsData::Comments, tag->comment()}})
        if (!value.isEmpty()) data.*field = fromTag(value);
    // What the Windows runtime reports from the header, TagLib gives as properties.
    if (const TagLib::ASF::Properties* p = file.audioProperties()) {
        if (data.BitRate == 0) data.BitRate = uint32_t(p->bitrate()) * 1000;
        if (data.Duration == 0) data.Duration = p->lengthInMilliseconds();
    }
    if (data.Filesize == 0) data.Filesize = FileStampOf(fileName).Size;
    return true;
}

QString CheckWMAValues(const TTagsData& data) {
    for (const TNamedField& f : WrittenFields) {
        const qsizetype limit = LimitOf(f.Name);
        if ((data.*f.Field).size() > limit)
            return LangText(SWMAValueTooLong)
                .replace("%s", QString::fromLatin1(f.Name))
                .replace("%d", QString::number(limit));
    }
    return {};
}

bool WriteWMATags(const QString& fileName, const TTagsData& data, QString* error) {
    if (PathKindOf(fileName) != TPathKind::Regular) {
        setError(error, missingFileText(fileName));
        return false;
    }
    // Checked before anything is written: TagLib would store a too-long length modulo
    // 65536 and leave a file whose header no reader can parse.
    if (const QString tooLong = CheckWMAValues(data); !tooLong.isEmpty()) {
        setError(error, tooLong);
        return false;
    }
    bool opened = true;
    const bool ok = RewriteThroughTemp(fileName, [&](QFile& original, QFile& temp, const QString& tempName) {
        if (!CopyFileRange(original, 0, -1, temp) || !temp.flush()) return false;
        TagLib::ASF::File file(ORV_TAGLIB_NAME(tempName), false);
        if (!file.isValid() || !file.tag()) {
            opened = false;
            return false;
        }
        TagLib::ASF::Tag* tag = file.tag();
        for (const TNamedField& f : WrittenFields) {
            const QString value = data.*f.Field;
            const QString upper = QString::fromLatin1(f.Name).toUpper();
            if (upper == "TITLE")
                tag->setTitle(toTag(value));
            else if (upper == "AUTHOR")
                tag->setArtist(toTag(value));
            else if (upper == "COPYRIGHT")
                tag->setCopyright(toTag(value));
            else if (upper == "DESCRIPTION")
                tag->setComment(toTag(value));
            // Attribute names are matched without regard to case, as the format's editor does.
            TagLib::String existing = f.Name;
            for (const auto& entry : tag->attributeListMap())
                if (fromTag(entry.first).toUpper() == upper) existing = entry.first;
            const bool described = upper == "TITLE" || upper == "AUTHOR" || upper == "COPYRIGHT" ||
                                   upper == "DESCRIPTION";
            // A described field lives in the content description; a stale attribute copy
            // of it would hide the new value from other readers.
            if (value.isEmpty() || described)
                tag->removeItem(existing);
            else
                tag->setAttribute(existing, TagLib::ASF::Attribute(toTag(value)));
        }
        return file.save();
    });
    if (!ok) {
        const QString why = LastRewriteError();
        setError(error, opened ? LangText(SCantSaveFileTag).replace("%s", DisplayFileName(fileName)) +
                                     (why.isEmpty() ? "" : ": " + why)
                               : LangText(SWMACouldNotLoad));
    }
    return ok;
}
