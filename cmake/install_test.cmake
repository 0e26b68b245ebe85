# Installs the build into a temporary prefix and checks what an outside user
# gets: the library on the shared C++ runtime; the small host of install_host/
# built against the prefix alone, once through the CMake package and once
# through pkg-config; the soname carrying
# the version; no path of the build in the installed package files or
# runpaths; the installed console host finding its runtime files without
# KVD_DATA. Called by CTest with BUILD_DIR, HOST_DIR, WORK_DIR, GENERATOR,
# SANITIZE and VERSION_MAJOR.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)

file(MAKE_DIRECTORY ${WORK_DIR})
run_step(install ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Nothing of the source tree may be needed: no KVD_DATA, only the prefix.
unset(ENV{KVD_DATA})
unset(ENV{ERRORFILE})

# The soname carries the major version.
file(GLOB_RECURSE libs ${prefix}/*/libKVDLibShared.so.${VERSION_MAJOR})
if(NOT libs)
  message(FATAL_ERROR "no libKVDLibShared.so.${VERSION_MAJOR} installed")
endif()
list(GET libs 0 lib)
run_step(readelf readelf -d ${lib})
if(NOT step_output MATCHES "SONAME[^\n]*libKVDLibShared\\.so\\.${VERSION_MAJOR}\\]")
  message(FATAL_ERROR "the soname does not carry the version:\n${step_output}")
endif()

# The library runs on the shared C++ runtime, whose operator new and delete
# serve the library and its hosts alike: it defines none of its own.
run_step(ldd ldd ${lib})
if(NOT step_output MATCHES "libstdc\\+\\+\\.so\\.6")
  message(FATAL_ERROR "the library does not load the shared C++ runtime:\n${step_output}")
endif()
run_step(nm nm -D --defined-only ${lib})
if(step_output MATCHES " _Zn[wa]m| _Zd[la]Pv")
  message(FATAL_ERROR "the library defines an operator new or delete:\n${step_output}")
endif()

# No installed file names the build folder: package files and runpaths.
file(GLOB_RECURSE package_files ${prefix}/*.pc ${prefix}/*.cmake)
foreach(f ${package_files})
  file(READ ${f} text)
  string(FIND "${text}" "${BUILD_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${f} names the build folder ${BUILD_DIR}")
  endif()
endforeach()
file(GLOB_RECURSE binaries ${prefix}/*.so* ${prefix}/bin/*)
foreach(f ${binaries})
  if(NOT IS_SYMLINK ${f})
    run_step(readelf readelf -d ${f})
    string(FIND "${step_output}" "${BUILD_DIR}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the runpath of ${f} names the build folder:\n${step_output}")
    endif()
  endif()
endforeach()

# A host through the CMake package.
run_step(configure ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/host -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run_step(build ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run_step(run ${WORK_DIR}/host/install_host)
if(NOT step_output MATCHES "UICNAM [^\n]*[A-Za-z]" OR NOT step_output MATCHES "dump read back")
  message(FATAL_ERROR "the installed host did not report UICNAM with its text or read its dump back:\n${step_output}")
endif()
message(STATUS "CMake package: ${step_output}")

# The same host through pkg-config.
file(GLOB_RECURSE pcfiles ${prefix}/*/kvdlib.pc)
list(GET pcfiles 0 pcfile)
get_filename_component(pcdir ${pcfile} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pcdir})
run_step(pkg-config pkg-config --cflags --libs kvdlib)
separate_arguments(pc_flags UNIX_COMMAND "${step_output}")
run_step(pkg-config pkg-config --variable=libdir kvdlib)
string(STRIP "${step_output}" pc_libdir)
run_step(pkg-config pkg-config --variable=datadir kvdlib)
string(STRIP "${step_output}" pc_datadir)
if(NOT EXISTS ${pc_datadir}/messages.txt)
  message(FATAL_ERROR "pkg-config's datadir ${pc_datadir} holds no messages.txt")
endif()
run_step(compile c++ -o ${WORK_DIR}/host_pc ${HOST_DIR}/install_host.cpp "-DKVDLIB_DATA=\"${pc_datadir}\""
  ${pc_flags} -Wl,-rpath,${pc_libdir})
run_step(run ${WORK_DIR}/host_pc)
if(NOT step_output MATCHES "UICNAM [^\n]*[A-Za-z]" OR NOT step_output MATCHES "dump read back")
  message(FATAL_ERROR "the pkg-config host did not report UICNAM with its text or read its dump back:\n${step_output}")
endif()
message(STATUS "pkg-config: ${step_output}")

# The installed console host finds its data folder beside the library.
if(EXISTS ${prefix}/bin/kvdhost)
  execute_process(COMMAND ${prefix}/bin/kvdhost --cmd "SET A=6*7" --print A --cmd FOO
    WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT out MATCHES "A = 42" OR NOT err MATCHES "UICNAM [A-Za-z]" OR err MATCHES "no messages.txt")
    message(FATAL_ERROR "the installed kvdhost did not run from its prefix:\n${out}\n${err}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
