// The application clock: real time since the first frame, smoothed frame
// periods, once-per-period flags and the mouse timing of the window layer.
// xtim_update runs once per frame on the main thread, from the event loop.
#ifndef XTIM_H
#define XTIM_H

#include <chrono>
#include <cstdint>
#include <string>

// What xtim_update keeps from one frame to the next.
struct xtim_frame_state {
	bool   started = false;
	double start_time = 0.0;	// clock seconds at the first update
	int    count[2] = {0, 0};	// frames counted: [0] main screen, [1] dialogs
	float  est[2] = {0.02f, 0.02f};	// period estimates
	float  interval_start[2] = {0.0f, 0.0f};
	float  flag_time[18] = {};	// last set time of each sim_ot, then act_ot flag
	float  prev_mouse_x = 999.0f, prev_mouse_y = 999.0f;
	double click_down_time = 0.0;	// click clock at the last mouse-down
};

class xtim_class {
public:
	int   first_frame;
	float time_mult;
	float speed_mult;
	float act_prd;
	float frame_prd;
	float sim_prd;
	float prd_ratio;
	int   frame_count;
	float act_time;
	float sim_time;
	float time_of_day[2];
	float max_prd;
	int   day_of_year;
	int   sim_ot01, sim_ot02, sim_ot05, sim_ot1, sim_ot2, sim_ot5, sim_ot10, sim_ot20, sim_ot40;
	int   act_ot01, act_ot02, act_ot05, act_ot1, act_ot2, act_ot5, act_ot10, act_ot20, act_ot40;

	xtim_class();

	// One clock step from the system clock.
	void xtim_update();
	// One clock step with the clock reading now (seconds) and the given state.
	void xtim_update_at(xtim_frame_state& st, double now);

	// The clock that times double clicks: act_time, or the reading of
	// click_clock_hook when one is set (a test driving a real window sets
	// it, so that a loaded machine's slow frames cannot split a double click).
	static double (*click_clock_hook)();

	// Microseconds since the first call anywhere in the program.
	static uint64_t microsecs()
	{
		typedef std::chrono::steady_clock clk;
		static const clk::time_point first = clk::now();
		return static_cast<uint64_t>(
			std::chrono::duration_cast<std::chrono::microseconds>(clk::now() - first).count());
	}

	// Microseconds since the previous call with the same last (null: the
	// value shared with profile_chart).
	static int del_time(uint64_t* last);

	void current_month_day(int* month, int* day);
	void xtim_hrs_min_sec(float seconds, float* hours, float* minutes, float* secs);
	void profile_chart(const std::string& label, int total);

private:
	void estimate_period(xtim_frame_state& st, int kind);
	void apply_time_speed(float est);
	void set_flags(float clock, int* flags, float* times);
	void mouse_timing(xtim_frame_state& st);
	void pulse_colours();
};

extern xtim_class xtim;

#endif
