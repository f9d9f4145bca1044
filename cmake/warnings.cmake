# Every target of the project builds warning-free on g++ and clang. The
# project's own builds (scripts/, CI) turn warnings into errors with
# ZV_WERROR=ON; a plain cmake build, a packager's or a user's, keeps them
# warnings, so a newer compiler's new warning never stops it.
add_compile_options(-Wall -Wextra)
if(ZV_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wthread-safety)
endif()
