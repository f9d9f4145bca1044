# The libraries of the Windows build, static, from ZV_WINDOWS_DEPS (made by
# scripts/build-windows from Debian's source packages), under the names the
# Linux build's pkg-config gives them, so the targets link them alike.
set(ZV_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows libraries (scripts/build-windows)")
if(NOT ZV_WINDOWS_DEPS)
  message(FATAL_ERROR "The Windows build takes its libraries from -DZV_WINDOWS_DEPS=PREFIX")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${ZV_WINDOWS_DEPS})
set(ZV_MINGW_LIBRARIES /usr/${ZV_MINGW_HOST}/lib)

function(zv_windows_library name)
  cmake_parse_arguments(arg "" "" "LIBRARIES;DEFINITIONS" ${ARGN})
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(PkgConfig::${name} SYSTEM INTERFACE ${ZV_WINDOWS_DEPS}/include)
  target_link_libraries(PkgConfig::${name} INTERFACE ${arg_LIBRARIES})
  target_compile_definitions(PkgConfig::${name} INTERFACE ${arg_DEFINITIONS})
endfunction()

zv_windows_library(PCRE2 LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libpcre2-8.a DEFINITIONS PCRE2_STATIC)
# zlib's static library by its full name: Debian's package also holds a DLL's.
zv_windows_library(CURL
  LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libcurl.a ${ZV_MINGW_LIBRARIES}/libz.a
            ws2_32 crypt32 secur32 bcrypt advapi32
  DEFINITIONS CURL_STATICLIB)
zv_windows_library(HTTPLIB LIBRARIES ws2_32 crypt32 mswsock)
zv_windows_library(QRENCODE LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libqrencode.a)
# Header-only libraries, copied from their Debian packages.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${ZV_WINDOWS_DEPS}/include)
set(STB_INCLUDE_DIRS ${ZV_WINDOWS_DEPS}/include/stb)
# libxlsxwriter over Debian's minizip (as on Linux), which its header names
# when told so.
zv_windows_library(MINIZIP LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libminizip.a ${ZV_MINGW_LIBRARIES}/libz.a)
target_include_directories(PkgConfig::MINIZIP SYSTEM INTERFACE ${ZV_WINDOWS_DEPS}/include/minizip)
zv_windows_library(XLSXWRITER LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libxlsxwriter.a PkgConfig::MINIZIP
                   DEFINITIONS USE_SYSTEM_MINIZIP)
zv_windows_library(TURBOJPEG LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libturbojpeg.a)
if(ZV_WITH_QR_DECODE)
  zv_windows_library(ZXING LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libZXing.a)
  target_include_directories(PkgConfig::ZXING SYSTEM INTERFACE ${ZV_WINDOWS_DEPS}/include/ZXing)
endif()
zv_windows_library(SQLITE3 LIBRARIES ${ZV_WINDOWS_DEPS}/lib/libsqlite3.a)
