#pragma once
// What kind of input a sound-server source is, as the device type in the top byte of its
// recording device flags. Pure, so that the mapping is testable without a server.

#include <cstdint>
#include <string>

struct TSourceKindHints {
    int portType = 0;       // the active port's pa_device_port_type_t; 0 = unknown or no port
    std::string portName;   // the active port's name ("analog-input-mic", ...)
    std::string formFactor; // the "device.form_factor" property
    std::string bus;        // the "device.bus" property
};

// ORV_DEVICE_TYPE_* (already shifted into the top byte), or 0 when nothing says what it is.
uint32_t RecordingInputType(const TSourceKindHints& hints);
