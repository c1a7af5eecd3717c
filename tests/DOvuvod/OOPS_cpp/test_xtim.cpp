// The application clock, driven with chosen clock readings.
#include "OOPS_cpp/xtim.h"
#include "GenC/hl_globals.h"
#include "OOPS_cpp/colr.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

class Clock : public ::testing::Test {
protected:
	void SetUp() override
	{
		saved = mnw;
		mnw.crnt_wind = 0;
		mnw.sec_mon_inuse = 0;
		mnw.time_speed = 0;
		mnw.mouse_x = mnw.mouse_y = 0;
		mnw.mouse_down = mnw.mouse_up = mnw.mouse_held = mnw.mouse_held_long = 0;
		mnw.mouse_dbl = mnw.mouse_click = 0;
		mnw.mouse_down_time = mnw.mouse_move_time = 0;
	}
	void TearDown() override { mnw = saved; }

	// A frame at clock reading t seconds (the first frame of st sets its start).
	void frame(double t) { clk.xtim_update_at(st, t); }

	mnw_struct saved;
	xtim_class clk;
	xtim_frame_state st;
};

TEST_F(Clock, StartsWithItsDefaults)
{
	EXPECT_EQ(clk.first_frame, 1);
	EXPECT_FLOAT_EQ(clk.speed_mult, 1.0f);
	EXPECT_FLOAT_EQ(clk.act_prd, 0.02f);
	EXPECT_FLOAT_EQ(clk.frame_prd, 0.02f);
	EXPECT_FLOAT_EQ(clk.sim_prd, 0.0f);
	EXPECT_FLOAT_EQ(clk.prd_ratio, 1.0f);
	EXPECT_EQ(clk.frame_count, 0);
	EXPECT_FLOAT_EQ(clk.act_time, 0.0f);
	EXPECT_FLOAT_EQ(clk.time_of_day[0], 43200.0f);
	EXPECT_FLOAT_EQ(clk.max_prd, 1.0f / 19.0f);
	EXPECT_EQ(clk.day_of_year, 90);
}

TEST_F(Clock, FirstFrameStartsAtZeroAndHalvesTheRatio)
{
	frame(1234.5);
	EXPECT_FLOAT_EQ(clk.act_time, 0.0f);
	EXPECT_FLOAT_EQ(clk.prd_ratio, 0.5f);
	EXPECT_NEAR(clk.frame_prd, 0.02 * std::pow(0.5, 0.25), 1e-6);	// about 0.0168
	EXPECT_EQ(clk.act_ot40 + clk.act_ot20 + clk.act_ot1 + clk.act_ot01, 0);
	frame(1234.52);
	EXPECT_EQ(clk.act_ot40, 0);
	frame(1234.53);	// first frame past 0.025 s
	EXPECT_NEAR(clk.act_time, 0.03, 1e-3);
	EXPECT_EQ(clk.act_ot40, 1);
	EXPECT_EQ(clk.act_ot20, 0);
	frame(1234.54);
	EXPECT_EQ(clk.act_ot40, 0);	// remembered from the frame it was set in
}

TEST_F(Clock, EveryTenthFrameMovesTheEstimateTowardsTheMeasuredPeriod)
{
	// An estimate of 0.02 s against ten frames of 1/60 s.
	st.started = true;
	st.count[0] = 10;
	frame(10.0 / 60.0);
	EXPECT_NEAR(clk.prd_ratio, 0.8333, 1e-3);
	EXPECT_NEAR(clk.frame_prd, 0.0191, 1e-4);
	float est = clk.frame_prd;
	frame(10.0 / 60.0 + 0.5);	// frames between updates keep the estimate
	EXPECT_FLOAT_EQ(clk.frame_prd, est);
}

TEST_F(Clock, EstimateStaysBetweenItsBounds)
{
	struct {
		double step;	// seconds between frames
		float after;	// estimate after many updates
	} cases[] = {
		{5.0, 0.05263158f},	// stalls: ratio 1.5 each time, capped at 1/19 s
		{0.00001, 0.0010000999f},	// very fast frames
	};
	for (const auto& c : cases) {
		xtim_frame_state fresh;
		st = fresh;
		double t = 0;
		for (int i = 0; i < 400; ++i, t += c.step) frame(t);
		EXPECT_FLOAT_EQ(clk.frame_prd, c.after) << c.step;
	}
	// One stalled update grows the estimate by 1.5^0.25.
	xtim_frame_state fresh;
	st = fresh;
	st.started = true;
	st.count[0] = 10;
	frame(30.0);
	EXPECT_NEAR(clk.frame_prd, 0.02 * std::pow(1.5, 0.25), 1e-6);
}

TEST_F(Clock, TimeSpeedModesScaleTheSimulationStep)
{
	struct {
		int mode;
		float speed;
		float frame_factor, sim_factor;
	} cases[] = {
		{0, 1.0f, 1, 1}, {0, 2.0f, 2, 2}, {0, 0.0f, 1, 0}, {1, 1.0f, 1, 1},
		{2, 1.0f, 1, -5}, {3, 1.0f, 1, -1}, {4, 1.0f, 1, -0.2f}, {5, 1.0f, 1, 0},
		{6, 1.0f, 1, 0.2f}, {7, 1.0f, 1, 1}, {8, 1.0f, 1, 5}, {9, 1.0f, 1, 1},
	};
	for (const auto& c : cases) {
		mnw.time_speed = c.mode;
		clk.speed_mult = c.speed;
		frame(0);
		float est = clk.act_prd;
		EXPECT_FLOAT_EQ(clk.frame_prd, est * c.frame_factor) << c.mode << " " << c.speed;
		EXPECT_FLOAT_EQ(clk.sim_prd, est * c.sim_factor) << c.mode << " " << c.speed;
	}
}

TEST_F(Clock, DialogsAndAlertsKeepTheirOwnEstimates)
{
	frame(0);
	float main_est = clk.frame_prd;
	mnw.crnt_wind = 2;	// preferences dialog: its own estimate, updated at its first frame
	frame(0.3);
	EXPECT_NEAR(clk.frame_prd, 0.02 * std::pow(1.5, 0.25), 1e-6);
	EXPECT_EQ(st.count[1], 1);
	EXPECT_FLOAT_EQ(st.est[0], main_est);
	float dialog_est = clk.frame_prd;
	mnw.crnt_wind = 995;	// an alert: nothing moves
	frame(5.0);
	EXPECT_FLOAT_EQ(clk.frame_prd, dialog_est);
	EXPECT_FLOAT_EQ(st.interval_start[0], 5.0f);
	EXPECT_FLOAT_EQ(st.interval_start[1], 5.0f);
	mnw.crnt_wind = 2;
	mnw.sec_mon_inuse = 1;	// a second monitor counts as the main screen
	frame(5.01);
	EXPECT_EQ(st.count[0], 2);
}

TEST_F(Clock, SimulationFlagsNeverRiseWhileSimTimeStands)
{
	for (double t = 0; t < 30; t += 0.5) {
		frame(t);
		EXPECT_EQ(clk.sim_ot01 + clk.sim_ot1 + clk.sim_ot40, 0);
	}
	EXPECT_EQ(clk.act_ot01, 0);	// 29.5 s: set at 10.5, 21 ...
}

TEST_F(Clock, DoubleClicksAndLongHolds)
{
	struct {
		double gap;	// seconds between two mouse-downs
		int dbl;
	} cases[] = {{0.2, 1}, {0.3, 0}};
	for (const auto& c : cases) {
		xtim_frame_state fresh;
		st = fresh;
		frame(0);
		mnw.mouse_down = 1;
		frame(1.0);
		EXPECT_EQ(mnw.mouse_held, 1);
		EXPECT_FLOAT_EQ(mnw.mouse_down_time, 1.0f);
		EXPECT_FLOAT_EQ(mnw.mouse_move_time, 1.0f);
		mnw.mouse_down = 0;
		mnw.mouse_up = 1;
		frame(1.05);
		EXPECT_EQ(mnw.mouse_click, 1);
		EXPECT_EQ(mnw.mouse_held, 0);
		mnw.mouse_up = 0;
		mnw.mouse_down = 1;
		frame(1.0 + c.gap);
		EXPECT_EQ(mnw.mouse_dbl, c.dbl) << c.gap;
		mnw.mouse_down = 0;
	}
	// Held for 0.3 s: held long until the mouse-up.
	frame(1.3 + 0.3);
	EXPECT_EQ(mnw.mouse_held_long, 1);
	mnw.mouse_up = 1;
	frame(1.7);
	EXPECT_EQ(mnw.mouse_held_long, 0);
	EXPECT_EQ(mnw.mouse_held, 0);
}

double g_click_clock = 0;

// With a click clock set, two mouse-downs are a double click by its readings alone, however far
// apart their frames ran.
TEST_F(Clock, DoubleClicksGoByTheClickClockWhenOneIsSet)
{
	struct {
		double frame_gap, click_gap;	// seconds between the two mouse-downs
		int dbl;
	} cases[] = {{3.0, 0.0, 1}, {3.0, 0.2, 1}, {0.05, 0.3, 0}};
	xtim_class::click_clock_hook = [] { return g_click_clock; };
	for (const auto& c : cases) {
		xtim_frame_state fresh;
		st = fresh;
		frame(0);
		g_click_clock = 100;
		mnw.mouse_down = 1;
		frame(1.0);
		EXPECT_EQ(mnw.mouse_dbl, 0);
		mnw.mouse_down = 0;
		frame(1.01);
		g_click_clock += c.click_gap;
		mnw.mouse_down = 1;
		frame(1.0 + c.frame_gap);
		EXPECT_EQ(mnw.mouse_dbl, c.dbl) << c.frame_gap << " " << c.click_gap;
		mnw.mouse_down = 0;
	}
	xtim_class::click_clock_hook = nullptr;
}

TEST_F(Clock, MovementRecordsItsTime)
{
	frame(0);
	frame(1.0);
	mnw.mouse_x = 0.4f;	// below half a unit: no movement
	frame(2.0);
	EXPECT_FLOAT_EQ(mnw.mouse_move_time, 0.0f);
	mnw.mouse_y = 3.0f;
	frame(3.0);
	EXPECT_FLOAT_EQ(mnw.mouse_move_time, 3.0f);
}

TEST_F(Clock, PulsesSixInterfaceColours)
{
	struct {
		double t;
		float p;
	} times[] = {{0.0, 0.7f}, {M_PI / 40.0, 1.0f}, {3 * M_PI / 40.0, 0.4f}};
	for (const auto& c : times) {
		frame(c.t);
		float p = c.p;
		float want[6][3] = {{p, p, p}, {p, 0.5f * p, 0}, {p, 0.3f * p, 0.3f * p},
		                    {0.3f * p, 0.3f * p, p}, {0.2f * p, 0.8f * p, 0.2f * p}, {0.7f * p, 0.7f * p, 0.2f * p}};
		for (int slot = 78; slot <= 83; ++slot)
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(colr.rgb[slot][k], want[slot - 78][k], 1e-5) << c.t << " slot " << slot;
		EXPECT_NEAR(colr.pulse, p, 1e-5) << c.t;
	}
}

TEST(ClockHelpers, MonthAndDayOfTheYear)
{
	struct {
		int doy, month, day;
	} cases[] = {{90, 3, 1}, {30, 0, 31}, {31, 1, 1}, {364, 11, 31}, {0, 0, 1}, {58, 1, 28}, {59, 2, 1}};
	xtim_class clk;
	for (const auto& c : cases) {
		clk.day_of_year = c.doy;
		int m = -1, d = -1;
		clk.current_month_day(&m, &d);
		EXPECT_EQ(m, c.month) << c.doy;
		EXPECT_EQ(d, c.day) << c.doy;
	}
}

TEST(ClockHelpers, HoursMinutesSeconds)
{
	struct {
		float in, h, m, s;
	} cases[] = {{3725.5f, 1, 2, 5}, {59.9f, 0, 0, 59}, {7200.0f, 2, 0, 0}};
	xtim_class clk;
	for (const auto& c : cases) {
		float h, m, s;
		clk.xtim_hrs_min_sec(c.in, &h, &m, &s);
		EXPECT_EQ(h, c.h) << c.in;
		EXPECT_EQ(m, c.m) << c.in;
		EXPECT_EQ(s, c.s) << c.in;
	}
}

TEST(ClockHelpers, MicrosecondsCountUpFromTheFirstUse)
{
	// Over at least 20 ms of the steady clock the count grows by as many microseconds: not
	// milliseconds, not nanoseconds, not a stopped clock.
	using clk = std::chrono::steady_clock;
	uint64_t a = xtim_class::microsecs();
	clk::time_point t0 = clk::now(), t1;
	do t1 = clk::now();
	while (t1 - t0 < std::chrono::milliseconds(20));
	uint64_t b = xtim_class::microsecs();
	long long inside = std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count();
	EXPECT_GE((long long)(b - a), inside);
	EXPECT_LT(b - a, 10'000'000u);

	// del_time gives the time since *last and moves *last to now.
	uint64_t last = a;
	int d = xtim_class::del_time(&last);
	uint64_t c = xtim_class::microsecs();
	EXPECT_GE(last, b);
	EXPECT_LE(last, c);
	EXPECT_EQ((uint64_t)d, last - a);
}

TEST(ClockHelpers, ProfileChartLogsOnlyWhileProfilingIsOn)
{
	TempDir dir("xtim");
	xer.open(dir.path() + "Log.txt");
	mnw.profile_on = 0;
	xtim.profile_chart("menu", 1);
	mnw.profile_on = 1;
	mnw.crnt_wind = 2;
	xtim.profile_chart("sbuff", 0);
	xtim.profile_chart("oglwork", 1);
	mnw.profile_on = 0;
	mnw.crnt_wind = 0;
	xer.close();
	std::string log = read_file_text(dir.path() + "Log.txt");
	EXPECT_TRUE(std::regex_match(log, std::regex("sbuff= *[0-9]+ \\| oglwork= *[0-9]+ \\| "
	                                             "   total: *[0-9]+\\.[0-9]{3} sec for topwi=2\n")))
		<< log;
}

}  // namespace
