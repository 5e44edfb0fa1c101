# Helpers of the benchmarks: the ncurses side of the frame comparison
# (bench/ncurses, run by tavo_bench under strace) and a busy-polling wait
# (bench/busy_poll).
if(TARGET tavo_bench)
  pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
  add_executable(ncurses_screens ${CMAKE_SOURCE_DIR}/bench/ncurses/ncurses_screens.cpp)
  target_link_libraries(ncurses_screens PRIVATE tavo_pc PkgConfig::NCURSESW)
  target_compile_definitions(ncurses_screens PRIVATE _XOPEN_SOURCE_EXTENDED)
  # The naive busy-polling wait the idle figures are held against.
  add_executable(busy_poll ${CMAKE_SOURCE_DIR}/bench/busy_poll/busy_poll.cpp)
  add_dependencies(tavo_bench ncurses_screens busy_poll)
  target_compile_definitions(tavo_bench PRIVATE TAVO_NCURSES_SCREENS="$<TARGET_FILE:ncurses_screens>"
                                                 TAVO_BUSY_POLL="$<TARGET_FILE:busy_poll>"
                                                 NCURSES_VERSION_TEXT="${NCURSESW_VERSION}")
endif()
