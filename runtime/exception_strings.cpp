// The two members of std::string that libstdc++'s exception classes call when
// they keep their message (the library's __sso_string). Made here from the
// library's own headers, they keep the linker from taking the library's whole
// instantiation of std::string for them, some 30 KB; the programs' own code
// makes the members it calls itself.
#include <string>

template void std::string::_M_assign(const std::string&);
template char* std::string::_M_create(std::string::size_type&, std::string::size_type);
