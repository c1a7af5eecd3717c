// SEAM, to be replaced: weak, empty stand-ins for the calls declared in
// engine_draw.h, overridden by the real definitions when they land.
#include "GenC/engine_draw.h"

#define ENGINE_DRAW_STANDIN __attribute__((weak))

ENGINE_DRAW_STANDIN void BTN_frame1(int, float, float, float, int) {}

ENGINE_DRAW_STANDIN void BTN_frame2(int, float, float, float, float, std::string) {}

ENGINE_DRAW_STANDIN void BTN_fillwin(int, int) {}

ENGINE_DRAW_STANDIN int BTN_action(float, float, float, int, int, std::string, std::string)
{
	return 0;
}

ENGINE_DRAW_STANDIN void VIDARU_startwind(int) {}

ENGINE_DRAW_STANDIN void VIDARU_event_proc() {}

ENGINE_DRAW_STANDIN void go_to_URL(std::string) {}
