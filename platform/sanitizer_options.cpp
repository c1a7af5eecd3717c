// Run-time options of the sanitizer build, built into every program, so that
// the tests and the programs they start use them whatever their environment.
#ifdef ZNT_SANITIZE
extern "C" const char* __lsan_default_options()
{
	return "suppressions=" ZNT_LEAK_SUPPRESSIONS ":print_suppressions=0";
}
// A request too large to meet gives null (and new throws), as in the normal build.
// GCC 12's runtime mistakes a thread-local block of a library loaded later
// (Mesa's LLVM) that starts 16 bytes into a page for an old glibc's block and
// reads the allocator's header before it as the block's bounds: the leak
// check then faults at exit. The loader's blocks are scanned anyway.
extern "C" const char* __asan_default_options()
{
	return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif
