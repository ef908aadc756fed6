# One library target per folder of src/. Sources are picked up by glob, so adding a class
# means adding its two files, nothing more.

set(OMBREL_WARNINGS -Wall -Wextra)

# Heavy headers shared by nearly every translation unit.
set(OMBREL_PCH_QT <QObject> <QString> <QVariant> <QVariantMap> <QList> <QHash> <QPointer> <QDebug>
    <functional> <memory> <vector> <string> <algorithm>)

function(ombrel_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${OMBREL_PCH_QT} ${ARG_PCH})
  if(OMBREL_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# A test executable for one folder of tests/: every *.cpp in it, the shared test main.
function(ombrel_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${name} PRIVATE ombrel_testsupport ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM ombrel_testsupport)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;OMBREL_RESOURCES=${OMBREL_RESOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1;UBSAN_OPTIONS=print_stacktrace=1"
    # A hang fails within minutes, with the executable's name, instead of eating the run.
    TIMEOUT 300)
endfunction()
