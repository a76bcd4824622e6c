# Helpers shared by the subsystem folders.
#
#   vgafx_core(NAME SOURCES...)      static library with the effect core; it does not link the
#                                    host, so a core that reaches the host fails to build
#   vgafx_program(NAME SOURCES... LIBS ...)  a program in build/bin/NAME
#   vgafx_test(NAME SOURCES... LIBS ... [LABELS ...])  a GoogleTest binary run by CTest
#   vgafx_fuzz_with([SOURCES ...] [LIBS ...])  what the folder's fuzz targets link besides
#                                    its core: a driver's sources, the host
#
# Cores register themselves in the global property VGAFX_CORE_LIBS so that the
# benchmark binary can link every core that exists.

function(vgafx_core name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC vgafx_fileio vgafx_view)
  set_property(GLOBAL APPEND PROPERTY VGAFX_CORE_LIBS ${name})
endfunction()

function(vgafx_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} vgafx_host)
  set_property(GLOBAL APPEND PROPERTY VGAFX_PROGRAMS ${name})
endfunction()

function(vgafx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vgafx_testkit GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VGAFX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VGAFX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Read by the fuzz block of the top CMakeLists as VGAFX_FUZZ_SOURCES_<folder>
# and VGAFX_FUZZ_LIBS_<folder>.
function(vgafx_fuzz_with)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  list(TRANSFORM F_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_property(GLOBAL APPEND PROPERTY VGAFX_FUZZ_SOURCES_${folder} ${F_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VGAFX_FUZZ_LIBS_${folder} ${F_LIBS})
endfunction()
