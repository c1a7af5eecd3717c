// The interface and installer atlases as small placeholder textures, so that widgets and
// frames drawn without the artwork bind them without raising "missing texture" alerts. Their
// OpenGL calls go to the live gl_recorder or the current context.
#pragma once

// Loads each atlas that is not loaded yet.
void load_placeholder_atlases();

// Loads texture ref as such a placeholder, unless it is loaded already.
void load_placeholder_texture(int ref);
