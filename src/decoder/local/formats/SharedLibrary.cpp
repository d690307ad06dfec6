#include "decoder/local/formats/SharedLibrary.h"

#include <dlfcn.h>

namespace mf {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> sonames)
{
    for (const char* name : sonames) {
        // Local: the library's symbols never stand in for the program's own.
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            break;
    }
}

void* SharedLibrary::symbol(const char* name)
{
    void* address = handle_ ? dlsym(handle_, name) : nullptr;
    if (!address)
        missingSymbol_ = true;
    return address;
}

} // namespace mf
