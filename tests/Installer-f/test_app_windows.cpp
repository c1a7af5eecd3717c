// The licence window without a window layer: nothing accepted.

#include "GenC/hl_globals.h"
#include "Installer-f/ins_windows.h"

#include <gtest/gtest.h>

#include <string>

TEST(LicenceWindow, AWindowThatDoesNotOpenIsNoAcceptance)
{
	mnw.crnt_wind = 0;
	EXPECT_EQ(handle_EULA(), 0);
	EXPECT_NE(std::string(ins_licence_text).find("AGREE"), std::string::npos);
}
