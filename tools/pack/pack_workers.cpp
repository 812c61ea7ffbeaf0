#include "tools/pack/pack_workers.h"

#include <algorithm>
#include <thread>

unsigned PackWorkers() {
  // 0 when the count is unknown: then one.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxPackWorkers);
}
