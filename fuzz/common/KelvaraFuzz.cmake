# kelvara_fuzz_target(<name> SOURCES <files...> LIBS <libs...>)
# The entry point (LLVMFuzzerTestOneInput) in SOURCES becomes two programs:
#  - <name>_replay, always: runs every file of ./corpus through the entry point once; registered
#    as a test with label "core", so the seeds also run under AddressSanitizer+UBSan;
#  - <name>_fuzzer, with KELVARA_FUZZ=ON and clang: the libFuzzer program.
# For coverage inside the libraries as well, configure the fuzz build with
# -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link (see docs/PERFORMANCE.md for the command).
set(KELVARA_FUZZ_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kelvara_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)

  add_executable(${name}_replay ${ARG_SOURCES} ${KELVARA_FUZZ_COMMON_DIR}/ReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  target_include_directories(${name}_replay PRIVATE ${KELVARA_FUZZ_COMMON_DIR})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${corpus})
  set_tests_properties(${name}_replay PROPERTIES LABELS core)

  if(KELVARA_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
    target_include_directories(${name}_fuzzer PRIVATE ${KELVARA_FUZZ_COMMON_DIR})
  endif()
endfunction()
