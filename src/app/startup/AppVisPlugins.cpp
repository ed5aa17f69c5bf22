// Visualisation plug-ins: the host draws into the visualizer's area, follows the main
// window's channel, and runs only while something plays in sight of the user.
#include "AppPaths.h"
#include "AppWindows.h"
#include "Log.h"
#include "TMain.h"
#include "TOptions.h"
#include "TVisPage.h"
#include "TVisualizer.h"
#include "Transport.h"
#include "VisDriver.h"
#include "VisHost.h"

#include <QLayout>

// Builds the plug-in host around the visualizer, then a driver that uses the ports below to decide
// when a plug-in may run, then the options page that picks one. Without a visualizer nothing is
// built; without the options' VisualizerSheet host only the page is skipped.
void TAppWindows::WireVisPlugins() {
    TVisualizer* vis = Visualizer.get();
    if (!vis) return;
    TVisPorts ports;
    ports.showView = [vis](QWidget* view) { vis->SetPluginView(view); };
    ports.videoPlaying = [vis] { return vis->IsVideoPlaying(); };
    VisPlugins = std::make_unique<TVisHost>(std::move(ports));
    VisPlugins->SettingsFile = AppDir + "VisPlugins/vis.ini";

    TTransport* transport = Transport.get();
    TMain* main = Main.get();
    TVisDriverPorts driverPorts;
    driverPorts.visualizerShown = [vis] { return vis->isVisible(); };
    if (main) driverPorts.mainMinimized = [main] { return main->isMinimized(); };
    driverPorts.videoPlaying = [vis] { return vis->IsVideoPlaying(); };
    driverPorts.channel = [transport] { return transport->Channel(); };
    driverPorts.log = [](const QString& line) { LogDebug(line); };
    // The driver is a child of the host, so it is freed with it; Destroy() clears the raw
    // VisDriver pointer right after resetting VisPlugins.
    auto* driver = new TVisDriver(*VisPlugins, std::move(driverPorts), VisPlugins.get());
    VisDriver = driver;
    driver->Watch(vis, main);
    QObject::connect(transport, &TTransport::Started, driver, [driver] { driver->PlaybackStarted(); });
    QObject::connect(transport, &TTransport::Stopped, driver, [driver] { driver->PlaybackStopped(); });
    // These signals bring no playback change of their own: the driver only checks again whether a
    // plug-in should run, now that video or the plug-in wish has changed.
    QObject::connect(transport, &TTransport::PluginWanted, driver, [driver] { driver->Update(); });
    QObject::connect(transport, &TTransport::VideoOpened, driver, [driver] { driver->Update(); });
    QObject::connect(transport, &TTransport::VideoClosed, driver, [driver] { driver->Update(); });

    TOptions* options = Options.get();
    QWidget* pageHost = options ? options->PageHost("VisualizerSheet") : nullptr;
    if (!pageHost) return;
    auto* page = new TVisPage(pageHost, *VisPlugins, options->cbVisType, AppDir);
    pageHost->layout()->addWidget(page);
    TVisPagePorts pagePorts;
    // The page's choice is stored in the options' page settings as the kind, plugin and module
    // indices.
    pagePorts.Chosen = [options](int kind, int plugin, int module) {
        TOptionsSettings& s = options->PageSettings();
        s.VisType = kind;
        s.PlgSelect = plugin;
        s.ModSelect = module;
    };
    pagePorts.ChoiceChanged = [driver] { driver->ChoiceChanged(); };
    page->SetPorts(std::move(pagePorts));
}
