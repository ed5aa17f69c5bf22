#include "DeviceArrivals.h"
#include "DeviceConfig.h"

#include <algorithm>

void TDeviceArrivals::Notify(const QString& root, bool attached) {
    if (root.isEmpty()) return;
    if (!attached) {
        // A drive pulled before its turn came is not asked about any more.
        Queue.erase(std::remove(Queue.begin(), Queue.end(), root), Queue.end());
        Present.remove(root);
        if (Ports.RemovePanel) Ports.RemovePanel(root);
        return;
    }
    Present.insert(root);
    if (Ports.AddPanel) Ports.AddPanel(root);
    if (std::find(Queue.begin(), Queue.end(), root) == Queue.end()) Queue.push_back(root);
    Resume();
}

void TDeviceArrivals::Resume() {
    if (Running) return; // the running one drains the queue when it ends
    Running = true;
    while (!Queue.empty()) {
        if (Ports.Busy && Ports.Busy()) {
            if (Ports.RetryLater) Ports.RetryLater();
            break;
        }
        const QString root = Queue.front();
        Queue.pop_front();
        arrived(root);
    }
    Running = false;
}

void TDeviceArrivals::arrived(const QString& root) {
    TDeviceConfig cfg;
    ReadDeviceConfig(root, &cfg);
    if (cfg.AutoAdd) {
        if (Ports.AddContent) Ports.AddContent(root);
    } else if (!cfg.HasBeenConnected) {
        if (Ports.Ask && Ports.Ask(root) && Present.contains(root)) {
            cfg.AutoAdd = true;
            if (Ports.AddContent) Ports.AddContent(root);
        }
    }
    // Pulled meanwhile: its mount point is now a folder of another drive; leave it alone.
    if (!Present.contains(root)) return;
    cfg.HasBeenConnected = true;
    // A read-only medium keeps no answer: it is asked again at its next connection.
    WriteDeviceConfig(root, cfg);
}
