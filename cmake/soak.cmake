# The random-key soak of the built program (tests/soak): not a ctest test, it
# runs for a set time (make soak, .ci/run). Needs the test build's libvterm.
if(TAVO_TESTS)
  add_executable(tavo_soak ${CMAKE_SOURCE_DIR}/tests/soak/soak.cpp)
  target_link_libraries(tavo_soak PRIVATE tavo_test_support PkgConfig::VTERM)
endif()
