/*
 * Runs the command-line tool: static TToolCommand objects in the command files fill a shared table
 * before main runs, and main picks an entry by the first one or two arguments and hands it the
 * rest. Results pass through ReadableJson, so strings carrying non-UTF-8 file-name bytes print
 * readably, and object values also gain a percent-encoded "_bytes" twin. Fail and UsageError share
 * one error line format and differ in exit code, and UsageError also lists every registered usage.
 */
#include "ToolCommand.h"
#include "FileNames.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>

namespace {
struct Entry {
    QString usage;
    TToolHandler handler;
};
// A function-local static is built on its first call, so registrations from static objects in
// other files work whatever order those files are initialised in.
std::map<QString, Entry>& commands() {
    static std::map<QString, Entry> table;
    return table;
}

void printUsage() {
    std::fputs("usage: orvessa-tool COMMAND [ARGS...]\ncommands:\n", stderr);
    // std::map keeps the entries sorted by name, so the usage list comes out in name order.
    for (const auto& [name, e] : commands())
        std::fprintf(stderr, "  %s\n", e.usage.toUtf8().constData());
}
} // namespace

TToolCommand::TToolCommand(const char* name, const char* usage, TToolHandler handler) {
    // A second registration under the same name replaces the first.
    commands()[QString::fromLatin1(name)] = {QString::fromUtf8(usage), std::move(handler)};
}

QString FileNameBytesText(const QString& name) {
    return QString::fromLatin1(FileNameBytes(name).toPercentEncoding("/"));
}

// Recurses through arrays and objects. Only strings with escaped bytes change, and numbers,
// booleans and null pass through untouched.
QJsonValue ReadableJson(const QJsonValue& value) {
    if (value.isString()) {
        const QString s = value.toString();
        return HasEscapedBytes(s) ? QJsonValue(DisplayFileName(s)) : value;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray()) out.append(ReadableJson(v));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            out[it.key()] = ReadableJson(it.value());
            // The test uses the original value, so the "_bytes" key holds the exact bytes and not
            // the display text.
            if (it.value().isString() && HasEscapedBytes(it.value().toString()))
                out[it.key() + "_bytes"] = FileNameBytesText(it.value().toString());
        }
        return out;
    }
    return value;
}

// A top-level array or object prints indented; any other value prints compactly on one line.
void PrintJson(const QJsonValue& raw) {
    const QJsonValue value = ReadableJson(raw);
    QJsonDocument doc;
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else if (value.isObject())
        doc = QJsonDocument(value.toObject());
    else {
        // Scalars: wrap to keep the output valid JSON, then unwrap the brackets.
        const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Drops the first and last character, the brackets: "x" becomes ["x"] and then prints as
        // "x".
        std::printf("%s\n", a.mid(1, a.size() - 2).constData());
        return;
    }
    const QByteArray text = doc.toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    // Flushes so the output is complete even if the process ends without flushing stdio.
    std::fflush(stdout);
}

int Fail(const QString& message) {
    std::fprintf(stderr, "orvessa-tool: %s\n", DisplayFileName(message).toUtf8().constData());
    return 1;
}

int UsageError(const QString& message) {
    std::fprintf(stderr, "orvessa-tool: %s\n", DisplayFileName(message).toUtf8().constData());
    printUsage();
    return 2;
}

bool TakeOption(QStringList& args, const QString& name, QString* value) {
    const qsizetype i = args.indexOf(name);
    // An option given last with no value after it counts as absent, and args stays unchanged.
    if (i < 0 || i + 1 >= args.size()) return false;
    *value = args[i + 1];
    // Removes the name and its value, so the handler's later checks see only the remaining
    // arguments.
    args.remove(i, 2);
    return true;
}

bool TakeFlag(QStringList& args, const QString& name) {
    // Removes only the first occurrence, so a repeated flag leaves the rest in args.
    return args.removeOne(name);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Arguments as the bytes they are: a file name that is not UTF-8 must still open.
    QStringList args;
    for (int i = 1; i < argc; ++i) args.append(FileNameFromBytes(argv[i]));
    if (args.isEmpty()) {
        printUsage();
        // Running with no command gives the usage exit code without a message line.
        return 2;
    }
    const QString name = args.takeFirst();
    // Two-word commands ("tags show", "playlist convert") are registered with their space.
    auto it = commands().end();
    // Tries the two-word form first: for "tags show x", if "tags show" is registered, "show" is
    // dropped and the handler gets ["x"]; otherwise "tags" is looked up and gets ["show", "x"].
    if (!args.isEmpty()) it = commands().find(name + " " + args.first());
    if (it != commands().end())
        args.removeFirst();
    else
        it = commands().find(name);
    if (it == commands().end()) return UsageError("unknown command: " + name);
    // The handler's return value becomes the process exit code.
    return it->second.handler(args);
}
