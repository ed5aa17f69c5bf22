/*
 * Runs a private PulseAudio daemon and its helpers as child processes for sound tests. Start makes
 * a temporary folder, points PULSE_RUNTIME_PATH, PULSE_STATE_PATH and PULSE_SERVER into it, spawns
 * the daemon with a null sink, and polls pactl until it answers. AddSink and StartRecording use
 * that server through PULSE_SERVER, so they only work after Start. fServer and fRecorder hold
 * child pids, or -1 when no child is held. Stop ends the recorder, then the daemon, then removes
 * the folder. AnalyseWav reads sox's stat report from a recorded file.
 */
#include "PulseTestServer.h"
#include "WaitUntil.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The child sends both standard output and standard error to the log file, or to /dev/null when
// none is given, and exits with 127 if exec fails. The parent gets the pid, or -1 if fork failed.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int fd =
        open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void StopChild(pid_t& pid, int sig) {
    // Resetting pid to -1 on every path turns a second call into a no-op, for example when the
    // destructor calls Stop after an explicit Stop.
    if (pid <= 0) return;
    kill(pid, sig);
    const pid_t child = pid;
    // Gives the child 2 s to exit, checking every 20 ms, before SIGKILL and a blocking wait.
    if (WaitUntil([child] { return waitpid(child, nullptr, WNOHANG) == child; },
                  std::chrono::seconds(2), std::chrono::milliseconds(20))) {
        pid = -1;
        return;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

int RunProgram(const char* const argv[], std::string* output) {
    int pipefd[2];
    // Both output streams of the child share one pipe; sox stat writes its report to standard
    // error, which AnalyseWav relies on.
    if (pipe(pipefd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        close(pipefd[1]);
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    // The parent closes its write end, or read would never see end of file. It reads everything
    // before waitpid so a chatty child cannot block on a full pipe.
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
        out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = out;
    // A child ended by a signal, like a failed pipe, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeTempFolder(const char* prefix) {
    std::string templ =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed; an
    // empty result means failure.
    if (!mkdtemp(templ.data())) return std::string();
    return templ;
}

void RemoveTree(const std::string& folder) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, and an empty name is skipped.
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

TPulseTestServer::~TPulseTestServer() {
    Stop();
}

bool TPulseTestServer::Start() {
    fDir = MakeTempFolder("orv-pulse-");
    if (fDir.empty()) {
        fError = "cannot create a temporary folder";
        return false;
    }
    const std::string runtime = fDir + "/runtime";
    std::filesystem::create_directories(runtime);
    setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
    setenv("PULSE_STATE_PATH", runtime.c_str(), 1);
    fServer =
        Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
               "--disable-shm=yes", "-L",
               std::string("module-null-sink sink_name=") + SinkName() + " rate=44100 channels=2",
               "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + fDir + "/native"},
              fDir + "/pulseaudio.log");
    // Set only after the spawn, so pactl, parec and the engine all reach the socket named above.
    setenv("PULSE_SERVER", ServerAddress().c_str(), 1);
    bool ended = false;
    const bool answered = WaitUntil(
        [&] {
            const char* argv[] = {"pactl", "info", nullptr};
            if (RunProgram(argv) == 0) return true;
            // A daemon that has already exited also ends the wait, so ended is checked before
            // answered.
            ended = waitpid(fServer, nullptr, WNOHANG) == fServer;
            return ended;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (ended) {
        fServer = -1;
        fError = "pulseaudio ended at start; see " + fDir + "/pulseaudio.log";
        return false;
    }
    if (answered) return true;
    fError = "pulseaudio did not answer within 10 s";
    return false;
}

void TPulseTestServer::Stop() {
    StopRecording();
    StopChild(fServer, SIGTERM);
    RemoveTree(fDir);
    fDir.clear();
}

bool TPulseTestServer::AddSink(const std::string& name) {
    const std::string sink = "sink_name=" + name;
    const char* argv[] = {"pactl", "load-module", "module-null-sink", sink.c_str(),
                          "rate=44100", "channels=2", nullptr};
    return RunProgram(argv) == 0;
}

bool TPulseTestServer::StartRecording(const std::string& wavFile, const std::string& sink) {
    // A monitor sometimes delivers nothing to the first client after the server started:
    // wait until data arrives, and start parec again when none comes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        StopRecording();
        // The old file is deleted so the size test sees only the new parec's output.
        std::filesystem::remove(wavFile);
        fRecorder = Spawn({"parec", "--device", sink + ".monitor",
                           "--rate=44100", "--channels=2", "--format=s16le", "--file-format=wav",
                           "--latency-msec=10", wavFile},
                          fDir + "/parec.log");
        if (fRecorder <= 0) return false;
        const bool delivers = WaitUntil(
            [&] {
                std::error_code ec;
                // 44 bytes of WAV header plus 4410 bytes of data; at 44100 Hz, 2 channels and 2
                // bytes per sample that is 25 ms of sound.
                return std::filesystem::file_size(wavFile, ec) > 44 + 4410 && !ec;
            },
            std::chrono::milliseconds(1500), std::chrono::milliseconds(20));
        if (delivers) return true;
    }
    fError = "parec records nothing from " + sink + ".monitor";
    return false;
}

void TPulseTestServer::StopRecording() {
    // SIGINT interrupts parec the way Ctrl+C would; StopChild kills it if it is still running
    // after 2 s.
    StopChild(fRecorder, SIGINT);
}

TSoxStats AnalyseWav(const std::string& wavFile, int channel, double start, double duration) {
    std::vector<std::string> args = {"sox", wavFile, "-n"};
    // "remix -" mixes every channel into one; 1 or 2 keeps only that channel.
    if (channel == 0)
        args.insert(args.end(), {"remix", "-"});
    else
        args.insert(args.end(), {"remix", std::to_string(channel)});
    args.push_back("trim");
    args.push_back(std::to_string(start));
    // start 0.5 and duration 1.0 give "trim 0.500000 1.000000", while a duration <= 0 leaves trim
    // running to the end.
    if (duration > 0) args.push_back(std::to_string(duration));
    args.push_back("stat");
    std::vector<const char*> argv;
    for (auto& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::string out;
    TSoxStats s;
    if (RunProgram(argv.data(), &out) != 0) return s;
    std::istringstream in(out);
    std::string line;
    // Parses whatever follows the first colon, so "Length (seconds):   1.000000" gives 1.0.
    auto value = [](const std::string& l) { return std::atof(l.substr(l.find(':') + 1).c_str()); };
    while (std::getline(in, line)) {
        if (line.rfind("RMS     amplitude", 0) == 0)
            s.rmsAmplitude = value(line);
        else if (line.rfind("Maximum amplitude", 0) == 0)
            s.maxAmplitude = value(line);
        else if (line.rfind("Rough   frequency", 0) == 0)
            s.roughFrequency = value(line);
        else if (line.rfind("Length (seconds)", 0) == 0)
            s.length = value(line);
    }
    // A failed run or a report with no length line leaves ok false, and any field never parsed
    // stays 0.
    s.ok = s.length > 0;
    return s;
}
