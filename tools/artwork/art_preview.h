// Review pictures of the pieces in place (not embedded in the program).
#pragma once

#include "art_canvas.h"

#include <string>

namespace art {

// Text set from the atlas's glyph cells with the advance table, pen at (x, pen_y).
void text(Image& out, const Image& atlas, int x, int pen_y, const std::string& s, const Rgba& c);
int text_width(const std::string& s);

// The installer screen with sample texts.
Image screen_preview(const Image& atlas, const Image& installer, const Image& back);
// The preferences window, an alert, the licence buttons, a tooltip, a menu and a progress panel.
Image dialog_preview(const Image& atlas, const Image& installer, const Image& back);

}  // namespace art
