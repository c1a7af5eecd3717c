// The sanitizer build's leak check at a program's exit.
#include <gtest/gtest.h>

#include <string>

#include "support/xvfb.h"

// The probe loads a library after start-up (as SDL loads Mesa and its LLVM),
// keeps a block through that library's thread-local pointer and loses another.
// Redzones of 16 put the library's thread-local block 16 bytes into a page.
TEST(LeakCheck, NamesOnlyTheLostBlockWhenALoadedLibrarysThreadLocalsStartAPage)
{
#ifndef ZNT_SANITIZE
	GTEST_SKIP() << "the leak check runs in the sanitizer build only";
#endif
	test_proc::program_result r = test_proc::run_program(
		{std::string(ZNT_BUILD_DIR) + "/probe_tls_block"}, {{"ASAN_OPTIONS", "redzone=16:max_redzone=16"}});
	const struct {
		const char* text;
		bool shown;
	} cases[] = {
		{"page offset 16\n", true},  // the block of the library's thread-locals
		{"LeakSanitizer has encountered a fatal error", false},
		{"Direct leak of 2222 byte(s)", true},  // lost
		{"leak of 1111 byte(s)", false},        // held through the thread-local pointer
	};
	for (const auto& c : cases)
		EXPECT_EQ(r.output.find(c.text) != std::string::npos, c.shown) << c.text << "\n" << r.output;
	EXPECT_NE(r.status, 0) << "a leak ends the program with a failure";
}
