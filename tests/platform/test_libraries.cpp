// Libraries loaded on first use: a table of calls is filled whole from the
// first name that loads, or keeps its stand-ins, which do nothing.
#include "platform/libraries.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

#define ZLIB_CALLS(X) X(zlibVersion) X(adler32)
struct zlib_table {
	ZLIB_CALLS(PLT_CALL_MEMBER)
};

bool zlib_lookup(void* lib, zlib_table* fill, std::string* why)
{
	// Nothing else here changes ok, so it is up to the expanded lookups to clear it when a call is
	// not found.
	bool ok = true;
	ZLIB_CALLS(PLT_CALL_LOOKUP)
	return ok;
}

// A call zlib does not have: the whole table stays as it was.
#define WRONG_CALLS(X) X(zlibVersion) X(adler32) X(png_access_version_number)
// Declared for the call macros to work from; the tests reach it only through the table.
extern "C" unsigned png_access_version_number();
struct wrong_table {
	WRONG_CALLS(PLT_CALL_MEMBER)
};

bool wrong_lookup(void* lib, wrong_table* fill, std::string* why)
{
	bool ok = true;
	WRONG_CALLS(PLT_CALL_LOOKUP)
	return ok;
}

} // namespace

TEST(Libraries, StandInsReturnZeroUntilTheTableIsFilledFromTheFirstNameThatLoads)
{
	zlib_table t = {ZLIB_CALLS(PLT_CALL_ABSENT)};
	EXPECT_EQ(t.p_zlibVersion(), nullptr);
	EXPECT_EQ(t.p_adler32(7, reinterpret_cast<const Bytef*>("abc"), 3), 0u);

	struct row {
		// Names are tried in order up to the closing null, so the third row gets past a missing
		// library to the one that loads.
		std::vector<const char*> names;
		bool loaded_only, filled;
	} rows[] = {
	    {{"libznt-not-there.so.1", nullptr}, false, false},
	    {{"libznt-not-there.so.1", nullptr}, true, false},
	    {{"libznt-not-there.so.1", "libz.so.1", nullptr}, false, true},
	    {{"libz.so.1", nullptr}, true, true}, // this program links it
	};
	for (const row& r : rows) {
		SCOPED_TRACE(std::string(r.names[0]) + (r.loaded_only ? ", loaded only" : ""));
		// A fresh table for each row, so that calls filled by one row cannot make the next one
		// pass.
		zlib_table fill = {ZLIB_CALLS(PLT_CALL_ABSENT)};
		std::string why;
		EXPECT_EQ(PLT_load_table(&fill, r.names.data(), r.loaded_only, zlib_lookup, &why), r.filled);
		if (r.filled) {
			// The linked zlib serves as the reference: the calls in the table must give the same
			// answers as direct ones.
			EXPECT_STREQ(fill.p_zlibVersion(), zlibVersion());
			EXPECT_EQ(fill.p_adler32(1, reinterpret_cast<const Bytef*>("abc"), 3),
			          adler32(1, reinterpret_cast<const Bytef*>("abc"), 3));
		} else {
			EXPECT_EQ(fill.p_zlibVersion(), nullptr);
			EXPECT_FALSE(why.empty());
		}
	}
}

TEST(Libraries, ACallMissingFromTheLibraryLeavesTheWholeTableAsItWas)
{
	wrong_table t = {WRONG_CALLS(PLT_CALL_ABSENT)};
	const char* const names[] = {"libz.so.1", nullptr};
	std::string why;
	EXPECT_FALSE(PLT_load_table(&t, names, false, wrong_lookup, &why));
	EXPECT_NE(why.find("png_access_version_number"), std::string::npos) << why;
	EXPECT_EQ(t.p_zlibVersion(), nullptr);
	EXPECT_EQ(t.p_png_access_version_number(), 0u);
}
