# SPDX-License-Identifier: MIT
# 32-bit x86 with floating point on the x87 unit, whose 80-bit registers
# keep products wider than binary32 unless the code rounds them: the target
# where single precision is easiest to lose.  Built with Debian's
# g++-i686-linux-gnu; where qemu-user is installed, tested under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_CXX_FLAGS_INIT "-march=i686 -mfpmath=387")

find_program(qemu_i386 qemu-i386)
if(qemu_i386)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_i386} -L /usr/i686-linux-gnu)
endif()
