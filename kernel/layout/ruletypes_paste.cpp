// Rule types across documents: the copy commands hand the lines they carried
// out of a placed design here, and each user rule type is matched by name and
// definition in the current document, or its definition copied in.

#include "kernel/layout/ruletypes_paste.h"

#include <array>

#include "kernel/ruletypes/ruletype_names.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_copy.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// The document of the innermost placed design on the way to the section.
zdoc_tag* placed_source_doc(const zitemref* ref)
{
    if (ref->placed_count < 1 || ref->placed_count > ITEMREF_MAX_PLACED)
        return nullptr;
    const zitemtree* node = ref->placed[static_cast<size_t>(ref->placed_count - 1)];
    if (node != nullptr && node->header != nullptr && node->header->placement != nullptr &&
        node->header->placement->doc != nullptr)
        return node->header->placement->doc;
    return ref->doc != nullptr && ref->section != nullptr ? doc_of_node(ref->doc, ref->section) : nullptr;
}

} // namespace

int ruletype_find_equal(zdoc_tag* target, zdoc_tag* source, int code, int* out_code)
{
    *out_code = -1;
    zruletypedef def;
    if (target == nullptr || !ruletype_read(source, code - 40, &def))
        return 0;
    zvarindex* group = types_group_find(target);
    int index = 0;
    if (group == nullptr || !ruletype_find_def(target, group, def.name, &index, -1))
        return 0;
    float ntype = 0.0f;
    types_member_real(target, group, types_key("NTYPE"), &ntype);
    zruletypedef mine;
    if (index > static_cast<int>(ntype) || !ruletype_read(target, index, &mine) ||
        !ruletype_same_properties(target, mine.record, source, &def))
        return 0;
    float tcode = 0.0f;
    types_member_real(target, mine.record, types_key("TCODE"), &tcode);
    *out_code = static_cast<int>(tcode);
    return 1;
}

void ruletypes_map_pasted(const zitemref* source, zitem* items)
{
    zdoc_tag* target = current_doc_get();
    if (source == nullptr || target == nullptr || source->placed_count <= 0)
        return;
    const bool copyc = zstate->command == cmdno::C_COPYC;
    const bool dup_in_layout = zstate->command == cmdno::C_DUPLICATE && target->kind == DOC_LAYOUT;
    if (!copyc && !dup_in_layout)
        return;
    zdoc_tag* from = placed_source_doc(source);
    if (from == nullptr || from == target)
        return;
    // The code each source code became in this call: 0 not looked at yet.
    std::array<int, RULETYPE_USER_LAST + 1> mapped{};
    bool added = false;
    for (zitem* it = items; it != nullptr; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        const int t = it->type;
        if (t < RULETYPE_USER_FIRST || t > RULETYPE_USER_LAST)
            continue;
        int& code = mapped[static_cast<size_t>(t)];
        if (code == 0) {
            code = t;
            int found = -1;
            if (ruletype_find_equal(target, from, t, &found)) {
                code = found;
            } else if (ruletype_copy_into(from, t, target, &found)) {
                code = found;
                added = true;
            }
        }
        it->type = static_cast<int16_t>(code);
    }
    if (added)
        ruletype_names_unique(target);
}
