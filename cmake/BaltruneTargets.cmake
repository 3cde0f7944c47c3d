# Shared settings for every target of our own.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers need these to be cache hits.
  set(_ccache_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_launcher})
endif()

# Every test links the whole stack statically; packed relocations and
# compressed debug sections keep a full build small enough for the disk.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" BALTRUNE_LINKER_RELR)
if(BALTRUNE_LINKER_RELR)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
check_linker_flag(CXX "-Wl,--compress-debug-sections=zstd" BALTRUNE_LINKER_ZDEBUG)
if(BALTRUNE_LINKER_ZDEBUG)
  add_link_options(-Wl,--compress-debug-sections=zstd)
endif()

if(BALTRUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings as errors on our own code only (not on system headers).
function(baltrune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# baltrune_library(name [SHARED] SOURCES ... [DEPS ...] [PCH ...])
function(baltrune_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
  baltrune_warnings(${name})
endfunction()

# baltrune_test(name SOURCES ... DEPS ... [LABEL unit|backend|gui])
function(baltrune_test name)
  if(NOT BALTRUNE_TESTS)
    return()
  endif()
  # LOCK: tests holding the same lock never run at the same time (one changes what the other
  # inspects, such as the backend's tables).
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;LOCK" "SOURCES;DEPS;ENV" ${ARGN})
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
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} base_test_main GTest::gtest GTest::gmock)
  baltrune_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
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
endfunction()
