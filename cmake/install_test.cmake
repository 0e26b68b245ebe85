# Installs the build into a temporary prefix, builds the small host of
# install_host/ against that prefix alone and runs it. Called by CTest with
# BUILD_DIR, HOST_DIR, WORK_DIR and GENERATOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step(install ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Nothing of the source tree may be needed: no KVD_DATA, only the prefix.
unset(ENV{KVD_DATA})
run_step(configure ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/host -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run_step(build ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run_step(run ${WORK_DIR}/host/install_host)
if(NOT step_output MATCHES "UICNAM [^\n]*[A-Za-z]")
  message(FATAL_ERROR "the installed host did not report UICNAM with its text:\n${step_output}")
endif()
message(STATUS "${step_output}")
file(REMOVE_RECURSE ${WORK_DIR})
