// The plug-in's entry: the table of its two builtins, "removedoublelines" and
// "bezierarcs", both taking a variable count and checking their arguments
// themselves. The entry is the one symbol the library exports.

#include "modules/pellarckrbltin/bezier_arcs.h"
#include "modules/pellarckrbltin/remove_double_lines.h"
#include "platform/zvlshr/zvlshr.h"

namespace {

const zbltinentry builtins[] = {
    {zbltin_tag, sizeof(zbltinentry), "removedoublelines", zbltin_varcount, ckr_removedoublelines, {0, 0, 0, 0}},
    {zbltin_tag, sizeof(zbltinentry), "bezierarcs", zbltin_varcount, ckr_bezierarcs, {0, 0, 0, 0}},
    {0, 0, nullptr, 0, nullptr, {0, 0, 0, 0}},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const zbltintable* pellarckrbltin()
{
    return builtins;
}
