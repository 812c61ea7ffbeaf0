#pragma once
// Where the program may load DLLs from.

// Restricts the search for DLLs loaded from now on to the system folder, so
// that a DLL of a system name planted beside the program (in a downloads
// folder, say) is never loaded into this elevated process. Statically
// imported DLLs are resolved before any code runs: the program imports only
// known system DLLs, and loads any other (version.dll) later, by full
// system path or with LOAD_LIBRARY_SEARCH_SYSTEM32. False when the system
// cannot restrict the search.
bool RestrictDllSearchToSystemFolder();
