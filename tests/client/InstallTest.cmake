# Installs the build below a prefix of a scratch folder other than the one configured, as the
# README's install into $HOME/.local does, and checks what an outside user relies on: the
# programs are there, the example's source lies where the installed example looks for it, and a
# C++17 program finds the library through pkg-config, builds and runs.
# Arguments: BUILD_DIR, SCRATCH, LIBDIR, INSTALLED_UNIT (relative to the programs' folder), CXX,
# CXX_FLAGS.
file(REMOVE_RECURSE "${SCRATCH}")
set(root "${SCRATCH}/home/.local")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${root}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

cmake_path(APPEND root bin ${INSTALLED_UNIT} OUTPUT_VARIABLE unit)
cmake_path(NORMAL_PATH unit)
foreach(file "${root}/bin/zorvane" "${root}/bin/zorvdemo" "${root}/${LIBDIR}/pkgconfig/zorvlink.pc" "${unit}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${unit}" text)
foreach(id UniqueStr_65735361 UniqueStr_65735375)
  string(FIND "${text}" "${id}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed example's source ${unit} lacks ${id}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/${LIBDIR}/pkgconfig
                        pkg-config --cflags --libs zorvlink
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know zorvlink")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
file(WRITE "${SCRATCH}/outside.cpp" [[
#include <ZorvLink.h>
class TOutside { public: virtual ~TOutside() = default; };
int main()
{
    TOutside sender;
    AddDebug(&sender, "from outside", mtInfo, "", "UniqueStr_1", __FILE__, "");
}
]])
execute_process(COMMAND ${CXX} -std=c++17 ${extra} "${SCRATCH}/outside.cpp" ${flags} -o "${SCRATCH}/outside"
                RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a C++17 program does not build against the installed library:\n${errors}")
endif()
# No viewer is registered in the scratch registry: the call gives up at once, silently.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/${LIBDIR}
                        ZORVANE_REGISTRY=${SCRATCH}/registry.db ZORVANE_RUNTIME_DIR=${SCRATCH}/runtime
                        "${SCRATCH}/outside"
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the program built against the installed library failed: ${rc}")
endif()
