# 32-bit x86 with floating point on the x87 unit, whose 80-bit registers
# keep products wider than binary32 unless the code rounds them: the target
# where single precision is easiest to lose.  Built with the host's
# multilib GCC and run under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -mfpmath=387")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")

find_program(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 REQUIRED)
