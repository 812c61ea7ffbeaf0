# The same sources as 64-bit Windows programs, for machines that cannot run
# 32-bit code (Wine's 32-bit half needs the kernel's 32-bit user mode).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOL_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
