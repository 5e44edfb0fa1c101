# The random-key soak of the built program (tests/soak): not a ctest test, it
# runs for a set time (make soak, .ci/run). Needs the test build's libvterm.
if(TAVO_TESTS)
  add_executable(tavo_soak ${CMAKE_SOURCE_DIR}/tests/soak/soak.cpp ${CMAKE_SOURCE_DIR}/tests/pty_harness.cpp)
  target_include_directories(tavo_soak PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(tavo_soak PRIVATE PkgConfig::VTERM util)
  target_compile_definitions(tavo_soak PRIVATE TAVO_BINARY="$<TARGET_FILE:tavo>")
  add_dependencies(tavo_soak tavo)
endif()
