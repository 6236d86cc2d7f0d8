#pragma once

// VANDREL_PLAIN_HEAP is defined in builds with AddressSanitizer: there every
// allocation goes to the ordinary heap, so that use-after-free and leaks stay
// detectable instead of hiding in the module's own pools.
#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_PLAIN_HEAP 1
#endif
#endif
