#pragma once
// The visualisation part of the "Visualizer" page: the kind list (the options window's
// cbVisType), the plug-ins of that kind, the chosen one's description and modules, and its
// settings. The choice goes to the visualisation host at once and is kept in config.ini by
// name (the list positions too, for older versions).

#include "Lang.h"
#include "PluginFiles.h"
#include "VisHost.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

ORV_LANG(SAvailableVis, "Available Plugins");

struct TVisPagePorts {
    // For the options window's settings, which it writes at close.
    std::function<void(int kind, int plugin, int module)> Chosen;
    // Another plug-in or module: the host runs it now if it should run at all.
    std::function<void()> ChoiceChanged;
};

class TVisPage : public QWidget {
    Q_OBJECT
public:
    // Reads the stored choice and gives it to the host (which starts it when wanted).
    TVisPage(QWidget* parent, TVisHost& host, QComboBox* visType, const QString& appDir,
             const QString& systemPresets = QString());
    // The options window learns the choice read at creation, so that it writes it back.
    void SetPorts(TVisPagePorts ports);

    void cbVisTypeChange();
    // The list for `kind`, keeping the selected entry by name.
    void FillVisPluginList(int kind);
    // Description and modules of the selected entry.
    void SelectVisPlugin(int kind);
    void PluginListClick();
    void VisModulesClick(int row);
    void btnConfigVisClick();
    // The options window is showing: the list again, nothing started.
    void Refresh();
    void RetranslateTexts();

    int Kind() const;
    const QList<TPluginFile>& Files() const { return files_; }

    QComboBox* cbVisType;
    QGroupBox* PluginCount = nullptr;
    QListWidget* PluginList = nullptr;
    QLineEdit* Descript = nullptr;
    QTableWidget* VisModules = nullptr;
    QPushButton* btnConfigVis = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(); // the selection to the host, the settings and the ports
    void store();
    TVisHost& host_;
    QString appDir_, systemPresets_;
    QList<TPluginFile> files_;
    bool loading_ = false;
    TVisPagePorts ports_;
};
