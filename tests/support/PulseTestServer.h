#pragma once
// A private PulseAudio server for tests that need real sound: a null sink whose monitor
// is recorded with parec and analysed with sox. Nothing of the user's own server is used.
//
//   TPulseTestServer pa;
//   ASSERT_TRUE(pa.Start()) << pa.Error();    // sets PULSE_SERVER for this process
//   pa.StartRecording(dir + "/rec.wav");
//   ... play through the engine's device 1 ...
//   pa.StopRecording();
//   TSoxStats s = AnalyseWav(dir + "/rec.wav", 0, 0.5, 1.0);   // whole mix, 0.5 s..1.5 s
//   EXPECT_NEAR(s.roughFrequency, 1000, 50);

#include <string>
#include <sys/types.h>

class TPulseTestServer {
public:
    TPulseTestServer() = default;
    ~TPulseTestServer(); // stops the recording and the server, removes the folder
    TPulseTestServer(const TPulseTestServer&) = delete;
    TPulseTestServer& operator=(const TPulseTestServer&) = delete;

    // Starts the server with a null sink named SinkName() at 44100 Hz stereo and waits
    // until it answers (up to 10 s). Points PULSE_SERVER at it.
    bool Start();
    void Stop();
    // Records the sink's monitor (44100 Hz s16 stereo); returns once data is arriving
    // (what played before is not in the file). False when parec records nothing.
    bool StartRecording(const std::string& wavFile) { return StartRecording(wavFile, SinkName()); }
    // The same from another sink's monitor (one added with AddSink).
    bool StartRecording(const std::string& wavFile, const std::string& sink);
    // Another null sink (44100 Hz stereo) on the running server.
    bool AddSink(const std::string& name);
    void StopRecording();

    const std::string& Error() const { return fError; }
    const std::string& Folder() const { return fDir; }
    std::string ServerAddress() const { return "unix:" + fDir + "/native"; }
    static const char* SinkName() { return "orvtest"; }

private:
    std::string fDir, fError;
    pid_t fServer = -1, fRecorder = -1;
};

struct TSoxStats {
    bool ok = false;
    double rmsAmplitude = 0;   // 0..1
    double maxAmplitude = 0;   // 0..1
    double roughFrequency = 0; // Hz
    double length = 0;         // seconds analysed
};

// Statistics of part of a WAV file from `sox FILE -n remix C trim S D stat`.
// channel: 0 = the mono mix of all, 1 = left, 2 = right. duration <= 0: to the end.
TSoxStats AnalyseWav(const std::string& wavFile, int channel, double start, double duration);

// Runs a command (argv style, no shell) and returns its exit code; output is discarded
// unless `output` is given (standard output and error together).
int RunProgram(const char* const argv[], std::string* output = nullptr);

// A fresh temporary folder (removed by the caller, or by RemoveTree).
std::string MakeTempFolder(const char* prefix);
void RemoveTree(const std::string& folder);
