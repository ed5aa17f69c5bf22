// The log procedure and its default. Messages may come from any engine thread (decoding,
// mixing, downloads, recording) and from add-on modules.

#include "EngineLog.h"
#include "Engine.h"
#include "ThreadAnnotations.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

TMutex gLogMutex;
TOrvLogProc gProc GUARDED_BY(gLogMutex) = nullptr;
void* gUser GUARDED_BY(gLogMutex) = nullptr;
// Set while this thread runs the log procedure (and so holds gLogMutex).
thread_local bool tInProc = false;

void WriteStandardError(const std::string& text) {
    const std::string line = "Orvessa: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// One line: line ends inside a library's message would break the reader's lines apart.
std::string OneLine(const char* text) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

} // namespace

ORV_API void OrvSetLogProc(TOrvLogProc proc, void* user) NO_THREAD_SAFETY_ANALYSIS {
    if (tInProc) { // from inside the procedure: this thread holds the lock already
        gProc = proc;
        gUser = user;
        return;
    }
    TLock lock(gLogMutex);
    gProc = proc;
    gUser = user;
}

ORV_API void OrvLogMessage(const char* text) NO_THREAD_SAFETY_ANALYSIS {
    if (!text) return;
    const std::string line = OneLine(text);
    if (tInProc) { // the procedure logs itself: no second lock, straight to standard error
        WriteStandardError(line);
        return;
    }
    // The lock is held through the call, so that once OrvSetLogProc returns the old
    // procedure is not running anywhere and its user data may go.
    TLock lock(gLogMutex);
    if (!gProc) {
        WriteStandardError(line);
        return;
    }
    tInProc = true;
    gProc(line.c_str(), gUser);
    tInProc = false;
}

void LogLine(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    OrvLogMessage(buf);
}
