# Project-wide compile options: warnings on everywhere, sanitizers and fuzzing by option.
add_library(kx_options INTERFACE)
target_compile_options(kx_options INTERFACE -Wall -Wextra)

# A fuzzing build has these sanitizers already.
if(KX_SANITIZE AND NOT KX_FUZZ)
  target_compile_options(kx_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kx_options INTERFACE -fsanitize=address,undefined)
endif()

if(KX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KX_FUZZ needs clang (libFuzzer)")
  endif()
  # Instrument every library so the fuzzers see coverage of the code they drive; undefined
  # behaviour stops the fuzzer, as a crash does, whatever UBSAN_OPTIONS say.
  target_compile_options(kx_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(kx_options INTERFACE -fsanitize=address,undefined)
endif()

# kx_add_library(<name> SOURCES ... DEPS ...): one layer library with the project options.
function(kx_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kx_options ${ARG_DEPS})
endfunction()
