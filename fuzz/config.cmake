# Initial cache for a fuzzing build: cmake -C fuzz/config.cmake -S . -B DIR
# (scripts/fuzz.sh does this). Everything is built with clang, coverage
# instrumentation for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "")
set(CMAKE_C_FLAGS "-fsanitize=fuzzer-no-link" CACHE STRING "")
set(CMAKE_CXX_FLAGS "-fsanitize=fuzzer-no-link" CACHE STRING "")
set(TESSOC_SANITIZE ON CACHE BOOL "")
set(TESSOC_FUZZ ON CACHE BOOL "")
