// The licence window's text.

#include "GenC/hl_globals.h"
#include "Installer-f/ins_windows.h"

#include <gtest/gtest.h>

#include <string>

// The window itself runs frames of the real window layer; the whole flow is
// driven under Xvfb. Here: the terms name the button that accepts them.
TEST(LicenceWindow, TermsNameTheAcceptButton)
{
	EXPECT_NE(std::string(ins_licence_text).find("AGREE"), std::string::npos);
}
