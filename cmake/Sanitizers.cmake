# Two build configurations for finding faults, both with clang (scripts/sanitize.sh, scripts/fuzz.sh):
#   TESSARY_SANITIZE  everything built with AddressSanitizer and UndefinedBehaviorSanitizer
#                     (float-cast-overflow included), to run the whole test suite under them;
#   TESSARY_FUZZ      the same, plus libFuzzer's coverage instrumentation in every library, so that
#                     the fuzz targets in fuzz/ see the code they test and not only their own file.
option(TESSARY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TESSARY_FUZZ "Build the libFuzzer targets, with every library instrumented for them" OFF)

if(TESSARY_SANITIZE OR TESSARY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARY_SANITIZE and TESSARY_FUZZ need clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(tessary_sanitizers address,undefined,float-cast-overflow)
  add_compile_options(-fsanitize=${tessary_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${tessary_sanitizers})
endif()
if(TESSARY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
