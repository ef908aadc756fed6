# One library target per folder of src/. Sources are picked up by glob, so adding a class
# means adding its two files, nothing more.

set(OMBREL_WARNINGS -Wall -Wextra)
# A warning in our own code fails the build, so the tree stays as clean as it is; the flag
# goes only to our targets (OMBREL_WARNINGS), never to the libraries we build against.
# OMBREL_WERROR=OFF for a compiler newer than the one the tree is kept clean with.
option(OMBREL_WERROR "Treat warnings in Ombrel's own code as errors" ON)
if(OMBREL_WERROR)
  list(APPEND OMBREL_WARNINGS -Werror)
endif()

# Unity builds: each target's sources are compiled in batches of this many files, so the
# heavy headers are parsed once a batch instead of once a file. Every source file must be
# safe in a batch: file-local helpers in a namespace named after the file, no `using
# namespace` at file scope, no file-local macros left defined. Sixteen rather than eight took
# a tenth off the compile time of the larger targets; thirty-two rather than sixteen took
# another eighth off the libraries' processor time (41 batches became 29), with the largest
# batch, 32 files of the image engine, at 1.5 GB.
set(OMBREL_UNITY_BATCH 32 CACHE STRING "Source files compiled together in one unity batch")
# A test executable's batches all parse GoogleTest, QtTest and Qt Widgets before any test of
# their own, about a fifth of a batch's time; a test batch takes far less memory than an
# engine's (25 test files of playback/ compiled in 1.2 GB), so a test folder compiles as one.
set(OMBREL_UNITY_TEST_BATCH 32 CACHE STRING "Source files compiled together in one unity batch of tests")

# Precompiled headers: off by default. With unity batches they cost more than they save:
# measured on two cores, one took 25-45 s to write per target (180 MB each with the
# sanitizers' line tables) against a few seconds of parsing per batch, and a header written
# in one clone folder differs from another's, so every file built on it missed the compiler
# cache in a second clone. A cold test build without them took two thirds of the time.
# OMBREL_PCH=ON compiles the lists below once per target.
option(OMBREL_PCH "Precompiled headers for every library and test executable" OFF)

# Headers that many files of a target pay for, compiled once per target.
set(OMBREL_PCH_QT <QObject> <QString> <QVariant> <QVariantMap> <QList> <QHash> <QPointer> <QDebug>
    <QByteArray> <QStringList> <QUrl> <QFile> <QFileInfo> <QDir>
    <functional> <memory> <vector> <string> <algorithm> <cmath> <mutex> <atomic> <optional>)
# The window's folders: Qt Widgets and painting.
set(OMBREL_PCH_WIDGETS <QWidget> <QApplication> <QPainter> <QPainterPath> <QImage> <QColor>
    <QLabel> <QComboBox> <QSlider> <QScrollArea> <QScrollBar> <QLineEdit> <QAbstractButton>
    <QPushButton> <QCheckBox> <QMouseEvent> <QTimer> <QMenu> <QAction> <QDialog> <QFileDialog>
    <QVBoxLayout> <QHBoxLayout>)
# The media engine's libav* headers (C headers, wrapped for C++ in the listed file).
set(OMBREL_PCH_FFMPEG "${PROJECT_SOURCE_DIR}/cmake/pch/FFmpeg.h")
# The image engine's OpenCV headers.
set(OMBREL_PCH_OPENCV <opencv2/core.hpp> <opencv2/imgproc.hpp>)

# The batches are written here rather than by CMake's UNITY_BUILD, whose batch files include
# each source by its absolute path: that path is part of what the compiler cache hashes, so a
# second clone in another folder missed the cache on every batch. These include each source
# by its path relative to the batch file, which is the same in every clone. A batch file is
# rewritten only when its list changes, so reconfiguring rebuilds nothing.
# An optional second argument sets the batch size (OMBREL_UNITY_BATCH by default).
# BYTES <n> batches by weight instead, for a target whose files differ much in compile time:
# a batch takes the files in order until the next one would bring its source past n bytes,
# so that no one batch takes far longer than the others (the last one to finish holds up
# every target after it) and a target that grows gets another batch by itself.
function(ombrel_unity target)
  if(NOT OMBREL_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "BYTES" "")
  set(_size ${OMBREL_UNITY_BATCH})
  if(ARG_UNPARSED_ARGUMENTS)
    list(GET ARG_UNPARSED_ARGUMENTS 0 _size)
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_dir "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}")
  # The batches made so far are _text_0 … _text_<_closed - 1>; _batch is the one being filled.
  set(_closed 0)
  set(_batch)
  set(_count 0)
  set(_bytes 0)
  foreach(_src IN LISTS _sources)
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_abs "${_src}" ABSOLUTE)
    if(ARG_BYTES)
      file(SIZE "${_abs}" _weight)
      math(EXPR _bytes "${_bytes} + ${_weight}")
      if(_count GREATER 0 AND _bytes GREATER ARG_BYTES)
        set(_text_${_closed} "${_batch}")
        math(EXPR _closed "${_closed} + 1")
        set(_batch)
        set(_count 0)
        set(_bytes ${_weight})
      endif()
    endif()
    file(RELATIVE_PATH _rel "${_dir}" "${_abs}")
    string(APPEND _batch "#include \"${_rel}\"\n")
    set_source_files_properties("${_abs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR _count "${_count} + 1")
    if(NOT ARG_BYTES AND _count EQUAL _size)
      set(_text_${_closed} "${_batch}")
      math(EXPR _closed "${_closed} + 1")
      set(_batch)
      set(_count 0)
    endif()
  endforeach()
  # A remainder of an eighth of a batch or less joins the batch before it: a batch of its own
  # parsed the heavy headers again for a file or two (2 to 4 s each for the effect panels,
  # the colour effects and the window's folder).
  math(EXPR _small "${_size} / 8")
  if(NOT ARG_BYTES AND _closed GREATER 0 AND _count GREATER 0 AND _count LESS_EQUAL _small)
    math(EXPR _last "${_closed} - 1")
    string(APPEND _text_${_last} "${_batch}")
    set(_count 0)
  endif()
  if(_count GREATER 0)
    set(_text_${_closed} "${_batch}")
    math(EXPR _closed "${_closed} + 1")
  endif()
  # The target's moc output joins its last batch rather than compiling on its own: each moc
  # file includes its class's header, which the batch has read already, where on its own
  # it cost a few seconds a target of parsing Qt and our headers again (a whole batch for a
  # folder of exactly 32 files).
  get_target_property(_automoc ${target} AUTOMOC)
  if(_automoc)
    set(_mocs "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp")
    set_source_files_properties("${_mocs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    file(RELATIVE_PATH _rel "${_dir}" "${_mocs}")
    if(_closed EQUAL 0)
      set(_text_0)
      set(_closed 1)
    endif()
    math(EXPR _last "${_closed} - 1")
    string(APPEND _text_${_last} "#include \"${_rel}\"\n")
  endif()
  set(_written)
  if(_closed GREATER 0)
    math(EXPR _last "${_closed} - 1")
    foreach(_index RANGE ${_last})
      _ombrel_write_batch("${_dir}/batch_${_index}.cpp" "${_text_${_index}}")
      list(APPEND _written "${_dir}/batch_${_index}.cpp")
    endforeach()
  endif()
  target_sources(${target} PRIVATE ${_written})
endfunction()

function(_ombrel_write_batch file text)
  set(_text "// Generated at configure time: one unity batch of source files.\n${text}")
  if(EXISTS "${file}")
    file(READ "${file}" _old)
    if(_old STREQUAL _text)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${_text}")
endfunction()

# One library of src/: the sources of `dir` (and of the folders in DIRS, which belong to the
# same layer). The folder and the libraries it links are recorded for scripts/check-layers.
function(ombrel_library name dir)
  cmake_parse_arguments(ARG "" "UNITY_BYTES" "DEPS;PCH;DIRS" ${ARGN})
  set(_srcs)
  foreach(_dir IN ITEMS ${dir} ${ARG_DIRS})
    file(GLOB _found CONFIGURE_DEPENDS "${_dir}/*.cpp" "${_dir}/*.h")
    list(APPEND _srcs ${_found})
  endforeach()
  add_library(${name} STATIC ${_srcs})
  set_property(GLOBAL APPEND PROPERTY OMBREL_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY OMBREL_FOLDER ${dir})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src")
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(OMBREL_PCH)
    target_precompile_headers(${name} PRIVATE ${OMBREL_PCH_QT} ${ARG_PCH})
  endif()
  if(ARG_UNITY_BYTES)
    ombrel_unity(${name} BYTES ${ARG_UNITY_BYTES})
  else()
    ombrel_unity(${name})
  endif()
endfunction()

# The test code's own instrumentation under the address sanitizer. A test batch spends most of
# its compile generating code at -O0, and the sanitizer's code is much of it: each memory
# access checked inline, and each local and temporary (GoogleTest's assertions make many)
# poisoned and unpoisoned as its scope opens and closes. Checking accesses through the
# runtime's calls checks the same accesses with less code; scopes go unwatched in the tests'
# own frames only. Together they took a quarter off a test batch's processor time. The
# libraries keep every check, and a test's use of freed or overrun memory is still caught.
set(OMBREL_TEST_SANITIZE)
if(OMBREL_SANITIZE)
  set(OMBREL_TEST_SANITIZE --param=asan-instrumentation-with-call-threshold=0
      -fno-sanitize-address-use-after-scope)
endif()

# The test executables' precompiled headers: GoogleTest, GoogleMock, QtTest and the widgets.
set(OMBREL_PCH_TESTS ${OMBREL_PCH_QT} ${OMBREL_PCH_WIDGETS} <QTest> <QSignalSpy> <QTemporaryDir>
    <QCoreApplication> <gtest/gtest.h> <gmock/gmock.h>)

# A test executable for one folder of tests/: every *.cpp in it, the shared test main.
# PCH_FROM names a test executable whose precompiled headers this one reuses: it must see
# the same compile definitions (Qt's QT_*_LIB ones come from the libraries linked), or the
# compiler ignores the header and parses everything again.
function(ombrel_test name dir)
  cmake_parse_arguments(ARG "" "PCH_FROM" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS} ${OMBREL_TEST_SANITIZE})
  target_link_libraries(${name} PRIVATE ombrel_testsupport ${ARG_DEPS})
  if(OMBREL_PCH AND ARG_PCH_FROM AND TARGET ${ARG_PCH_FROM})
    target_precompile_headers(${name} REUSE_FROM ${ARG_PCH_FROM})
  elseif(OMBREL_PCH)
    target_precompile_headers(${name} PRIVATE ${OMBREL_PCH_TESTS})
  endif()
  ombrel_unity(${name} ${OMBREL_UNITY_TEST_BATCH})
  # A hang fails within minutes, with the executable's name, instead of eating the run;
  # tests/CMakeLists.txt gives each executable its own limit from its measured time
  # (OMBREL_TEST_LIMIT_<name>, in seconds) and splits the long ones into shards
  # (OMBREL_TEST_SHARDS_<name>).
  set(_limit 900)
  if(DEFINED OMBREL_TEST_LIMIT_${name})
    set(_limit ${OMBREL_TEST_LIMIT_${name}})
  endif()
  set(_shards 1)
  if(DEFINED OMBREL_TEST_SHARDS_${name})
    set(_shards ${OMBREL_TEST_SHARDS_${name}})
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen;OMBREL_RESOURCES=${OMBREL_RESOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1;UBSAN_OPTIONS=print_stacktrace=1")
  # A long executable runs as several processes, each taking every n-th of its tests
  # (GoogleTest's own sharding), so that the last minutes of a run on few cores do not
  # wait on one of them while the other cores are idle. The suite starts the longest first
  # (COST: the seconds each took, OMBREL_TEST_SECONDS_<name>).
  set(_cost 1)
  if(DEFINED OMBREL_TEST_SECONDS_${name})
    math(EXPR _cost "${OMBREL_TEST_SECONDS_${name}} / ${_shards}")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_index RANGE ${_last})
    set(_test ${name})
    set(_test_env ${_env})
    if(_shards GREATER 1)
      math(EXPR _number "${_index} + 1")
      set(_test "${name}.${_number}")
      list(APPEND _test_env "GTEST_TOTAL_SHARDS=${_shards}" "GTEST_SHARD_INDEX=${_index}")
    endif()
    add_test(NAME ${_test} COMMAND ${name})
    set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_test_env}" TIMEOUT ${_limit} COST ${_cost})
  endforeach()
endfunction()

# Writes the libraries of src/ with their folders and the libraries each links, one line
# each ("library <name> <folder>", "link <name> <library>"), for scripts/check-layers.
function(ombrel_write_link_graph file)
  get_property(_libs GLOBAL PROPERTY OMBREL_LIBRARIES)
  set(_lines)
  foreach(_lib IN LISTS _libs)
    get_target_property(_folder ${_lib} OMBREL_FOLDER)
    list(APPEND _lines "library ${_lib} ${_folder}")
    get_target_property(_deps ${_lib} LINK_LIBRARIES)
    foreach(_dep IN LISTS _deps)
      if(_dep IN_LIST _libs)
        list(APPEND _lines "link ${_lib} ${_dep}")
      endif()
    endforeach()
  endforeach()
  list(JOIN _lines "\n" _text)
  file(WRITE "${file}" "${_text}\n")
endfunction()

# Every target that runs moc runs it through the wrapper configured in Dependencies.cmake.
# Called once at the end of the top-level list, when all targets exist.
function(ombrel_own_moc)
  set(_dirs "${PROJECT_SOURCE_DIR}")
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_subdirs DIRECTORY "${_dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subdirs})
    get_property(_targets DIRECTORY "${_dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_automoc ${_target} AUTOMOC)
      if(_automoc)
        set_target_properties(${_target} PROPERTIES AUTOMOC_EXECUTABLE "${CMAKE_BINARY_DIR}/moc-own-includes")
      endif()
    endforeach()
  endwhile()
endfunction()
