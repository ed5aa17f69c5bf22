/*
 * Declares, through ORV_LANG, the texts the user sees from the video player: the failure messages
 * that VideoFailureText picks for each TVideoFailure, and the captions of the visualizer window's
 * buttons and context menu.
 */
#pragma once
// Language constants of the video pipeline and the visualizer window.
#include "Lang.h"
#include "LangConsts.h"

// Opening videos and DVDs
ORV_LANG(SDVDBuildingGraphError,
         "Some basic error occurred in building the graph.\r\n Possibilities include the DVD "
         "Navigator filter or the video or audio renderer not instantiating, \r\na trivial "
         "connection or pin enumeration failing, or none of the streams rendering.");
// Shown for LackingDecoders, which MapError gives for a missing plug-in or codec, and which Open
// gives when no DVD source element exists.
ORV_LANG(SDVDLackingDecoders, "There isn't enough hardware or software decoders to decode all streams.");
ORV_LANG(SDVDVolumeNotExist, "The specified DVD volume to be played does not exist.");
ORV_LANG(SDVDVolumeNotFound, "No DVD volume is specified or isn't found.");
ORV_LANG(SDVDDecoderDataError, "The video decoder doesn't produce line 21 data. (closed captioning)");
ORV_LANG(SDVDDecoderGraphBuildingError,
         "The video decoder can't be shown as closed captioning on video due to a problem with graph building.");
ORV_LANG(SDVDCantRenderStream, "Can't render one or more stream.");
ORV_LANG(SInvalidArgument, "Invalid Argument.");
// Shown for Encrypted, which MapError gives after a decryption error, or after a resource error on
// a DVD block device when libdvdcss cannot be loaded.
ORV_LANG(SDVDEncrypted,
         "This DVD is encrypted. Playing it needs the libdvdcss library, which is not installed.");

// Visualizer window
ORV_LANG(SVisCaption, "Visualizer");
ORV_LANG(SVisHide, "Hide");
ORV_LANG(SVisFullscreenHint, "Fullscreen");
ORV_LANG(SVisPrevious, "Previous");
ORV_LANG(SVisStop, "Stop");
ORV_LANG(SVisPlay, "Play");
ORV_LANG(SVisPause, "Pause");
ORV_LANG(SVisNext, "Next");
// The same words as SVisFullscreenHint, but under a name of its own, so the context menu refers to
// its own entry.
ORV_LANG(SCtxSwitchFullscreen, "Fullscreen");
ORV_LANG(SCtxAspectRatio, "Aspect ratio");
ORV_LANG(SCtxAspectStretched, "Stretched");
ORV_LANG(SCtxAspectLetter, "LetterBox");
ORV_LANG(SCtxSubtitle, "Subtitle options");
ORV_LANG(SCtxSubtitleLoad, "Load subtitles");
ORV_LANG(SCtxSubtitleShow, "Show subtitles");
ORV_LANG(SCtxDVDControls, "DVD controls");
ORV_LANG(SCtxDVDGoto, "Go to");
ORV_LANG(SCtxDVDRoot, "Root menu");
ORV_LANG(SCtxDVDTitle, "Title menu");
ORV_LANG(SCtxDVDPrevious, "Previous chapter");
ORV_LANG(SCtxDVDNext, "Next chapter");
ORV_LANG(SCtxDVDspeed, "Play speed");
ORV_LANG(SCtxDVDRewind, "Rewind");
ORV_LANG(SCtxDVDNormal, "Normal speed");
ORV_LANG(SCtxDVDFoward, "Fast foward");
ORV_LANG(SOpenSubtitles, "Open subtitle files");
