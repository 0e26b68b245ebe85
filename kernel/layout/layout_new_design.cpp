// New design in a layout. Everything that can refuse (the template, the new
// file, its load, the place in "L1") is settled before the caller's lines are
// handed over, so a refused design leaves the layout and the disk as they were.

#include "kernel/layout/layout_new_design.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kernel/geom/path_area.h"
#include "kernel/files/fs_services.h"
#include "kernel/geom/xform.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/new_design.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/placed_list.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// Builds a design from a template copy and places it as a section in "L1", working in two phases.
// The first phase checks the name, copies the file, reserves a line, loads the copy and tests its
// target section for room; a failure there undoes the steps already taken. The second phase
// inserts the placing section, moves the caller's lines into the design and enters the file in the
// layout's variables. The message code carries the outcome between the steps, so it is cleared
// wherever a lookup may fail harmlessly.
constexpr int32_t SEARCH_DESIGNS = search_work;
constexpr const char* DESIGN_LINES_PATH = ":S:U:U1";

// The chain document of that name, unlinked and freed (the layout's chain
// keeps no entry of a design that failed).
void chain_doc_drop(zdoc_tag* layout, const char* name)
{
    zdoc_tag* d = doc_find_by_name(layout, name);
    // Not finding the document is normal here, as the load may have failed before chaining it. The
    // layout itself is spared even when it bears the name.
    msgcode_clear();
    if (d != nullptr && d != layout)
        doc_free(d);
}

}  // namespace

bool new_design_template_find(char* path)
{
    path[0] = '\0';
    return searchdirs_find_file(NEW_DESIGN_TEMPLATE, SEARCH_DESIGNS, path) == 1;
}

bool l1_next_group(zitemtree** node, int* line, char* name)
{
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    if (l1 == nullptr) {
        // The limit is tested before a node is made, so a refusal has nothing to free.
        const int at = section_last_line(doc->root) + 100;
        if (at > LINE_LAST) {
            msgcode_set("UILSPA");
            return false;
        }
        l1 = itemtree_node_new();
        section_name_insert(l1, "L1", at, doc->root);
    }
    // Groups go 100 apart. With 300 as the last line of "L1" the next is 400, named "N4"; the
    // division drops any remainder, so 450 also gives "N4".
    const int next = section_last_line(l1) + 100;
    if (next > L1_LINE_LIMIT) {
        msgcode_set("UILSPA");
        return false;
    }
    char text[SECTION_NAME_LEN + 2];
    std::snprintf(text, sizeof text, "N%d", next / 100);
    str_copy_pad(name, text, SECTION_NAME_LEN, ' ');
    name[SECTION_NAME_LEN] = '\0';
    *node = l1;
    *line = next;
    return true;
}

void layout_file_register(double area, const char* name, const char* path)
{
    zdoc_tag* doc = current_doc_get();
    var_define(doc, "LAY.");
    msgcode_clear();
    float n = 0.0f;
    if (!var_get_real(doc, "LAY.N1UPS", &n))
        n = 0.0f;
    msgcode_clear();
    // The stored count is the number of the last entry, so the new one is numbered from 1: a count
    // of 2 makes "LAY.FIL3.".
    const int k = static_cast<int>(n) + 1;
    var_set_real(doc, "LAY.N1UPS", static_cast<float>(k));
    char var[64];
    std::snprintf(var, sizeof var, "LAY.FIL%d.", k);
    var_define(doc, var);
    // A missing or non-positive unit counts as 1, which also keeps the area division below from
    // dividing by zero. With a unit of 10, an area of 500 is stored as 5.
    const float unit = doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;
    const struct {
        const char* member;
        float value;
    } reals[] = {{"AREA", static_cast<float>(area / (static_cast<double>(unit) * unit))},
                 {"FLIP", 0}, {"NG1", 1}, {"NG2", 0}, {"NG3", 0}, {"NS1", 1}, {"NS2", 0}, {"NS3", 0},
                 {"ORD", 0}, {"YLD", 0}};
    for (const auto& r : reals) {
        std::snprintf(var, sizeof var, "LAY.FIL%d.%s", k, r.member);
        var_set_real(doc, var, r.value);
    }
    for (const char* member : {"NAME$", "ONAME$"}) {
        std::snprintf(var, sizeof var, "LAY.FIL%d.%s", k, member);
        var_set_string(doc, var, name);
    }
    char mtime[64];
    if (path != nullptr && file_mtime_text(path, mtime) == 0) {
        char now[32];
        std::snprintf(now, sizeof now, "%lld", static_cast<long long>(std::time(nullptr)));
        std::snprintf(var, sizeof var, "LAY.FIL%d.TIME$", k);
        var_set_string(doc, var, now);
    }
    msgcode_clear();
}

bool layout_new_design_allowed(const char* name)
{
    char found[FS_PATH_MAX];
    // A file found in any of the design search directories refuses the name, not just one beside
    // the template.
    if (searchdirs_find_file(name, SEARCH_DESIGNS, found) == 1) {
        msgcode_set("UFAEXT");
        setfilenamerr(name);
        return false;
    }
    if (!new_design_template_find(found)) {
        msgcode_set("UFANEX");
        setfilenamerr(NEW_DESIGN_TEMPLATE);
        return false;
    }
    return true;
}

bool layout_new_design(const char* name, zitem* list)
{
    zdoc_tag* layout = current_doc_get();
    if (layout == nullptr || layout->root == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    if (!layout_new_design_allowed(name))
        return false;
    char templ[FS_PATH_MAX];
    // The result needs no test, because the check above has just found the template.
    new_design_template_find(templ);
    CheckDirMap(templ);
    char dir[FS_PATH_MAX];
    path_dir_part(templ, dir);
    char target[FS_PATH_MAX];
    // snprintf returns the length it needed, so a cut path is noticed before a file is made under
    // the wrong name.
    if (std::snprintf(target, sizeof target, "%s%s", dir, name) >= static_cast<int>(sizeof target)) {
        msgcode_set("UITBUF");
        return false;
    }
    if (file_copy(templ, target) != 0) {
        msgcode_set("UFWOPN");
        setfilenamerr(name);
        return false;
    }
    // The one-up's place is settled before the design is loaded, so a full
    // "L1" leaves no file behind.
    zitemtree* l1 = l1_section(layout);
    msgcode_clear();
    // Zero records that "L1" did not exist yet. The rollback and the change note below both depend
    // on it, since l1 itself is filled in by l1_next_group.
    const int l1_before = l1 != nullptr ? l1->first : 0;
    int line = 0;
    char group[SECTION_NAME_LEN + 1];
    zitemtree* into = nullptr;
    zdoc_tag* design = nullptr;
    if (l1_next_group(&l1, &line, group)) {
        design = workspace_load_referenced(layout, name, true);
        if (design != nullptr && msgcode_ok()) {
            zitemref ref{};
            // The path is resolved in the loaded design, not in the layout.
            if (design->root != nullptr && doc_path_resolve(design, DESIGN_LINES_PATH, &ref))
                into = ref.section;
            msgcode_clear();
            if (into == nullptr)
                msgcode_set("USNNOT");
            else if (!section_renumber_room(into, itemlist_count(list)))
                msgcode_set("UILSPA");
        } else if (msgcode_ok()) {
            // A load that failed without giving a reason still needs a code, because the test
            // below looks only at the code.
            msgcode_set("UIFWSP");
        }
    }
    if (!msgcode_ok()) {
        // The cleanup clears the message code, so the reason for the failure is kept aside and put
        // back at the end.
        const zmsgcode code = zstate->msgcode;
        chain_doc_drop(layout, name);
        remove_utf8(target);
        // An "L1" made for this design goes again.
        if (l1_before == 0) {
            zitemtree* made = l1_section(layout);
            msgcode_clear();
            if (made != nullptr)
                section_delete_line(layout->root, made->first);
        }
        zstate->msgcode = code;
        return false;
    }

    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(line);
    sec->sclass = 0;
    zsectitem* s = item_as_section(sec);
    std::memcpy(s->name, group, SECTION_NAME_LEN);
    s->include = 1;
    std::snprintf(s->path, section_path_len, "%s", name);
    s->placement = xform_identity;
    itemtree_insert_item(layout, &sec, l1);
    // A new "L1" is noted as one new line of the root, which takes in the group inside it;
    // otherwise just the group's line in "L1" is noted.
    if (l1_before == 0)
        change_note_new_node_range(layout, layout->root, l1->first, l1->first);
    else
        change_note_new_node_range(layout, l1, line, line);

    // The area is taken while the list is still the caller's, before the append hands it over. The
    // sign only tells the direction of the path, so it is dropped.
    const double area = std::fabs(path_signed_area(list));
    section_renumber_append(design, list, into);
    design_change_note(design);
    itemtree_refresh_embed_boxes(l1);
    layout_release_run_fixed(layout);
    msgcode_clear();
    layout_file_register(area, name, target);
    return true;
}
