# One implementation of each system seam is built: files ending in _linux.cc
# on Linux, _windows.cc on Windows. zv_sources(var folder) globs a folder's
# sources and keeps this system's.
if(WIN32)
  set(ZV_OTHER_SYSTEM linux)
else()
  set(ZV_OTHER_SYSTEM windows)
endif()

function(zv_sources var folder)
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cc)
  list(FILTER sources EXCLUDE REGEX ".*_${ZV_OTHER_SYSTEM}\\.cc$")
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
