/*
 * Display texts the devices, CD and burning code passes to LangText, each constant holding its
 * English default.
 */
#pragma once
// Language constants of the library's devices, CD bands and disc burning.
#include "Lang.h"

ORV_LANG(SFreeOn, "free on");
ORV_LANG(SUnknownDrive, "Unknown Drive");
ORV_LANG(SCDRecorder, "CD Recorder");
ORV_LANG(SAudioCD, "Audio CD");
// The %s takes the device's name or root.
ORV_LANG(SAddContentOfDeviceToLibrary, "Do you want to add the content of the %s device to your library?");
ORV_LANG(SAddItemsToBurn, "You need to add items to burn to the media library.");
ORV_LANG(SSelectDestinationRecorder, "Select a destination CD recorder drive from the media library's left panel.");
ORV_LANG(SCDIsNotWritable, "The inserted CD is not writable.");
ORV_LANG(SBurningCD, "Burning CD...");
ORV_LANG(SPreparingImage, "Preparing image data.");
ORV_LANG(SCopyingData, "Copying data to CD.");
// Here and in SClosingCD the %s takes an estimated number of seconds.
ORV_LANG(SPreparingCD, "Preparing disk for copying. (approx %s secs)");
ORV_LANG(SClosingCD, "Closing disc. (approx %s secs)");
ORV_LANG(SBurnComplete, "Burn completed successfully.");
ORV_LANG(SBurnCancelled, "The burn was cancelled.");
ORV_LANG(SBurnFailed, "The burn failed: %s");
ORV_LANG(SBurnSkipped, "These items are not local files and were not burnt:");
// The first %s is the size the files need, the second the disc's capacity.
ORV_LANG(SBurnTooLarge, "The files need %s but the disc holds only %s.");
ORV_LANG(SDiscEjected, "The disc could not be read; it may have been ejected.");
