// Test support: the names a loaded library defines, as nm lists them.

#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

// The lines `nm <options>` prints for the library that holds `code` (through
// c++filt when `demangled`); empty when the library or nm cannot be found.
inline std::vector<std::string> library_names(const void* code, const char* options, bool demangled)
{
    std::vector<std::string> lines;
    Dl_info info{};
    if (dladdr(code, &info) == 0 || info.dli_fname == nullptr)
        return lines;
    std::string cmd = std::string("nm ") + options + " '" + info.dli_fname + "'" + (demangled ? " | c++filt" : "");
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, p) != nullptr)
        lines.emplace_back(std::string(info.dli_fname) + ": " + line);
    if (pclose(p) != 0)
        lines.clear();
    return lines;
}
