// The installer's picture buttons cut from its own atlas, the turning globe's
// frames, and the short size text of the screen.
#pragma once

#include <string>

// Draws the sprite (u, v, w, h) of the installer atlas at x, y; with active,
// the hover and pressed looks below it. 1 when this frame's click is inside.
int interface_rect(float x, float y, float u, float v, float w, float h, int active, int tint);
// Frame n of the atlas's 64 x 64 icon grid.
int interface_icon(float x, float y, int n);
// "12.3 Meg" or "1.5 Gig" for a size in kilobytes.
void set_size_str(float kb, std::string* out);
