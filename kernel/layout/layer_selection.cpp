// References of chosen layers: each chosen layer becomes one whole-section
// node of a reference set (lines 0..30001), written back as text with
// absolute paths.

#include "kernel/layout/layer_selection.h"

#include <cstdio>
#include <cstring>

#include "kernel/draw/refset.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t WHOLE_FIRST = 0;
constexpr int16_t WHOLE_LAST = 30001;
constexpr int KNIVES_MAX = LAYOUT_ONEUPS_MAX;

// Appends a whole-section node for the path of the document; false when the
// path does not resolve (no code left).
bool whole_section_add(zdoc_tag* doc, const char* path, zrefset** refs)
{
    zitemref ref{};
    // A path that leads nowhere is an ordinary result here: its code is cleared so the caller's
    // loop, which runs only while no code stands, goes on to the next layer.
    if (!doc_path_resolve(doc, path, &ref) || ref.section == nullptr) {
        msgcode_clear();
        return false;
    }
    zrefset* node = nullptr;
    itemref_node_new(&node);
    node->ref = ref;
    itemref_range_new(&node->ranges);
    node->ranges->first = WHOLE_FIRST;
    node->ranges->last = WHOLE_LAST;
    refset_append(refs, node);
    return true;
}

}  // namespace

// Builds the set first and its text last. Every failure returns a null set and an empty text, so a
// caller never gets part of its choice; on success the set passes to the caller.
void layer_selection_refs(const zlayerchoice* choices, int count, zrefset** refs, char* text)
{
    *refs = nullptr;
    text[0] = '\0';
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemtree* l1 = l1_section(doc);
    // A code left standing here, such as one for a missing "L1", would keep the loop below from
    // running at all.
    msgcode_clear();
    for (int i = 0; i < count && msgcode_ok(); ++i) {
        const zlayerchoice& c = choices[i];
        char path[ITEMREF_PATH_MAX];
        if (c.file[0] == '\0' && std::strcmp(c.section.data(), LAYER_SINGLE_KNIFE) == 0) {
            // Every number is tried because the knives may have gaps: with only KNIFE2 present, k
            // = 1 adds nothing and k = 2 adds the node. Finding none is no error.
            for (int k = 1; k <= KNIVES_MAX && l1 != nullptr; ++k) {
                std::snprintf(path, sizeof path, ":L1:KNIFE%d", k);
                whole_section_add(doc, path, refs);
            }
        } else if (c.file[0] == '\0') {
            if (!whole_section_add(doc, c.section.data(), refs))
                msgcode_set("UFAINC");
        } else {
            section_entries_each(l1, [&](zitemtree* n) {
                if (n->first > L1_LINE_LIMIT)
                    return false;
                if (n->header == nullptr || n->header->placement == nullptr || n->header->placement->doc == nullptr)
                    return true;
                char placed[DOC_NAME_LEN];
                std::memcpy(placed, n->header->placement->doc->name, DOC_NAME_LEN);
                placed[DOC_NAME_LEN - 1] = '\0';
                if (!str_equal_nocase(placed, c.file.data()))
                    return true;
                char name[SECTION_NAME_LEN + 1];
                std::memcpy(name, n->header->name, SECTION_NAME_LEN);
                name[SECTION_NAME_LEN] = '\0';
                // The name field is padded with blanks and has no terminator of its own; "N1" must
                // lose its padding before it goes into the path.
                for (int e = SECTION_NAME_LEN - 1; e >= 0 && name[e] == ' '; --e)
                    name[e] = '\0';
                const char* sec = c.section.data();
                // Leading colons are dropped so that "S" and ":S" both give ":L1:N1:S".
                while (*sec == ':')
                    ++sec;
                std::snprintf(path, sizeof path, ":L1:%s:%s", name, sec);
                // The result is ignored on purpose: a one-up whose design lacks the section is
                // passed over without a code.
                whole_section_add(doc, path, refs);
                return true;
            });
        }
    }
    if (!msgcode_ok()) {
        itemref_set_free(refs);
        return;
    }
    if (*refs == nullptr)
        return;
    zrefholder holder{REFKIND_LAYER, *refs};
    const bool absolute = filter_path_absolute();
    // This setting is shared state, so the earlier value is put back right after the text is made,
    // before the result is looked at.
    filter_path_absolute_set(true);
    const int r = item_ref_text(&holder, 1, text, ITEMREF_PATH_MAX - 2);
    filter_path_absolute_set(absolute);
    *refs = holder.set;
    if (r == REFTEXT_CUT) {
        // A cut text would name fewer items than the set holds, so both are dropped.
        text[0] = '\0';
        itemref_set_free(refs);
        msgcode_set("UITBUF");
    }
}
