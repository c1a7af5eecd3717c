// Texture binding per texture unit with named texture-environment recipes, skipping every call
// whose effect is already in place. Main thread only.
#ifndef TEX_BIND_H
#define TEX_BIND_H

#include "UTL/UTL_stat.h"

// Debug switch: while non-zero every texture but the interface atlas binds as the grey fallback.
extern UTL_stat gKillTex;

// Binds ref on unit (0 to 7) with environment mode: 0 modulate, 1, 2 and 10 to 23 the combiner
// recipes, 24 bind only, anything else an OpenGL environment mode. Leaves unit 0 active.
void TEX_bind_ref(int ref, int unit, int mode);
// Forgets what is bound, so the next bind on every unit issues its calls again.
void TEX_reset_bind();
// The constant colour (level, level, level, level) that recipe 21 blends with.
void TEX_set_blend_level(int unit, float level);

#endif
