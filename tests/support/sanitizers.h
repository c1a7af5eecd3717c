// Tests that cannot run under the sanitizer build (-DZNT_SANITIZE=ON) skip
// there and say why; elsewhere the macro does nothing.
#pragma once

#include <gtest/gtest.h>

#ifdef ZNT_SANITIZE
#define SKIP_UNDER_SANITIZERS(why) GTEST_SKIP() << "not under the sanitizers: " << why
#else
#define SKIP_UNDER_SANITIZERS(why) (void)0
#endif
