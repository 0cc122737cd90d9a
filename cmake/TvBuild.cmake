# Build helpers shared by every folder.

if(TV_SANITIZE)
  set(_tv_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_tv_san})
  add_link_options(${_tv_san})
endif()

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

# tv_test(<name> SOURCES ... [LIBS ...] [LABELS unit|component|e2e] [ENVIRONMENT VAR=value ...] [TIMEOUT s])
# One GoogleTest executable; each test becomes its own CTest case, so process-wide state starts fresh.
# The shared test main gives every test process its own TV_ROOT, IPC key base and port base.
function(tv_test name)
  if(NOT TV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tv_testmain GTest::gtest GTest::gmock)
  # Test discovery (CMake 3.25) splits every list inside PROPERTIES, so one ENVIRONMENT entry is
  # all that reaches the tests: TV_FIXTURES (the test main sets TV_NO_RT=1 itself).
  set(_env "TV_FIXTURES=${TV_FIXTURES_DIR}")
  if(T_ENVIRONMENT)
    set(_env "TV_NO_RT=1;TV_FIXTURES=${TV_FIXTURES_DIR};${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "${_env}")
endfunction()

# tv_fuzz(<name> SOURCES ... [LIBS ...] [CORPUS dir])
# A libFuzzer target (fuzz preset, clang). In every other build the same target is linked with a
# replay driver that runs the corpus and a few thousand deterministic mutations of it under the
# sanitizers, as a CTest case labelled "fuzz".
function(tv_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(TV_BUILD_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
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
endfunction()

# tv_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program (not run by the tests).
function(tv_bench name)
  if(NOT TV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
