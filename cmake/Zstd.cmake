# Zstandard, built from the upstream tree of Debian's source package of
# libzstd that tools/zstd-source.sh unpacks into a cache outside the
# repository. Targets link tessara_zstd: the single-threaded library
# (tessara_zstd_single) for every build of the project (the MinGW builds,
# the native sanitizer and fuzz builds), or the one with worker threads
# (tessara_zstd_threads) for a program that sets its TESSARA_ZSTD_THREADS
# property: the pack tool alone. The patch program stays single-threaded.
# Each holds the decoder and the encoder; a program links only the half
# that it calls. Its header is zstd.h; experimental calls need
# ZSTD_STATIC_LINKING_ONLY defined before it, by the one source file that
# makes them.
set(TESSARA_ZSTD_SOURCE /var/cache/tessara/libzstd/source CACHE PATH
    "Upstream tree of libzstd (tools/zstd-source.sh unpacks it)")
if(NOT EXISTS ${TESSARA_ZSTD_SOURCE}/lib/zstd.h)
  message(FATAL_ERROR "No libzstd source at ${TESSARA_ZSTD_SOURCE}: run tools/install-deps.sh "
                      "(or tools/zstd-source.sh), or set TESSARA_ZSTD_SOURCE")
endif()

file(GLOB tessara_zstd_sources CONFIGURE_DEPENDS
     ${TESSARA_ZSTD_SOURCE}/lib/common/*.c
     ${TESSARA_ZSTD_SOURCE}/lib/compress/*.c
     ${TESSARA_ZSTD_SOURCE}/lib/decompress/*.c)
foreach(variant single threads)
  set(lib tessara_zstd_${variant})
  add_library(${lib} STATIC ${tessara_zstd_sources})
  # No decoders of the pre-1.0 formats, and the portable C decoder loops
  # (the assembly ones exist for x86_64 ELF only).
  target_compile_definitions(${lib} PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM)
  # Optimised in every build: the sanitizer build's tests make real deltas.
  target_compile_options(${lib} PRIVATE -w -O2)
  set_target_properties(${lib} PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
  # SYSTEM: its header is not ours to warn about.
  target_include_directories(${lib} SYSTEM PUBLIC ${TESSARA_ZSTD_SOURCE}/lib)
endforeach()
# The threads are Windows' own in the MinGW builds, POSIX ones elsewhere.
# Built only for a program that asks for it.
set_target_properties(tessara_zstd_threads PROPERTIES EXCLUDE_FROM_ALL ON)
target_compile_definitions(tessara_zstd_threads PRIVATE ZSTD_MULTITHREAD)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(tessara_zstd_threads PUBLIC Threads::Threads)
endif()
# The choice is made for the program being linked, whichever library of
# ours brought Zstandard in.
add_library(tessara_zstd INTERFACE)
target_link_libraries(tessara_zstd INTERFACE
  $<IF:$<BOOL:$<TARGET_PROPERTY:TESSARA_ZSTD_THREADS>>,tessara_zstd_threads,tessara_zstd_single>)
