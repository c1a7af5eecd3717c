// SEAM, to be replaced: weak stand-ins for the declarations of OGL_seam.h.
#include "OGL/OGL_seam.h"

__attribute__((weak)) oglp_class oglp = {1.0f};

__attribute__((weak)) void OGL_number(int, float, float, float, int, int, int) {}
