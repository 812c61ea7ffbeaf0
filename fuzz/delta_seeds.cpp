// Writes seed inputs for delta_fuzz into a folder: real deltas against the
// fuzz target's base (its first byte picks the piece size, as there).
//   delta_seeds FOLDER

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/delta_fuzz_base.h"
#include "tools/pack/delta_maker.h"

namespace {

bool Write(const std::string& path, const std::string& delta) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // The piece size, then the delta, whose base size field the target also
  // takes for the size of its base.
  const char piece = 64;
  const bool ok = std::fwrite(&piece, 1, 1, f) == 1 && std::fwrite(delta.data(), 1, delta.size(), f) == delta.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::vector<unsigned char>& base = DeltaFuzzBase();
  const struct {
    const char* name;
    size_t keep;  // bytes of the base the file keeps
    size_t changeEvery;
  } seeds[] = {{"equal", 4096, 0}, {"edited", 4096, 500}, {"shorter", 3000, 0}, {"new", 0, 0}};
  for (const auto& s : seeds) {
    std::vector<unsigned char> file(base.begin(), base.begin() + static_cast<long>(s.keep));
    if (s.keep == 0) file.assign(700, 'n');
    for (size_t i = 0; s.changeEvery != 0 && i < file.size(); i += s.changeEvery) file[i] ^= 0x5A;
    DeltaInput in;
    in.base = base.data();
    in.baseSize = base.size();
    in.file = file.data();
    in.fileSize = file.size();
    std::string delta;
    if (!MakeDelta(in, &delta) || !Write(std::string(argv[1]) + "/" + s.name, delta)) return 1;
  }
  return 0;
}
