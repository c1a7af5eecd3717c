// The crash report's demangler (binutils' libiberty, with no heap): the C++
// runtime's words, a refusal (the caller then shows the mangled name) for a
// plain, broken or too long name, and never more than the buffer it is given.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/demangle.h"

namespace {

// What the runtime's demangler says, "" when it refuses.
std::string runtime_demangled(const char* mangled)
{
	int status = -1;
	char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
	std::string s = status == 0 && d ? d : "";
	free(d);
	return s;
}

TEST(Demangle, NamesAStackTraceMeets)
{
	struct {
		const char* mangled;
		const char* readable;
	} cases[] = {
	    {"_ZN12_GLOBAL__N_118write_through_nullEv", "(anonymous namespace)::write_through_null()"},
	    {"_Z18PLT_install_signaliPFviPvS_E", "PLT_install_signal(int, void (*)(int, void*, void*))"},
	    {"_ZNSt6vectorIiSaIiEE9push_backERKi", "std::vector<int, std::allocator<int> >::push_back(int const&)"},
	    {"_ZNK3foo3barIiEEvT_", "void foo::bar<int>(int) const"},
	    {"_Z3maxIiET_S0_S0_", "int max<int>(int, int)"},
	    {"_ZZ4mainENKUlvE_clEv", "main::{lambda()#1}::operator()() const"},
	    {"_ZN1AC2Ev", "A::A()"},
	    {"_ZN1AD1Ev", "A::~A()"},
	    {"_ZNSsC1Ev", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >::basic_string()"},
	    {"_Z1fPA4_c", "f(char (*) [4])"},
	    {"_Z10wait_untilRKSt8functionIFbvEE", "wait_until(std::function<bool ()> const&)"},
	    {"_ZN10PLT_absent4callIP10SDL_WindowJPKciEEET_DpT0_",
	     "SDL_Window* PLT_absent::call<SDL_Window*, char const*, int>(char const*, int)"},
	    {"_ZL13run_addr2linePKcPA32_ciPcm.constprop.0",
	     "run_addr2line(char const*, char (*) [32], int, char*, unsigned long) [clone .constprop.0]"},
	    {"_ZTV3Foo", "vtable for Foo"},
	    {"_ZThn8_N3Foo3barEv", "non-virtual thunk to Foo::bar()"},
	    {"_Z1fILi5ELb1EEvv", "void f<5, true>()"},
	    {"_ZN3FooplERKS_", "Foo::operator+(Foo const&)"},
	    {"_ZZ1fvE1x", "f()::x"},
	    {"_Z1fv.cold", "f() [clone .cold]"},
	    {"_ZN1A1BIiE1fB5cxx11Ev", "A::B<int>::f[abi:cxx11]()"},
	    {"_ZNK1AcviEv", "A::operator int() const"},
	    {"_Z1fPFPFivEvE", "f(int (*(*)())())"},
	    {"_ZN1AcvT_IiEEv", "A::operator int<int>()"},
	    {"_Z1fIiEvDTcl1gIT_EEE", "void f<int>(decltype ((g<int>)()))"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mangled);
		char out[1024];
		ASSERT_TRUE(PLT_demangle(c.mangled, out, sizeof(out)));
		EXPECT_STREQ(out, c.readable);
		EXPECT_EQ(runtime_demangled(c.mangled), c.readable) << "the table itself";
	}
}

// Plain names and broken ones are refused, and so is a name too long for
// the demangler's tables on the signal stack.
TEST(Demangle, RefusesPlainBrokenAndOverlongNames)
{
	// f(xx...x) with a name long enough to come to the bound, or one past it
	const size_t n = PLT_demangle_max - 8;
	const std::string longest = "_Z1f" + std::to_string(n) + std::string(n, 'x');
	const std::string overlong = "_Z1f" + std::to_string(n + 1) + std::string(n + 1, 'x');
	ASSERT_EQ(longest.size(), (size_t)PLT_demangle_max);
	struct {
		std::string mangled;
		bool		readable;
	} cases[] = {
	    {"main", false},                // not mangled
	    {"", false}, {"_Z", false}, {"_ZN", false}, {"_ZN3foo", false}, {"_Z3fooIi", false},
	    {"_Z1fS_", false},              // a substitution that is not there
	    {"_Z1fIiEvT0_", false},         // a template parameter that is not there
	    {"_Z1fDpT_", false},            // a pack with no arguments
	    {overlong, false},
	    {longest, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.mangled.substr(0, 40));
		static char out[2 * PLT_demangle_max];
		EXPECT_EQ(PLT_demangle(c.mangled.c_str(), out, sizeof(out)), c.readable);
		EXPECT_EQ(!runtime_demangled(c.mangled.c_str()).empty(), c.readable) << "the table itself";
	}
}

TEST(Demangle, ANameLongerThanTheBufferIsRefused)
{
	const char* mangled = "_ZNSt6vectorIiSaIiEE9push_backERKi";
	const std::string readable = runtime_demangled(mangled);
	std::string out(readable.size() + 16, '#');
	EXPECT_FALSE(PLT_demangle(mangled, &out[0], readable.size()));	// no room for the end
	EXPECT_EQ(out.substr(readable.size()), std::string(16, '#')) << "nothing written past the buffer";
	EXPECT_TRUE(PLT_demangle(mangled, &out[0], readable.size() + 1));
	EXPECT_STREQ(out.c_str(), readable.c_str());
}

// Every C++ name in this test program (its own, gtest's and the library's
// templates it instantiates) reads as the runtime says it, or is refused
// where the runtime refuses it.
TEST(Demangle, EveryNameOfThisProgramAsTheRuntimeSaysIt)
{
	char self[4096];
	const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	ASSERT_GT(n, 0);
	self[n] = 0;
	FILE* nm = popen(("nm --defined-only '" + std::string(self) + "' 2>/dev/null").c_str(), "r");
	ASSERT_NE(nm, nullptr);
	int names = 0, refused = 0;
	static char line[65536], out[65536];
	while (fgets(line, sizeof(line), nm)) {
		line[strcspn(line, "\n")] = 0;
		const char* name = strrchr(line, ' ');
		name = name ? name + 1 : line;
		line[strcspn(line, "@")] = 0;	// a copy of a library's versioned object: name@VERSION
		if (strncmp(name, "_Z", 2) != 0 || strlen(name) > PLT_demangle_max)
			continue;
		++names;
		const std::string runtime = runtime_demangled(name);
		if (!PLT_demangle(name, out, sizeof(out))) {
			++refused;
			EXPECT_EQ(runtime, "") << name;
			continue;
		}
		EXPECT_EQ(out, runtime) << name;
	}
	pclose(nm);
	ASSERT_GT(names, 1000);
	EXPECT_LT(refused * 100, names) << refused << " of " << names << " refused";
}

}  // namespace
