# Configures examples/embed from a copy outside the tree: a host project that
# takes the kernel in with add_subdirectory. With KVD_EMBED_BUILD=1 in the
# environment it also builds the whole kernel inside that project and runs the
# program (minutes of compiling, so not by default). Called by CTest with
# SOURCE_DIR, WORK_DIR and GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${SOURCE_DIR}/examples/embed DESTINATION ${WORK_DIR})
unset(ENV{KVD_DATA})
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)
run_step(configure ${CMAKE_COMMAND} -S ${WORK_DIR}/embed -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=Release -DKVDLIB_SOURCE_DIR=${SOURCE_DIR})
if(NOT "$ENV{KVD_EMBED_BUILD}" STREQUAL "1")
  message(STATUS "configured; set KVD_EMBED_BUILD=1 to build and run it")
  file(REMOVE_RECURSE ${WORK_DIR})
  return()
endif()
run_step(build ${CMAKE_COMMAND} --build ${WORK_DIR}/build --target host_example)
run_step(run ${WORK_DIR}/build/host_example ${WORK_DIR}/CARTON.KVD)
if(NOT step_output MATCHES "AREA = 9600, half of it 4800" OR NOT EXISTS ${WORK_DIR}/CARTON.KVD)
  message(FATAL_ERROR "the embedded host did not run:\n${step_output}")
endif()
message(STATUS "${step_output}")
file(REMOVE_RECURSE ${WORK_DIR})
