// Test helpers of the builtin families: the number of a builtin by its
// name, and a builtin run by name on fresh real and text stacks.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/builtins.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

// The number of the builtin of that name (as the table spells it, case
// ignored); -1 when there is none.
inline int builtin_number(const std::string& name)
{
    for (int n = 0; n < BUILTIN_COUNT; ++n) {
        std::string entry(builtin_names[n].name, 10);
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (entry.size() == name.size() &&
            std::equal(entry.begin(), entry.end(), name.begin(),
                       [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
            return n;
    }
    return -1;
}

// Runs the builtin of that name on the reals (pushed in order) and the text
// (pushed when given), from empty stacks, and gives the message code.
inline std::string builtin_call(const char* name, std::initializer_list<float> reals, const char* text = nullptr)
{
    zstate->value_top = 0;
    zstate->text_top = 0;
    for (float r : reals)
        valstack_push(r);
    if (text)
        textstack_push(text, static_cast<int>(std::strlen(text)));
    msgcode_clear();
    builtin_dispatch(builtin_number(name));
    return std::string(zstate->msgcode.data(), 6);
}
