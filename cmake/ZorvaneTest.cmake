# Programs that fpc builds are not instrumented but load our instrumented library, so the
# sanitizer runtime is preloaded for everything a test starts; the tools fpc runs (ld, as) leak
# by design and are not reported.
if(ZORVANE_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH "${asan_runtime}" asan_runtime)
  set(ZORVANE_SANITIZER_ENV
    "LD_PRELOAD=${asan_runtime}"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1")
endif()

set(ZORVANE_OFFSCREEN_SCREEN "${CMAKE_CURRENT_LIST_DIR}/offscreen-screen.json")

# zorvane_add_test(<name> LABEL <label> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest executable registered in CTest as one test; GUI tests run on Qt's offscreen platform.
function(zorvane_add_test name)
  cmake_parse_arguments(T "GUI" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set(env "ZORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
  if(ZORVANE_SANITIZE)
    list(APPEND env ${ZORVANE_SANITIZER_ENV})
  endif()
  if(T_GUI)
    # A screen as large as the desktop tests' (Qt's own offscreen screen is smaller than the
    # main window as designed).
    list(APPEND env "QT_QPA_PLATFORM=offscreen:configfile=${ZORVANE_OFFSCREEN_SCREEN}")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# zorvane_add_desktop_test(<name> <target> [args...])
# Runs the test executable <target> on a real X server with a window manager of its own
# (scripts/with-desktop.sh), where window-manager behaviour can be seen. Labelled "desktop" and
# with its folder's name, like the offscreen tests beside it.
function(zorvane_add_desktop_test name target)
  get_filename_component(folder_label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # The sanitizer runtime goes to the test only, not to the X server and the window manager.
  set(sanitized)
  if(ZORVANE_SANITIZE)
    set(sanitized env ${ZORVANE_SANITIZER_ENV})
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-desktop.sh ${sanitized} $<TARGET_FILE:${target}> ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS "desktop;${folder_label}"
    ENVIRONMENT "ZORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" TIMEOUT 1200)
endfunction()

# zorvane_add_benchmark(<name> SOURCES ... [LIBS ...])
function(zorvane_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
