#pragma once

#include <cstdio>
#include <cstdlib>

// A property that does not hold ends the run as a crash, so that libFuzzer
// keeps the input that broke it; the message says which property.
#define FUZZ_CHECK(condition, message)                                                             \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s, %s:%d)\n", message, #condition,         \
                __FILE__, __LINE__);                                                               \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
