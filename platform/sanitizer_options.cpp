// Run-time options of the sanitizer build, built into every program, so that
// the tests and the programs they start use them whatever their environment.
#ifdef ZNT_SANITIZE
extern "C" const char* __lsan_default_options()
{
	return "suppressions=" ZNT_LEAK_SUPPRESSIONS ":print_suppressions=0";
}
// A request too large to meet gives null (and new throws), as in the normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif
