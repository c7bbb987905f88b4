# SPDX-License-Identifier: MIT
# 64-bit Windows console programs, with MinGW-w64.  Where wine is installed,
# the tests run the program under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Wine's own messages would go to the program's standard error, which the
# tests compare byte for byte.
find_program(wine NAMES wine64 wine PATHS /usr/lib/wine)
if(wine)
	set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${wine})
endif()

# The linker strips a release build, leaving no time stamp in it, as it is
# told; strip itself would write one.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT -s)
