#pragma once
// Whether this file is compiled with AddressSanitizer: TESTS_UNDER_ASAN is defined
// then. GCC says so with __SANITIZE_ADDRESS__; clang 14 does not define that and
// answers __has_feature(address_sanitizer) instead. Standard C++ only: the protocol
// and platform tests include it too.
#if defined(__SANITIZE_ADDRESS__)
#define TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESTS_UNDER_ASAN 1
#endif
#endif
