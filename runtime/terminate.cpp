// The handler that std::terminate calls by default. libstdc++'s prints the type
// of the uncaught exception to standard error, demangled, and its what(), and
// then aborts; the windowed programs have no standard error, and the demangler
// alone is some 45 KB of each program. This one aborts as that one ends.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
