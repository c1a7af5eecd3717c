// Fixed-width number texts and the bounded string helpers.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>

#include "hl_types.h"
#include "support/alert_capture.h"

namespace {

// Checks the number texts, the bounded string helpers, the log escaping and the shared constants,
// mostly from tables in which a row holds the input and the exact result. A loop feeds the rows to
// the function and names the input when one fails, so a new case usually needs just a new row. The
// tests for overlong text first set up an AlertCapture, then expect the fatal alert as an
// exception and read its recorded fields. The tests share only constant tables.
struct IntCase {
	// min_digits pads with zeros and does not count the sign: -7 with 3 gives "-007". force_plus
	// puts a plus before zero as well as before positive values.
	int value, min_digits, force_plus;
	const char* text;
};

// The INT_MIN row matters because its positive counterpart does not fit in an int, so plain
// negation would overflow.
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
		// Room for the longest result: a sign, ten digits and the closing zero byte make 12.
		char buf[12];
		int_to_str(c.value, buf, c.min_digits, c.force_plus);
		EXPECT_STREQ(buf, c.text) << c.value << " min " << c.min_digits;
	}
}

struct FltCase {
	float value;
	// total counts digits without the point or the sign, so the integer part is padded with blanks
	// to total - dec places: 1.25 with 4 and 2 gets two places and gives " 1.25". sign_column adds
	// a blank in front of a value that has no minus.
	int total, dec, sign_column;
	const char* text;
};

// The minus stands before the padding, not next to the digits: -1.5 with 4 and 1 has three integer
// places and gives "-  1.5". Padding is settled after rounding, so -1.96 becomes "- 2.0".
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
	// Starts with text in it, so that clearing or overwriting the string would be noticed.
	std::string out = "kept";
	flt_to_str(1.5f, &out, 3, -1, 0);
	EXPECT_EQ(out, "kept");
}

struct StrIntCase {
	const char* text;
	int value;
};

// -1 is the answer for text that cannot be read. The limit is nine digits, not counting a leading
// sign; nine digits always fit in an int. A sign further in is taken as a digit: "1-2" is 100 - 10
// + 2 = 92 and "1+2" is 100 + 10 + 2 = 112.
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
	// The longest text accepted; the closing zero byte takes one more place in the buffer.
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
	// The alert carries the whole refused text, not a shortened one.
	EXPECT_EQ(a.s2, s);
	EXPECT_EQ(a.s3, "");
	EXPECT_EQ(a.s4, "");
	EXPECT_EQ(a.type, t_exit);
	EXPECT_EQ(a.file, "DOvuvod/GenH/hl_string");
	// The line number of the alert in hl_string is pinned, so moving that code means changing this
	// value.
	EXPECT_EQ(a.line, 136);
}

TEST(StrJoinChecked, JoinOver499IsFatal)
{
	AlertCapture capture;
	// 200 + 299 = 499 is just allowed, while 200 + 300 = 500 in the next call is one too many.
	EXPECT_EQ(str_join_checked(std::string(200, 'a'), std::string(299, 'b')).size(), 499u);
	EXPECT_THROW(str_join_checked(std::string(200, 'a'), std::string(300, 'b')), fatal_alert);
	// One alert in total shows that the join of exactly 499 raised none.
	EXPECT_EQ(capture.alerts.size(), 1u);
}

// What a log line shows of a text from outside: never a line break or a
// terminal control, and never something that reads as an escape it is not.
struct EscapeCase {
	// std::string rather than a char pointer, because one row holds a zero byte: its length of 7
	// is given so that the text does not end after "nul".
	std::string text, logged;
};

// Line feed, return and tab get their letter; other bytes below 0x20 and 0x7f become \x and two
// lower-case hex digits. A backslash is doubled, which keeps a real escape byte, logged as \x1b,
// apart from those four characters typed out, logged as \\x1b. Bytes from 0x80 up are not checked
// for valid UTF-8.
const EscapeCase kEscapeCases[] = {
	{"Resources/a.txt", "Resources/a.txt"},
	{"", ""},
	{"u0\nEXPANDING file /etc/passwd, with result=0.", "u0\\nEXPANDING file /etc/passwd, with result=0."},
	{"a\r\nb", "a\\r\\nb"},
	{"tab\there", "tab\\there"},
	{"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
	{std::string("nul\0end", 7), "nul\\x00end"},
	{"\x01\x1f", "\\x01\\x1f"},
	{"del\x7f", "del\\x7f"},
	{"C:\\dir\\n.txt", "C:\\\\dir\\\\n.txt"},           // a written "\n" stays apart from a line feed
	{"\\x1b", "\\\\x1b"},
	{"Zürich/東京.txt", "Zürich/東京.txt"},            // UTF-8 as it is
	{"\xc3\x28 \x80\xff", "\xc3\x28 \x80\xff"},          // any byte from 0x80 too
	{" ~", " ~"},
};

TEST(StrEscaped, WritesControlBytesAndBackslashAsEscapes)
{
	for (const EscapeCase& c : kEscapeCases)
		EXPECT_EQ(str_escaped(c.text), c.logged) << '"' << c.text << '"';
}

TEST(SharedConstants, HoldVersionTextsAndConversions)
{
	EXPECT_EQ(build_name[0], "Zenthra 9.00 Beta-17");
	EXPECT_EQ(build_name[10], "Moon");
	EXPECT_EQ(no_install_name, "Not Yet Scanned");
	EXPECT_EQ(data_path, "Resources/default data/");
	EXPECT_EQ(acf_path_def.substr(0, 9), "Aircraft/");
	// Only the "Aircraft/" start and the total length of 9 + 37 = 46 are checked, not the rest of
	// the path.
	EXPECT_EQ(acf_path_def.size(), 9u + 37u);
	EXPECT_EQ(nmtomtrs, 1852.0f);
	EXPECT_EQ(kgstopph, kgstolbh);
	// Allows a few units of rounding, whereas the table below compares prd_min exactly with 1 /
	// 1010.
	EXPECT_FLOAT_EQ(prd_min, 0.000990099f);
	EXPECT_EQ(release_number, 90017);
}

struct UnitConstant {
	const char* name;
	float value;
	float expected;  // as stored in single precision
};

const UnitConstant kUnitConstants[] = {
	{"littogal", littogal, 0.26417202f},
	{"kgstolbs", kgstolbs, 2.204622f},
	{"mtrstoft", mtrstoft, 3.28084f},
	{"watttohp", watttohp, 0.0013410219f},
	{"radtodeg", radtodeg, 57.295776f},
	{"degtorad", degtorad, 0.017453294f},
	{"fpstokts", fpstokts, 0.5924838f},
	{"ktstomsc", ktstomsc, 0.5144445f},
	{"msctokts", msctokts, 1.9438444f},
	{"rpmtorsc", rpmtorsc, 0.104719765f},
	{"rsctorpm", rsctorpm, 9.549295f},
	{"fpmtomsc", fpmtomsc, 0.00508f},
	{"msctofpm", msctofpm, 196.85039f},
	{"nmtomtrs", nmtomtrs, 1852.0f},
	{"mtrstonm", mtrstonm, 0.0005399568f},
	{"smtomtrs", smtomtrs, 1609.344f},
	{"mtrstosm", mtrstosm, 0.0006213712f},
	{"sftosmtr", sftosmtr, 0.09290304f},
	{"smtrtosf", smtrtosf, 10.76391f},
	{"lbstontn", lbstontn, 4.4444265f},
	{"ntntolbs", ntntolbs, 0.2250009f},
	{"ftlbtonm", ftlbtonm, 1.3546612f},
	{"nmtoftlb", nmtoftlb, 0.73819196f},
	{"endtomed", endtomed, 514.9391f},
	{"medtoend", medtoend, 0.0019419773f},
	{"enptomep", enptomep, 47.83941f},
	{"meptoenp", meptoenp, 0.020903269f},
	{"enItomtI", enItomtI, 0.042140123f},
	{"mtltoenl", mtltoenl, 23.730354f},
	{"pasto_hg", pasto_hg, 0.00029528743f},
	{"hg_topas", hg_topas, 3386.5308f},
	{"milto_hg", milto_hg, 0.029528743f},
	{"hg_tomil", hg_tomil, 33.86531f},
	{"sm_to_nm", sm_to_nm, 0.86897624f},
	{"lbhtokgs", lbhtokgs, 0.00012599792f},
	{"kgstolbh", kgstolbh, 7936.639f},
	{"pastopsi", pastopsi, 0.00014503264f},
	{"msctomph", msctomph, 2.2369363f},
	{"mphtomsc", mphtomsc, 0.44704f},
	{"kgstopph", kgstopph, 7936.639f},
	{"scn_vis_ele", scn_vis_ele, 30480.0f},
	{"loc_deg_per_dot", loc_deg_per_dot, 1.2f},
	{"gls_deg_per_dot", gls_deg_per_dot, 0.28f},
	{"prd_min", prd_min, 1.0f / 1010.0f},
};

TEST(SharedConstants, EveryUnitConversionHoldsItsValue)
{
	// Guards against a row being dropped; adding a row means raising this number.
	EXPECT_EQ(std::size(kUnitConstants), 44u);
	// An exact comparison of floats: working a constant out in another way can change its last bit
	// and fail here.
	for (const UnitConstant& c : kUnitConstants) EXPECT_EQ(c.value, c.expected) << c.name;
}

} // namespace
