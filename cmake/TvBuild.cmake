# Build helpers shared by every folder.

if(TV_SANITIZE)
  set(_tv_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_tv_san})
  add_link_options(${_tv_san})
endif()

# In the fuzz build every library is instrumented for coverage, so libFuzzer sees the parsers.
# fuzz-targets.tsv lists every target with its seed corpus for scripts/fuzz.
set(TV_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz-targets.tsv)
if(TV_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  file(WRITE ${TV_FUZZ_LIST} "")
endif()

# tv_fuzz_light_instrumentation(<library> [EXCEPT source ...]): in the fuzz build the library keeps
# its edge counters (its code still counts in the coverage libFuzzer reports) but its comparisons
# are not traced, for the simulated board and the test helpers a target runs on: they are not
# code under test, their comparisons (register decoding, address lookups) would steer the fuzzer's
# mutations toward them, and the tracing calls cost a fifth of a run of the UI targets. The
# sources after EXCEPT are code under test of a fuzz target of their own and keep the tracing.
function(tv_fuzz_light_instrumentation library)
  if(NOT TV_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(L "" "" "EXCEPT" ${ARGN})
  target_compile_options(${library} PRIVATE -fno-sanitize-coverage=trace-cmp)
  if(L_EXCEPT)
    # A source's options come after its target's on the command line: the tracing is back.
    set_property(SOURCE ${L_EXCEPT} APPEND PROPERTY COMPILE_OPTIONS -fsanitize-coverage=trace-cmp)
  endif()
endfunction()

# Adds every direct child folder of the current folder that has a CMakeLists.txt.
function(tv_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tv_test(<name> SOURCES ... [LIBS ...] [LABELS unit|component|e2e] [TIMEOUT s] [PREFIX p.])
# PREFIX goes before every test name (for programs that run the same tests on another setup).
# One GoogleTest executable; each test becomes its own CTest case, so process-wide state starts fresh.
# The shared test main gives every test process its own TV_ROOT, IPC key base and port base.
function(tv_test name)
  if(NOT TV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tv_testmain GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  # The test main sets TV_NO_RT and TV_FIXTURES itself: gtest_discover_tests passes only one
  # environment entry through.
endfunction()

# tv_fuzz_seeds(<name> SOURCES ... [LIBS ...]): a program that writes fuzz seeds built from readable
# tables, run at build time with its corpus folder (${CMAKE_CURRENT_BINARY_DIR}/<name>-corpus) as
# its one argument. tv_fuzz(... SEEDS <name>) uses that folder, or a subfolder of it with CORPUS.
function(tv_fuzz_seeds name)
  if(NOT TV_BUILD_TESTS AND NOT TV_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_executable(${name} ${S_SOURCES})
  target_link_libraries(${name} PRIVATE ${S_LIBS})
  # The folder is written afresh: a seed the program no longer writes does not stay behind.
  add_custom_command(OUTPUT ${_dir}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${name} ${_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${_dir}/stamp
    DEPENDS ${name}
    COMMENT "Writing the fuzz seeds of ${name}")
  add_custom_target(${name}_corpus ALL DEPENDS ${_dir}/stamp)
endfunction()

# tv_fuzz(<name> SOURCES ... [LIBS ...] [SEEDS <seeds>] [CORPUS dir] [FLAGS libFuzzer-flag ...])
# SEEDS names a tv_fuzz_seeds program: the corpus is its folder, or CORPUS relative to that folder.
# FLAGS are libFuzzer options of this target that scripts/fuzz passes on every run (the fourth
# column of fuzz-targets.tsv), for a target whose runs need the engine tuned; the replay driver
# of the other builds ignores them.
# A libFuzzer target (fuzz preset, clang). In every other build the same target is linked with a
# replay driver that runs the corpus and a few thousand deterministic mutations of it under the
# sanitizers, as a CTest case labelled "fuzz".
function(tv_fuzz name)
  cmake_parse_arguments(F "" "CORPUS;SEEDS" "SOURCES;LIBS;FLAGS" ${ARGN})
  if(F_SEEDS)
    set(_seed_dir ${CMAKE_CURRENT_BINARY_DIR}/${F_SEEDS}-corpus)
    if(F_CORPUS)
      set(F_CORPUS ${_seed_dir}/${F_CORPUS})
    else()
      set(F_CORPUS ${_seed_dir})
    endif()
  endif()
  if(TV_BUILD_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    list(JOIN F_FLAGS " " _flags)
    file(APPEND ${TV_FUZZ_LIST} "${name}\t${CMAKE_CURRENT_BINARY_DIR}/${name}\t${F_CORPUS}\t${_flags}\n")
  elseif(TV_BUILD_TESTS)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS} tv_fuzzreplay)
    set(_corpus "")
    if(F_CORPUS)
      set(_corpus ${F_CORPUS})
    endif()
    add_test(NAME ${name} COMMAND ${name} ${_corpus})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz;unit" TIMEOUT 300
      ENVIRONMENT "TV_NO_RT=1;TV_FIXTURES=${TV_FIXTURES_DIR}")
  endif()
  if(F_SEEDS AND TARGET ${name})
    add_dependencies(${name} ${F_SEEDS}_corpus)
  endif()
endfunction()

# tv_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program (not run by the tests). The
# bench preset builds it optimised to be run; the test build compiles and links it as well (it is
# never run there), so that a benchmark that stops building fails the tests' build.
function(tv_bench name)
  if(NOT TV_BUILD_BENCH AND NOT TV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  # The bench helpers (tvtest/tool_bench.h, tvtest/bench_console.h) are headers only.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
endfunction()

# Component libraries (loaded by file name by libzuno) are written to one folder of the build,
# which libzuno searches after the folders of TV_COMPONENT_PATH.
set(TV_COMPONENT_DIR ${CMAKE_BINARY_DIR}/components-lib)

# tv_component_library(<target> [FILE_NAME <file>] SOURCES ... [LIBS ...]): a component library,
# built with hidden visibility (only its entry points are exported) into TV_COMPONENT_DIR, or into
# OUTPUT_DIR when given. FILE_NAME is the file the class table names (default lib<target>.so).
function(tv_component_library name)
  cmake_parse_arguments(C "" "FILE_NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${C_SOURCES})
  target_link_libraries(${name} PRIVATE zuno hyxrt ${C_LIBS})
  set(_dir ${TV_COMPONENT_DIR})
  if(C_OUTPUT_DIR)
    set(_dir ${C_OUTPUT_DIR})
  endif()
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${_dir}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(C_FILE_NAME)
    string(REGEX REPLACE "\\.so$" "" _base ${C_FILE_NAME})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${_base} SUFFIX ".so")
  endif()
endfunction()

# tv_standin_check(<program> <regex>): the program's link writes a map beside it, and a test fails
# when one of its stand-in objects (inputs whose path matches <regex>) defines a name that a
# library the program links also defines: the stand-in would shadow the real code.
function(tv_standin_check program regex)
  target_link_options(${program} PRIVATE "LINKER:-Map=$<TARGET_FILE:${program}>.map")
  if(TV_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME ${program}.StandinsShadowNoLinkedLibrary
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_standins.py
              $<TARGET_FILE:${program}>.map ${regex}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${program}.StandinsShadowNoLinkedLibrary PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()
