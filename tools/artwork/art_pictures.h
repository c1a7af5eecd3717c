// The four built-in pictures.
#pragma once

#include "art_canvas.h"
#include "art_text.h"

namespace art {

struct Fonts {
	const Font& regular;
	const Font& bold;
};

// Widget atlas: glyphs, frames, boxes, sprites, cursors, colour swatches.
Image build_interface(const Fonts& f);
// Installer atlas: picture buttons in three looks, panel pieces, globe frames.
Image build_installer(const Fonts& f);
// Backdrops: 0 the installer screen's, 1 the spare one.
Image build_backdrop(const Fonts& f, int which);

}  // namespace art
