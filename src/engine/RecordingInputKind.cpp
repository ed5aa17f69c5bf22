#include "RecordingInputKind.h"
#include "Engine.h"

#include <pulse/def.h>

namespace {

uint32_t FromPortType(int type) {
    switch (type) {
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return ORV_DEVICE_TYPE_SPEAKERS;
    case PA_DEVICE_PORT_TYPE_LINE:
    case PA_DEVICE_PORT_TYPE_AUX: // an auxiliary input is line level
        return ORV_DEVICE_TYPE_LINE;
    case PA_DEVICE_PORT_TYPE_MIC:
        return ORV_DEVICE_TYPE_MICROPHONE;
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSFREE: // the microphone of a hands-free (headset) profile
        return ORV_DEVICE_TYPE_HEADSET;
    case PA_DEVICE_PORT_TYPE_HANDSET:
    case PA_DEVICE_PORT_TYPE_PHONE:
        return ORV_DEVICE_TYPE_HANDSET;
    case PA_DEVICE_PORT_TYPE_HDMI:
        return ORV_DEVICE_TYPE_DIGITAL;
    case PA_DEVICE_PORT_TYPE_SPDIF:
        return ORV_DEVICE_TYPE_SPDIF;
    default: // headphones, TV, radio, USB, Bluetooth, analog...: the port does not say
        return 0;
    }
}

uint32_t FromFormFactor(const std::string& f) {
    if (f == "microphone" || f == "webcam") return ORV_DEVICE_TYPE_MICROPHONE;
    if (f == "headset" || f == "hands-free") return ORV_DEVICE_TYPE_HEADSET;
    if (f == "handset") return ORV_DEVICE_TYPE_HANDSET;
    if (f == "speaker") return ORV_DEVICE_TYPE_SPEAKERS;
    return 0; // internal, computer, hifi, car, tv, portable...
}

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// Servers whose ports carry no type still name them after the connector.
uint32_t FromPortName(const std::string& n) {
    if (Has(n, "iec958") || Has(n, "spdif")) return ORV_DEVICE_TYPE_SPDIF;
    if (Has(n, "hdmi") || Has(n, "digital")) return ORV_DEVICE_TYPE_DIGITAL;
    if (Has(n, "headset")) return ORV_DEVICE_TYPE_HEADSET;
    if (Has(n, "mic")) return ORV_DEVICE_TYPE_MICROPHONE;
    if (Has(n, "linein") || Has(n, "line") || Has(n, "aux")) return ORV_DEVICE_TYPE_LINE;
    return 0;
}

} // namespace

uint32_t RecordingInputType(const TSourceKindHints& hints) {
    if (uint32_t t = FromPortType(hints.portType)) return t;
    if (uint32_t t = FromFormFactor(hints.formFactor)) return t;
    if (uint32_t t = FromPortName(hints.portName)) return t;
    // A Bluetooth source without more detail is the microphone of a headset profile.
    if (hints.bus == "bluetooth") return ORV_DEVICE_TYPE_HEADSET;
    return 0;
}
