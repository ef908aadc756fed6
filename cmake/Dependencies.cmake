# Every third-party library Ombrel links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia Test DBus)
set(CMAKE_AUTOMOC ON)
# Each target's moc step reads only its own headers, which exist at configure time: it need
# not wait for the libraries the target links to be built, so a slow engine library no longer
# holds back the moc step and every compile of the targets above it.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
# moc through a wrapper that hands it only our own include folders (see the wrapper); set on
# every target by ombrel_own_moc() once all targets exist.
get_target_property(OMBREL_REAL_MOC Qt6::moc IMPORTED_LOCATION)
configure_file("${CMAKE_CURRENT_LIST_DIR}/moc-own-includes.in" "${CMAKE_BINARY_DIR}/moc-own-includes"
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Qt Test puts the absolute source and build folders of each test target on its compile line
# (for QFINDTESTDATA, which no test uses). They made every test file of one clone miss the
# compiler cache in any other clone, so they are taken off.
get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(ZIMG REQUIRED IMPORTED_TARGET zimg)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
find_package(TBB REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc objdetect video tracking)
find_package(assimp REQUIRED)
# The look images are written as JPEGs without chroma subsampling, which Qt's writer cannot do.
find_package(JPEG REQUIRED)
