#pragma once
// Pictures of a level without a window: an OpenGL context of its own, drawn into a framebuffer
// in memory and read back. Where there is no display (a server, CI, SSH) Qt's EGL platform draws
// with Mesa's "surfaceless" EGL: a graphics card's render node when the machine has one, else
// Mesa's software renderer.

#include <QImage>

#include <string>

#include "view/LevelView.h"

namespace pondrel {

// Chooses that platform, unless QT_QPA_PLATFORM says another, and keeps Qt's notes about it
// (the missing screen, the software renderer) off standard error. Call it before the
// QGuiApplication is made, in a program that shows no window.
void prepareHeadlessOpenGl();

// Draws `view` as it stands (camera, highlight, hidden meshes) into a `width` x `height` picture,
// smoothed with `samples` samples a pixel (0 or 1: none). Needs a QGuiApplication. The picture,
// or why none: no OpenGL context can be made, or it cannot draw the level.
Result<QImage> renderPicture(LevelView& view, int width, int height, int samples);

// The largest side of a picture: the framebuffer must fit the graphics memory, and a hostile
// size must not ask for gigabytes.
inline constexpr int kMaxPictureSide = 8192;

}  // namespace pondrel
