# The ncurses side of the frame comparison (bench/ncurses): built with the
# benchmarks, run by tavo_bench under strace.
if(TARGET tavo_bench)
  pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
  add_executable(ncurses_screens ${CMAKE_SOURCE_DIR}/bench/ncurses/ncurses_screens.cpp)
  target_link_libraries(ncurses_screens PRIVATE tavo_core PkgConfig::NCURSESW)
  target_compile_definitions(ncurses_screens PRIVATE _XOPEN_SOURCE_EXTENDED)
  add_dependencies(tavo_bench ncurses_screens)
  target_compile_definitions(tavo_bench PRIVATE TAVO_NCURSES_SCREENS="$<TARGET_FILE:ncurses_screens>"
                                                 NCURSES_VERSION_TEXT="${NCURSESW_VERSION}")
endif()
