# Output that fails a test whatever its exit status: a GLib warning or critical, of any
# log domain ("(prog:PID): GLib-GObject-WARNING **:", "** (prog:PID): CRITICAL **:").
# A warning from our code is a fault, and libsoup, GTK and GLib warn about our misuse of
# them. WebKit's own processes (WebKitWebProcess, WebKitNetworkProcess, WebKitGPUProcess)
# print messages of their own that no caller can avoid; a line whose program name starts
# with "WebKit" does not count.
# The program name stays within its own parentheses: a "(451 ms)" on an earlier line must
# not stretch to a WebKit process's line and make it count.
set(VELMORA_TEST_FAIL_REGEX
    "\\((([^W:()][^:()]*|W[^e:()][^:()]*|We[^b:()][^:()]*|Web[^K:()][^:()]*|WebK[^i:()][^:()]*|WebKi[^t:()][^:()]*)?):[0-9]+\\): ([^ ]*-)?(WARNING|CRITICAL) [*][*]")

# Every test runs in the same environment whatever the caller's:
# - a UTF-8 locale of its own (C.UTF-8 comes with the C library), since tests look windows
#   up by their Chinese titles, which reach the X properties they read only under UTF-8;
# - without GTK's accessibility bridge, which warns ("dbind-WARNING") on a machine without
#   an accessibility bus, such as a minimal system; no test uses it.
set(VELMORA_TEST_ENVIRONMENT LC_ALL=C.UTF-8 LANGUAGE= NO_AT_BRIDGE=1)

# velmora_check_test_output(<tests...>)
# Makes the tests fail on VELMORA_TEST_FAIL_REGEX in their output.
function(velmora_check_test_output)
  set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "${VELMORA_TEST_FAIL_REGEX}"
                                          ENVIRONMENT "${VELMORA_TEST_ENVIRONMENT}")
endfunction()

# Window tests run each on an X display and a D-Bus session bus of their own
# (tests/support/own_display starts them and ends them with the test), so no test can see,
# cover, focus or type into another test's windows, and they need no lock on a shared
# desktop. A test command that starts with VELMORA_OWN_DISPLAY gets them:
#   add_test(NAME e2e.x COMMAND ${VELMORA_OWN_DISPLAY} bash script.sh ...)
set(VELMORA_OWN_DISPLAY ${CMAKE_SOURCE_DIR}/tests/support/own_display)

# GoogleTest programs start through tests/support/test_env, which sets
# VELMORA_TEST_ENVIRONMENT's variables: gtest_discover_tests would split a list-valued
# ENVIRONMENT property and keep only its first variable.
set(VELMORA_TEST_ENV ${CMAKE_SOURCE_DIR}/tests/support/test_env)

# velmora_own_display(<targets...>)
# Every test CTest runs from these GoogleTest programs runs on a display of its own; call
# it before gtest_discover_tests (velmora_add_gtest's WINDOW option does both).
function(velmora_own_display)
  set_target_properties(${ARGN} PROPERTIES CROSSCOMPILING_EMULATOR
                                           "${VELMORA_TEST_ENV};${VELMORA_OWN_DISPLAY}")
endfunction()

# velmora_add_gtest(<name> [WINDOW] SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# Builds a GoogleTest program and registers each of its tests with CTest; a GLib warning
# or critical in a test's output fails it. WINDOW: the tests open windows; each runs on a
# display of its own and carries the label "window". (DESKTOP, its earlier name, does the
# same.)
function(velmora_add_gtest name)
  cmake_parse_arguments(ARG "WINDOW;DESKTOP" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(ARG_DESKTOP)
    set(ARG_WINDOW TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(properties FAIL_REGULAR_EXPRESSION "${VELMORA_TEST_FAIL_REGEX}")
  set(labels ${ARG_LABELS})
  if(ARG_WINDOW)
    velmora_own_display(${name})
    list(APPEND labels window)
    list(REMOVE_DUPLICATES labels)
  endif()
  if(NOT ARG_WINDOW)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${VELMORA_TEST_ENV})
  endif()
  if(labels)
    list(APPEND properties LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# velmora_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [SEEDS <dir>])
# A libFuzzer target, built only in a fuzz build tree (VELMORA_FUZZ). CTest runs it for
# VELMORA_FUZZ_SECONDS on a fresh corpus seeded from SEEDS; an input that fails it is
# written into the target's folder <name>_artifacts of the build tree (its path is in the
# test's output), never into the source tree.
function(velmora_add_fuzzer name)
  if(NOT VELMORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/${name}_artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  set(seeds)
  if(ARG_SEEDS)
    set(seeds ${ARG_SEEDS})
  endif()
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${VELMORA_FUZZ_SECONDS} -rss_limit_mb=2048
                   -timeout=10 -artifact_prefix=${artifacts}/ ${corpus} ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  velmora_check_test_output(fuzz.${name})
endfunction()
