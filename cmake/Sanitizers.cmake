# Builds with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# KOVAMIND_SANITIZE: every library, program and test (scripts/test --sanitize, build-sanitize/).
# KOVAMIND_FUZZ: the libFuzzer targets under tests/fuzz (clang only, scripts/fuzz, build-fuzz/);
# the project's libraries get coverage instrumentation without libFuzzer's own main.
option(KOVAMIND_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KOVAMIND_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(_kovamind_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)

if(KOVAMIND_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KOVAMIND_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${_kovamind_sanitizers})
  add_link_options(${_kovamind_sanitizers})
elseif(KOVAMIND_SANITIZE)
  add_compile_options(${_kovamind_sanitizers})
  add_link_options(${_kovamind_sanitizers})
endif()
