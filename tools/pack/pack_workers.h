#pragma once
// How many threads the pack tool compresses on. No Windows calls.

// One per processor, at most kMaxPackWorkers: each takes about 100 MB at
// level 19, and a 32-bit tool shares its address space with both files of a
// delta.
constexpr unsigned kMaxPackWorkers = sizeof(void*) >= 8 ? 8 : 2;
unsigned PackWorkers();
