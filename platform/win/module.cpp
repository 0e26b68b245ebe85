// Run-time loading of libraries over the system's dynamic loader, for the
// known libraries only.

#include "platform/win/module.h"

#include <dlfcn.h>
#include <strings.h>

namespace {

struct known_library {
    const char* windows_name;
    const char* shared_object;
};

// The picture codecs: loaded at the first picture, not at every start.
constexpr known_library known_libraries[] = {
    {"jpeg62.dll", "libjpeg.so.62"},
    {"libpng16.dll", "libpng16.so.16"},
};

}  // namespace

HMODULE LoadLibraryA(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const known_library& k : known_libraries)
        if (strcasecmp(name, k.windows_name) == 0)
            return reinterpret_cast<HMODULE>(dlopen(k.shared_object, RTLD_NOW | RTLD_LOCAL));
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}
