// Opening group sections for good (UNGROUPALl, UNGROUPM) and splitting a
// section into class-1000 groups (REGROUP GROUP). Group marks live in the
// section headers: the class and the stroke word after it.

#include "kernel/commands/group_cmds.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/commands/copy_refs.h"
#include "kernel/commands/group_chains.h"
#include "kernel/commands/edit_common.h"
#include "kernel/layout/layout_edit.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/draw/refset.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/draw/displist.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Opens, closes and creates groups by changing the class and stroke words in section headers.
// ungroup_cmd and regroup_cmd get one section from group_target_find and move its class up or down
// by 1000, or leave stroked groups to the piece and hole builders; ungroupall_cmd scans many
// sections and clears their marks, while regroup_by_class rebuilds a section's contents as new
// groups. Edits are bracketed by change_note_old and change_note_new calls, so the old state must
// be noted before the first write. Errors pass through the global message code, which is cleared
// after most notes.
constexpr int CLASS_GROUP_FROM = 900;   // entries of a class above 899 are groups
constexpr int CLASS_GROUP = 1000;
constexpr int CLASS_OPENED = 2000;
// Lies above CLASS_GROUP_FROM and so counts as a group; only the UNGROUPM handling sets it apart.
constexpr int CLASS_CLIP_GROUP = 992;
constexpr int TYPE_BRIDGE_LINE = 99;
constexpr int REGROUP_GROUPS_MAX = 10000;
constexpr int REGROUP_FIRST_LINE = 100;
constexpr int REGROUP_LAST_LINE = 29900;

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

bool is_bridge_line(const zitemtree* e)
{
    return e->kind == TREE_LEAF && e->item && e->item->kind == TLINE && e->item->type == TYPE_BRIDGE_LINE;
}

}  // namespace

// Works on everything below the group, not on the group's own header. Sections of class 0 stay at
// 0, others get new_class, and the call repeats itself for each section that is not placed.
void group_strip_strokes(zdoc_tag* doc, zitemtree* group, int new_class)
{
    std::vector<zitemtree*> entries;
    section_entries(group, true, &entries);
    std::vector<int> bridge_lines;
    for (zitemtree* e : entries) {
        if (e->header) {
            // A placed entry is passed over whole: neither its header nor its contents change.
            if (e->kind == TREE_PLACED)
                continue;
            e->header->stroke = 0;
            e->header->stroke_width = 0.0f;
            if (e->header->sclass != 0)
                e->header->sclass = static_cast<int16_t>(new_class);
            group_strip_strokes(doc, e, new_class);
        } else if (is_bridge_line(e)) {
            // Bridge lines are only collected here and deleted after the loop, so no entry is
            // removed while the list of entry pointers is still being walked.
            bridge_lines.push_back(e->first);
        }
    }
    for (int line : bridge_lines) {
        change_note_old_section_line(doc, group, line);
        msgcode_clear();
        section_delete_line(group, line);
    }
}

void ungroupall_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // UNGROUPM opens the outer groups only, so marked sections inside a stripped one become closed
    // groups of class 1000; otherwise they lose their class altogether.
    const bool outer_only = zstate->command == cmdno::C_UNGROUPM;
    const int strip_class = outer_only ? CLASS_GROUP : 0;
    zrefset* refs = nullptr;
    zscandata* s = edit_scan_start(view, &refs);
    std::vector<zitemtree*> changed;
    int noted_depth = -1;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        const int depth = s->section_depth;
        const bool section = it->kind == TSECTION;
        // The class is read before item_free, since the item is gone afterwards and the tests
        // below still need it.
        const int cls = section ? it->sclass : 0;
        item_free(&it);
        // While the scan is below a noted node, groups inside it are not noted again. With a group
        // noted at depth 1, one at depth 2 is covered; the next item at depth 1 or less resets the
        // mark, and a group there gets its own note.
        if (noted_depth >= 0 && depth <= noted_depth)
            noted_depth = -1;
        if (!section || cls < CLASS_GROUP_FROM || !s->descend_pending)
            continue;
        zitemtree* node = s->node[s->li];
        if (!node || !node->header)
            continue;
        if (noted_depth < 0) {
            change_note_old_node(doc, node);
            msgcode_clear();
            changed.push_back(node);
            noted_depth = depth;
        }
        zsection_header* h = node->header;
        h->sclass = 0;
        // Strokes go only from groups not yet opened (class below 2000) that are not placed and
        // have a stroke or width set. The class itself has been cleared for all of them.
        if (cls < CLASS_OPENED && node->kind != TREE_PLACED && (h->stroke != 0 || h->stroke_width != 0.0f)) {
            h->stroke = 0;
            h->stroke_width = 0.0f;
            group_strip_strokes(doc, node, strip_class);
        }
        // Skipping the contents is what keeps inner groups closed under UNGROUPM. A class 992
        // section is entered instead, so groups directly inside it are opened as well.
        if (outer_only && cls != CLASS_CLIP_GROUP)
            scan_skip_section(s);
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    // The new state is noted only now, when the scan has finished with everything inside the noted
    // nodes.
    for (zitemtree* node : changed)
        change_note_new_node(doc, node);
    if (!changed.empty())
        change_flag_set(doc);
}

// Each class 1000 section becomes one group, and each unbroken run of other entries becomes one
// too. Entries a, b, group, c give three groups: a with b, the group's contents, and c.
void regroup_by_class(zdoc_tag* doc, zitemtree* section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    // Groups first: a section that would give too many is left as it is.
    int groups = 0;
    bool in_run = false;
    // This count must follow the same run rule as the building loop below, as the line step is
    // chosen from it.
    for (const zitemtree* e : entries) {
        const bool head = e->header && e->header->sclass == CLASS_GROUP;
        if (head || !in_run)
            ++groups;
        in_run = !head;
    }
    if (groups > REGROUP_GROUPS_MAX) {
        msgcode_set("UILFUL");
        return;
    }
    if (groups == 0)
        return;
    // The section has not been touched yet, so these returns leave it as it was.
    int16_t step = 0;
    line_step_choose(REGROUP_FIRST_LINE - 1, REGROUP_LAST_LINE + 1, groups, 0, &step);
    if (!msgcode_ok() || step <= 0) {
        if (msgcode_ok())
            msgcode_set("UILFUL");
        return;
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // An item may bring a whole chain with it, so the tail is moved on to the last link; item must
    // not be null.
    auto append = [&](zitem* item) {
        if (!head)
            head = item;
        else
            tail->link = item;
        tail = item;
        while (tail->link)
            tail = tail->link;
    };
    int number = 0;
    in_run = false;
    for (const zitemtree* e : entries) {
        const bool group_head = e->header && e->header->sclass == CLASS_GROUP;
        if (group_head || !in_run) {
            // A run stays open until a class 1000 section follows or the entries end, so its end
            // item is written here or after the loop.
            if (in_run)
                append(item_new_end());
            char name[16];
            std::snprintf(name, sizeof name, "G%d", ++number);
            zitem* sec = item_new_section();
            zsectitem* si = item_as_section(sec);
            // The name field is filled up with blanks, without a terminating zero.
            std::memset(si->name, ' ', SECTION_NAME_LEN);
            std::memcpy(si->name, name, std::strlen(name));
            si->line = static_cast<int16_t>(REGROUP_FIRST_LINE + (number - 1) * step);
            si->sclass = CLASS_GROUP;
            si->placement = identity;
            append(sec);
        }
        if (group_head) {
            // Only the entries inside the old group are copied, not its section, which the new G
            // section replaces; otherwise every group would sit one level deeper.
            std::vector<zitemtree*> inner;
            section_entries(const_cast<zitemtree*>(e), true, &inner);
            for (const zitemtree* c : inner) {
                zitem* h = nullptr;
                zitem* t = nullptr;
                saved_entry_copy(c, true, &h, &t);
                if (h)
                    append(h);
            }
            append(item_new_end());
            in_run = false;
        } else {
            zitem* h = nullptr;
            zitem* t = nullptr;
            saved_entry_copy(e, true, &h, &t);
            if (h)
                append(h);
            in_run = true;
        }
    }
    if (in_run)
        append(item_new_end());
    // Everything to keep has been copied into the list by now. The old lines must be noted before
    // the clear, and the extent starts afresh before the new items go in.
    change_note_old_node_range(doc, section, LINE_FIRST, LINE_LAST);
    msgcode_clear();
    itemtree_clear(section);
    extent_init(&section->extent);
    section->noextent = 0;
    section_add_items(section, head);
    change_note_new_node_range(doc, section, LINE_FIRST, LINE_LAST);
    msgcode_clear();
    change_flag_set(doc);
}

namespace {

// The group a candidate section stands for, by command: REGROUP climbs to
// the nearest opened group (class 2000 and above), UNGROUP to the outermost
// group or print-item section; null when there is none.
zitemtree* group_target_check(zitemtree* candidate, int purpose)
{
    if (!candidate)
        return nullptr;
    // Takes the candidate itself, with no climb to an enclosing group.
    if (purpose == GROUP_TARGET_HOLES)
        return candidate->header ? candidate : nullptr;
    if (purpose == GROUP_TARGET_REGROUP) {
        // The candidate is tested first, then its parents; the climb ends at the root, which has
        // no parent.
        for (zitemtree* n = candidate; n; n = n->header ? n->header->parent : nullptr)
            if (n->header && n->header->sclass >= CLASS_OPENED)
                return n;
        return nullptr;
    }
    zitemtree* outer = nullptr;
    int cls = 0;
    section_outer_class_find(candidate, &outer, &cls);
    return outer;
}

void group_refresh(zdoc_tag* doc, zitemtree* group)
{
    zitemref ref{};
    itemref_init(doc, group, &ref);
    refresh_box_add_section(&ref);
}

}  // namespace

namespace {

bool is_root_section(const zitemtree* group)
{
    return group->header && !group->header->parent;
}

}  // namespace

// A root has no entry in a parent, so it is noted by the full range of its own lines.
// group_note_new must take the same branch, which holds as long as the edit between them leaves
// the parent alone.
void group_note_old(zdoc_tag* doc, zitemtree* group)
{
    if (is_root_section(group))
        change_note_old_node_range(doc, group, LINE_FIRST, LINE_LAST);
    else
        change_note_old_node(doc, group);
}

void group_note_new(zdoc_tag* doc, zitemtree* group)
{
    if (is_root_section(group))
        change_note_new_node_range(doc, group, LINE_FIRST, LINE_LAST);
    else
        change_note_new_node(doc, group);
}

// Returns the one section the command should work on, or null with the message code set: UISWRT
// inside a placed design, UIRERR when the references lead to different groups, WILNON when they
// lead to none. Without references the section option decides. The result points into the tree and
// is not for the caller to free.
zitemtree* group_target_find(zdoc_tag* doc, int purpose)
{
    zitemref ref{};
    opt_get_section(true, &ref);
    if (!msgcode_ok())
        return nullptr;
    zitemtree* target = nullptr;
    zrefset* refs = edit_refs_get(KW_NONE, &ref);
    if (!msgcode_ok()) {
        itemref_release_doc(&ref);
        return nullptr;
    }
    // The group commands change the section they find, and a placed design
    // is written only where it is kept: a section inside one is refused
    // (its lines changed in the placed document, and UNDO, which records the
    // current one, put them back into the design's own root).
    if (!refs) {
        if (ref.placed_count > 0)
            msgcode_set("UISWRT");
        else
            target = group_target_check(ref.section, purpose);
    } else {
        zseldata filter{};
        filter_init(&filter);
        filter.depth_limit = 1;
        zscandata* s = nullptr;
        proc_scan_setup(&ref, &filter, refs, 1, identity, nullptr, 2, &s);
        zitem* it = nullptr;
        while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
            if (!it)
                continue;
            // An ordinary item stands for the section it lies in; a section the scan is about to
            // enter stands for itself.
            zitemtree* candidate = s->pos.section;
            if (it->kind == TSECTION && s->descend_pending)
                candidate = s->node[s->li];
            item_free(&it);
            // Items lying directly in the starting section name no group, so they are passed over
            // without an error.
            if (candidate == ref.section)
                continue;
            if (s->pos.placed_count > 0) {
                msgcode_set("UISWRT");
                break;
            }
            zitemtree* found = group_target_check(candidate, purpose);
            if (!found)
                continue;
            // Several references may fall into the same group; only a second, different group is
            // refused.
            if (target && found != target) {
                msgcode_set("UIRERR");
                break;
            }
            target = found;
        }
        if (s)
            scan_end(&s);
        itemref_set_free(&refs);
    }
    // The reference is released on both paths, after its last use above.
    itemref_release_doc(&ref);
    if (msgcode_ok() && !target)
        msgcode_set("WILNON");
    (void)doc;
    return msgcode_ok() ? target : nullptr;
}

void ungroup_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemtree* group = group_target_find(doc, GROUP_TARGET_UNGROUP);
    if (!group)
        return;
    zsection_header* h = group->header;
    // Groups with a stroke word of 10 or more are opened by group_open_pieces, and the class steps
    // below are skipped.
    if (h->stroke >= 10) {
        group_open_pieces(doc, group);
        if (msgcode_ok()) {
            group_refresh(doc, group);
            change_flag_set(doc);
        }
        return;
    }
    group_note_old(doc, group);
    msgcode_clear();
    const int cls = h->sclass;
    // Classes 900 to 999 are first lifted to 1000 and then opened by the next step, so 950 ends as
    // 2000 and a later REGROUP gives 1000, not 950.
    if (cls >= CLASS_GROUP_FROM && cls < CLASS_GROUP) {
        h->sclass = CLASS_GROUP;
        h->stroke = 0;
    }
    // 1000 becomes 2000 and 1500 becomes 2500; a class of 2000 or more is already open and stays.
    // Only results above 2000 are refreshed, so a plain 1000 group opens without one.
    if (h->sclass >= CLASS_GROUP && h->sclass < CLASS_OPENED) {
        h->sclass = static_cast<int16_t>(h->sclass + 1000);
        if (h->sclass > CLASS_OPENED)
            group_refresh(doc, group);
    }
    group_note_new(doc, group);
    msgcode_clear();
    change_flag_set(doc);
}

void regroup_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    // With the GROUP option the command does not look for an opened group but regroups a whole
    // section: the one named by SECTION, else the current one of the view.
    if (opt_given(kwno::K_GROUP)) {
        zitemref ref{};
        if (opt_given(kwno::K_SECTION)) {
            opt_section_by_path(opt_first_text(kwno::K_SECTION), &ref);
        } else if (zview_tag* view = current_view_get()) {
            ref = view->cur;
        } else {
            msgcode_set("UIDMIS");
            return;
        }
        if (msgcode_ok() && !section_check_writable(&ref))
            return;
        if (msgcode_ok() && ref.section)
            regroup_by_class(doc, ref.section);
        return;
    }
    zitemtree* group = group_target_find(doc, GROUP_TARGET_REGROUP);
    if (!group)
        return;
    zsection_header* h = group->header;
    // The target is at least 2000, so after this test the class lies between 2000 and 2999 and
    // lowering it gives 1000 to 1999, the reverse of ungroup_cmd.
    if (h->sclass >= CLASS_OPENED + 1000)
        return;
    if (h->stroke >= 10 && group->kind != TREE_PLACED) {
        // The build gives the group its closed class (1000 to 1999) already;
        // lowering it once more would leave no group at all.
        group_build_holes(doc, group, 0);
        if (msgcode_ok()) {
            group_refresh(doc, group);
            change_flag_set(doc);
        }
        return;
    }
    group_note_old(doc, group);
    msgcode_clear();
    h->sclass = static_cast<int16_t>(h->sclass - 1000);
    if (h->sclass > CLASS_GROUP)
        group_refresh(doc, group);
    group_note_new(doc, group);
    msgcode_clear();
    change_flag_set(doc);
}

void group_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    // Without item references the command is a layout edit and shares nothing with the steps
    // below.
    if (!opt_given(kwno::K_ITEMREF)) {
        layout_apply_edit(doc, view, zstate->command);
        return;
    }
    if (!doc || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // The option values are read before anything moves.
    const bool split = opt_given(kwno::K_SC);
    // SC without a value splits with bends allowed; a first value above 0 asks for exact
    // following.
    bool exact = false;
    if (split && opt_value_count(kwno::K_SC) > 0)
        exact = opt_get_int(kwno::K_SC) > 0;
    const bool with_class = opt_given(kwno::K_CLASS) && opt_value_count(kwno::K_CLASS) > 0;
    int16_t cls = CLASS_GROUP;
    if (msgcode_ok() && with_class)
        cls = optval_get_int(opt_first_value(kwno::K_CLASS));
    if (!msgcode_ok())
        return;
    ztransform_tag t = xform_identity;
    opt_get_transform_pos(&t);
    if (msgcode_ok())
        copy_refs_to_section(true, nullptr, nullptr, t);
    if (!msgcode_ok() || (!with_class && !split))
        return;
    // The copy does not hand back its section, so it is looked up by the last line of the view.
    int16_t last = 0;
    view_line_last(&last);
    zitemtree* group = last > 0 ? section_find_line(view->cur.section, last) : nullptr;
    if (!group || !group->header)
        return;
    if (!split) {
        group->header->sclass = cls;
        return;
    }
    // The copy's code is put aside and cleared because group_split_chains tests the message code
    // as it works and would take a leftover one for its own.
    zmsgcode before = zstate->msgcode;   // a warning of the copy stays
    change_note_old_node(doc, group);
    msgcode_clear();
    const int count = group_split_chains(doc, group, opt_given(kwno::K_REVERSE), exact);
    // A group of sub-groups is a plain section.
    group->header->sclass = count < 2 ? cls : 0;
    itemtree_update_up(group);
    // Saved before the note below, whose own code is overwritten. A code from the split wins; if
    // it left none, the copy's code comes back.
    zmsgcode code = zstate->msgcode;
    msgcode_clear();
    change_note_new_node(doc, group);
    zstate->msgcode = code_blank(code) ? before : code;
}
