# One library per folder of src/; each links only the layers below it
# (src/README.md draws them, tests/layers_test.cpp holds them). Shared by the
# native build (CMakeLists.txt) and the browser build (cmake/web).
set(TAVO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(tavo_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${TAVO_SOURCE_DIR}/src/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${TAVO_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
