// Bounded string helpers and the fixed-width number conversions.
//   str_too_long / str_to_chr / str_join_checked: the 499-character bound
//   int_to_str, flt_to_str, str_to_int: fixed-width number texts
//   str_shown: a text cut short for an alert or a log line
//   str_has_control: whether a text holds a control byte
//   str_escaped: a text from outside as a log line may hold it
//   no_case_compare_string: case-insensitive order for map keys
#pragma once

#include <cctype>
#include <cstring>
#include <cmath>
#include <climits>
#include <string>

#include "GenC/hl_init.h"

// Every fixed text buffer of the framework: 499 characters and a terminator.
const int str_buf_len = 500;

// A text over the bound is a programming error and ends the program.
inline bool str_too_long(const std::string& s)
{
	if (s.size() < (size_t)str_buf_len) return false;
	__VIDARU_alert(0, "String too long!", s, "", "", t_exit, "DOvuvod/GenH/hl_string", 136);
	return true;
}

// Copies s into a buffer of str_buf_len bytes.
inline void str_to_chr(const std::string& s, char* out)
{
	size_t n = s.size();
	if (str_too_long(s)) n = str_buf_len - 1; // only reached when the alert returned (tests)
	memcpy(out, s.data(), n);
	out[n] = 0;
}

// prefix + path, each and the join within the bound; never cut short.
inline std::string str_join_checked(const std::string& prefix, const std::string& path)
{
	str_too_long(prefix);
	str_too_long(path);
	std::string joined = prefix + path;
	str_too_long(joined);
	return joined;
}

// The first max bytes of text (never half a UTF-8 character) and "..." when
// it is longer: what came from outside, shown without filling a box or a log.
inline std::string str_shown(const char* text, size_t n, size_t max)
{
	if (n <= max) return std::string(text, n);
	size_t cut = max;
	while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) --cut;
	return std::string(text, cut) + "...";
}
inline std::string str_shown(const std::string& text, size_t max)
{
	return str_shown(text.data(), text.size(), max);
}

// A byte below the blank or DEL: in a path, a record or a request line it
// would end or split it.
inline bool str_has_control(const std::string& text)
{
	for (unsigned char c : text)
		if (c < ' ' || c == 0x7F) return true;
	return false;
}

// A text from outside (a name, a listed path, a reply's field) as a log line
// holds it: line feed, return and tab as \n, \r and \t, every other byte
// below the blank and DEL as \x and two lower-case hex digits, and the
// backslash doubled, so that the text can neither start a line of its own nor
// pass for an escape. Bytes from 0x80 stay: UTF-8 names read as they are.
inline std::string str_escaped(const std::string& text)
{
	static const char hex[] = "0123456789abcdef";
	std::string out;
	out.reserve(text.size());
	for (unsigned char c : text) {
		if (c == '\\') out += "\\\\";
		else if (c == '\n') out += "\\n";
		else if (c == '\r') out += "\\r";
		else if (c == '\t') out += "\\t";
		else if (c < ' ' || c == 0x7F) {
			out += "\\x";
			out += hex[c >> 4];
			out += hex[c & 15];
		} else out += (char)c;
	}
	return out;
}

// Orders texts without regard to letter case: for names where case does not
// matter, such as a reply's header fields or the builder's index keys.
struct no_case_compare_string {
	bool operator()(const std::string& a, const std::string& b) const
	{
		size_t n = a.size() < b.size() ? a.size() : b.size();
		for (size_t i = 0; i < n; ++i) {
			int ca = tolower((unsigned char)a[i]), cb = tolower((unsigned char)b[i]);
			if (ca != cb) return ca < cb;
		}
		return a.size() < b.size();
	}
};

// Decimal text of value into out (12 bytes): '-' for negatives, '+' when
// force_plus, at least min_digits digits (at most ten).
inline void int_to_str(int value, char* out, int min_digits, int force_plus)
{
	// Through a 64-bit magnitude so that INT_MIN has one too.
	long long mag = value;
	if (mag < 0) { *out++ = '-'; mag = -mag; }
	else if (force_plus) *out++ = '+';
	long long place = 1000000000LL;
	for (int k = 9; k >= 1; --k, place /= 10)
		if (mag > place - 1 || min_digits > k)
			*out++ = (char)('0' + (mag / place) % 10);
	*out++ = (char)('0' + mag % 10);
	*out = 0;
}

// value with total_digits places, dec_digits of them decimals; the integer
// part right-aligned with blanks. sign_column puts a blank before values >= 0.
// A negative dec_digits leaves *out unchanged.
inline void flt_to_str(float value, std::string* out, int total_digits, int dec_digits,
                       int sign_column)
{
	if (dec_digits < 0) return;
	if (dec_digits > 9) dec_digits = 9; // ten digits is all int_to_str writes

	// Truncate within int range: a float beyond it has no int part to print.
	float clamped = value;
	if (clamped != clamped) clamped = 0.0f; // NaN
	if (clamped > 2147483520.0f) clamped = 2147483520.0f;
	if (clamped < -2147483520.0f) clamped = -2147483520.0f;
	long long i = (long long)clamped;
	float fraction = clamped - (float)i;
	long long scale = 1;
	for (int k = 0; k < dec_digits; ++k) scale *= 10;
	long long d = llround((double)fraction * (double)scale);

	long long mag_i = i < 0 ? -i : i;
	long long mag_d = d < 0 ? -d : d;
	if (mag_d >= scale && dec_digits > 0) { mag_i += 1; mag_d = 0; }
	if (mag_i > INT_MAX) mag_i = INT_MAX;

	char buf[16];
	int_to_str((int)mag_i, buf, total_digits - dec_digits, 0);
	for (char* c = buf; c[0] == '0' && c[1] != 0; ++c) *c = ' ';

	std::string text;
	if (value < 0) text = "-";
	else if (sign_column) text = " ";
	text += buf;
	if (dec_digits > 0) {
		int_to_str((int)mag_d, buf, dec_digits, 0);
		text += ".";
		text += buf;
	}
	*out = text;
}

// A short decimal text: an optional sign and 1 to 9 further characters of
// digits, '+' or '-' (which count as +1 and -1 in their place); -1 for anything else.
inline int str_to_int(const std::string& s)
{
	if (s.empty()) return -1;
	for (char c : s)
		if (!(c >= '0' && c <= '9') && c != '+' && c != '-') return -1;
	int sign = 1;
	size_t start = 0;
	if (s[0] == '+' || s[0] == '-') { sign = s[0] == '-' ? -1 : 1; start = 1; }
	size_t n = s.size() - start;
	if (n < 1 || n > 9) return -1;
	int result = 0;
	for (size_t k = start; k < s.size(); ++k) {
		int v = s[k] == '+' ? 1 : s[k] == '-' ? -1 : s[k] - '0';
		result = result * 10 + v;
	}
	return sign * result;
}
