# Shared build helpers. Every folder library takes all sources in its folder, so adding a file
# needs no edit of a CMakeLists.txt.

# With Ninja, moc's dependency file lists only the headers it scanned last time, so a header that a
# later change adds (found by the glob) would not be scanned until the build folder is wiped.
# Dropping moc's stamp whenever the file list changes makes the next build scan again.
function(varnolt_rescan_on_new_files target files)
  string(SHA1 _hash "${files}")
  if(NOT "${_hash}" STREQUAL "${VARNOLT_FILES_HASH_${target}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(VARNOLT_FILES_HASH_${target} "${_hash}" CACHE INTERNAL "")
  endif()
endfunction()

# varnolt_library(<target> [DEPS <targets...>])
# A static library from every .cpp/.h in the calling folder (not recursing).
function(varnolt_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT _src)
    # A folder whose code has not been written yet still offers its target to dependents.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${target} STATIC ${_src})
  varnolt_rescan_on_new_files(${target} "${_src}")
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# varnolt_test(<name> LIBS <targets...> [TIMEOUT <s>] [LABELS <l...>])
# One GoogleTest executable from every .cpp in the calling folder, run offscreen in a fresh
# temporary program folder prepared by the test support library.
function(varnolt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  varnolt_rescan_on_new_files(${name} "${_src}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} varnolt_testsupport GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
      VARNOLT_PROGRAM_DIR="${VARNOLT_PROGRAM_DIR}"
      VARNOLT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VARNOLT_TEST_DATA_DIR="${VARNOLT_TEST_DATA_DIR}")
  add_dependencies(${name} varnolt_data)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
      TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
