// The section tree of the folded designs of a 3D workspace: design and face
// sections built after a design build (the outline and inner trees move into
// the tree, the background and graphics sections hold copies), and the turn
// side of a fold from the line type of the face outline along it.

#include "kernel/fold3d/face_sections.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/path_area.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/design_sections.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// Line numbers order siblings under one parent: faces sit at 10, 20, 30 under their design, while
// 100 to 400 order the sections inside one face, so the two scales never meet.
constexpr int face_order_step = 10;
constexpr int outside_order = 100;
constexpr int inside_order = 200;
constexpr int print_order = 300;
constexpr int backprint_order = 400;
constexpr int bg_order = 90;
constexpr int16_t bg_class = 999;
constexpr int16_t graphics_stroke = 10;
constexpr int16_t bg_line_type = 14;
constexpr int subsection_last_order = 28999;
constexpr int subsection_first_order = 100;

// A null parent gives null, the same answer as a missing child.
zitemtree* child(zitemtree* parent, const char* name)
{
    return parent ? section_find_child(current_doc_get(), parent, name) : nullptr;
}

void items_flags_clear(zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        it->subtype = 0;
        it->relayout = 0;
    }
}

// Inserts an existing node (or a new empty one) under the parent.
void node_insert(zitemtree* node, const char* name, int line, zitemtree* parent)
{
    section_name_insert(node, name, line, parent);
}

// The smallest line number directly in the section; 0 when it is empty.
int first_line(const zitemtree* section)
{
    if (!section || !section->left) return 0;
    int first = section->left->first;
    // Both subtrees are compared because the left one need not hold the smaller number.
    if (section->right && section->right->first < first) first = section->right->first;
    return first;
}

}  // namespace

// With at most one design the region itself becomes the UNFOLDED section, unless the root already
// has one. With more, the lines beyond the first n - 1 designs are dropped and the new one goes in
// after the last that remains.
void design_sections_place(zdoc_tag* doc, zfolddesign* design, zitemtree* region)
{
    if (!doc || !doc->fold) return;
    const int n = foldmodel_count_designs(doc);
    int base = 0;
    if (n <= 1) {
        if (region) itemtree_clear(region);
        if (region && doc->root && !section_find_child(doc, doc->root, "UNFOLDED")) {
            node_insert(region, "UNFOLDED", 300, doc->root);
            doc->fold->unfolded_section = region;
        }
    } else {
        unfolded_sections_trim(doc, n - 1);
        base = itemtree_last_line(doc->fold->unfolded_section);
    }
    face_sections_build(doc, design, n, base);
}

// Keeps the first k design lines. The step is read from the first line: numbering that begins at 1
// runs by ones, any other by tens, so k = 2 keeps lines up to 2 or up to 20.
void unfolded_sections_trim(zdoc_tag* doc, int k)
{
    zitemtree* u = doc && doc->fold ? doc->fold->unfolded_section : nullptr;
    if (!u) return;
    const int step = first_line(u) == 1 ? 1 : 10;
    const int keep = k * step;
    // The last line is read again after each deletion; a failed deletion would leave it unchanged,
    // so the loop has to stop there.
    for (int last = itemtree_last_line(u); last > keep; last = itemtree_last_line(u))
        if (!section_delete_line(u, last)) break;
}

// Needs base to be the last line in use, or 0 for an empty section: with designs at 10 and 20,
// base is 20 and D3 goes in at 30. The model's section pointer and design count are updated even
// when there is no UNFOLDED section and nothing is built.
void face_sections_build(zdoc_tag* doc, zfolddesign* design, int n, int base)
{
    if (!doc || !doc->fold || !doc->root) return;
    zfoldmodel* model = doc->fold;
    zitemtree* unfolded = section_find_child(doc, doc->root, "UNFOLDED");
    model->unfolded_section = unfolded;
    model->ndesigns = n;
    if (!unfolded) return;
    char name[24];
    std::snprintf(name, sizeof name, "D%d", n);
    design->section = itemtree_node_new();
    node_insert(design->section, name, base + (first_line(unfolded) == 1 ? 1 : 10), unfolded);
    fold_items_subtype_clear(design);
    // Runs before the loop below replaces the outlines, since the turn side is read from the line
    // types of the first face's outline.
    folds_set_reversed(design);
    int k = 1;
    for (zface* f = design->faces; f; f = f->next, k++) {
        std::snprintf(name, sizeof name, "FACE%d", k);
        f->node = itemtree_node_new();
        node_insert(f->node, name, face_order_step * k, design->section);
        // Comes after the face's node is in the tree, so that a newly made print section can be
        // attached at once, and before the outline is replaced by the list gathered from its tree.
        face_background_section(f);
        if (f->tree) {
            zitem* list = nullptr;
            section_item_list(f->tree, &list);
            items_flags_clear(list);
            f->outline = list;
            node_insert(f->tree, "OUTSIDE", outside_order, f->node);
        }
        if (f->inner_tree) {
            zitem* list = nullptr;
            section_item_list(f->inner_tree, &list);
            items_flags_clear(list);
            f->inner_items = list;
            node_insert(f->inner_tree, "INSIDE", inside_order, f->node);
        }
        // Attaches a print section that existed beforehand, and the back print; one already
        // attached above is found by name and left alone.
        face_print_sections_insert(f);
    }
    folddesign_sections_refresh_all(doc);
    for (zfolddesign* d = model->designs; d; d = d->next) folddesign_face_sections_find(doc, d);
    folddesign_face_sections_load(doc, design);
}

// Works on a copy, so the outline keeps its line types. A face with nonzero state contributes only
// its closed loops, and if none remain the print section may exist without a BG.
void face_background_section(zface* face)
{
    zitem* copy = itemlist_copy(face->outline);
    if (copy) chain_remove_backtracks(copy);
    if (face->state != 0) {
        zitem* closed = loops_closed_items(copy);
        itemlist_free(&copy);
        copy = closed;
    }
    // Type 99 items keep their type; all others get the background line type.
    for (zitem* it = copy; it; it = it->link)
        if (it->type != 99) it->type = bg_line_type;
    zitemtree* bg = nullptr;
    section_build_cur(copy, 0, &bg);
    if (!face->print) {
        face->print = itemtree_node_new();
        face_print_sections_insert(face);
    }
    if (bg) {
        node_insert(bg, "BG", bg_order, face->print);
        bg->header->sclass = bg_class;
        bg->header->stroke = graphics_stroke;
    }
}

// May be called repeatedly: it does nothing before the face has a node, and the lookup by name
// prevents a second insertion.
void face_print_sections_insert(zface* face)
{
    if (!face->node) return;
    if (face->print && !child(face->node, "PRINT")) node_insert(face->print, "PRINT", print_order, face->node);
    if (face->backprint && !child(face->node, "BACKPRINT"))
        node_insert(face->backprint, "BACKPRINT", backprint_order, face->node);
}

void fold_items_subtype_clear(zfolddesign* design)
{
    for (zfold* f = design->folds; f; f = f->next) items_flags_clear(f->line_item);
}

void folds_set_reversed(zfolddesign* design)
{
    // Walks the work list, unlike the clearing of flags, which walks the full list of folds.
    for (zfold* f = design->fold_work; f; f = f->work_next) fold_set_reversed_by_type(design, f, fold_line_type(f));
}

// Picks the outline item whose two ends lie nearest the fold's ends, with no upper limit on
// closeness. On a tie the earlier item wins; without a first face or any outline the type is 2.
int16_t fold_line_type(const zfold* fold)
{
    if (!fold->face1) return 2;
    const auto dist = [](const zcoord_tag& a, const zcoord_tag& b) {
        return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
    };
    double best = 1e10;
    int16_t type = 2;
    for (const zitem* it = fold->face1->outline; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        // Both directions are tried, as an outline may run against the fold: for a fold from (0,
        // 0) to (50, 0) and an item from (50, 0) to (0, 0), d1 is 100 but d2 is 0.
        const double d1 = dist(e, fold->end2) + dist(s, fold->end1);
        const double d2 = dist(e, fold->end1) + dist(s, fold->end2);
        if (d1 < best) {
            best = d1;
            type = it->type;
        }
        if (d2 < best) {
            best = d2;
            type = it->type;
        }
    }
    return type;
}

// The order of the tests matters: types 206 and 101, and types 4 and 9 on fluted board, are
// settled before the preset angle counts. Otherwise a near-zero preset gives x, and a flute
// inverts the result for any other angle. Type 2 with a positive preset gives 1 without flute and
// 0 with it.
void fold_set_reversed_by_type(const zfolddesign* design, zfold* fold, int16_t type)
{
    const bool x = type == 8 || type == 9 || type == 224;
    const bool corrugated = design->has_flute > 0;
    bool reversed;
    if (type == 206 || type == 101)
        reversed = false;
    else if (type == 4 && corrugated)
        reversed = true;
    else if (type == 9 && corrugated)
        reversed = false;
    else if (std::fabs(fold->preset) <= geom_angle_tol)
        reversed = x;
    else if (corrugated)
        reversed = fold->preset < 0 ? !x : x;
    else
        reversed = fold->preset < 0 ? x : !x;
    fold->reversed = reversed ? 1 : 0;
}

// Takes over the node in every case: it is inserted, or freed when the numbers run out, so the
// caller must not free it.
void face_print_subsection_add(zitemtree* node, int16_t sclass, int16_t stroke, int colour_slot, zface* face)
{
    zitemtree** target = colour_slot == 2 ? &face->backprint : &face->print;
    int m = subsection_first_order;
    if (*target) {
        m = itemtree_last_line(*target) + 1;
    } else {
        *target = itemtree_node_new();
        face_print_sections_insert(face);   // a face already in the tree owns it at once
    }
    if (m > subsection_last_order) {
        itemtree_free(&node);
        return;
    }
    // A print section holds its "BG" at 90: the first clipped graphics still
    // go in at 100 as "F1" (after the last line they would be "F-8" at 91).
    if (m < subsection_first_order) m = subsection_first_order;
    char name[24];
    std::snprintf(name, sizeof name, "F%d", m - 99);
    node_insert(node, name, m, *target);
    node->header->sclass = sclass;
    node->header->stroke = stroke;
}

// Accepts BG alone or followed by a positive number, ignoring blanks and unprintable characters:
// "BG" and "BG 12" pass, "BG0" and "BGX" do not.
bool bg_name_test(const char* name)
{
    if (name[0] != 'B' || name[1] != 'G') return false;
    char digits[SECTION_NAME_LEN + 1];
    int n = 0;
    for (int i = 2; i < SECTION_NAME_LEN && name[i] != '\0'; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c > ' ' && c < 127) digits[n++] = static_cast<char>(c);
    }
    if (n == 0) return true;
    long value = 0;
    for (int i = 0; i < n; i++) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        value = value * 10 + (digits[i] - '0');
    }
    return value > 0;
}

// Builds from a copy, so the items stay untouched; the caller owns the loops. Items that join no
// loop are freed. Only the unfiltered result is nested.
zloop* loops_from_items(const zitem* items, bool closed_only)
{
    zitemtree* tree = nullptr;
    section_build_cur(itemlist_copy(items), 0, &tree);
    if (!tree) return nullptr;
    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(8, geom_tol, &tree, &rest, &area_a, &area_b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    itemtree_free(&tree);
    if (closed_only) {
        // The slot points at the link leading to the current loop, so removing the head needs no
        // special case.
        zloop** slot = &loops;
        while (*slot) {
            zloop* l = *slot;
            const zitem* last = l->items;
            while (last && last->link) last = last->link;
            bool keep = l->items != nullptr;
            if (keep) {
                const zcoord_tag s = item_start_point_val(l->items), e = item_end_point_val(last);
                // Kept are loops that end where they start and whose signed area is not negative;
                // zero area passes, the opposite direction of travel does not.
                keep = point_same(&s, &e) && path_signed_area(l->items) >= 0;
            }
            if (keep) {
                slot = &l->next;
            } else {
                *slot = l->next;
                // Unlinked first, so the freed loop no longer leads to the rest of the list.
                l->next = nullptr;
                loop_free(&l);
            }
        }
    } else if (loops) {
        looplist_nest_joined(&loops, &count);
    }
    return loops;
}

// Returns copies owned by the caller, joined into one list, because the loops are freed here; null
// when no loop qualifies.
zitem* loops_closed_items(const zitem* items)
{
    zloop* loops = loops_from_items(items, true);
    zitem* out = nullptr;
    for (zloop* l = loops; l; l = l->next) {
        zitem* copy = itemlist_copy(l->items);
        if (copy) itemlist_concat(copy, &out);
    }
    looplist_free(&loops);
    return out;
}
