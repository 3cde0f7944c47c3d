# GoogleTest and GoogleMock as one shared library, built from Debian's sources (package googletest).
# With our libraries shared, the packaged archives would leave a copy of their state (the test
# registry, the running test, its failures) in each test library that links them, so a failure
# reported from a test library could land in another copy than the one the program runs.
set(_gtest_src /usr/src/googletest)
if(NOT EXISTS ${_gtest_src}/googletest/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest's sources are missing from ${_gtest_src} (Debian package googletest)")
endif()
find_package(Threads REQUIRED)
add_library(baltrune_gtest SHARED
  ${_gtest_src}/googletest/src/gtest-all.cc ${_gtest_src}/googlemock/src/gmock-all.cc)
target_include_directories(baltrune_gtest
  SYSTEM PUBLIC ${_gtest_src}/googletest/include ${_gtest_src}/googlemock/include
  PRIVATE ${_gtest_src}/googletest ${_gtest_src}/googlemock)
target_link_libraries(baltrune_gtest PUBLIC Threads::Threads)
add_library(GTest::gtest ALIAS baltrune_gtest)
add_library(GTest::gmock ALIAS baltrune_gtest)
