// Layout commands on the one-ups of ":L1".

#include "kernel/layout/layout_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/layout/outline_gap.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/contour/double_lines.h"

namespace {
constexpr int KW_FILE = 107;
constexpr int KW_GAP = 121;
constexpr int KW_POSTYPE = 205;
constexpr int KW_REGROUP = 213;
constexpr int KW_SPLIT = 238;
constexpr int KW_TIMES = 263;
constexpr int KW_SECTION = 224;
constexpr int KW_VARIABLE = 280;
constexpr float DEFAULT_GAP = ONEUP_DEFAULT_GAP;

// ":L1" of the document; "USNNOT" when it is missing.
zitemtree* l1_or_code(zdoc_tag* doc)
{
    zitemtree* l1 = l1_section(doc);
    if (!l1) msgcode_set("USNNOT");
    return l1;
}

// The one-ups the positional line ranges pick, in line order.
std::vector<int16_t> picked_lines(zdoc_tag* doc)
{
    std::vector<int16_t> lines;
    int pairs = opt_value_count(OPTARG_POSITIONAL) / 2;
    if (pairs <= 0) return lines;
    std::vector<int16_t> ranges(2 * static_cast<size_t>(pairs));
    for (int k = 1; k <= pairs; ++k) optarg_line_range(k, &ranges[2 * (k - 1)], &ranges[2 * (k - 1) + 1]);
    lines.resize(LAYOUT_ONEUPS_MAX);
    int n = l1_oneup_lines(doc, ranges.data(), pairs, lines.data(), LAYOUT_ONEUPS_MAX);
    lines.resize(static_cast<size_t>(n));
    return lines;
}

// A one-up section item placing the design.
zitem* oneup_item(zdoc_tag* design, int group, int cls, const ztransform_tag& placement)
{
    zitem* sec = item_new_section();
    sec->line = static_cast<int16_t>(group * 100);
    sec->sclass = static_cast<int16_t>(cls);
    zsectitem* s = item_as_section(sec);
    char name[SECTION_NAME_LEN + 1];
    std::snprintf(name, sizeof name, "N%d", group);
    str_copy_pad(name, name, SECTION_NAME_LEN, ' ');
    std::memcpy(s->name, name, SECTION_NAME_LEN);
    s->include = 1;
    std::snprintf(s->path, section_path_len, "%s", design->name);
    s->placement = placement;
    return sec;
}

// Runs of consecutive one-up lines (step 100) of the list.
template <typename F>
void line_runs(const std::vector<int16_t>& lines, F each)
{
    size_t i = 0;
    while (i < lines.size()) {
        size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 100) ++j;
        each(lines[i], lines[j]);
        i = j + 1;
    }
}

void replace_extension_kvd(char* name)
{
    char ext[DOC_NAME_LEN];
    int pos = path_get_extension(name, ext);
    if (str_equal_nocase(ext, ".MFG")) return;
    if (pos > 0) name[pos] = '\0';
    size_t n = std::strlen(name);
    if (n + 4 < DOC_NAME_LEN) std::strcat(name, ".KVD");
}
}  // namespace

void layout_cmd_copy(zdoc_tag* doc)
{
    zitemtree* l1 = l1_or_code(doc);
    if (!l1) return;
    ztransform_tag t;
    opt_get_transform_pos(&t);
    if (!msgcode_ok()) return;
    std::vector<int16_t> picked = picked_lines(doc);
    int times = opt_given(KW_TIMES) ? opt_get_int(KW_TIMES) : 1;
    if (!msgcode_ok()) return;
    int group = section_last_line(l1) / 100;
    if (static_cast<long>(times) * static_cast<long>(picked.size()) + group > LAYOUT_ONEUPS_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    int first = 0;
    int last = 0;
    ztransform_tag d = t;
    for (int k = 1; k <= times; ++k) {
        if (k > 1) {
            ztransform_tag next;
            xform_compose(d, t, &next);
            d = next;
        }
        for (int16_t line : picked) {
            zitemtree* n = section_find_line(l1, line);
            if (!n || !n->header || !n->header->placement || !n->header->placement->doc) continue;
            ztransform_tag p;
            xform_compose(n->header->placement->xform, d, &p);
            ++group;
            zitem* sec = oneup_item(n->header->placement->doc, group, n->header->sclass, p);
            itemtree_insert_item(doc, &sec, l1);
            if (!first) first = group * 100;
            last = group * 100;
        }
    }
    if (first) change_note_new_node_range(doc, l1, first, last);
    layout_release_run_fixed(doc);
}

void layout_cmd_delete(zdoc_tag* doc)
{
    zitemtree* l1 = l1_or_code(doc);
    if (!l1) return;
    int last = section_last_line(l1);
    if (last == 0) return;
    std::vector<int16_t> picked = picked_lines(doc);
    if (picked.empty()) return;
    change_note_old_node_range(doc, l1, 1, last);
    for (int16_t line : picked) section_delete_line(l1, line);
    zdoc_tag* saved = current_doc_get();
    current_doc_set(doc);
    l1_renumber_oneups();
    current_doc_set(saved);
    layout_release_run_fixed(doc);
}

void layout_cmd_include(zdoc_tag* doc)
{
    zitemtree* l1 = l1_or_code(doc);
    if (!l1) return;
    float gap_across = DEFAULT_GAP;
    float gap_along = DEFAULT_GAP;
    if (opt_given(KW_GAP) && opt_value_count(KW_GAP) > 0) {
        int first = opt_first_value(KW_GAP);
        gap_across = gap_along = optval_get_length(first, doc->unit);
        if (opt_value_count(KW_GAP) > 1) gap_along = optval_get_length(first + 1, doc->unit);
        if (!msgcode_ok()) return;
    }
    char name[DOC_NAME_LEN];
    opt_get_path(OPTARG_POSITIONAL, name);
    if (!msgcode_ok()) return;
    zdoc_tag* design = doc_find_by_name(doc, name);
    if (design == doc) {
        // The layout's own name: reusing it would release the layout itself.
        msgcode_set("UIDVAL");
        return;
    }
    bool fresh = design == nullptr;
    char kept_name[DOC_NAME_LEN] = {0};
    if (fresh) {
        design = doc_open_named(doc, name);
    } else {
        std::memcpy(kept_name, design->name, DOC_NAME_LEN);
        doc_reset(design);
    }
    if (!layout_design_load(design, name)) {
        // Only a document added here is freed. One found in the chain may
        // be placed by one-ups already: freeing it would leave them pointing
        // at freed memory, so it stays in the chain under its own name, as
        // LREPLACE keeps an existing design whose file fails to load.
        if (fresh) {
            doc_free(design);
        } else {
            std::memcpy(design->name, kept_name, DOC_NAME_LEN);
            design->name[DOC_NAME_LEN - 1] = '\0';
        }
        if (msgcode_ok()) msgcode_set("UIFACC");
        return;
    }
    layout_oneup_place(design, false, gap_across, gap_along);
}

void layout_cmd_move(zdoc_tag* doc)
{
    zitemtree* l1 = l1_or_code(doc);
    if (!l1) return;
    std::vector<int16_t> picked = picked_lines(doc);
    if (picked.empty()) return;
    ztransform_tag t;
    opt_get_transform_pos(&t);
    if (!msgcode_ok()) return;
    line_runs(picked, [&](int lo, int hi) { change_note_old_node_range(doc, l1, lo, hi); });
    std::vector<zitemtree*> nodes;
    for (int16_t line : picked) {
        zitemtree* n = section_take_line(l1, line);
        if (n) nodes.push_back(n);
    }
    for (zitemtree* n : nodes) {
        if (n->header && n->header->placement) {
            ztransform_tag p;
            xform_compose(n->header->placement->xform, t, &p);
            n->header->placement->xform = p;
        }
        zsize_tag box;
        extent_transform(&t, &n->extent, &box);
        n->extent = box;
        itemtree_insert(n, l1);
    }
    line_runs(picked, [&](int lo, int hi) { change_note_new_node_range(doc, l1, lo, hi); });
}

void oneup_align_transform(const zplacement* old, zdoc_tag* design, int point, bool flip, ztransform_tag* out)
{
    zsize_tag b1;
    zsize_tag b2;
    design_lines_extent(old->doc, old->doc ? old->doc->root : nullptr, &b1);
    design_lines_extent(design, design->root, &b2);
    if (flip) {
        float x0 = b2.xmin;
        b2.xmin = -b2.xmax;
        b2.xmax = -x0;
    }
    ztransform_tag s = old->xform;
    s.tx = 0.0f;
    s.ty = 0.0f;
    zsize_tag t1;
    zsize_tag t2;
    extent_transform(&s, &b1, &t1);
    extent_transform(&s, &b2, &t2);
    float col = static_cast<float>(point % 3) * 0.5f;
    float row = static_cast<float>(point / 3) * 0.5f;
    float dx = ((t1.xmax - t1.xmin) - (t2.xmax - t2.xmin)) * col + (t1.xmin - t2.xmin);
    float dy = (t1.ymax - t2.ymax) - ((t1.ymax - t1.ymin) - (t2.ymax - t2.ymin)) * row;
    *out = xform_identity;
    zcoord_tag p;
    xform_unapply_point(dx, dy, &s, &p);
    out->tx = p.x;
    out->ty = p.y;
    if (flip) out->a = -1.0f;
}

namespace {
// SPLIT: the new document becomes a copy of the design it replaces, under
// the FILe name, keeping its place in the chain and its owner.
void split_from(zdoc_tag* design, zdoc_tag* from)
{
    zdoc_tag* next = design->next;
    zdoc_tag* head = design->head;
    char name[DOC_NAME_LEN];
    std::memcpy(name, design->name, DOC_NAME_LEN);
    doc_duplicate(from, design, false, nullptr);
    design->use_count = 0;
    std::memcpy(design->name, name, DOC_NAME_LEN);
    design->next = next;
    design->head = head;
}
}  // namespace

void layout_replace_design(zdoc_tag* doc)
{
    if (!opt_given(KW_FILE)) return;
    zitemtree* l1 = l1_or_code(doc);
    if (!l1) return;
    char file[DOC_NAME_LEN];
    opt_get_path(KW_FILE, file);
    if (!msgcode_ok()) return;
    bool split = opt_given(KW_SPLIT);
    int point = -1;
    if (opt_given(KW_POSTYPE)) {
        point = opt_get_int(KW_POSTYPE);
        if (!msgcode_ok()) return;
        if (point < 0 || point > 8) {
            msgcode_set("UIDVAL");
            return;
        }
    }
    zdoc_tag* design = doc_find_by_name(doc, file);
    bool fresh = design == nullptr;
    if (design == doc) {
        msgcode_set("UIDVAL");
        return;
    }
    // The documents right behind an existing design that its tree places are
    // its nested designs: they are released with its old contents. The rest
    // of the chain behind them is set aside and linked again after the
    // design's new chain.
    zdoc_tag* set_aside = nullptr;
    if (fresh) {
        design = doc_open_named(doc, file);
    } else if (!split) {
        zdoc_tag* last = design;
        while (last->next && tree_places_design(design->root, last->next)) {
            last = last->next;
            last->head = design;
        }
        set_aside = last->next;
        last->next = nullptr;
        int16_t uses = design->use_count;
        design->head = nullptr;
        doc_reset(design);
        design->use_count = uses;
    }
    if (!split) {
        int16_t uses = design->use_count;
        bool loaded = layout_design_load(design, file);
        if (!loaded && fresh) {
            doc_free(design);
        } else {
            // The design's chain (its nested designs when it was loaded on
            // its own) joins the layout's, followed by what was set aside.
            zdoc_tag* last = design;
            for (; last->next; last = last->next) last->next->head = doc;
            last->next = set_aside;
            design->head = doc;
        }
        if (!loaded) {
            if (msgcode_ok()) msgcode_set("UIFACC");
            return;
        }
        design->use_count = uses;
        replace_extension_kvd(design->name);
    }
    design->head = doc;
    // REGROUP cleans the design named by FILe in every form of the command:
    // with SPLIT an existing design is cleaned as it stands (a new one is
    // still empty here and takes its lines from the design it replaces).
    if (opt_given(KW_REGROUP)) {
        double_lines_delete(design, 0.254f);
        msgcode_clear();
    }
    path_strip_dir(design->name);
    design = layout_designs_dedupe(doc, design);

    std::vector<int16_t> picked = picked_lines(doc);
    bool renamed = false;
    bool first = true;
    // An existing design named by FILe is placed as it stands; only a new
    // one is made a copy of the first design it replaces. Copying over an
    // existing design would put another design's lines under its name in
    // every one-up that already places it and set its use count to 0 while
    // those one-ups still hold it, so a later release would free a design
    // still placed; it is therefore kept.
    bool duplicate = split && fresh;
    ztransform_tag align = xform_identity;
    for (int16_t line : picked) {
        zitemtree* n = section_find_line(l1, line);
        if (!n || !n->header || !n->header->placement) continue;
        zplacement* pl = n->header->placement;
        if (pl->doc == design) {
            itemtree_refresh_embed_boxes(n);
            continue;
        }
        change_note_old_node_range(doc, l1, line, line);
        zdoc_tag* old = pl->doc;
        if (first && duplicate && old) {
            split_from(design, old);
        } else if (first && !split && point >= 0) {
            float s1 = 1.0f;
            if (!var_get_real(design, "SIDE", &s1)) s1 = 1.0f;
            float s2 = s1;
            if (!old || !var_get_real(old, "SIDE", &s2))
                if (!var_get_real(doc, "SIDE", &s2)) s2 = s1;
            msgcode_clear();
            oneup_align_transform(pl, design, point, s1 != s2, &align);
        }
        first = false;
        zitemtree* taken = section_take_line(l1, line);
        if (!taken) continue;
        if (old) {
            old->use_count--;
            if (old->use_count <= 0) {
                if (!renamed) {
                    char oldname[DOC_NAME_LEN];
                    std::memcpy(oldname, old->name, DOC_NAME_LEN);
                    oldname[DOC_NAME_LEN - 1] = '\0';
                    layout_design_rename(oldname, design->name);
                    renamed = true;
                }
                pl->doc = nullptr;
                doc_free(old);
            }
        }
        pl->doc = design;
        design->use_count++;
        if (point >= 0 && !split) {
            ztransform_tag p;
            xform_compose(align, pl->xform, &p);
            pl->xform = p;
        }
        placement_extent_set(taken);
        itemtree_insert(taken, l1);
        change_note_new_node_range(doc, l1, line, line);
    }
    if (split && fresh && design->use_count <= 0 && !design->root) doc_free(design);
    layout_release_run_fixed(doc);
}

void layout_cmd_vdist(zdoc_tag* doc)
{
    if (!opt_given(KW_SECTION)) {
        msgcode_set("USNNOT");
        return;
    }
    zitemref other{};
    opt_section_by_path_up(opt_first_text(KW_SECTION), &other);
    if (!msgcode_ok()) return;
    zview_tag* view = current_view_get();
    zitemtree* cur = view ? view->cur.section : doc->pos.section;
    if (!other.section || !cur) {
        msgcode_set("USNNOT");
        return;
    }
    float unit = doc_unit_factor();
    float distance = static_cast<float>(outlines_vertical_gap(doc, cur, other.section, false)) / unit;
    if (opt_given(KW_VARIABLE)) {
        vars_declare_listed(doc);
        if (msgcode_ok() && zstate->stmt_name_count >= 1)
            var_set_real_packed(doc, &zstate->stmt_names[1], true, distance);
    } else {
        console_write_text("Vertical distance =");
        console_write_real(distance, unit);
        console_end_line();
    }
}
