# SPDX-License-Identifier: MIT
# The build of the Debian package, as Debian builds its own: with the
# hardening flags of dpkg-buildflags, and the build type that adds no flags
# of its own.  An initial cache, read before the first configure:
#   cmake -C cmake/debian.cmake -S . -B build
set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
	execute_process(COMMAND dpkg-buildflags --get ${flags}
		OUTPUT_VARIABLE ${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
		COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_BUILD_TYPE None CACHE STRING "")
# CMake reads no CPPFLAGS: they join the compiler's.
set(CMAKE_CXX_FLAGS "${CPPFLAGS} ${CXXFLAGS}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "${LDFLAGS}" CACHE STRING "")
