# Writes what ccache hashes in place of a precompiled header: the text of everything it includes,
# with no file names. The header itself names its files by full paths, so its own checksum differs
# in each clone; this one does not, and objects compiled against it hit from another clone's cache.
# cmake -DCOMPILER=... -DHEADER=... -DOUT=... -DINCLUDES=a;b -P sum.cmake
set(args)
foreach(dir IN LISTS INCLUDES)
  list(APPEND args -I${dir})
endforeach()
execute_process(
  COMMAND ${COMPILER} -std=c++20 -pthread -E -P -x c++-header ${args} ${HEADER}
  OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Could not preprocess ${HEADER}:\n${errors}")
endif()
string(SHA256 sum "${COMPILER}\n${text}")
file(WRITE ${OUT} "${sum}\n")
