// std::logic_error and std::runtime_error keep their message in a string of the
// old, reference-counted kind. These are the members of that string which the
// exception classes call; made here from the library's own headers, they keep
// the linker from taking the library's whole instantiation of it (and <random>
// and the new std::string, which that instantiation needs in turn: some 60 KB
// of each program, of which the programs call nothing).
#define _GLIBCXX_USE_CXX11_ABI 0
#include <string>

using Cow = std::string;
using Size = Cow::size_type;
using Alloc = std::allocator<char>;

template void Cow::swap(Cow&);
template Cow& Cow::assign(const Cow&);
template char* Cow::_S_construct(Size, char, const Alloc&);
template Cow::_Rep* Cow::_Rep::_S_create(Size, Size, const Alloc&);
template char* Cow::_Rep::_M_clone(const Alloc&, Size);
template void Cow::_Rep::_M_destroy(const Alloc&);
template void Cow::_Rep::_M_dispose(const Alloc&);
