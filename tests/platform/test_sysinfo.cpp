// Machine facts for the log header.
#include <gtest/gtest.h>

#include "platform/sysinfo.h"

struct release_case {
	const char* text;
	int major, minor, patch;
};

TEST(KernelRelease, TakesTheFirstThreeNumbers)
{
	const release_case cases[] = {
		{"6.1.0-18-amd64", 6, 1, 0},
		{"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
		{"6.8-rc1", 6, 8, -1},
		{"4", 4, -1, -1},
		{"", -1, -1, -1},
		{"linux", -1, -1, -1},
	};
	for (const release_case& c : cases) {
		int a, b, d;
		PLT_parse_release(c.text, &a, &b, &d);
		EXPECT_EQ(a, c.major) << c.text;
		EXPECT_EQ(b, c.minor) << c.text;
		EXPECT_EQ(d, c.patch) << c.text;
	}
}

TEST(KernelRelease, ThisMachineHasAllThree)
{
	int a, b, d;
	PLT_os_version(&a, &b, &d);
	EXPECT_GE(a, 3);
	EXPECT_GE(b, 0);
	EXPECT_GE(d, 0);
}

TEST(Processor, X86ReportsTheFamilyCode)
{
	uint32_t code = 0;
	ASSERT_TRUE(PLT_cpu_type(&code));
#if defined(__x86_64__) || defined(__i386__)
	EXPECT_EQ(code, uint32_t('i') << 24 | uint32_t('x') << 16 | uint32_t('x') << 8 | 'x');
#endif
	EXPECT_GE(PLT_cpu_count(), 1);
}

TEST(Memory, IsReportedInMegabytes)
{
	long mb = PLT_ram_mb();
	EXPECT_GT(mb, 256);
	EXPECT_LT(mb, 64L * 1024 * 1024);
	EXPECT_EQ(PLT_bus_mhz(), -1);
}
