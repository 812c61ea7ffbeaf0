# Sourced: installs what the suite needs and builds it. suite_build sets
# $arch (the Windows architecture the tests run), $build (its build tree) and
# $root, and builds the shipped 32-bit program, the test build and the native
# sanitizer build of the pure rules.
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh"

suite_build() {
  root=$tessara_root
  "$root/tools/install-deps.sh"
  tessara_pick_arch

  # The shipped 32-bit program always builds, with warnings as errors. Where
  # the tests run it, the test build is that build; with the x86_64 stand-in
  # it is built too, and the image check reads its files.
  if [ "$arch" != i686 ]; then
    tessara_build i686 Tessara tessara-pack
    echo "note: TESSARA_WINE_ARCH=$arch: tests run the same sources built for $arch"
  fi
  tessara_build "$arch"

  # Native build of the pure rules with sanitizers.
  cmake -S "$root" -B "$root/build/native" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=Debug -DTESSARA_WERROR=ON \
    "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=all" >/dev/null
  cmake --build "$root/build/native" -j "$(nproc)"
}
