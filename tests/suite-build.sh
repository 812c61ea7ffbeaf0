# Sourced: installs what the suite needs and builds it. suite_build sets
# $arch (the Windows architecture the tests run), $build (its build tree) and
# $root, and builds the shipped 32-bit program, the test build and the native
# sanitizer build of the pure rules.

suite_build() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$root/tools/install-deps.sh"
  arch=$("$root/tools/wine-arch.sh")
  build="$root/build/test-$arch"
  local jobs
  jobs=$(nproc)

  # The shipped 32-bit program always builds, with warnings as errors. Where
  # the tests run it, the test build is that build; with the x86_64 stand-in
  # it is built apart, and the image check reads its files.
  if [ "$arch" != i686 ]; then
    cmake -S "$root" -B "$root/build/i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$root/build/i686" -j "$jobs"
    echo "note: TESSARA_WINE_ARCH=$arch: tests run the same sources built for $arch"
  fi
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTESSARA_WERROR=ON -DTESSARA_SHIPPED_BUILD="$root/build/i686" >/dev/null
  cmake --build "$build" -j "$jobs"

  # Native build of the pure rules with sanitizers.
  cmake -S "$root" -B "$root/build/native" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=Debug -DTESSARA_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all" >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
}
