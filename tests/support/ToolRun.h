#pragma once
// Running orvessa-tool in a test as a user would: exit code, the whole output, and the JSON
// document that starts at the first bracket (standard error may hold text before it).
#include "PulseTestServer.h" // RunProgram

#include <QByteArray>
#include <QJsonDocument>
#include <string>
#include <vector>

struct TToolRun {
    int code;
    QJsonDocument json;
    std::string text;
};

inline TToolRun RunTool(std::vector<std::string> args) {
    args.insert(args.begin(), ORVESSA_BIN_DIR "/orvessa-tool");
    std::vector<const char*> argv;
    for (auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    TToolRun r;
    r.code = RunProgram(argv.data(), &r.text);
    const size_t at = r.text.find_first_of("[{");
    if (at != std::string::npos)
        r.json = QJsonDocument::fromJson(QByteArray::fromStdString(r.text.substr(at)));
    return r;
}
