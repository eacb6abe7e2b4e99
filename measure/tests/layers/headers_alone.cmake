# Compiles every public measure header in one unit with only the project's own include
# folders and a folder that shadows FFTW's and ALGLIB's headers with ones that stop the
# compiler, so that a public header that brings either in (itself or through another)
# fails here, naming the header and the line.
#   cmake -DCXX=compiler -DCXX_ID=GNU|Clang -DSOURCE=checkout -DALGLIB_DIR=folder -DWORK=folder -P headers_alone.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/shadow/libalglib)
file(GLOB alglib RELATIVE ${ALGLIB_DIR} ${ALGLIB_DIR}/*.h)
list(LENGTH alglib count)
if(count EQUAL 0)
  message(FATAL_ERROR "no ALGLIB headers in ${ALGLIB_DIR}")
endif()
foreach(name fftw3.h ${alglib})
  set(text "#error \"${name} is a third-party header: include it in the source that needs it, not in a public header\"\n")
  file(WRITE ${WORK}/shadow/${name} "${text}")
  file(WRITE ${WORK}/shadow/libalglib/${name} "${text}")
endforeach()
file(GLOB_RECURSE headers RELATIVE ${SOURCE}/measure/include ${SOURCE}/measure/include/measure/*.h)
list(SORT headers)
set(unit "")
foreach(h ${headers})
  string(APPEND unit "#include \"${h}\"\n")
endforeach()
file(WRITE ${WORK}/all_headers.cpp "${unit}")
# Every such include is listed, not the first twenty.
if(CXX_ID STREQUAL "GNU")
  set(all_errors -fmax-errors=0)
else()
  set(all_errors -ferror-limit=0)
endif()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${all_errors} -I${WORK}/shadow -I${SOURCE}/measure/include
                        -I${SOURCE}/library/include ${WORK}/all_headers.cpp
                RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "public measure headers need outside headers:\n${errors}")
endif()
list(LENGTH headers count)
message(STATUS "${count} public measure headers compile without FFTW and ALGLIB")
