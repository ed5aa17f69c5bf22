#pragma once
// Small generated media for the video tests: a clip with a test picture and a tone, made
// once per run with ffmpeg; a DVD folder made from it with dvdauthor.
#include <QString>

// Empty when ffmpeg is missing or fails. seconds long, 30 frames a second, tone in Hz.
QString MakeTestClip(const QString& folder, const QString& name, int seconds, int toneHz,
                     const QString& size = "320x240");
// A DVD folder (…/dvd/VIDEO_TS) with two chapters at 0 and 2 s; empty when the tools fail.
QString MakeTestDvd(const QString& folder, int seconds);
// A DVD folder whose first-play opens a blue menu with one button at (100,100)-(300,200)
// (made with spumux) that starts the title; the title returns to the menu. Empty when the
// tools fail.
QString MakeTestDvdWithMenu(const QString& folder);
