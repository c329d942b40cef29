# game_library(NAME DEPS <targets...>)
# Every *.cpp of the folder except *_test.cpp and *_fuzz.cpp goes into the static library NAME;
# every *_test.cpp goes into NAME_tests, registered with CTest.
function(game_library name)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(tests AND GAME_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${A_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Test programs run side by side: each keeps its preferences apart from the per-user file.
    if(TARGET platform_prefs_own_store)
      target_link_libraries(${name}_tests PRIVATE platform_prefs_own_store)
    endif()
    # The end-to-end roads run game processes that mostly wait on game time and sockets; the unit
    # tests keep a core busy each. With a resource file (scripts/test writes one) a parallel run
    # holds each kind to its own number of slots, and all of them to the machine's memory (slots of
    # half a gigabyte: a sanitized test program or map server takes about that); without one, -j
    # alone counts.
    set(kind "cores:1")
    set(memory 1)
    set(default_cost 0)
    set(label unit)
    if(name STREQUAL "tests_e2e")
      set(kind "roads:1")
      set(memory 3)  # the test and about two map servers
      set(default_cost 60)  # an unmeasured road counts as long
      set(label e2e)
    endif()
    set(extra LABELS ${label} RESOURCE_GROUPS "${kind},memory:${memory}")
    # A test switched off with DISABLED_ is not registered: the run passes it no flag to start it.
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      TEST_FILTER "-DISABLED_*:*.DISABLED_*"
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "GAME_DATA_DIR=${PROJECT_SOURCE_DIR}/data" ${extra})
    # After the discovery (same folder, later include): the measured costs, longest first.
    set(list ${name}_tests_TESTS)
    set(resource_kind ${kind})
    set(costs_file ${PROJECT_SOURCE_DIR}/cmake/test_costs.txt)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/test_costs.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/${name}_test_costs.cmake @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_test_costs.cmake)
  endif()
endfunction()
