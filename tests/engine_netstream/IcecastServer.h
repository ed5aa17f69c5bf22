#pragma once
// A private Icecast server on loopback, fed a generated tone by ffmpeg, for URL stream tests
// and benchmarks. Everything it needs lives in a fresh temporary folder: its configuration
// (a free port picked at run time, passwords made for this run), its logs and pid file.
//
//   TIcecastServer ice;
//   if (!TIcecastServer::Missing().empty()) GTEST_SKIP() << TIcecastServer::Missing();
//   ASSERT_TRUE(ice.Start()) << ice.Error();
//   OrvStreamCreateURL(ice.MountUrl().c_str(), ...);
//   ice.SetTitle("Artist - Song");

#include <string>
#include <sys/types.h>

// What the source sends: MP3 at 128 kbit/s with ICY titles, or Ogg Vorbis at a low bit rate
// (about 30 kbit/s for the tone), as many Ogg stations use.
enum class TIcecastFormat { Mp3, Ogg };

struct TIcecastOptions {
    TIcecastFormat format = TIcecastFormat::Mp3;
    // The server also answers https on a second port, with a certificate of its own for
    // 127.0.0.1 that no authority signed.
    bool tls = false;
    // A new listener first gets the last 64 KB the source sent (the server's usual
    // setting); without, only what the source sends from then on.
    bool burst = true;
};

class TIcecastServer {
public:
    // What the source announces; listeners get them as icy-name / icy-genre / icy-description.
    static constexpr const char* kStationName = "Orvessa Loopback FM";
    static constexpr const char* kGenre = "Test Tones";
    static constexpr const char* kDescription = "A generated tone for the URL stream tests";
    // The tone: a different sine on each channel, so a swapped or mixed channel shows.
    static constexpr double kLeftHz = 600;
    static constexpr double kRightHz = 1500;

    TIcecastServer() = default;
    ~TIcecastServer(); // stops both processes and removes the folder
    TIcecastServer(const TIcecastServer&) = delete;
    TIcecastServer& operator=(const TIcecastServer&) = delete;

    // "" when icecast2 and ffmpeg are installed, else which one is missing.
    static std::string Missing();

    // Starts the server, waits until it answers, starts the source and waits until the mount
    // is listed. Bounded (about 20 s at worst); false with Error() on failure.
    bool Start(const TIcecastOptions& options = {});
    // Sets the title the server sends as StreamTitle (admin metadata update, basic auth).
    bool SetTitle(const std::string& title);
    // Sends the server process a signal: SIGKILL pulls it, SIGSTOP freezes it.
    void SignalServer(int sig);
    // Stops the source: the server then drops the mount and its listeners.
    void StopSource();
    void Stop();

    std::string MountUrl() const;
    std::string TlsMountUrl() const;
    int Port() const { return fPort; }
    // Error() with the tail of the server's error log and the source's output appended.
    std::string Error() const;

private:
    bool StartServer();
    bool StartSource();
    std::string Mount() const;
    bool WriteConfig();
    bool MakeCertificate();

    std::string fDir, fError, fSourcePassword, fAdminPassword;
    int fPort = 0, fTlsPort = 0;
    TIcecastOptions fOptions;
    pid_t fServer = -1, fSource = -1;
};
