#pragma once
// The options window: a page per subject, settings read at creation and written at close.
// What the settings act on (main window, transport, skins, tray) comes in through TOptionsPorts,
// so the window builds and tests without those windows.

#include "OptionsLogic.h"
#include "TSkinnedForm.h"

#include <QColor>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class QWidget;
class TExtensionsPage;
class TRadioPage;
class TFrameSubscription;
class TSpectrumAbout;

struct TOptionsPorts {
    // Output device and frequency: stored for the next start.
    std::function<void(int device, const QString& id)> SetOutput;
    std::function<void(int hz)> SetOutFrequency;
    std::function<void(uint32_t surround, uint32_t fastProWay, uint32_t ramping)> SetModuleFlags;
    std::function<void(int ms)> SetFadingTime;
    // Skin name, hue and saturation applied at once.
    std::function<void(const QString& skin, int hue, int saturation)> ApplySkin;
    std::function<QString()> CurrentSkin;
    std::function<QColor()> ActiveEditColor;
    // Renderer colours (0x00BBGGRR) and the drawing mode of all renderers.
    std::function<void(uint32_t bars, uint32_t tops, uint32_t circle, uint32_t scope)> SetRendererColors;
    std::function<void(int mode)> SetDrawingMode;
    // The "screen resolution for plug-ins": no visualization renders larger than this. Sent
    // when the ports are set and on every choice in the list.
    std::function<void(int width, int height)> SetScreenResolution;
    std::function<void(bool)> SetMinimizeToTray;
    std::function<void(bool)> SetNotifications;
    std::function<void(bool)> EnableRecording;
    // The channel the About page shows while it plays or is paused (0 for none).
    std::function<uint32_t()> PlayingChannel;
    // Runs the update check; finished is called when it is over (the button waits for it).
    std::function<void(std::function<void()> finished)> CheckForUpdate;
};

class TOptions : public TSkinnedForm {
    Q_OBJECT
public:
    // devices: the engine's outputs and recording inputs, or empty to ask the engine.
    TOptions();
    ~TOptions() override;
    void SetPorts(const TOptionsPorts& ports);
    bool FormCloseQuery() override;

    // The pages other parts fill (converter, radio, associations, DSP and visualization
    // plug-ins): an empty container with a vertical layout, by page object name
    // ("MusicRipSheet", "RadioSheet", "ExtensionSheet", "DspSheet", "VisualizerSheet").
    QWidget* PageHost(const QString& pageName) const;

    // Called when the skin colours change: backgrounds of the About spectrum and the hue band.
    void UpdateBackgroundsColor();
    // The main window freed or stopped its channel: the radio page's stream is over.
    void StopRadio();
    // A channel started or stopped. The About spectrum moves on the shared frame clock
    // while its page is in view and a channel plays or is paused; otherwise it shows the
    // program's name, drawn once.
    void PlaybackChanged();
    bool AboutAnimates() const;
    // The proxy for the next connection: "" when "Direct connection" is ticked.
    QString ConnectionProxy() const;
    bool IsRippingCD = false;

    const TOptionsSettings& Settings() const { return settings_; }
    // The pages filled from outside keep their settings here; written at close.
    TOptionsSettings& PageSettings() { return settings_; }
    QTabWidget* Sheet() const { return OptionsSheet; }
    // The device rows behind the two lists.
    const std::vector<TDeviceRow>& OutputList() const { return outputs_; }
    const std::vector<TDeviceRow>& InputList() const { return inputs_; }
    // Rebuilds the device lists (the engine's numbering may have moved).
    void RefreshDevices(const std::vector<TDeviceEntry>& outputs,
                        const std::vector<TDeviceEntry>& inputs);
    void SetDevicesFromEngine();

    QComboBox *comboOutputs = nullptr, *ComboFreq = nullptr, *MidiF2S = nullptr,
              *CmbInput = nullptr, *ComboLang = nullptr, *SkinSelector = nullptr,
              *cbScreenRes = nullptr, *cbVisType = nullptr;
    QSlider *BufferlenTrck = nullptr, *FadingTrck = nullptr, *FastProTrck = nullptr,
            *SurroundModeTrck = nullptr, *RampingTrck = nullptr, *sTrackBarHue = nullptr,
            *sTrackBarSat = nullptr;
    QLabel *lbBuflen = nullptr, *lbFading = nullptr, *lbFastProWay = nullptr,
           *lbSurround = nullptr, *lbRamping = nullptr, *lblProxyNote = nullptr;
    QToolButton* Indicator[4] = {};
    QRadioButton *Mode1 = nullptr, *Mode2 = nullptr, *Mode3 = nullptr;
    QCheckBox *checkMinimizeToTray = nullptr, *checkNotifications = nullptr,
              *ScreenSaverChk = nullptr;
    QPlainTextEdit *MemoShorcuts = nullptr, *MemoAboutText = nullptr;
    QWidget* PaintFrameAbout = nullptr;
    TExtensionsPage* Extensions = nullptr; // in PageHost("ExtensionSheet")
    TRadioPage* Radio = nullptr;           // in PageHost("RadioSheet")

protected:
    void RetranslateTexts() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPages();
    void sendRenderCap();
    QWidget* buildAudioPage();
    QWidget* buildAppearancePage();
    QWidget* buildVisualizerPage();
    QWidget* buildMiscPage();
    QWidget* buildAboutPage();
    QWidget* hookPage(const QString& name, const QString& caption);
    void applySettings();
    void fillSoundfonts();
    void fillLanguages();
    void fillSkins();
    void chooseInput(int row);
    void chooseSoundfont(int row);
    void paintAbout();
    bool aboutMoves() const;
    void syncAbout();
    void setIndicatorColor(int i, uint32_t colorRef);
    void setScreenSaverInhibited(bool inhibit);
    void keepProxyPassword(const QString& stored, const QString& password);
    void loadProxyPassword();

    QTabWidget* OptionsSheet = nullptr;
    TOptionsPorts ports_;
    TOptionsSettings settings_;
    std::vector<TDeviceRow> outputs_, inputs_;
    QStringList soundfontPaths_;
    bool loading_ = false;
    std::unique_ptr<TFrameSubscription> aboutFrames_;
    std::unique_ptr<TSpectrumAbout> about_;
    uint32_t inhibitCookie_ = 0;
    QString proxyPassword_; // never written to config.ini
};
