#pragma once
// What the library does as removable drives come and go. The panel of a drive comes and
// goes at once; the question "add its content?" and the adding itself run one drive at a
// time: a drive that arrives while a question box is open or a folder scan runs waits its
// turn and is handled after.

#include "LibraryLayout.h"

#include <QSet>
#include <QString>
#include <deque>
#include <functional>

// The "Devices" band's height for a number of panels, as for the other bands of buttons.
constexpr int DevicesBandHeight(int panels) {
    return ButtonBandHeight(panels);
}

struct TDeviceArrivalPorts {
    // A scan or another bulk change of the library runs: handling waits.
    std::function<bool()> Busy;
    // Called while something waits and Busy() held; call Resume() later.
    std::function<void()> RetryLater;
    std::function<void(const QString& root)> AddPanel;
    std::function<void(const QString& root)> RemovePanel;
    // The question box; true for Yes.
    std::function<bool(const QString& root)> Ask;
    // The library's folder add.
    std::function<void(const QString& root)> AddContent;
};

class TDeviceArrivals {
public:
    explicit TDeviceArrivals(TDeviceArrivalPorts ports) : Ports(std::move(ports)) {}
    void Notify(const QString& root, bool attached);
    // Handles what waited, unless still busy.
    void Resume();
    size_t Waiting() const { return Queue.size(); }

private:
    void arrived(const QString& root);
    TDeviceArrivalPorts Ports;
    std::deque<QString> Queue;
    QSet<QString> Present; // attached and not removed since
    bool Running = false;
};
