# Instrumented builds, each in a build directory of its own:
#   -DTAVO_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer on
#                       everything; the first report ends the process.
#   -DTAVO_FUZZ=ON      (clang++ only) the same, with libFuzzer's coverage, and
#                       the fuzz targets of tests/fuzz (see cmake/fuzz.cmake).
# Included before any target, so every target takes the options.
option(TAVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TAVO_FUZZ "Build the libFuzzer targets (clang++), with the sanitizers" OFF)

if(TAVO_SANITIZE OR TAVO_FUZZ)
  set(TAVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TAVO_SANITIZER_FLAGS})
  add_link_options(${TAVO_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 warns falsely inside <regex> and <functional> once ASan instruments them.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(TAVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVO_FUZZ needs clang++ (libFuzzer): configure with CXX=clang++")
  endif()
  # Coverage for the fuzzer everywhere; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
