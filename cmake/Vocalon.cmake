# One module per folder: a static library of every .cpp beside this file (but main.cpp),
# an optional program built from main.cpp, and one test executable of tests/*.cpp.
#
#   vocalon_module(NAME vocalon_service PROGRAM VLService
#                  LIBS vocalon_common ... TEST_LIBS ...)
#
# Sources are globbed so that adding a file needs no edit here.
function(vocalon_module)
  cmake_parse_arguments(M "" "NAME;PROGRAM" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_empty.cpp)
    # Written only when missing: a new time stamp at every configure would rebuild and relink
    # the module and whatever links it.
    file(CONFIGURE OUTPUT ${srcs} CONTENT "")
  endif()
  add_library(${M_NAME} STATIC ${srcs})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_LIBS} Threads::Threads)

  if(M_PROGRAM AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_executable(${M_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${M_PROGRAM} PRIVATE ${M_NAME})
    set_property(GLOBAL APPEND PROPERTY VOCALON_PROGRAMS ${M_PROGRAM})
  endif()

  if(VOCALON_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${M_NAME}_tests ${tests})
      target_link_libraries(${M_NAME}_tests PRIVATE ${M_NAME} ${M_TEST_LIBS}
                            vocalon_testsupport GTest::gmock GTest::gtest_main)
      vocalon_register_tests(${M_NAME}_tests)
    endif()
  endif()
endfunction()

# Test programs live in <build>/testbin, from where they find the built programs and the source
# tree (tests/support/BuildTree.h); no path goes into their compile flags, so that another clone
# of the tree hits the compiler cache.
function(vocalon_register_tests target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600
               ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
