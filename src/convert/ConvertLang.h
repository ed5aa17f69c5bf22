/*
 * Declares through ORV_LANG each named text that the converter and ripper show, with its English
 * wording. The code reads these texts through LangText, as in the quality label and the gauge
 * texts.
 */
#pragma once
// Language constants of the converter and ripper.
#include "Lang.h"

ORV_LANG(SQuality, "Quality");
ORV_LANG(SExtreme, "Extreme");
ORV_LANG(SInsane, "Insane");
ORV_LANG(SCurrentFile, "Current file");
ORV_LANG(STotal, "Total");
ORV_LANG(SOpeningFile, "Opening file...");
ORV_LANG(SClosingFile, "Closing File.");
ORV_LANG(SCanceled, "Canceled");
ORV_LANG(SReady, "Ready");
ORV_LANG(SDone, "Done");
ORV_LANG(SConvert, "Convert");
ORV_LANG(SCancel, "Cancel");
ORV_LANG(SSelectDestination, "You need to select a destination.");
ORV_LANG(SSelectInput, "You need to select an input.");
ORV_LANG(SCantDecodeStream, "Cannot decode the stream for:");
ORV_LANG(SEncodingCompleted, "Music encoding completed.");
ORV_LANG(SOpenFilesToConvert, "Open file(s) to convert");
ORV_LANG(SSelectDestFolder, "Select the destination for the converted files.");
// Why one source failed, in the failure list.
ORV_LANG(SConvertNoDecoder, "no decoder takes it");
// Shown when all 256 candidate names from ReserveOutputName are taken.
ORV_LANG(SConvertNoName, "no free output name");
ORV_LANG(SConvertCantCreate, "cannot create the output");
// The conversion replaces %s with the encoder's bare name, e.g. "lame was not found".
ORV_LANG(SConvertNoEncoder, "%s was not found");
ORV_LANG(SConvertEncoderFailed, "%s failed");
ORV_LANG(SConvertWriteFailed, "cannot write the output (disk full?)");
ORV_LANG(SConvertReadFailed, "reading stopped before the end");
