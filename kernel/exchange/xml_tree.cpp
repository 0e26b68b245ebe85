// Loading the XML module and walking its trees.

#include "kernel/exchange/xml_tree.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

struct xml_module {
    kvd_xml_load_fn load = nullptr;
    kvd_xml_free_fn free = nullptr;
};

// The module beside the object that holds this code: the library in its
// lib folder, or a program of the build folder with lib below it.
xml_module module_open()
{
    xml_module m;
    Dl_info info{};
    std::string self;
    if (dladdr(reinterpret_cast<void*>(&xml_tree_load), &info) != 0 && info.dli_fname != nullptr)
        self = info.dli_fname;
    // A program's own name may be relative to a folder it has since left.
    if (self.empty() || self[0] != '/') {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0)
            self.assign(exe, static_cast<size_t>(n));
    }
    std::string dir = ".";
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos)
        dir = self.substr(0, slash);
    static const char* const places[] = {"/libkvdxml.so", "/lib/libkvdxml.so", "/../lib/libkvdxml.so"};
    for (const char* place : places) {
        const std::string path = dir + place;
        void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            continue;
        m.load = reinterpret_cast<kvd_xml_load_fn>(dlsym(lib, "kvd_xml_load"));
        m.free = reinterpret_cast<kvd_xml_free_fn>(dlsym(lib, "kvd_xml_free"));
        if (m.load != nullptr && m.free != nullptr)
            return m;
        m = xml_module{};
        dlclose(lib);
    }
    return m;
}

const xml_module& module()
{
    static std::once_flag once;
    static xml_module m;
    std::call_once(once, [] { m = module_open(); });
    return m;
}

} // namespace

kvd_xml_node* xml_tree_load(const char* path, int entity_limit)
{
    const xml_module& m = module();
    if (m.load == nullptr || path == nullptr)
        return nullptr;
    return m.load(path, entity_limit);
}

void xml_tree_free(kvd_xml_node* root)
{
    if (root != nullptr && module().free != nullptr)
        module().free(root);
}

const kvd_xml_node* xml_tree_find(const kvd_xml_node* node, const char* name)
{
    // Without recursion, so the depth of a document costs no stack.
    const kvd_xml_node* n = node;
    while (n != nullptr) {
        if (std::strcmp(n->name, name) == 0)
            return n;
        if (n->first_child != nullptr) {
            n = n->first_child;
            continue;
        }
        while (n != nullptr && n != node && n->next_sibling == nullptr)
            n = n->parent;
        if (n == nullptr || n == node)
            return nullptr;
        n = n->next_sibling;
    }
    return nullptr;
}

const char* xml_tree_attr(const kvd_xml_node* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    for (int i = 0; i < node->attr_count; ++i)
        if (std::strcmp(node->attrs[i].name, name) == 0)
            return node->attrs[i].value;
    return nullptr;
}
