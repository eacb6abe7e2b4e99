# The outside libraries of the processing code, linked from the static archives that Debian
# ships beside the shared ones (the shared one where there is none): a process then starts
# without the dynamic loader resolving their symbols, and CFITSIO's archive leaves out the
# network libraries that its shared one loads (curl and some thirty behind it: 13 M
# instructions and 400 page faults before main, a tenth of a small frame's detection).
# ALGLIB ships no archive and stays shared.

# TARGET: an interface target of the pkg-config MODULE, linking the archive named ARCHIVE
# (a file name) and the libraries after it, which the archive needs; the shared library
# where there is no archive. ORVEX_ARCHIVE_COPY_<TARGET> names a copy of the archive to
# link in its place.
function(orvex_outside_library target module archive)
  pkg_check_modules(_${target} REQUIRED QUIET ${module})
  find_library(${target}_ARCHIVE NAMES ${archive} HINTS ${_${target}_LIBRARY_DIRS})
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${_${target}_INCLUDE_DIRS})
  target_compile_options(${target} INTERFACE ${_${target}_CFLAGS_OTHER})
  if(${target}_ARCHIVE)
    set(linked ${${target}_ARCHIVE})
    if(DEFINED ORVEX_ARCHIVE_COPY_${target})
      set(linked ${ORVEX_ARCHIVE_COPY_${target}})
    endif()
    target_link_libraries(${target} INTERFACE ${linked} ${ARGN})
  else()
    target_link_libraries(${target} INTERFACE ${_${target}_LINK_LIBRARIES})
  endif()
endfunction()

find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)

# CFITSIO's archive with its calls into curl renamed to stand-ins that fail (see
# library/outside/CfitsioWithoutNetwork.cpp): the copy never calls a curl that a program
# links for its own use.
find_library(orvex_cfitsio_ARCHIVE NAMES libcfitsio.a)
if(orvex_cfitsio_ARCHIVE)
  set(dir ${CMAKE_BINARY_DIR}/outside)
  set(copy ${dir}/libcfitsio_without_network.a)
  set(names "")
  foreach(f global_init global_cleanup easy_init easy_setopt easy_perform easy_cleanup)
    string(APPEND names "curl_${f} orvex_nocurl_${f}\n")
  endforeach()
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/curl-names.txt "${names}")
  execute_process(COMMAND ${CMAKE_OBJCOPY} --redefine-syms=${dir}/curl-names.txt ${orvex_cfitsio_ARCHIVE} ${copy}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CMAKE_OBJCOPY} could not copy ${orvex_cfitsio_ARCHIVE}")
  endif()
  set(ORVEX_ARCHIVE_COPY_orvex_cfitsio ${copy})
  # Copied again when the system's archive changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orvex_cfitsio_ARCHIVE})
endif()
add_library(orvex_cfitsio_without_network STATIC ${CMAKE_CURRENT_LIST_DIR}/../library/outside/CfitsioWithoutNetwork.cpp)
orvex_warnings(orvex_cfitsio_without_network)

orvex_outside_library(orvex_cfitsio cfitsio libcfitsio.a orvex_cfitsio_without_network ZLIB::ZLIB BZip2::BZip2
                      Threads::Threads m)
orvex_outside_library(orvex_fftw fftw3 libfftw3.a m)
orvex_outside_library(orvex_wcslib wcslib libwcs.a m)
orvex_outside_library(orvex_erfa erfa liberfa.a m)
orvex_outside_library(orvex_tinyxml tinyxml libtinyxml.a)
