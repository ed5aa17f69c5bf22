/*
 * Declares the options window's language constants, each with its English text, through the
 * ORV_LANG macro from Lang.h. PlaybackTexts.h is included for texts the options code shares with
 * playback, such as SSurround.
 */
#pragma once
// Language constants of the options window.
#include "Lang.h"
#include "PlaybackTexts.h" // SSurround, SFullApplicationName

ORV_LANG(SBuffer, "Buffer");
ORV_LANG(SFadeTime, "Fade Time");
ORV_LANG(SPlaybackMode, "Playback Mode");
ORV_LANG(SNormal, "Normal");
ORV_LANG(SOff, "Off");
ORV_LANG(SRamping, "Ramping");
ORV_LANG(SSensitive, "Sensitive");
ORV_LANG(SInputPcSpeaker, "Pc speaker");
ORV_LANG(SInputLineIn, "Line-in");
ORV_LANG(SInputMicro, "Microphone");
ORV_LANG(SInputPhone, "Phone");
ORV_LANG(SInputDigital, "Digital");
ORV_LANG(SInputUndefined, "Undefined");
ORV_LANG(SNoMidiFont, "No MidiFont.");
// The \r\n puts a line break in the message, and the space after it stays at the start of the
// second line.
ORV_LANG(SMidiDisabled, "The Midi will be disabled because you have \r\n no soundfont packs installed.");
ORV_LANG(SConfirm, "Confirm");
ORV_LANG(SNone, "None");
ORV_LANG(SRestartToApply, "Restart Orvessa to apply these options");
ORV_LANG(SProxyPasswordSession,
         "No secret store is running: the proxy password is kept for this session only.");
ORV_LANG(SAvailableDSP, "Available DSP Plugins");
ORV_LANG(SNoPlugin, "No Plugin");
ORV_LANG(SConfiguration, "Configuration");
ORV_LANG(SUnusableModule, "(cannot run)");
