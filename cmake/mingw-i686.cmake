# Cross-compiling for Windows (i686) with Debian's mingw-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QZ730_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${QZ730_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QZ730_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${QZ730_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QZ730_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${QZ730_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The simulator's process is 32-bit: SSE2 floating point, as the x86_64 build has by nature, so both
# give the same results.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
