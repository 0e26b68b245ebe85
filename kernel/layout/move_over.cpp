// MOVEOVER. The picked items are copied first (lines and beziers take the
// destination's rule type and pointage; texts and other items come along
// unchanged, since every picked item leaves the layout); the destination (section,
// one-up and its section, the new design, the knife section) and its room
// are settled next; only then are the picked items taken out of the layout
// and the copies put in place, so a refused move leaves everything where it
// was.

#include "kernel/layout/move_over.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/layout_new_design.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/placed_list.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_ONEUP = 183;
constexpr int KW_POINTAGE = 200;
constexpr int KW_POSITION = 204;
constexpr int KW_TYPE = 275;
constexpr int POSITION_MAX = 131;
constexpr int ONEUP_MAX = 259;
constexpr float PICK_TOL = 0.005f;
constexpr const char* SINGLE_KNIFE = "SINGLE KNIFE";
constexpr int16_t KNIFE_RULE_TYPE = 1;

// The option's text upper-cased into out (limit + 1 bytes); "UITBUF" past
// the limit.
bool option_text_upper(int k, int limit, char* out)
{
    char text[4096];
    int len = 0;
    opt_get_text(k, text, &len);
    if (!msgcode_ok())
        return false;
    if (len > limit) {
        msgcode_set("UITBUF");
        return false;
    }
    for (int i = 0; i < len; ++i)
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    out[len] = '\0';
    return true;
}

// The section of the path from the document's current position (from the
// root for a path beginning with ':'), made when missing; null when it
// cannot be made.
zitemtree* position_section(zdoc_tag* doc, const char* path)
{
    zitemtree* from = path[0] == ':' || doc->pos.section == nullptr ? doc->root : doc->pos.section;
    zitemref ref{};
    return section_path_create(doc, from, path, false, 0, 0, &ref) ? ref.section : nullptr;
}

// Takes the picked items out of their sections; false (the code standing)
// when the references fail. A warning stands once the move is done.
bool picked_remove(zdoc_tag* doc, zmsgcode* warning)
{
    if (!positional_refs_takeable())
        return false;
    change_note_old_refs(doc);
    cmd_itemrefs_check();
    *warning = zstate->msgcode;
    if (!msgcode_ok() && zstate->msgcode[0] != 'W')
        return false;
    msgcode_clear();
    return true;
}

void warning_restore(const zmsgcode& warning)
{
    if (msgcode_ok() && warning[0] == 'W')
        zstate->msgcode = warning;
}

// Appends the taken list to the section once the section is there and has
// room; only then are the picked items removed. On failure the list is freed
// and nothing moves ("USNNOT" without a section, "UILSPA" without room).
void move_into_section(zdoc_tag* doc, zitem* list, zitemtree* section)
{
    if (section == nullptr) {
        itemlist_free(&list);
        msgcode_set("USNNOT");
        return;
    }
    if (!section_renumber_room(section, itemlist_count(list))) {
        itemlist_free(&list);
        msgcode_set("UILSPA");
        return;
    }
    zmsgcode warning{};
    if (!picked_remove(doc, &warning)) {
        itemlist_free(&list);
        return;
    }
    section_renumber_append(doc, list, section);
    change_note_new_node_range(doc, section, LINE_FIRST, LINE_LAST);
    warning_restore(warning);
}

}  // namespace

// Every picked item is taken, texts and other kinds too, not the lines
// alone: the removal that follows takes every picked item out of the
// layout, so an item not taken along would be lost. The same holds for the
// one-up, single-knife and new-design forms.
void moveover_to_section(zdoc_tag* doc, const char* path, int16_t type, int16_t pointage)
{
    zitem* list = picked_items_take(type, pointage, true);
    if (list == nullptr)
        return;
    zitemtree* section = position_section(doc, path);
    move_into_section(doc, list, section);
}

namespace {

// The one-up "name" of "L1" that places a design; null with "USNNOT".
zitemtree* oneup_named(zdoc_tag* doc, const char* name)
{
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    zitemtree* n = l1 != nullptr ? top_section_named(l1, name) : nullptr;
    if (n == nullptr || n->header == nullptr || n->header->placement == nullptr ||
        n->header->placement->doc == nullptr || n->header->placement->doc->root == nullptr) {
        msgcode_set("USNNOT");
        return nullptr;
    }
    return n;
}

}  // namespace

void moveover_into_oneup(zdoc_tag* doc, const char* name, const char* path, int16_t type, int16_t pointage)
{
    zitem* list = picked_items_take(type, pointage, true);
    if (list == nullptr)
        return;
    zitemtree* oneup = oneup_named(doc, name);
    zdoc_tag* design = oneup != nullptr ? oneup->header->placement->doc : nullptr;
    zitemtree* section = nullptr;
    if (design != nullptr) {
        zitemref ref{};
        if (doc_path_resolve(design, path, &ref))
            section = ref.section;
        msgcode_clear();
        if (section == nullptr)
            msgcode_set("USNNOT");
        else if (!section_renumber_room(section, itemlist_count(list)))
            msgcode_set("UILSPA");
    }
    if (!msgcode_ok()) {
        itemlist_free(&list);
        return;
    }
    const ztransform_tag placement = oneup->header->placement->xform;
    zmsgcode warning{};
    if (!picked_remove(doc, &warning)) {
        itemlist_free(&list);
        return;
    }
    design_change_note(design);
    ztransform_tag inv{};
    xform_invert(placement, &inv);
    itemlist_transform(&inv, list);
    section_renumber_append(design, list, section);
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    if (l1 != nullptr)
        itemtree_refresh_embed_boxes(l1);
    msgcode_clear();
    warning_restore(warning);
}

void moveover_single_knife(zdoc_tag* doc)
{
    zitem* list = picked_items_take(KNIFE_RULE_TYPE, -1, true);
    if (list == nullptr)
        return;
    zsize_tag box;
    itemlist_extent(list, &box);
    int line = 0;
    int group = 1;
    nearest_oneup(box, &line, &group);
    char path[32];
    std::snprintf(path, sizeof path, ":L1:KNIFE%d", group);
    zitemref ref{};
    zitemtree* section = nullptr;
    if (section_path_create(doc, doc->root, path, true, line + 1, 0, &ref))
        section = ref.section;
    move_into_section(doc, list, section);
}

namespace {

// Moves the picked lines into a new design file placed as the next one-up.
// The name and the template are checked before anything is taken, so an
// existing file or a missing template is reported even when nothing is
// picked; with nothing picked the new design is made empty.
void moveover_new_design(zdoc_tag* doc, const char* name, int16_t type, int16_t pointage)
{
    if (!layout_new_design_allowed(name))
        return;
    zitem* list = picked_items_take(type, pointage, true);
    if (!msgcode_ok())
        return;
    // The design takes copies; the picked items leave the layout once it
    // holds them.
    if (!layout_new_design(name, list)) {
        itemlist_free(&list);
        return;
    }
    zmsgcode warning{};
    if (!picked_remove(doc, &warning))
        return;
    warning_restore(warning);
}

}  // namespace

void die_section_defaults(const char* path, int16_t* type, int16_t* pointage)
{
    static const struct {
        const char* part;
        int16_t type;
        int16_t pointage;
    } table[] = {
        {"DIE:FIXED", 12, 2}, {"DIE:HAN", 12, 2}, {"DIE:BAL", 1, 2},    {"FSTRIP:GEOM", 95, 2},
        {"MSTRIP:GEOM", 92, 2}, {"STRIP", 93, -1}, {"DIE:RHOLE", 12, 2},
    };
    *type = -1;
    *pointage = -1;
    for (const auto& row : table)
        if (std::strstr(path, row.part) != nullptr) {
            *type = row.type;
            *pointage = row.pointage;
            return;
        }
}

zitem* picked_items_take(int16_t type, int16_t pointage, bool others)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    const zitemref* base = view != nullptr ? &view->cur : &doc->pos;
    zrefset* refs = opt_get_item_refs(OPTARG_POSITIONAL, 0, base, nullptr);
    if (!msgcode_ok()) {
        itemref_set_free(&refs);
        return nullptr;
    }
    zitem* list = nullptr;
    zitem* tail = nullptr;
    for (const zrefset* set = refs; set != nullptr && msgcode_ok(); set = set->next) {
        const bool placed = set->ref.doc != nullptr && set->ref.doc != doc;
        for (const zlinerange* r = set->ranges; r != nullptr && msgcode_ok(); r = r->next) {
            // The scan starts from the identity: it takes the reference's own
            // placement itself, so a line picked inside a one-up comes out
            // once in the layout's coordinates.
            zscandata* scan = nullptr;
            scan_start(&set->ref, nullptr, PICK_TOL, nullptr, 0, xform_identity, 1, &scan);
            if (scan == nullptr)
                break;
            scan->line_count = 1;
            scan->line_lo[0] = r->first;
            scan->line_hi[0] = r->last;
            zitem* it = nullptr;
            while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
                if (it == nullptr)
                    continue;
                const bool line = it->kind == TLINE || it->kind == TBEZIER;
                if (!line && (!others || it->kind == TNULL || it->kind == TSECTION)) {
                    item_free(&it);
                    continue;
                }
                if (line) {
                    if (type >= 0)
                        it->type = type;
                    if (pointage >= 0)
                        it->pointage = pointage;
                    if (placed)
                        design_change_note(set->ref.doc);
                }
                it->link = nullptr;
                itemlist_append_tail(it, &list, &tail);
                it = nullptr;
            }
            if (scan != nullptr)
                scan_end(&scan);
        }
    }
    itemref_set_free(&refs);
    if (!msgcode_ok())
        itemlist_free(&list);
    return list;
}

void nearest_oneup(const zsize_tag& box, int* line, int* group)
{
    *group = 1;
    *line = 0;
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = l1_section(doc);
    msgcode_clear();
    if (l1 == nullptr)
        return;
    *line = 100;
    double best = 1e11;
    const double cx = 0.5 * (static_cast<double>(box.xmin) + box.xmax);
    const double cy = 0.5 * (static_cast<double>(box.ymin) + box.ymax);
    for (int k = 1; k <= LAYOUT_ONEUPS_MAX; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "N%d", k);
        zitemtree* n = top_section_named(l1, name);
        if (n == nullptr)
            break;
        // Only a one-up is taken on overlap; any group section competes by
        // the distance of its box (an empty box has no centre to measure).
        const zsize_tag& e = n->extent;
        const bool oneup = n->header != nullptr && n->header->placement != nullptr;
        if (extent_is_empty(&e))
            continue;
        if (oneup && extent_overlap(&e, &box)) {
            *line = n->first;
            *group = k;
            return;
        }
        const double d = std::hypot(0.5 * (static_cast<double>(e.xmin) + e.xmax) - cx,
                                    0.5 * (static_cast<double>(e.ymin) + e.ymax) - cy);
        if (d < best) {
            best = d;
            *line = n->first;
            *group = k;
        }
    }
}

void moveover_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const bool has_position = opt_given(KW_POSITION);
    const bool has_oneup = opt_given(KW_ONEUP);
    if (!has_position && !has_oneup) {
        msgcode_set("UIDMIS");
        return;
    }
    zitemref work{};
    opt_get_section(true, &work);
    if (!msgcode_ok())
        return;
    char position[POSITION_MAX + 1] = "";
    if (has_position && !option_text_upper(KW_POSITION, POSITION_MAX, position))
        return;
    if (has_position && std::strcmp(position, SINGLE_KNIFE) == 0) {
        moveover_single_knife(doc);
        return;
    }
    if (!has_oneup) {
        int16_t type = -1;
        int16_t pointage = -1;
        die_section_defaults(position, &type, &pointage);
        moveover_to_section(doc, position, type, pointage);
        return;
    }
    char oneup[ONEUP_MAX + 1] = "";
    if (!option_text_upper(KW_ONEUP, ONEUP_MAX, oneup))
        return;
    const int16_t type = opt_given(KW_TYPE) ? opt_get_int(KW_TYPE) : -1;
    const int16_t pointage = opt_given(KW_POINTAGE) ? opt_get_pointage() : -1;
    if (!msgcode_ok())
        return;
    if (has_position) {
        moveover_into_oneup(doc, oneup, position, type, pointage);
        return;
    }
    // A new design writes a file outside the document.
    if (zstate->replay_mode || doc->rebuild) {
        msgcode_set("UIREPL");
        return;
    }
    moveover_new_design(doc, oneup, type, pointage);
}
