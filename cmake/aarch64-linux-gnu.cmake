# SPDX-License-Identifier: MIT
# 64-bit ARM, the most common machine that is not x86.  Built with Debian's
# g++-aarch64-linux-gnu; where qemu-user is installed, tested under
# qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

find_program(qemu_aarch64 qemu-aarch64)
if(qemu_aarch64)
	set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_aarch64} -L /usr/aarch64-linux-gnu)
endif()
