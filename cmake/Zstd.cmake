# Zstandard, built from the upstream tree of Debian's source package of
# libzstd that tools/zstd-source.sh unpacks into a cache outside the
# repository. One static library for every build of the project (the MinGW
# builds, the native sanitizer and fuzz builds): tessara_zstd. It holds the
# decoder and the encoder; a program links only the half that it calls.
# Its header is zstd.h; experimental calls need ZSTD_STATIC_LINKING_ONLY
# defined before it, by the one source file that makes them.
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
add_library(tessara_zstd STATIC ${tessara_zstd_sources})
# Single-threaded, no decoders of the pre-1.0 formats, and the portable C
# decoder loops (the assembly ones exist for x86_64 ELF only).
target_compile_definitions(tessara_zstd PRIVATE ZSTD_LEGACY_SUPPORT=0 ZSTD_DISABLE_ASM)
target_compile_options(tessara_zstd PRIVATE -w)
set_target_properties(tessara_zstd PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
# SYSTEM: its header is not ours to warn about.
target_include_directories(tessara_zstd SYSTEM PUBLIC ${TESSARA_ZSTD_SOURCE}/lib)
