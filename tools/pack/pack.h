#pragma once
// Builds a patch program: the stub with its descriptions, the payload folder
// as a ZIP archive below the top folder ZipName, and the payload trailer.

#include "tools/pack/pack_options.h"

// Exit code: 0 when the patch program is complete; 1 for an input that
// cannot make a working patch; 2 when reading or writing fails. A failed
// run leaves no output file.
int PackContainer(const PackOptions& options);
