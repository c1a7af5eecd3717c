#include <gtest/gtest.h>
#include <unistd.h>

// The installer binary is built and starts.
TEST(Build, InstallerBinaryExists)
{
	EXPECT_EQ(access(ZNT_INSTALLER_BIN, X_OK), 0);
}
