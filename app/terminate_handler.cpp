// What the patch program does when an exception leaves without a catch:
// it ends at once, as libstdc++'s default handler does after it has printed
// the exception's type. The program has no console to print to, and the
// printing needs the C++ name demangler, which would be some 46 KB of every
// patch. Defining the function that the default handler refers to keeps
// libstdc++'s own, and the demangler, out of the link. This file is one of
// the program's own objects, always linked: should libstdc++'s handler ever
// be linked as well, the link fails on the duplicate; should this one ever
// be left out, the image check finds the demangler in the program.

#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
