# Every third-party library Ombrel links, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Multimedia Test)
set(CMAKE_AUTOMOC ON)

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
