# Warnings are errors in our own code.
function(orvex_warnings target)
  # -Wrestrict misfires inside libstdc++'s string code at -O2/-O3 with GCC 12.
  # The build for fuzzing (ORVEX_FUZZ) only reports: the other builds are the judge.
  if(ORVEX_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  endif()
endfunction()

# Window, service and editor code spends its tests' time waiting, not computing: in the
# sanitized build it is compiled unoptimised, in about half the time. Called at the top of
# a folder's CMakeLists.txt, for every target below it.
macro(orvex_unoptimised_when_sanitized)
  add_compile_options($<$<CONFIG:Sanitize>:-O0>)
endmacro()

# Precompiled headers (clang builds with ORVEX_PCH): parsing GoogleTest and Qt is half the
# cost of compiling a test or a form, and there are hundreds of them. Tests share two, one
# with Qt for tests that use Qt and one without, so Qt's keywords never reach plain tests;
# the window libraries share a third, with Qt's widget modules, and the models under them
# (Qt's core only) a fourth. The optimised library areas share a fifth with the standard
# headers alone, a quarter of their compile time.
# Clang accepts a header precompiled with a subset of the user's macros, but the code
# model and the optimisation level must agree: every test is compiled -fPIC as the Qt ones
# must be, and the library's header is built as the library is.
option(ORVEX_PCH "Share precompiled headers between tests and between forms (clang only)" ON)
set(ORVEX_PCH_STD <algorithm> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <sstream> <string> <thread> <vector>)

function(orvex_pch_hosts)
  if(NOT (ORVEX_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT ORVEX_FUZZ))
    return()
  endif()
  find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets Test)
  set(stub ${CMAKE_BINARY_DIR}/orvex_pch_stub.cpp)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "namespace orvex_pch_stub { int unit = 0; }\n")
  endif()
  set(kinds gui core lib)
  if(BUILD_TESTING)
    list(APPEND kinds plain qt)
  endif()
  foreach(kind ${kinds})
    set(host orvex_pch_${kind})
    add_library(${host} STATIC ${stub})
    if(kind STREQUAL "gui")
      target_link_libraries(${host} PRIVATE Qt5::Widgets)
      set(headers ${ORVEX_PCH_STD} <QtCore> <QtGui> <QtWidgets>)
    elseif(kind STREQUAL "core")
      target_link_libraries(${host} PRIVATE Qt5::Core)
      set(headers ${ORVEX_PCH_STD} <QtCore>)
    elseif(kind STREQUAL "lib")
      set(headers ${ORVEX_PCH_STD})
    else()
      target_link_libraries(${host} PRIVATE GTest::gtest Threads::Threads)
      set(headers <gtest/gtest.h> ${ORVEX_PCH_STD})
      if(kind STREQUAL "qt")
        target_link_libraries(${host} PRIVATE Qt5::Widgets Qt5::Test)
        list(APPEND headers <QtCore> <QtGui> <QtWidgets> <QtTest> <nlohmann/json.hpp>)
      endif()
      target_compile_options(${host} PRIVATE -fPIC)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
    # Built as its users are in each build type.
    target_compile_options(${host} PRIVATE -Xclang -fno-pch-timestamp)
    if(NOT kind STREQUAL "lib")
      target_compile_options(${host} PRIVATE $<$<CONFIG:Sanitize>:-O0>)
    endif()
    orvex_pch_launcher(${host})
    if(CMAKE_BUILD_TYPE STREQUAL "Sanitize" AND NOT kind STREQUAL "lib")
      orvex_pch_code(${host})
    endif()
  endforeach()
endfunction()

# Unoptimised users inline nothing, so each of them compiled its own copy of every inline
# function and template of the header it used (a fifth of a test's compile time). Such a
# header's code is compiled once instead, into the library HOST_code that its users link;
# its definitions are weak, as each user's copies were.
function(orvex_pch_code host)
  target_compile_options(${host} PRIVATE -fpch-codegen)
  set(pch ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${host}.dir/cmake_pch.hxx.pch)
  set(code ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${host}.dir/cmake_pch_code.o)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_SANITIZE}")
  add_custom_command(OUTPUT ${code}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} -O0 -fPIC -ffunction-sections -fdata-sections
            -c ${pch} -o ${code}
    DEPENDS ${host} ${pch}
    COMMENT "Compiling the code of the precompiled header of ${host}" VERBATIM)
  set_source_files_properties(${code} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  add_library(${host}_code STATIC ${code})
  set_target_properties(${host}_code PROPERTIES LINKER_LANGUAGE CXX)
  # It holds every inline function of the header, also those that call into libraries its
  # user does not link: the linker keeps only what the program reaches.
  target_link_options(${host}_code INTERFACE -Wl,--gc-sections)
endfunction()

# A user of a shared header links its code where it has been compiled apart.
function(orvex_pch_use target host)
  target_precompile_headers(${target} REUSE_FROM ${host})
  if(TARGET ${host}_code)
    target_link_libraries(${target} PRIVATE ${host}_code)
  endif()
  orvex_pch_launcher(${target})
endfunction()

# A window library (Qt Widgets forms) takes the shared precompiled header.
function(orvex_gui_pch target)
  if(TARGET orvex_pch_gui)
    orvex_pch_use(${target} orvex_pch_gui)
  endif()
endfunction()

# A model library (Qt's core, no widgets) takes the shared header of Qt's core.
function(orvex_core_pch target)
  if(TARGET orvex_pch_core)
    orvex_pch_use(${target} orvex_pch_core)
  endif()
endfunction()

# A library (an area, a program's code) takes the shared header of its kind: that of Qt's
# core where it links Qt (-fPIC) in a folder unoptimised in the sanitized build, that of
# the standard library where it has no Qt in an optimised folder, none otherwise. Sources
# with options of their own (no fused products) skip it: the header's inline code would
# keep the default.
function(orvex_lib_pch target uses_qt)
  get_directory_property(folder_options COMPILE_OPTIONS)
  if(folder_options MATCHES "-O0")
    if(uses_qt)
      orvex_core_pch(${target})
    endif()
  elseif(TARGET orvex_pch_lib AND NOT uses_qt)
    orvex_pch_use(${target} orvex_pch_lib)
  endif()
endfunction()

# ccache caches a compile that uses a precompiled header only when told to trust it.
function(orvex_pch_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

function(orvex_test_pch exe src)
  if(NOT TARGET orvex_pch_plain)
    return()
  endif()
  # Qt in the test's source or in a header of the tests that it includes, at any depth
  # (a plain header would parse Qt's unprecompiled): beside the including file or in the
  # tests' support folder.
  get_filename_component(support_dir ${src} DIRECTORY)
  get_filename_component(support_dir ${support_dir}/../support ABSOLUTE)
  set(pending ${src})
  set(seen)
  set(qt_includes)
  while(pending AND NOT qt_includes)
    list(POP_FRONT pending file)
    list(APPEND seen ${file})
    file(STRINGS ${file} qt_includes REGEX "^#include <Q")
    file(STRINGS ${file} own_includes REGEX "^#include \"")
    get_filename_component(file_dir ${file} DIRECTORY)
    foreach(line ${own_includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS ${file_dir}/${header})
        get_filename_component(header ${file_dir}/${header} ABSOLUTE)
      elseif(EXISTS ${support_dir}/${header})
        set(header ${support_dir}/${header})
      else()
        continue()
      endif()
      if(NOT header IN_LIST seen AND NOT header IN_LIST pending)
        list(APPEND pending ${header})
      endif()
    endforeach()
  endwhile()
  if(qt_includes)
    orvex_pch_use(${exe} orvex_pch_qt)
  else()
    orvex_pch_use(${exe} orvex_pch_plain)
  endif()
  target_compile_options(${exe} PRIVATE -fPIC)
endfunction()

# The tests that take longest (half a minute to over a minute under the sanitizers) start
# first, so that a parallel run does not end waiting on one of them.
set(ORVEX_LONG_TESTS projectmanager_workers_test_search_register measure_correlation_test_corrframe
    projectmanager_workers_test_pull_download configtool_test_cli measure_streak_test_neos_precision
    projectmanager_gui_test_main peerlux_app_test_peerlux measure_overlay_test_objects tolvane_test_runs
    measure_streak_test_median_centre)

# Tests whose own code computes the reference they check against (correlation sums over a
# whole frame, cell by cell) keep the build type's optimisation: unoptimised, that code
# took most of their run.
set(ORVEX_COMPUTING_TESTS measure_correlation_test_corrframe)

# One test executable per tests/<group>/test_*.cpp, linked to the given libraries.
# DEPENDS names programs the tests and benchmarks run. Benchmarks (bench_*.cpp) are built
# in Release only, not registered with CTest, and gathered by the target "benchmarks"
# (scripts/bench).
# Measurement tables (table_*.cpp: programs with their own main that print a table) are
# built beside them in the same way, but scripts/bench does not run them.
function(orvex_tests group dir)
  cmake_parse_arguments(OT "" "" "LIBS;DEPENDS" ${ARGN})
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
    if(exe IN_LIST ORVEX_COMPUTING_TESTS)
      # Built as the code under test is (the shared headers are unoptimised).
    elseif(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
      # Test code is compiled unoptimised: it costs half the time to build, and the code
      # under test keeps the build type's optimisation.
      target_compile_options(${exe} PRIVATE -O0)
      orvex_test_pch(${exe} ${t})
    else()
      orvex_test_pch(${exe} ${t})
    endif()
    if(OT_DEPENDS)
      # Tests that run built programs need them built first.
      add_dependencies(${exe} ${OT_DEPENDS})
    endif()
    if(CMAKE_AUTOMOC)
      # A test with no class of its own for moc skips the moc step and its empty source.
      file(STRINGS ${t} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|\\.moc\"|moc_")
      get_filename_component(t_dir ${t} DIRECTORY)
      if(NOT moc_lines AND NOT EXISTS ${t_dir}/${n}.h)
        set_target_properties(${exe} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES
      ENVIRONMENT "TZ=UTC;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1"
      LABELS ${group} TIMEOUT 600)
    if(exe IN_LIST ORVEX_LONG_TESTS)
      set_tests_properties(${exe} PROPERTIES COST 1000)
    endif()
  endforeach()
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    file(GLOB tables CONFIGURE_DEPENDS ${dir}/table_*.cpp)
    if(tables AND NOT TARGET benchmarks)
      add_custom_target(benchmarks)
    endif()
    foreach(t ${tables})
      get_filename_component(n ${t} NAME_WE)
      add_executable(${group}_${n} ${t})
      set_target_properties(${group}_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
      target_link_libraries(${group}_${n} PRIVATE ${OT_LIBS} Threads::Threads)
      orvex_warnings(${group}_${n})
      add_dependencies(benchmarks ${group}_${n})
    endforeach()
  endif()
  if(benchmark_FOUND AND CMAKE_BUILD_TYPE STREQUAL "Release")
    file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench_*.cpp)
    if(NOT TARGET benchmarks)
      add_custom_target(benchmarks)
    endif()
    foreach(b ${benches})
      get_filename_component(n ${b} NAME_WE)
      add_executable(${group}_${n} ${b})
      set_target_properties(${group}_${n} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
      target_link_libraries(${group}_${n} PRIVATE ${OT_LIBS} benchmark::benchmark benchmark::benchmark_main)
      if(OT_DEPENDS)
        # As for the tests: the programs a benchmark runs are built with it.
        add_dependencies(${group}_${n} ${OT_DEPENDS})
      endif()
      add_dependencies(benchmarks ${group}_${n})
    endforeach()
  endif()
endfunction()

# Static parts of a folder's library, one per area (src/<area>/*.cpp), built on one
# another as each row says: "area| areas it builds on| outside libraries".
# Area names are prefixed with PREFIX_; BASE lists targets every area links.
function(orvex_areas)
  cmake_parse_arguments(OA "" "PREFIX;ROOT" "AREAS;BASE" ${ARGN})
  set(parts)
  set(qt_areas)
  foreach(row ${OA_AREAS})
    string(REPLACE "|" ";" cells "${row}")
    list(GET cells 0 area)
    list(GET cells 1 deps)
    list(GET cells 2 libs)
    string(STRIP "${area}" area)
    string(STRIP "${deps}" deps)
    separate_arguments(deps)
    separate_arguments(libs)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${OA_ROOT}/src/${area}/*.cpp)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/stub_${area}.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "namespace ${OA_PREFIX}_stub { int ${area}_unit = 0; }\n")
    endif()
    set(t ${OA_PREFIX}_${area})
    add_library(${t} STATIC ${srcs} ${stub})
    # Each area publishes a folder that holds only its own headers (a link to
    # include/PREFIX/<area>); with the folders of the areas it builds on, that is all a
    # source sees, so an include against the layers does not compile.
    set(inc ${CMAKE_BINARY_DIR}/include/${t})
    file(MAKE_DIRECTORY ${inc}/${OA_PREFIX})
    if(EXISTS ${OA_ROOT}/include/${OA_PREFIX}/${area})
      file(CREATE_LINK ${OA_ROOT}/include/${OA_PREFIX}/${area} ${inc}/${OA_PREFIX}/${area} SYMBOLIC)
    endif()
    target_include_directories(${t} PUBLIC ${inc})
    set(deptargets)
    foreach(d ${deps})
      list(APPEND deptargets ${OA_PREFIX}_${d})
    endforeach()
    target_link_libraries(${t} PUBLIC ${deptargets} ${libs} ${OA_BASE})
    orvex_warnings(${t})
    # Qt through its own libraries or an area it builds on.
    set(uses_qt FALSE)
    if("${libs}" MATCHES "Qt5::")
      set(uses_qt TRUE)
    endif()
    foreach(d ${deps})
      if(d IN_LIST qt_areas)
        set(uses_qt TRUE)
      endif()
    endforeach()
    if(uses_qt)
      list(APPEND qt_areas ${area})
    endif()
    orvex_lib_pch(${t} ${uses_qt})
    list(APPEND parts ${t})
  endforeach()
  add_library(${OA_PREFIX} INTERFACE)
  target_link_libraries(${OA_PREFIX} INTERFACE ${parts})
  if(BUILD_TESTING)
    foreach(row ${OA_AREAS})
      string(REPLACE "|" ";" cells "${row}")
      list(GET cells 0 area)
      string(STRIP "${area}" area)
      orvex_tests(${OA_PREFIX}_${area} ${OA_ROOT}/tests/${area} LIBS ${OA_PREFIX}_${area} vastrel_testsupport)
    endforeach()
  endif()
endfunction()
