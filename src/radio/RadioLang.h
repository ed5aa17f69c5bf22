#pragma once
// Language constants of the favourite addresses, the add-URL dialog, the radio page and the
// browser page.
#include "Lang.h"

ORV_LANG(SEnterUrl, "You must enter a url.");
ORV_LANG(SInvalidUrl, "Invalid Url: %s");
ORV_LANG(SConnecting, "Connecting...");
ORV_LANG(SNotPLaying, "Not playing");
ORV_LANG(SBuffering, "buffering...");
ORV_LANG(SBitrate, "bitrate");
ORV_LANG(SCantPlayStream, "Can't play the stream \r\n (error code: %s)");
ORV_LANG(SAddToFavorites, "Add to favorites");
ORV_LANG(SRemoveFromFavorites, "Remove from favorites");
ORV_LANG(SStreamTimedOut, "No answer from the station in time");
ORV_LANG(SSetAsHomePage, "Set as home page");
ORV_LANG(SDefaultHomePage, "Built-in home page");
ORV_LANG(SBrowserNotInstalled,
         "Qt WebEngine is not installed.\r\n Install the package libqt6webenginecore6 "
         "(and libqt6webenginewidgets6) to use the browser.");
