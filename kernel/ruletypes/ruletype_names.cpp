// Names of a document's user rule types, read from and written to the
// "TYPES.TP%d.NAME$" variables; the count "TYPES.NTYPE" comes from the file
// and is bounded before it counts anything.

#include "kernel/ruletypes/ruletype_names.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int TYPES_MAX = 30000;

bool get_real(zdoc_tag* doc, const char* name, float* v)
{
    return var_get_real(doc, name, v) != 0;
}

// A count read from a variable of the file: 0 below 1 (and for a value that
// is no number), max above max.
int count_of(float v, int max)
{
    if (!(v >= 1.0f))
        return 0;
    return v > static_cast<float>(max) ? max : static_cast<int>(v);
}

std::string fmt(const char* f, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, n);
    return buf;
}

}  // namespace

bool ruletype_name_exists(zdoc_tag* doc, const char* name)
{
    float ntype = 0.0f;
    if (!get_real(doc, "TYPES.NTYPE", &ntype))
        return false;
    int n = count_of(ntype, TYPES_MAX);
    char buf[4096];
    for (int i = 1; i <= n; ++i)
        if (var_get_string(doc, fmt("TYPES.TP%d.NAME$", i).c_str(), buf) != 0 && std::strcmp(buf, name) == 0)
            return true;
    return false;
}

void ruletype_names_unique(zdoc_tag* doc)
{
    float ntype = 0.0f;
    if (!get_real(doc, "TYPES.NTYPE", &ntype))
        return;
    int n = count_of(ntype, TYPES_MAX);
    // The names in memory: each name with the numbers of the types that carry it.
    static char buf[4096];
    std::vector<std::string> names(static_cast<size_t>(n > 0 ? n + 1 : 1));
    std::map<std::string, std::set<int>> holders;
    for (int i = 1; i <= n; ++i)
        if (var_get_string(doc, fmt("TYPES.TP%d.NAME$", i).c_str(), buf) != 0) {
            names[static_cast<size_t>(i)] = buf;
            holders[buf].insert(i);
        }
    msgcode_clear();
    for (int a = n; a >= 2; --a) {
        std::string name = names[static_cast<size_t>(a)];
        if (name.empty())
            continue;
        std::set<int>& same = holders[name];
        std::vector<int> lower(same.begin(), same.lower_bound(a));
        int count = 1;
        for (auto b = lower.rbegin(); b != lower.rend(); ++b) {
            std::string copy;
            for (;; ++count) {
                copy = "Copy" + std::to_string(count) + " of " + name;
                if (copy.size() > 4095)
                    copy.resize(4095);
                auto h = holders.find(copy);
                if (h == holders.end() || h->second.empty())
                    break;
            }
            holders[name].erase(*b);
            holders[copy].insert(*b);
            names[static_cast<size_t>(*b)] = copy;
            var_set_string(doc, fmt("TYPES.TP%d.NAME$", *b).c_str(), copy.c_str());
            ++count;
        }
    }
    msgcode_clear();
}
