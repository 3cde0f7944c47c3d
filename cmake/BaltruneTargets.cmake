# Shared settings for every target of our own.

option(BALTRUNE_SHARED_LIBS
       "Our libraries as shared libraries, so a test program holds its own tests only" OFF)
set(BALTRUNE_FULL_DEBUG "" CACHE STRING
    "Targets compiled with full debug information where the build type gives line tables only")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # The base directory makes the paths ccache hashes relative to the source root, and the
  # compilation directory written into debug information is "." (below), so a clone in another
  # folder hits what this one compiled. A precompiled header is hashed by the checksum written next
  # to it (below); they need the sloppiness to hit at all.
  set(_ccache_launcher ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_PCH_EXTSUM=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_launcher})
endif()
# -pthread everywhere: glib's flags bring it to most targets, and a reused precompiled header must
# agree with every one.
add_compile_options(-pthread -fdebug-compilation-dir=. "SHELL:-Xclang -fno-pch-timestamp")

# lld, with its threads; clang would take the first ld.lld on PATH, which may be an older one.
find_program(BALTRUNE_LLD NAMES ld.lld-16 ld.lld)
if(BALTRUNE_LLD)
  add_link_options(--ld-path=${BALTRUNE_LLD})
endif()
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" BALTRUNE_LINKER_RELR)
if(BALTRUNE_LINKER_RELR)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

if(BALTRUNE_SHARED_LIBS)
  # One folder for all of them: one search path for every program.
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  # A program depends on its libraries' interfaces, not their files: a changed source relinks its
  # own library, and the programs that use it load the new one.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
  # Start-up of a test program is mostly the loader binding symbols across a few hundred libraries:
  # calls within a library and its inline functions bind at link time instead.
  add_compile_options(-fvisibility-inlines-hidden)
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")
endif()

if(BALTRUNE_SANITIZE)
  # Every undefined-behaviour check but the one on calls through function pointers: in C++ it gives
  # each function type its own type information, a symbol every library exports and every program
  # binds at start-up, four in five of the loader's symbol lookups.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
endif()

if(BALTRUNE_TSAN)
  if(BALTRUNE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer do not build together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# One precompiled header for all of our code and one for the tests, made once each and reused by
# every target: parsing the standard library, nlohmann::json, GoogleTest and the engine's core was
# most of what each file cost. What goes in is stable and included by most files; a change to one of
# these headers rebuilds everything, as it nearly did without them. Reuse needs the same sanitizer
# and position-independence flags everywhere, so programs are compiled -fPIC like the libraries.
option(BALTRUNE_SHARED_PCH "Every target reuses one precompiled header" ON)
set(_baltrune_pch_headers
  <algorithm> <chrono> <cstdint> <deque> <filesystem> <functional> <map> <memory> <optional> <set>
  <sstream> <stdexcept> <string> <string_view> <unordered_map> <unordered_set> <utility> <variant>
  <vector> <coroutine> <nlohmann/json.hpp>
  <base/json.h> <base/future.h> <base/clock.h> <engine/core/widget.h> <engine/core/element.h>)
if(BALTRUNE_SHARED_PCH AND NOT BALTRUNE_FUZZ)
  # The driver's own form: clang takes the header's .pch next to it. ccache writes the paths it
  # hashes relative to the source root, but not the header's behind -Xclang, which would make every
  # compile against it miss in another clone.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  set(_baltrune_pch_dir ${CMAKE_CURRENT_LIST_DIR}/pch)
  add_library(baltrune_pch STATIC ${_baltrune_pch_dir}/pch.cc)
  target_include_directories(baltrune_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(baltrune_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(baltrune_pch PRIVATE ${_baltrune_pch_headers})
  if(BALTRUNE_TESTS)
    add_library(baltrune_pch_test STATIC ${_baltrune_pch_dir}/pch.cc)
    target_include_directories(baltrune_pch_test PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(baltrune_pch_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
    target_precompile_headers(baltrune_pch_test PRIVATE ${_baltrune_pch_headers}
                              <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  # Each clone makes its own precompiled headers (they name its files by full paths), and ccache
  # hashes a checksum of their text in their place (cmake/pch/sum.cmake).
  set(_baltrune_pch_donors baltrune_pch)
  if(BALTRUNE_TESTS)
    list(APPEND _baltrune_pch_donors baltrune_pch_test)
  endif()
  foreach(donor IN LISTS _baltrune_pch_donors)
    set_property(TARGET ${donor} PROPERTY CXX_COMPILER_LAUNCHER "")
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${donor}.dir)
    set(includes ${PROJECT_SOURCE_DIR})
    if(donor STREQUAL "baltrune_pch_test")
      list(APPEND includes $<TARGET_PROPERTY:GTest::gtest,INTERFACE_INCLUDE_DIRECTORIES>)
    endif()
    add_custom_command(
      OUTPUT ${dir}/cmake_pch.hxx.pch.sum
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DHEADER=${dir}/cmake_pch.hxx
              -DOUT=${dir}/cmake_pch.hxx.pch.sum "-DINCLUDES=${includes}"
              -P ${_baltrune_pch_dir}/sum.cmake
      DEPENDS ${dir}/cmake_pch.hxx.pch ${_baltrune_pch_dir}/sum.cmake
      COMMENT "Checksum of the precompiled header ${donor}"
      VERBATIM)
    add_custom_target(${donor}_sum DEPENDS ${dir}/cmake_pch.hxx.pch.sum)
  endforeach()
  set(BALTRUNE_PCH_ACTIVE ON)
endif()

function(_baltrune_pch target kind)
  if(NOT BALTRUNE_PCH_ACTIVE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  if(kind STREQUAL "test")
    set(donor baltrune_pch_test)
  else()
    set(donor baltrune_pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  add_dependencies(${target} ${donor}_sum)
endfunction()

function(_baltrune_debug_info target)
  if(target IN_LIST BALTRUNE_FULL_DEBUG)
    target_compile_options(${target} PRIVATE -g)
  endif()
endfunction()

# Unity builds: a target's sources are compiled a few at a time, each group as one file that
# includes them, so the headers they share are parsed once per group. CMake's own unity files name
# their sources by full path, which a clone in another folder would miss in ccache; these include
# them relative to the source root. A source with compile properties of its own, a generated one or
# one outside the tree is compiled alone.
option(BALTRUNE_UNITY "Compile each target's sources in groups, each group as one file" ON)
set(BALTRUNE_UNITY_BATCH 8 CACHE STRING "Sources per unity group")

function(_baltrune_unity target)
  if(BALTRUNE_UNITY AND NOT BALTRUNE_FUZZ)
    # After the rest of the folder's CMakeLists, which may still add sources or set properties.
    # (A deferred call's arguments are read when it runs, so the name is written in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _baltrune_unity_group [[${target}]])")
  endif()
endfunction()

function(_baltrune_unity_group target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(alone)
  set(groupable)
  foreach(src IN LISTS sources)
    set(ok FALSE)
    if(src MATCHES "\\.cc$" AND NOT src MATCHES "^\\$<")
      set(ok TRUE)
      foreach(property GENERATED HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS
                       COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${src} ${property})
        if(value)
          set(ok FALSE)
        endif()
      endforeach()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${absolute} NORMALIZE inside)
      if(NOT inside)
        set(ok FALSE)
      endif()
    endif()
    if(ok)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
      list(APPEND groupable ${relative})
    else()
      list(APPEND alone ${src})
    endif()
  endforeach()
  list(LENGTH groupable count)
  if(count LESS 2)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity)
  set(kept)
  set(index 0)
  set(begin 0)
  while(begin LESS count)
    math(EXPR left "${count} - ${begin}")
    if(left EQUAL 1)
      list(GET groupable ${begin} last)
      list(APPEND kept ${PROJECT_SOURCE_DIR}/${last})
      break()
    endif()
    list(SUBLIST groupable ${begin} ${BALTRUNE_UNITY_BATCH} group)
    set(content "// Made by the build: these sources compiled as one.\n")
    foreach(relative IN LISTS group)
      string(APPEND content "#include \"${relative}\"\n")
    endforeach()
    # Written only when it changes, so configuring again recompiles nothing.
    file(CONFIGURE OUTPUT ${dir}/unity_${index}.cc CONTENT "${content}" @ONLY)
    list(APPEND kept ${dir}/unity_${index}.cc)
    math(EXPR index "${index} + 1")
    math(EXPR begin "${begin} + ${BALTRUNE_UNITY_BATCH}")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${kept})
  # The grouped files include their sources from the source root.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Warnings as errors on our own code only (not on system headers).
function(baltrune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# baltrune_library(name [SHARED] SOURCES ... [DEPS ...] [PCH ...])
function(baltrune_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  if(ARG_SHARED OR BALTRUNE_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  _baltrune_unity(${name})
  if(BALTRUNE_PCH_ACTIVE)
    _baltrune_pch(${name} library)
  elseif(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
  baltrune_warnings(${name})
  _baltrune_debug_info(${name})
endfunction()

# baltrune_test(name SOURCES ... DEPS ... [LABEL unit|backend|gui])
function(baltrune_test name)
  if(NOT BALTRUNE_TESTS)
    return()
  endif()
  # LOCK: tests holding the same lock never run at the same time (one changes what the other
  # inspects, such as the backend's tables).
  # PROCESSORS: how many of ctest's parallel slots one of its tests takes (one that starts busy
  # processes of its own).
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;LOCK;PROCESSORS" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Empty values vanish from the flattened property list, so each is added only when given.
  set(properties LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENV)
    list(APPEND properties ENVIRONMENT "${ARG_ENV}")
  endif()
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(ARG_PROCESSORS)
    list(APPEND properties PROCESSORS ${ARG_PROCESSORS})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} base_test_main GTest::gtest GTest::gmock)
  baltrune_warnings(${name})
  _baltrune_debug_info(${name})
  _baltrune_pch(${name} test)
  _baltrune_unity(${name})
  # Listed when linked, side by side in the build, rather than one program after another each time
  # ctest starts. A sanitized program can take seconds just to start on a busy machine, past
  # CMake's five-second default, which failed the build.
  gtest_discover_tests(${name}
    DISCOVERY_MODE POST_BUILD
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()

# baltrune_bench(name SOURCES ... DEPS ...)
function(baltrune_bench name)
  if(NOT BALTRUNE_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  baltrune_warnings(${name})
  _baltrune_pch(${name} library)
endfunction()

# baltrune_loaded_library(target DEFINE NAME PACKAGE pkg-target LIBRARY lib)
# For a system library the target opens with its first use (base/shared_library.h) instead of
# linking it: the package's headers only, and NAME defined as the library's SONAME in quotes.
function(baltrune_loaded_library target)
  cmake_parse_arguments(ARG "" "DEFINE;PACKAGE;LIBRARY" "" ${ARGN})
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:${ARG_PACKAGE},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE
    $<TARGET_PROPERTY:${ARG_PACKAGE},INTERFACE_COMPILE_OPTIONS>)
  get_target_property(files ${ARG_PACKAGE} INTERFACE_LINK_LIBRARIES)
  list(FILTER files INCLUDE REGEX "/lib${ARG_LIBRARY}\\.so$")
  if(NOT files)
    message(FATAL_ERROR "${ARG_PACKAGE} names no lib${ARG_LIBRARY}.so")
  endif()
  list(GET files 0 file)
  find_program(BALTRUNE_OBJDUMP NAMES ${CMAKE_OBJDUMP} llvm-objdump-16 objdump REQUIRED)
  execute_process(COMMAND ${BALTRUNE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump)
  string(REGEX MATCH "SONAME +([^\n ]+)" found "${dump}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME in ${file}")
  endif()
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINE}="${CMAKE_MATCH_1}")
endfunction()
