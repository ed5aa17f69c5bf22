#pragma once
// Named texts. Every text the user sees is a language constant: a name and its English
// default. Code asks for a constant and gets the text of the current language, or English.
//
//   ORV_LANG(SFileNotFound, "File not found");
//   QMessageBox::warning(this, LangText(SError), LangText(SFileNotFound));

#include <QString>

struct TLangConst {
    const char* Name;
    const char* English;
    TLangConst(const char* name, const char* english); // registers the default by name
};

// Declares a constant in a header; each constant is defined once for the whole program.
#define ORV_LANG(ident, english)                                                                   \
    inline const TLangConst ident {                                                                \
#ident, english                                                                            \
    }

// The text of a constant in the current language.
QString LangText(const TLangConst& c);
// The text of a constant given by its name ("" when no such constant is known).
QString LangTextByName(const QString& name);
// A label that may name a constant: "@SName" gives that constant's text, anything else
// is returned as it stands.
QString ResolveLabel(const QString& label);
