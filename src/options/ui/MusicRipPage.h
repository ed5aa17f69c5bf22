#pragma once
// The converter and CD ripper page of the options window: sources, destination, format,
// sample width and quality, the two gauges, and Convert / Cancel. The run itself is a
// TConverter on a worker thread; the page only shows it.

#include "Converter.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

// What the page needs of the other windows.
struct TMusicRipPorts {
    // The main window plays a CD track now; stopping it.
    std::function<bool()> MainPlaysCdTrack;
    std::function<void()> StopMainItem;
    // A message the user has to acknowledge (a message box).
    std::function<void(const QString& text)> Message;
    // "Music encoding completed.": the tray's balloon when there is one.
    std::function<void(const QString& text)> Completed;
    // A CD track is read for the whole run: the main window refuses CD tracks meanwhile.
    std::function<void(bool)> SetRippingCd;
    // The debug log.
    std::function<void(const QString& line)> Log;
    // Format, width and quality positions chosen, for the settings file.
    std::function<void(int format, int bits, int quality)> SettingsChanged;
};

class TMusicRipPage : public QWidget {
    Q_OBJECT
public:
    // Positions as stored: format (0 Wav ... 3 Flac), width (0 8 bits ... 3 32 bits), quality.
    TMusicRipPage(QWidget* parent, int format, int bits, int quality);
    ~TMusicRipPage() override; // a run still going is cancelled and waited for
    void SetPorts(TMusicRipPorts ports) { ports_ = std::move(ports); }

    // The state the main window and the options window read.
    bool IsRipping() const { return converter_.IsRunning(); }
    bool IsRippingCD() const { return rippingCd_; }
    bool RippingCanceled() const { return canceled_; }

    // What the two dialogs set.
    void SetSources(const QStringList& files);
    void SetDestination(const QString& folder);
    QStringList Sources() const { return sources_; }
    QString Destination() const { return dest_; }

    // btnConvert: starts a run, or cancels the one going.
    void ConvertClick();
    // Closing the options window: the run stops and its worker is waited for.
    void CancelAndWait();

    QLineEdit *EditFileName = nullptr, *EditDest = nullptr;
    QPushButton *btnOpen = nullptr, *btnSave = nullptr, *btnConvert = nullptr;
    QComboBox *CmbFormat = nullptr, *CmbBitLength = nullptr;
    QSlider* trkQuality = nullptr;
    QLabel* lblQuality = nullptr;
    QProgressBar *ProgressBar = nullptr, *TotalProgressBar = nullptr;

signals:
    void RunFinished(const TConvertResult& result);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openClick();
    void saveClick();
    void formatChanged();
    void settingsChanged();
    void setRunning(bool running);
    void showPath(QLineEdit* edit, const QString& path);
    void setFileGauge(int value);
    void setTotalGauge(int value);
    void finished(const TConvertResult& result);
    void cancel();
    void message(const QString& text);

    TConverter converter_;
    TMusicRipPorts ports_;
    QStringList sources_;
    QString dest_;
    QString dialogFolder_;
    bool rippingCd_ = false;
    bool canceled_ = false;
    bool running_ = false;
};
