// Fixed-width number texts and the bounded string helpers.
#include <gtest/gtest.h>

#include <climits>

#include "hl_types.h"
#include "support/alert_capture.h"

namespace {

struct IntCase {
	int value, min_digits, force_plus;
	const char* text;
};

const IntCase kIntCases[] = {
	{7, 3, 0, "007"},
	{-42, 0, 0, "-42"},
	{5, 0, 1, "+5"},
	{0, 0, 0, "0"},
	{0, 0, 1, "+0"},
	{-7, 3, 0, "-007"},
	{12345, 2, 0, "12345"},
	{1, 12, 0, "0000000001"}, // never more than ten digits
	{2147483647, 0, 1, "+2147483647"},
	{INT_MIN, 0, 0, "-2147483648"},
};

TEST(IntToStr, WritesSignPaddingAndDigits)
{
	for (const IntCase& c : kIntCases) {
		char buf[12];
		int_to_str(c.value, buf, c.min_digits, c.force_plus);
		EXPECT_STREQ(buf, c.text) << c.value << " min " << c.min_digits;
	}
}

struct FltCase {
	float value;
	int total, dec, sign_column;
	const char* text;
};

const FltCase kFltCases[] = {
	{1.25f, 4, 2, 0, " 1.25"},
	{-0.5f, 2, 1, 0, "-0.5"},
	{3.7f, 1, 0, 0, "3"},          // no decimals: truncated
	{1.96f, 2, 1, 0, "2.0"},       // rounding carries into the integer part
	{9.96f, 2, 1, 0, "10.0"},      // the carry can widen the integer part
	{-1.96f, 3, 1, 0, "- 2.0"},
	{12.0f, 5, 1, 1, "   12.0"},   // sign column, then two blanks of padding
	{-1.5f, 4, 1, 0, "-  1.5"},
	{0.0f, 3, 1, 0, " 0.0"},       // the last integer digit always stays
	{0.125f, 3, 2, 0, "0.13"},     // halves round away from zero
	{-0.125f, 3, 2, 0, "-0.13"},
	{123.4f, 2, 1, 0, "123.4"},    // wider than asked: nothing is cut
	{45.6f, 4, 1, 0, " 45.6"},
};

TEST(FltToStr, FormatsTableOfCases)
{
	for (const FltCase& c : kFltCases) {
		std::string out;
		flt_to_str(c.value, &out, c.total, c.dec, c.sign_column);
		EXPECT_EQ(out, c.text) << c.value << " " << c.total << "/" << c.dec;
	}
}

TEST(FltToStr, NegativeDecimalsLeaveTextUnchanged)
{
	std::string out = "kept";
	flt_to_str(1.5f, &out, 3, -1, 0);
	EXPECT_EQ(out, "kept");
}

struct StrIntCase {
	const char* text;
	int value;
};

const StrIntCase kStrIntCases[] = {
	{"123", 123},
	{"-45", -45},
	{"+7", 7},
	{"0", 0},
	{"007", 7},
	{"123456789", 123456789},
	{"-123456789", -123456789},
	{"", -1},
	{"12a", -1},
	{"-", -1},
	{"+", -1},
	{" 12", -1},
	{"1234567890", -1}, // ten digits
	{"1-2", 92},        // '-' counts -1 in its place
	{"1+2", 112},
	{"8080", 8080},
};

TEST(StrToInt, ReadsTableOfCases)
{
	for (const StrIntCase& c : kStrIntCases)
		EXPECT_EQ(str_to_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(StrToChr, CopiesUpTo499Characters)
{
	char buf[str_buf_len];
	std::string s(499, 'x');
	str_to_chr(s, buf);
	EXPECT_EQ(std::string(buf), s);
}

TEST(StrToChr, LongerTextIsFatal)
{
	AlertCapture capture;
	char buf[str_buf_len];
	std::string s(500, 'x');
	EXPECT_THROW(str_to_chr(s, buf), fatal_alert);
	ASSERT_EQ(capture.alerts.size(), 1u);
	const captured_alert& a = capture.alerts[0];
	EXPECT_EQ(a.s1, "String too long!");
	EXPECT_EQ(a.s2, s);
	EXPECT_EQ(a.s3, "");
	EXPECT_EQ(a.s4, "");
	EXPECT_EQ(a.type, t_exit);
	EXPECT_EQ(a.file, "DOvuvod/GenH/hl_string");
	EXPECT_EQ(a.line, 136);
}

TEST(StrJoinChecked, JoinOver499IsFatal)
{
	AlertCapture capture;
	EXPECT_EQ(str_join_checked(std::string(200, 'a'), std::string(299, 'b')).size(), 499u);
	EXPECT_THROW(str_join_checked(std::string(200, 'a'), std::string(300, 'b')), fatal_alert);
	EXPECT_EQ(capture.alerts.size(), 1u);
}

TEST(SharedConstants, HoldVersionTextsAndConversions)
{
	EXPECT_EQ(build_name[0], "Zenthra 9.00 Beta-17");
	EXPECT_EQ(build_name[10], "Moon");
	EXPECT_EQ(no_install_name, "Not Yet Scanned");
	EXPECT_EQ(data_path, "Resources/default data/");
	EXPECT_EQ(acf_path_def.substr(0, 9), "Aircraft/");
	EXPECT_EQ(acf_path_def.size(), 9u + 37u);
	EXPECT_EQ(nmtomtrs, 1852.0f);
	EXPECT_EQ(kgstopph, kgstolbh);
	EXPECT_FLOAT_EQ(prd_min, 0.000990099f);
	EXPECT_EQ(release_number, 90017);
}

} // namespace
