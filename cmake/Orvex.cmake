# Warnings are errors in our own code.
function(orvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One test executable per tests/<group>/test_*.cpp, linked to the given libraries.
# Benchmarks (bench_*.cpp) are built in Release only and not registered with CTest.
function(orvex_tests group dir)
  cmake_parse_arguments(OT "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    set(exe ${group}_${n})
    add_executable(${exe} ${t})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${OT_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(${exe} PRIVATE ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                              ORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    orvex_warnings(${exe})
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES
      ENVIRONMENT "TZ=UTC;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1"
      LABELS ${group} TIMEOUT 600)
  endforeach()
  if(benchmark_FOUND AND CMAKE_BUILD_TYPE STREQUAL "Release")
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench_*.cpp)
    foreach(b ${benches})
      get_filename_component(n ${b} NAME_WE)
      add_executable(${group}_${n} ${b})
      set_target_properties(${group}_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
      target_link_libraries(${group}_${n} PRIVATE ${OT_LIBS} benchmark::benchmark benchmark::benchmark_main)
    endforeach()
  endif()
endfunction()
