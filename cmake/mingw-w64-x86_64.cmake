# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads variant, g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLYFORGE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLYFORGE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLYFORGE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GLYFORGE_MINGW}-windres)
set(CMAKE_STRIP ${GLYFORGE_MINGW}-strip CACHE FILEPATH "strip for the Windows programs")

# The libraries that tools/windows-libs cross-builds from Debian's source
# packages (FreeType, libpng, HarfBuzz, cpp-httplib and the rest), in the
# prefix it builds them into.
if(DEFINED ENV{GLYFORGE_WINDOWS_LIBS})
  set(glyforge_libs_default $ENV{GLYFORGE_WINDOWS_LIBS})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(glyforge_libs_default $ENV{XDG_CACHE_HOME}/glyforge/mingw-w64)
else()
  set(glyforge_libs_default $ENV{HOME}/.cache/glyforge/mingw-w64)
endif()
set(GLYFORGE_WINDOWS_LIBS ${glyforge_libs_default} CACHE PATH
  "Prefix of the libraries cross-built for Windows (tools/windows-libs)")

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH ${GLYFORGE_WINDOWS_LIBS} /usr/${GLYFORGE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries are static only; pkg-config answers for the target.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ENV{PKG_CONFIG_LIBDIR} ${GLYFORGE_WINDOWS_LIBS}/lib/pkgconfig:/usr/${GLYFORGE_MINGW}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The test suite runs on the build machine, against the .exe files.
set(GLYFORGE_TESTS OFF CACHE BOOL "Build the tests" FORCE)
