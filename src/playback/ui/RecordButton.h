#pragma once
// The main window's record button: its two pictures, the save dialog with the four formats,
// the PCM chooser, and the messages and marquee texts of a recording (TRecorder does the
// recording itself).

#include "Recorder.h"

#include <QObject>
#include <functional>

class QTimer;
class QToolButton;
class QWidget;

struct TRecordPorts {
    // The options window's recording input list: not to be changed while recording.
    std::function<void(bool enabled)> SetInputEnabled;
    std::function<void(const QString& text)> Marquee;
    std::function<void(const QString& text)> Message; // a plain message dialog
    // The save dialog: the file and the chosen filter; false when cancelled.
    std::function<bool(QString* file, TRecordFormat* format)> AskFile;
};

class TRecordButton : public QObject {
    Q_OBJECT
public:
    TRecordButton(QWidget* buttonParent, std::unique_ptr<TRecordingEngine> engine);
    ~TRecordButton() override;
    QToolButton* Button() const { return btnRec; }
    TRecorder& Recorder() { return recorder_; }
    void SetPorts(TRecordPorts ports);
    // The options window's input list, wired once that window exists.
    void SetInputPort(std::function<void(bool enabled)> setEnabled) {
        ports_.SetInputEnabled = std::move(setEnabled);
    }
    // The button's picture: 0 "StartRec", 1 "StopRec".
    int Picture() const;

public slots:
    // btnRec and Ctrl+Alt+R: stops a recording, else asks for a file and starts one.
    void Toggle();

private:
    void startRecording();
    void stopRecording(const QString& marquee);
    void showPicture(int index);
    bool askFile(QString* file, TRecordFormat* format);
    bool choosePcm(TPcmFormat* format);

    QToolButton* btnRec = nullptr;
    TRecorder recorder_;
    TRecordPorts ports_;
    QTimer* watch_ = nullptr; // runs only while recording
    int picture_ = 0;
};
