# The libFuzzer targets: one executable per tests/fuzz/*_fuzz.cpp, named
# after it, each with its seed corpus in tests/fuzz/<name>/. Included after
# the libraries are defined.
if(TAVO_FUZZ)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FUZZ_VTERM REQUIRED IMPORTED_TARGET vterm)
  file(GLOB TAVO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
  foreach(source ${TAVO_FUZZ_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE tavo_app tavo_terminal tavo_sim PkgConfig::FUZZ_VTERM)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    list(APPEND TAVO_FUZZ_TARGETS ${name})
  endforeach()
  add_custom_target(fuzz_targets DEPENDS ${TAVO_FUZZ_TARGETS})
endif()
