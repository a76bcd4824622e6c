# The manifest at configure time: tools/manifest's reader is compiled with
# the machine's own C++ compiler (also when the build is for the browser)
# and writes programs.sh, programs.json and programs.cmake into the build
# folder; programs.cmake is included here (VGAFX_PROGRAMS and
# VGAFX_PROGRAM_<name>_<COLUMN>). A change to programs.tsv or to the reader
# configures again.
set(manifest_dir ${CMAKE_SOURCE_DIR}/tools/manifest)
set(manifest_sources ${manifest_dir}/manifest.cpp ${manifest_dir}/manifest_formats.cpp ${manifest_dir}/manifest_main.cpp)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/programs.tsv
             ${manifest_sources} ${manifest_dir}/manifest.h ${manifest_dir}/manifest_formats.h)
if(CMAKE_CROSSCOMPILING)
  find_program(VGAFX_MACHINE_CXX NAMES c++ g++ clang++ REQUIRED)
else()
  set(VGAFX_MACHINE_CXX ${CMAKE_CXX_COMPILER})
endif()
set(manifest_reader ${CMAKE_BINARY_DIR}/vgafx-manifest)
set(manifest_stale NOT EXISTS ${manifest_reader})
foreach(source ${manifest_sources} ${manifest_dir}/manifest.h ${manifest_dir}/manifest_formats.h)
  if(${source} IS_NEWER_THAN ${manifest_reader})
    set(manifest_stale TRUE)
  endif()
endforeach()
if(manifest_stale)
  execute_process(COMMAND ${VGAFX_MACHINE_CXX} -std=c++20 -O1 -o ${manifest_reader} ${manifest_sources}
                  RESULT_VARIABLE manifest_status ERROR_VARIABLE manifest_error)
  if(NOT manifest_status EQUAL 0)
    message(FATAL_ERROR "compiling the manifest's reader failed:\n${manifest_error}")
  endif()
endif()
execute_process(COMMAND ${manifest_reader} ${CMAKE_SOURCE_DIR}/programs.tsv ${CMAKE_BINARY_DIR}
                RESULT_VARIABLE manifest_status ERROR_VARIABLE manifest_error)
if(NOT manifest_status EQUAL 0)
  message(FATAL_ERROR "${manifest_error}")
endif()
include(${CMAKE_BINARY_DIR}/programs.cmake)
