// VARNET_ASAN is 1 in a build under AddressSanitizer, else 0. gcc says so
// with __SANITIZE_ADDRESS__; clang (before 16) only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARNET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNET_ASAN 1
#endif
#endif
#if !defined(VARNET_ASAN)
#define VARNET_ASAN 0
#endif
