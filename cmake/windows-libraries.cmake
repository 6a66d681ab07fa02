# The libraries of the Windows build, as targets named like the pkg-config
# ones of the other builds, so that every library links them alike: SDL 1.2
# and freeglut, static, from the prefix of Windows libraries
# (LORENZ_FLIGHT_WINDOWS_PREFIX, scripts/build-windows-deps), and Windows's
# own OpenGL and GLU.

find_path(SDL_INCLUDE_DIR SDL.h PATH_SUFFIXES SDL REQUIRED)
find_library(SDL_LIBRARY NAMES libSDL.a SDL REQUIRED)
add_library(PkgConfig::SDL INTERFACE IMPORTED)
# SDL_main.h renames main to SDL_main on Windows, for SDLmain's WinMain to
# call, which would also send standard output into a file. The program's own
# main is the entry point of a console program, so that header's guard is
# set and it is never read.
set_target_properties(PkgConfig::SDL PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${SDL_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS _SDL_main_h
  # What SDL's Windows back-ends call on.
  INTERFACE_LINK_LIBRARIES "${SDL_LIBRARY};user32;gdi32;winmm;dxguid")
set(SDL_INCLUDE_DIRS "${SDL_INCLUDE_DIR}")
set(SDL_CFLAGS_OTHER -D_SDL_main_h)

add_library(PkgConfig::GL INTERFACE IMPORTED)
set_target_properties(PkgConfig::GL PROPERTIES INTERFACE_LINK_LIBRARIES opengl32)
add_library(PkgConfig::GLU INTERFACE IMPORTED)
set_target_properties(PkgConfig::GLU PROPERTIES INTERFACE_LINK_LIBRARIES "glu32;opengl32")

find_path(GLUT_INCLUDE_DIR GL/freeglut.h REQUIRED)
find_library(GLUT_LIBRARY NAMES libglut.a libfreeglut_static.a REQUIRED)
add_library(PkgConfig::GLUT INTERFACE IMPORTED)
set_target_properties(PkgConfig::GLUT PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${GLUT_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS FREEGLUT_STATIC
  INTERFACE_LINK_LIBRARIES "${GLUT_LIBRARY};opengl32;glu32;gdi32;winmm")
