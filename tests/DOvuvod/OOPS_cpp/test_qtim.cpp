// The movie recorder: its arithmetic as tables, and real recordings of a known picture on a
// private X server, checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "OOPS_cpp/qtim.h"
#include "support/display_probe.h"
#include "support/file_text.h"

using namespace test_proc;

TEST(MovieRecorder, StartsIdleWithItsDefaultSettings)
{
	EXPECT_EQ(qtim.state, 0);
	EXPECT_EQ(qtim.quicktime_ok, 1);
	EXPECT_EQ(qtim.movie_dx, 320);
	EXPECT_EQ(qtim.frame_rate, 20.0f);
	EXPECT_EQ(qtim.mov_per_frame(), 0);
	EXPECT_EQ(qtim.mov_per_frame(), 0);
}

TEST(MovieRecorder, MovieHeightIsIntegerDivision)
{
	struct {
		int wind_dx, wind_dy, movie_dx, height;
	} const cases[] = {
		{1024, 768, 320, 240},
		{1024, 768, 321, 240},
		{800, 600, 333, 249},
		{1024, 768, 2048, 1536},
		{0, 768, 320, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(qtim_movie_height(c.wind_dx, c.wind_dy, c.movie_dx), c.height)
			<< c.wind_dx << "x" << c.wind_dy << " at " << c.movie_dx;
}

TEST(MovieRecorder, FrameSizeAndRefusals)
{
	struct {
		int wind_dx, wind_dy, movie_dx;
		int result, dx, dy;
	} const cases[] = {
		{1024, 768, 320, 0, 320, 240},
		{2048, 2048, 320, 0, 320, 320},
		{200, 150, 320, 0, 200, 150},  // never wider than the window
		{2049, 768, 320, 1, -1, -1},   // too big: the notice
		{1024, 2049, 320, 1, -1, -1},
		{0, 768, 320, 2, -1, -1},      // nothing to record
		{1024, 0, 320, 2, -1, -1},
		{1024, 1, 32, 2, -1, -1},      // a movie of no height
	};
	for (const auto& c : cases) {
		int dx = -1, dy = -1;
		EXPECT_EQ(qtim_frame_size(c.wind_dx, c.wind_dy, c.movie_dx, &dx, &dy), c.result) << c.wind_dx << "x" << c.wind_dy;
		if (c.result == 0) {
			EXPECT_EQ(dx, c.dx);
			EXPECT_EQ(dy, c.dy);
		}
	}
}

TEST(MovieRecorder, FrameStepSnapsToTheRate)
{
	struct {
		float dt, rate, step;
	} const cases[] = {
		{0.04f, 20, 0.0f},     // not due
		{0.05f, 20, 0.05f},
		{0.07f, 20, 0.05f},    // under two steps: exactly one
		{0.0999f, 20, 0.05f},
		{0.1f, 20, 0.1f},      // a longer gap keeps its length
		{0.3f, 20, 0.3f},
		{0.011f, 99, 1.0f / 99},
	};
	for (const auto& c : cases) EXPECT_FLOAT_EQ(qtim_frame_step(c.dt, c.rate), c.step) << c.dt << " at " << c.rate;
}

TEST(MovieRecorder, FrameLengthInMovieUnits)
{
	struct {
		float duration;
		int units;
	} const cases[] = {
		{0.05f, 30}, {1.0f / 24, 25}, {0.09f, 54}, {0.1f, 60}, {0.3f, 60}, {5.0f, 60}, {0.001f, 1}, {0.0f, 1},
	};
	for (const auto& c : cases) EXPECT_EQ(qtim_media_units(c.duration), c.units) << c.duration;
}

TEST(MovieRecorder, TakeNumbersSkipEveryExistingName)
{
	EXPECT_EQ(qtim_take_name(1), "Zenthra movie take-1.mov");
	EXPECT_EQ(qtim_take_name(12), "Zenthra movie take-12.mov");
	TempDir dir;
	ScopedWorkingDir in_dir(dir.path());
	struct {
		const char* make;  // a file, or a folder when it ends in '/'
		int last, next;
	} const cases[] = {
		{"", 0, 1},
		{"Zenthra movie take-1.mov", 0, 2},
		{"Zenthra movie take-2.mov/", 0, 3},
		{"Zenthra movie take-3.mov", 1, 4},
		{"", 5, 6},
	};
	for (const auto& c : cases) {
		std::string make = c.make;
		if (!make.empty() && make.back() == '/')
			dir.mkdirs(make);
		else if (!make.empty())
			dir.write(make, "taken");
		EXPECT_EQ(qtim_next_take(c.last), c.next) << c.make;
	}
	// Existence counts, not readability.
	chmod((dir.path() + "Zenthra movie take-1.mov").c_str(), 0);
	EXPECT_EQ(qtim_next_take(0), 4);
}

namespace {

class MovieRecording : public ProbeOnDisplay {
protected:
	// The movie lands beside the probe.
	void SetUp() override { copy_probe("probe_movie"); }
	program_result run(const std::vector<std::string>& args, int timeout_s = 300)
	{
		return ProbeOnDisplay::run(args, env({{"XDG_CONFIG_HOME", dir.path()}}), timeout_s);
	}
	static int number_after(const std::string& text, const std::string& label)
	{
		size_t at = text.find(label);
		return at == std::string::npos ? -1 : atoi(text.c_str() + at + label.size());
	}
	// "key=value" lines of ffprobe about the movie's video track and container.
	std::string probe_movie(const std::string& movie)
	{
		program_result r = run_program({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
			"stream=codec_name,codec_tag_string,width,height,time_base,nb_read_frames:format_tags=major_brand",
			"-of", "default=nw=1", movie}, {});
		EXPECT_EQ(r.status, 0) << r.output;
		return r.output;
	}
	std::vector<int> packet_durations(const std::string& movie)
	{
		program_result r = run_program(
			{"ffprobe", "-v", "error", "-show_entries", "packet=duration", "-of", "csv=p=0", movie}, {});
		std::vector<int> out;
		std::istringstream in(r.output);
		for (int d; in >> d;) out.push_back(d);
		return out;
	}
	// The first frame as 320 x 240 RGB bytes.
	std::string first_frame(const std::string& movie)
	{
		const std::string raw = dir.path() + "frame.rgb";
		program_result r = run_program({"ffmpeg", "-v", "error", "-y", "-i", movie, "-frames:v", "1", "-f", "rawvideo",
			"-pix_fmt", "rgb24", raw}, {});
		EXPECT_EQ(r.status, 0) << r.output;
		return read_file_text(raw);
	}

	void check_movie(const std::string& movie, int posted)
	{
		ASSERT_TRUE(std::filesystem::exists(movie));
		const std::string info = probe_movie(movie);
		EXPECT_NE(info.find("codec_name=mjpeg\n"), std::string::npos) << info;
		EXPECT_NE(info.find("codec_tag_string=jpeg\n"), std::string::npos) << info;
		EXPECT_NE(info.find("width=320\nheight=240\n"), std::string::npos) << info;
		EXPECT_NE(info.find("time_base=1/600\n"), std::string::npos) << info;
		EXPECT_NE(info.find("nb_read_frames=" + std::to_string(posted) + "\n"), std::string::npos) << info;
		EXPECT_NE(info.find("TAG:major_brand=qt  \n"), std::string::npos) << info;
		// Frames on the 1/20 s grid; a longer gap is one frame of at most 60 units.
		std::vector<int> lengths = packet_durations(movie);
		EXPECT_EQ((int)lengths.size(), posted);
		for (int d : lengths) {
			EXPECT_GE(d, 30);
			EXPECT_LE(d, 60);
		}
	}

	struct colour {
		int r, g, b;
	};
	static colour at(const std::string& rgb, int x, int y)
	{
		size_t i = ((size_t)y * 320 + x) * 3;
		if (i + 2 >= rgb.size()) return {-1, -1, -1};
		return {(unsigned char)rgb[i], (unsigned char)rgb[i + 1], (unsigned char)rgb[i + 2]};
	}
	static bool near(colour c, int r, int g, int b)
	{
		return std::abs(c.r - r) < 40 && std::abs(c.g - g) < 40 && std::abs(c.b - b) < 40;
	}

	void check_picture(const std::string& movie)
	{
		const std::string rgb = first_frame(movie);
		ASSERT_EQ(rgb.size(), 320u * 240 * 3);
		// Rows top first: red above, blue below, in every column. Nothing else anywhere: the
		// recording notice (drawn at the dialog offset the probe sets) is for the user only.
		int wrong = 0;
		for (int y = 0; y < 240; ++y) {
			if (y >= 114 && y < 126) continue;  // the edge between the halves blurs in JPEG
			for (int x = 0; x < 320; ++x) {
				const colour c = at(rgb, x, y);
				wrong += y < 120 ? !near(c, 255, 0, 0) : !near(c, 0, 0, 255);
			}
		}
		EXPECT_EQ(wrong, 0);
		EXPECT_TRUE(near(at(rgb, 160, 10), 255, 0, 0));
		EXPECT_TRUE(near(at(rgb, 160, 230), 0, 0, 255));
	}
};

TEST_F(MovieRecording, WithPixelBufferObjects)
{
	program_result r = run({});
	ASSERT_EQ(r.status, 0) << r.output;
	ASSERT_EQ(number_after(r.output, "pbo "), 1) << r.output;
	EXPECT_EQ(number_after(r.output, "state "), 0) << r.output;
	const int posted = number_after(r.output, "posted ");
	EXPECT_GE(posted, 12) << r.output;
	const std::string movie = dir.path() + "Zenthra movie take-1.mov";
	check_movie(movie, posted);
	check_picture(movie);
}

TEST_F(MovieRecording, WithoutPixelBufferObjectsAndAnEarlierTake)
{
	dir.write("Zenthra movie take-1.mov", "an earlier take");
	program_result r = run({"--no_pbos"});
	ASSERT_EQ(r.status, 0) << r.output;
	ASSERT_EQ(number_after(r.output, "pbo "), 0) << r.output;
	EXPECT_EQ(number_after(r.output, "state "), 0) << r.output;
	const int posted = number_after(r.output, "posted ");
	EXPECT_GE(posted, 12) << r.output;
	EXPECT_EQ(read_file_text(dir.path() + "Zenthra movie take-1.mov"), "an earlier take");
	const std::string movie = dir.path() + "Zenthra movie take-2.mov";
	check_movie(movie, posted);
	check_picture(movie);
}

TEST_F(MovieRecording, QuitWhileRecordingFinishesTheMovie)
{
	program_result r = run({"--quit_recording", "--frames=5"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(number_after(r.output, "state "), 1) << r.output;
	check_movie(dir.path() + "Zenthra movie take-1.mov", number_after(r.output, "posted "));
}

TEST_F(MovieRecording, EdgesOfStartingAndStopping)
{
	program_result r = run({"--checks", "--fps_test"});
	ASSERT_EQ(r.status, 0) << r.output;
	// The capture mode stops at the next frame, even with no movie recorded before.
	EXPECT_NE(r.output.find("capture mode 2 0\n"), std::string::npos) << r.output;
	// The movie width follows the window like the height.
	EXPECT_NE(r.output.find("clamped 1024 768\n"), std::string::npos) << r.output;
	// Refused starts leave the recorder idle and give the capture texture back.
	for (const char* line : {"refused 2049 768 0 0\n", "refused 1024 2049 0 0\n", "refused 0 768 0 0\n",
	                         "refused 1024 0 0 0\n"})
		EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
	const std::string log = read_file_text(dir.path() + "Log.txt");
	EXPECT_NE(log.find("You can NOT record movies in Zenthra at any Zenthra resolution higher that 2048 x 2048!"),
		std::string::npos);
	// A stop with no frame sent returns: the worker acknowledges every flush.
	EXPECT_NE(r.output.find("quick stop 0\n"), std::string::npos) << r.output;
	// Its movie holds no frame but is a whole file.
	EXPECT_NE(probe_movie(dir.path() + "Zenthra movie take-1.mov").find("TAG:major_brand=qt  \n"), std::string::npos);
}

// A write that fails on the worker ends the worker with a fatal alert that it can only post: the
// stop that follows must not wait for an answer for ever, and the alert reaches the user and the log.
TEST_F(MovieRecording, AWriteThatFailsOnTheWorkerReachesTheUserWhenStopping)
{
	program_result r = run({"--fail_on_worker"}, 120);
	ASSERT_FALSE(r.timed_out) << "the stop hung:\n" << r.output;
	EXPECT_EQ(r.status, 1) << r.output;  // ended by the fatal alert
	EXPECT_NE(r.output.find("limited to "), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("stopping\n"), std::string::npos) << r.output;
	EXPECT_EQ(r.output.find("stopped"), std::string::npos) << r.output;
	const std::string lines = "Could not AddMediaSample.\n\nAddMediaSample failed.\n-27\n";  // -EFBIG
	std::string shown = lines;
	std::replace(shown.begin(), shown.end() - 1, '\n', '|');
	EXPECT_NE(r.output.find("alert: " + shown), std::string::npos) << r.output;
	EXPECT_NE(read_file_text(dir.path() + "Log.txt").find(lines + "(DOvuvod/OOPS_cpp/qtim line "), std::string::npos);
}

}  // namespace
