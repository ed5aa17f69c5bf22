/*
 * Runs a private Icecast server on loopback and an ffmpeg source that feeds it a two-channel tone,
 * each as a child process whose output goes to a log in one temporary folder. Start fixes the
 * order: stop whatever runs, check the programs, make the folder and passwords, make a certificate
 * if TLS is asked for, then StartServer (pick ports, write the configuration, spawn, poll the
 * status page) and, once that answers, StartSource (spawn ffmpeg, poll until the mount is listed).
 * The folder, ports, passwords and both pids are shared by all methods, and Stop kills both
 * children and removes the folder.
 */
#include "IcecastServer.h"

#include "PulseTestServer.h" // MakeTempFolder, RemoveTree, RunProgram
#include "WaitUntil.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Installed icecast2 web and admin files; the configuration points the server at them, and Missing
// requires status-json.xsl here because every readiness check polls it.
constexpr const char* kWebRoot = "/usr/share/icecast2/web";
constexpr const char* kAdminRoot = "/usr/share/icecast2/admin";

// Searches PATH as a shell would, falling back to /usr/bin:/bin when PATH is unset, and skips
// empty entries; an empty result means not found. execv needs this full path because it does no
// PATH search.
std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string full = dir + "/" + name;
        if (!dir.empty() && access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

std::string RandomPassword() {
    std::random_device rd;
    std::string s;
    for (int i = 0; i < 20; ++i)
        s.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[rd() % 36]);
    return s;
}

// Binding port 0 lets the kernel pick a free loopback port, which is read back and released. It
// stays free only until someone else binds it, which is why Start retries; 0 means no port could
// be had.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The unprivileged account the server runs as when we are root (icecast refuses root).
struct TAccount {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};
// Without root the server runs as the current user (drop stays false); as root it runs as nobody,
// and if there is no such account drop stays false as well.
TAccount ServerAccount() {
    TAccount a;
    if (geteuid() != 0) return a;
    if (const passwd* pw = getpwnam("nobody")) {
        a.drop = true;
        a.uid = pw->pw_uid;
        a.gid = pw->pw_gid;
    }
    return a;
}

// Starts a program with its output in logFile. The child dies with the thread that started
// it, so a crashed test leaves no server behind; for that the account is changed here,
// before exec, rather than by the server itself (which would clear the death signal).
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile,
            const TAccount& account) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken before fork so the child can tell whether its parent already died before the death
    // signal was armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Groups and group id must change before setuid, since afterwards the child may no longer
    // change them; a failure ends the child with 126.
    if (account.drop &&
        (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0))
        _exit(126);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no signal would ever come, so the child leaves
    // with 125 instead.
    if (getppid() != parent) _exit(125);
    // Standard input reads /dev/null, and standard output and error both go to the log file, which
    // Error and StartServer later read back.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed.
    _exit(127);
}

// Kills with SIGKILL and reaps, then sets pid to -1 so a second call, or one on a never-started
// child, does nothing.
void KillChild(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Non-blocking check: true when there is no child or it has been reaped (pid then becomes -1),
// false while it still runs.
bool Exited(pid_t& pid) {
    if (pid <= 0) return true;
    if (waitpid(pid, nullptr, WNOHANG) != pid) return false;
    pid = -1;
    return true;
}

// Keeps at most about 1 MiB of the body, one chunk past that limit at worst, but always reports n
// as taken so curl does not abort a large reply.
size_t Collect(char* data, size_t, size_t n, void* out) {
    auto* s = static_cast<std::string*>(out);
    if (s->size() < 1024 * 1024) s->append(data, n);
    return n;
}

// GET with a short time limit; the HTTP code, or 0 when there was no answer. `verify`
// off takes any certificate (only to see that the server speaks TLS at all).
long HttpGet(const std::string& url, const std::string& userPassword, std::string* body,
             bool verify = true) {
    // A function-local static, so curl_global_init runs once; if it failed, every call answers 0.
    static const bool inited = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* c = inited ? curl_easy_init() : nullptr;
    if (!c) return 0;
    body->clear();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its timeouts, since the tests run several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 2000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, long(verify));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    if (!userPassword.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERPWD, userPassword.c_str());
    }
    long code = 0;
    // On any transfer failure, such as no answer within 2 s, code stays 0.
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(c);
    return code;
}

// The last bytes of a file, or all of it when shorter; a missing file gives an empty string.
std::string Tail(const std::string& file, size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return s.size() > bytes ? s.substr(s.size() - bytes) : s;
}

} // namespace

TIcecastServer::~TIcecastServer() {
    Stop();
}

// Checks in this order, so only the first missing piece is reported.
std::string TIcecastServer::Missing() {
    if (FindProgram("icecast2").empty()) return "icecast2 is not installed";
    if (FindProgram("ffmpeg").empty()) return "ffmpeg is not installed";
    if (access((std::string(kWebRoot) + "/status-json.xsl").c_str(), R_OK) != 0)
        return std::string("icecast2 has no ") + kWebRoot + "/status-json.xsl";
    return {};
}

std::string TIcecastServer::Mount() const {
    // The mount name follows the format; the source publishes to it and the readiness check
    // searches for it.
    return fOptions.format == TIcecastFormat::Ogg ? "/live.ogg" : "/live.mp3";
}

std::string TIcecastServer::MountUrl() const {
    return "http://127.0.0.1:" + std::to_string(fPort) + Mount();
}

std::string TIcecastServer::TlsMountUrl() const {
    return "https://127.0.0.1:" + std::to_string(fTlsPort) + Mount();
}

// Logs are appended only while the folder exists; after Stop only the message itself remains.
std::string TIcecastServer::Error() const {
    std::string s = fError;
    if (!fDir.empty()) {
        s += "\n--- server log ---\n" + Tail(fDir + "/error.log", 2000);
        s += "\n--- source output ---\n" + Tail(fDir + "/source.log", 2000);
    }
    return s;
}

bool TIcecastServer::Start(const TIcecastOptions& options) {
    Stop();
    fOptions = options;
    fError.clear();
    // Start refuses early, before any folder is made, so nothing needs cleaning up on this path.
    if (!Missing().empty()) {
        fError = Missing();
        return false;
    }
    fDir = MakeTempFolder("orv-icecast-");
    if (fDir.empty()) {
        fError = "no temporary folder";
        return false;
    }
    const TAccount account = ServerAccount();
    // The server writes its logs here as that account; nobody else may read the passwords.
    chmod(fDir.c_str(), 0700);
    if (account.drop && chown(fDir.c_str(), account.uid, account.gid) != 0) {
        fError = "cannot hand the folder to the server's account";
        return false;
    }
    fSourcePassword = RandomPassword();
    fAdminPassword = RandomPassword();
    // The certificate must exist before WriteConfig names it in the configuration.
    if (fOptions.tls && !MakeCertificate()) return false;
    // A port picked now may be taken before the server binds it: then try another.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (StartServer()) return StartSource();
    return false;
}

bool TIcecastServer::MakeCertificate() {
    const std::string key = fDir + "/tls.key", cert = fDir + "/tls.crt";
    const char* const argv[] = {
        "openssl",  "req",           "-x509",   "-newkey",
        "rsa:2048", "-nodes",        "-keyout", key.c_str(),
        "-out",     cert.c_str(),    "-days",   "1",
        "-subj",    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
        nullptr};
    std::string output;
    if (FindProgram("openssl").empty() || RunProgram(argv, &output) != 0) {
        fError = "cannot make a certificate with openssl: " + output;
        return false;
    }
    // The server wants the certificate and its key in one file.
    std::ofstream pem(fDir + "/tls.pem");
    // Certificate first, then key, into the single file the configuration names.
    pem << std::ifstream(cert).rdbuf() << std::ifstream(key).rdbuf();
    pem.close();
    const TAccount account = ServerAccount();
    // Holds the private key, so only its owner may read it; as root that owner becomes the
    // server's account.
    chmod((fDir + "/tls.pem").c_str(), 0600);
    if (!pem.good() ||
        (account.drop && chown((fDir + "/tls.pem").c_str(), account.uid, account.gid) != 0)) {
        fError = "cannot write the certificate file";
        return false;
    }
    return true;
}

bool TIcecastServer::WriteConfig() {
    const std::string file = fDir + "/icecast.xml";
    std::ofstream out(file);
    out << "<icecast>\n"
           "  <location>loopback</location><admin>nobody@localhost</admin>\n"
           "  <hostname>127.0.0.1</hostname>\n"
           "  <limits><clients>200</clients><sources>2</sources>\n"
           "    <header-timeout>5</header-timeout><source-timeout>5</source-timeout>\n"
           "    <burst-size>"
        << (fOptions.burst ? 65536 : 0)
        << "</burst-size></limits>\n"
           "  <authentication>\n"
           "    <source-password>"
        << fSourcePassword
        << "</source-password>\n"
           "    <relay-password>"
        << RandomPassword()
        << "</relay-password>\n"
           "    <admin-user>admin</admin-user><admin-password>"
        << fAdminPassword
        << "</admin-password>\n"
           "  </authentication>\n"
           "  <listen-socket><port>"
        << fPort << "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n";
    if (fOptions.tls)
        out << "  <listen-socket><port>" << fTlsPort
            << "</port><bind-address>127.0.0.1</bind-address><ssl>1</ssl></listen-socket>\n";
    out << "  <fileserve>1</fileserve>\n"
           "  <paths>\n"
           "    <basedir>"
        << fDir << "</basedir><logdir>" << fDir << "</logdir>\n"
        << "    <webroot>" << kWebRoot << "</webroot><adminroot>" << kAdminRoot
        << "</adminroot>\n"
           "    <pidfile>"
        << fDir << "/icecast.pid</pidfile>\n";
    if (fOptions.tls) out << "    <ssl-certificate>" << fDir << "/tls.pem</ssl-certificate>\n";
    out << "  </paths>\n"
           "  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>\n"
           "    <loglevel>3</loglevel></logging>\n"
           "  <security><chroot>0</chroot></security>\n"
           "</icecast>\n";
    out.close();
    const TAccount account = ServerAccount();
    chmod(file.c_str(), 0600);
    // False when writing failed or the file could not be handed to the server's account.
    return out.good() && (!account.drop || chown(file.c_str(), account.uid, account.gid) == 0);
}

bool TIcecastServer::StartServer() {
    fPort = FreeLoopbackPort();
    fTlsPort = 0;
    // Up to ten tries for a TLS port distinct from the plain one; both stay 0 when TLS is off.
    for (int i = 0; fOptions.tls && i < 10 && (!fTlsPort || fTlsPort == fPort); ++i)
        fTlsPort = FreeLoopbackPort();
    // Port failures share this message with a failed configuration write.
    if (!fPort || (fOptions.tls && (!fTlsPort || fTlsPort == fPort)) || !WriteConfig()) {
        fError = "cannot write the server configuration";
        return false;
    }
    fServer = Spawn({FindProgram("icecast2"), "-c", fDir + "/icecast.xml"}, fDir + "/server.log",
                    ServerAccount());
    std::string body;
    bool exited = false;
    // Polls every 50 ms for up to 10 s; the lambda also returns true when the server exits, and
    // exited tells the two cases apart.
    const bool answers = WaitUntil(
        [&] {
            if ((exited = Exited(fServer))) return true;
            return HttpGet("http://127.0.0.1:" + std::to_string(fPort) + "/status-json.xsl", "",
                           &body) == 200 &&
                   (!fOptions.tls ||
                    HttpGet("https://127.0.0.1:" + std::to_string(fTlsPort) + "/status-json.xsl",
                            "", &body, false) == 200);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (exited) {
        fError = "icecast2 exited at start:\n" + Tail(fDir + "/server.log", 2000);
        return false;
    }
    if (answers) return true;
    fError = "icecast2 did not answer within 10 s";
    // A server that never answered is killed so the next attempt starts with no stray process.
    KillChild(fServer);
    return false;
}

bool TIcecastServer::StartSource() {
    char tone[160];
    // aevalsrc takes one expression per channel, separated by '|': each a 0.5-amplitude sine, at
    // 44100 Hz stereo.
    std::snprintf(tone, sizeof tone,
                  "aevalsrc=0.5*sin(2*PI*%g*t)|0.5*sin(2*PI*%g*t):s=44100:c=stereo", kLeftHz,
                  kRightHz);
    // The source logs in as user source with this run's password, embedded in the URL.
    const std::string target =
        "icecast://source:" + fSourcePassword + "@127.0.0.1:" + std::to_string(fPort) + Mount();
    const bool ogg = fOptions.format == TIcecastFormat::Ogg;
    // clang-format off
    const std::vector<std::string> args = {
        FindProgram("ffmpeg"), "-nostdin", "-hide_banner", "-loglevel", "error", "-re",
        "-f", "lavfi", "-i", tone,
        "-c:a", ogg ? "libvorbis" : "libmp3lame", ogg ? "-q:a" : "-b:a", ogg ? "4" : "128k",
        "-content_type", ogg ? "application/ogg" : "audio/mpeg",
        "-ice_name", kStationName, "-ice_genre", kGenre, "-ice_description", kDescription,
        "-f", ogg ? "ogg" : "mp3", target};
    // clang-format on
    fSource = Spawn(args, fDir + "/source.log", TAccount{});
    // The mount exists once the server lists it.
    std::string body;
    bool stopped = false;
    const bool mounted = WaitUntil(
        [&] {
            if ((stopped = Exited(fSource))) return true;
            return HttpGet("http://127.0.0.1:" + std::to_string(fPort) + "/status-json.xsl", "",
                           &body) == 200 &&
                   body.find(Mount() + "\"") != std::string::npos;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (stopped) {
        fError = "ffmpeg stopped before the mount appeared";
        return false;
    }
    if (mounted) return true;
    // ffmpeg is left running here; Stop, or the next Start, kills it.
    fError = "the mount did not appear within 10 s";
    return false;
}

// curl_easy_escape percent-encodes the title for the query; if curl could not start, the song
// parameter is empty.
bool TIcecastServer::SetTitle(const std::string& title) {
    CURL* c = curl_easy_init();
    char* song = c ? curl_easy_escape(c, title.c_str(), int(title.size())) : nullptr;
    const std::string url = "http://127.0.0.1:" + std::to_string(fPort) +
                            "/admin/metadata?mount=" + Mount() +
                            "&mode=updinfo&charset=UTF-8&song=" + (song ? song : "");
    curl_free(song);
    if (c) curl_easy_cleanup(c);
    std::string body;
    const long code = HttpGet(url, "admin:" + fAdminPassword, &body);
    // Success needs both HTTP 200 and the server's <return>1</return> in the reply body.
    if (code == 200 && body.find("<return>1</return>") != std::string::npos) return true;
    fError = "metadata update answered " + std::to_string(code) + ": " + body;
    return false;
}

void TIcecastServer::SignalServer(int sig) {
    // Only sent while a server pid is held.
    if (fServer > 0) kill(fServer, sig);
}

void TIcecastServer::StopSource() {
    KillChild(fSource);
}

// The source is killed before the server, then the folder with its logs and passwords is removed.
void TIcecastServer::Stop() {
    KillChild(fSource);
    KillChild(fServer);
    if (!fDir.empty()) RemoveTree(fDir);
    // With fDir empty, Error stops appending logs and a second Stop removes nothing.
    fDir.clear();
}
