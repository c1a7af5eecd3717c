// SEAM, to be replaced: weak, empty stand-ins for the calls declared in
// engine_draw.h, overridden by the real definitions when they land.
#include "GenC/engine_draw.h"

#define ENGINE_DRAW_STANDIN __attribute__((weak))

ENGINE_DRAW_STANDIN void VIDARU_startwind(int) {}

ENGINE_DRAW_STANDIN void VIDARU_event_proc() {}

ENGINE_DRAW_STANDIN void go_to_URL(std::string) {}
