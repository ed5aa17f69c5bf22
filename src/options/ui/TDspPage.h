#pragma once
// The "Dsp plugins" page: the LADSPA libraries found under Plugins/ and LADSPA_PATH, the
// chosen one's modules and its settings. The choice is applied at once to the playing channel
// and kept in config.ini by name (the list position too, for older versions).

#include <QDialog>
#include <QWidget>
#include <functional>

#include "DspHost.h"
#include "PluginFiles.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

struct TDspPagePorts {
    std::function<uint32_t()> CurrentChannel;            // the main window's channel, 0 none
    std::function<void(int position, int module)> Chosen; // for the options window's settings
    std::function<void()> Applied;                       // the equalizer re-applies its own
};

class TDspPage : public QWidget {
    Q_OBJECT
public:
    // Reads the stored choice and applies it (the plug-in runs from start-up on).
    TDspPage(QWidget* parent, TDspHost& host, const QString& appDir, const QString& ladspaPath);
    ~TDspPage() override; // the plug-in goes with the options window
    // A plug-in loaded at creation goes onto the channel playing now, if any.
    void SetPorts(TDspPagePorts ports);

    void RefreshList(); // list refresh: keeps the selected entry by name
    void RefreshInfo(); // version, name and modules of the selected entry
    void RetranslateTexts();

    QListWidget* DspListBox = nullptr;
    QGroupBox* DsPCount = nullptr;
    QLineEdit *DspVersion = nullptr, *DspName = nullptr;
    QComboBox* DspModules = nullptr;
    QPushButton* configDsp = nullptr;

    // Applies the selected entry unless it is the one applied already.
    void DspListBoxClick();
    void DspModulesChange();
    void configDspClick();
    const QList<TPluginFile>& Files() const { return files_; }

private:
    bool apply(); // false when the selected entry is the one applied already
    void store();
    TDspHost& host_;
    QString appDir_, ladspaPath_;
    QList<TPluginFile> files_;
    QString appliedKey_ = "\n"; // never a key: nothing applied yet
    bool loading_ = false;
    TDspPagePorts ports_;
};

// A dialog of the running module's control ports; changes act at once.
class TDspConfigDialog : public QDialog {
    Q_OBJECT
public:
    TDspConfigDialog(QWidget* parent, TDspHost& host, std::function<void()> changed);
};
