# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# flavour, whose runtime gives std::thread and std::mutex):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LEXORIA_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LEXORIA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEXORIA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LEXORIA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LEXORIA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run on the build machine through Wine.
find_program(LEXORIA_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LEXORIA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LEXORIA_WINE})
endif()
