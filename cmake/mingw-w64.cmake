# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads,
# so std::thread and std::mutex work). Programs link the compiler's runtime
# statically: they need no DLL beyond Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZV_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZV_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZV_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZV_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZV_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 10 and later: the system's Winsock and console interfaces of that release.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")

# Tests run under Wine.
find_program(ZV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE})
endif()
