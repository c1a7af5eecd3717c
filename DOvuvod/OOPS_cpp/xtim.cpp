// The application clock.
//  - xtim_update: time, period estimates, period flags, mouse timing, colour pulse
//  - small time helpers: del_time, current_month_day, xtim_hrs_min_sec, profile_chart
#include "xtim.h"

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"

#include <cmath>
#include <iomanip>

xtim_class xtim;

namespace {

const float kMinPrd = 0.0010000999f;
const float kMaxPrd = 0.05263158f;	// 1/19 s
// Index i here must match slot i of both flag lists in xtim_update_at and of flag_time, so reorder
// them together.
const float kPeriods[9] = {10.0f, 5.0f, 2.0f, 1.0f, 0.5f, 0.2f, 0.1f, 0.05f, 0.025f};

enum { kMain = 0, kDialog = 1 };

// Shared by del_time(nullptr) and profile_chart.
uint64_t g_profile_last = 0;

}  // namespace

xtim_class::xtim_class()
{
	first_frame = 1;
	time_mult = 1.0f;
	speed_mult = 1.0f;
	act_prd = 0.02f;
	frame_prd = 0.02f;
	sim_prd = 0.0f;
	prd_ratio = 1.0f;
	frame_count = 0;
	act_time = 0.0f;
	sim_time = 0.0f;
	time_of_day[0] = time_of_day[1] = 43200.0f;
	max_prd = 1.0f / 19.0f;
	day_of_year = 90;
	sim_ot01 = sim_ot02 = sim_ot05 = sim_ot1 = sim_ot2 = sim_ot5 = sim_ot10 = sim_ot20 = sim_ot40 = 0;
	act_ot01 = act_ot02 = act_ot05 = act_ot1 = act_ot2 = act_ot5 = act_ot10 = act_ot20 = act_ot40 = 0;
}

double (*xtim_class::click_clock_hook)() = nullptr;

void xtim_class::xtim_update()
{
	static xtim_frame_state st;	// lives for the whole run
	xtim_update_at(st, static_cast<double>(microsecs()) / 1000000.0);
}

// act_time is set first because the period estimates, flags, mouse timing and colours below all
// read it.
void xtim_class::xtim_update_at(xtim_frame_state& st, double now_d)
{
	float now = static_cast<float>(now_d);
	if (!st.started) {
		st.started = true;
		st.start_time = now;
	}
	act_time = static_cast<float>(now - st.start_time);

	int w = mnw.crnt_wind;
	if (w == wind_main || mnw.sec_mon_inuse) {
		estimate_period(st, kMain);
		act_prd = frame_prd = sim_prd = st.est[kMain];
		apply_time_speed(st.est[kMain]);
		// The idle kind's interval start follows the clock, so time spent on the main screen is
		// not later measured as slow dialog frames.
		st.interval_start[kDialog] = act_time;
	} else if (wind_alert_or_file(w)) {
		// Alerts and file dialogs: the periods keep their last values.
		st.interval_start[kMain] = st.interval_start[kDialog] = act_time;
	} else {
		st.interval_start[kMain] = act_time;
		estimate_period(st, kDialog);
		act_prd = frame_prd = sim_prd = st.est[kDialog];
	}

	int* sim_flags[9] = {&sim_ot01, &sim_ot02, &sim_ot05, &sim_ot1, &sim_ot2, &sim_ot5, &sim_ot10, &sim_ot20, &sim_ot40};
	int* act_flags[9] = {&act_ot01, &act_ot02, &act_ot05, &act_ot1, &act_ot2, &act_ot5, &act_ot10, &act_ot20, &act_ot40};
	for (int i = 0; i < 9; ++i) {
		*sim_flags[i] = 0;
		// sim_prd can be negative, so a change in either direction counts. The mark moves to the
		// current time, not by one period: with steps of 0.03 s the 0.1 s flag sets at 0.12, then
		// at 0.24, and a long stall sets it just once.
		if (std::fabs(sim_time - st.flag_time[i]) > kPeriods[i]) {
			*sim_flags[i] = 1;
			st.flag_time[i] = sim_time;
		}
	}
	for (int i = 0; i < 9; ++i) {
		*act_flags[i] = 0;
		if (std::fabs(act_time - st.flag_time[9 + i]) > kPeriods[i]) {
			*act_flags[i] = 1;
			st.flag_time[9 + i] = act_time;
		}
	}

	mouse_timing(st);
	pulse_colours();
}

// Every tenth frame of its kind, nudges the estimate towards the measured period.
void xtim_class::estimate_period(xtim_frame_state& st, int kind)
{
	int n = st.count[kind]++;
	// The first call (n = 0) already measures, though no time has passed; the clamp below then
	// limits the drop to 0.02 * 0.5^0.25, about 0.0168.
	if (n % 10 != 0) return;
	float ratio = ((act_time - st.interval_start[kind]) * 0.1f) / st.est[kind];
	if (ratio < 0.5f) ratio = 0.5f;
	if (ratio > 1.5f) ratio = 1.5f;
	prd_ratio = ratio;
	// The fourth root damps the correction. Ten frames in 0.4 s against an estimate of 0.02 give a
	// ratio of 2, clamped to 1.5, and a new estimate of about 0.0221. The lower bound below keeps
	// the next division away from zero.
	float est = st.est[kind] * std::pow(ratio, 0.25f);
	if (est < kMinPrd) est = kMinPrd;
	if (est > kMaxPrd) est = kMaxPrd;
	st.est[kind] = est;
	st.interval_start[kind] = act_time;
}

void xtim_class::apply_time_speed(float est)
{
	// The caller has already set sim_prd to est, so values without a case run at normal speed.
	// Only case 0 with a nonzero speed_mult scales frame_prd too.
	switch (mnw.time_speed) {
	case 0:
		if (speed_mult != 0.0f) frame_prd = sim_prd = est * speed_mult;
		else sim_prd = 0.0f;
		break;
	case 2: sim_prd = est * -5.0f; break;
	case 3: sim_prd = est * -1.0f; break;
	case 4: sim_prd = est * -0.2f; break;
	case 5: sim_prd = 0.0f; break;
	case 6: sim_prd = est * 0.2f; break;
	case 8: sim_prd = est * 5.0f; break;
	default: break;
	}
}

void xtim_class::mouse_timing(xtim_frame_state& st)
{
	float t = act_time;
	// Tested before this frame's press or release is applied, so it judges the press of an earlier
	// frame.
	mnw.mouse_held_long = mnw.mouse_held && t > mnw.mouse_down_time + 0.25f;
	mnw.mouse_dbl = 0;
	if (mnw.mouse_down) {
		const double c = click_clock_hook ? click_clock_hook() : double(t);
		mnw.mouse_dbl = c < st.click_down_time + 0.25;
		// Renewed on each press, double or not: presses at 1.0, 1.2 and 1.4 s make both the second
		// and the third a double click.
		st.click_down_time = c;
	}
	mnw.mouse_click = mnw.mouse_up && t < mnw.mouse_down_time + 0.25f;
	if (mnw.mouse_down) {
		mnw.mouse_held = 1;
		mnw.mouse_move_time = mnw.mouse_down_time = t;
		BTN_unfocus_any();  // a click anywhere first takes the keyboard away
	}
	if (mnw.mouse_up) {
		mnw.mouse_held = 0;
		mnw.mouse_held_long = 0;
	}
	// Compared with the previous frame, so a drift of half a unit or less per frame does not count
	// as movement.
	if (std::fabs(mnw.mouse_x - st.prev_mouse_x) > 0.5f || std::fabs(mnw.mouse_y - st.prev_mouse_y) > 0.5f)
		mnw.mouse_move_time = t;
	st.prev_mouse_x = mnw.mouse_x;
	st.prev_mouse_y = mnw.mouse_y;
}

// Blinking interface colours (palette slots 78 to 83 and the caret's pulse).
void xtim_class::pulse_colours()
{
	// p swings between 0.4 and 1.0 about three times a second, on real time, so it keeps blinking
	// when sim_prd is zero.
	float p = static_cast<float>(0.7 + 0.3 * static_cast<double>(std::sin(20.0f * act_time)));
	colr.assign(78, p, p, p);
	colr.assign(79, p, static_cast<float>(0.5 * p), 0.0f);
	colr.assign(80, p, static_cast<float>(0.3 * p), static_cast<float>(0.3 * p));	// label_lit_col
	colr.assign(81, static_cast<float>(0.3 * p), static_cast<float>(0.3 * p), p);
	colr.assign(82, static_cast<float>(0.2 * p), static_cast<float>(0.8 * p), static_cast<float>(0.2 * p));
	colr.assign(83, static_cast<float>(0.7 * p), static_cast<float>(0.7 * p), static_cast<float>(0.2 * p));
	colr.pulse = p;
}

int xtim_class::del_time(uint64_t* last)
{
	uint64_t now = microsecs();
	uint64_t* ref = last ? last : &g_profile_last;
	// The difference fits an int up to about 35 minutes.
	int d = static_cast<int>(now - *ref);
	*ref = now;
	return d;
}

// day_of_year and the month count from 0, the day from 1: 90 less 31, 28 and 31 leaves 0, giving
// month 3, day 1. The clamp to 364 keeps m inside the table; there is no leap day.
void xtim_class::current_month_day(int* month, int* day)
{
	static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	int d = day_of_year;
	if (d < 0) d = 0;	// outside the year: clamp into it
	if (d > 364) d = 364;
	int m = 0;
	while (d >= days[m]) {
		d -= days[m];
		++m;
	}
	*month = m;
	*day = d + 1;
}

void xtim_class::xtim_hrs_min_sec(float seconds, float* hours, float* minutes, float* secs)
{
	// Each part is truncated: 3725 s gives 1 h, 62 - 60 = 2 min and 3725 - 3600 - 120 = 5 s. Hours
	// do not wrap at 24.
	int h = static_cast<int>(seconds / 3600.0f);
	int m = static_cast<int>(seconds / 60.0f) - static_cast<int>(h * 60.0f);
	int s = static_cast<int>(seconds) - static_cast<int>(h * 3600.0f) - static_cast<int>(m * 60.0f);
	*hours = static_cast<float>(h);
	*minutes = static_cast<float>(m);
	*secs = static_cast<float>(s);
}

void xtim_class::profile_chart(const std::string& label, int total)
{
	// Returning here leaves the shared mark alone, so the first figure after profiling is switched
	// on covers the whole gap.
	if (!mnw.profile_on) return;
	static uint64_t total_last = 0;
	std::ios::fmtflags old = xer.flags();
	xer << label << "=" << std::fixed << std::setw(6) << std::setprecision(0)
	    << del_time(nullptr) * 0.1 << " | ";
	if (total != 0) {
		uint64_t now = microsecs();
		xer << "   total: " << std::setw(5) << std::setprecision(3)
		    << static_cast<double>(now - total_last) / 1000000.0
		    << " sec for topwi=" << mnw.crnt_wind << "\n";
		total_last = now;
	}
	xer.flags(old);
}
