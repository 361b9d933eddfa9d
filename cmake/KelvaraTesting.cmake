# kelvara_add_test_suite(<name> LIBS <libs...> [LABELS <labels...>] [SOURCES <files...>])
# Builds one GoogleTest executable from the *.cpp of the calling folder (or SOURCES) and registers
# its tests with CTest. Labels pick the sanitizer runs: "core" runs under AddressSanitizer+UBSan,
# "threads" under ThreadSanitizer.
find_package(GTest REQUIRED)
include(GoogleTest)

function(kelvara_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()  # a folder without test sources builds no suite
  endif()
  foreach(lib ${ARG_LIBS})
    if(lib MATCHES "^kelvara_" AND NOT TARGET ${lib})
      return()  # its layer is not part of this build (the windows in a sanitizer build)
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE KELVARA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # One label naming every run the suite joins: ctest -L matches by regular expression.
  string(JOIN "," labels ${ARG_LABELS})
  # A data folder of the tests' own: runs the tests make never reach the user's module history.
  # Each property value stays free of ';': a list inside one would shift every later property name
  # by one (the labels were lost that way, and the sanitizer runs selected by label ran nothing).
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-data-home")
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
