// The fold set-up from a flat design: board, preparation, regions, one build
// per region, and the finish of the new designs. A failed set-up leaves no
// new design in the model.

#include "kernel/fold3d/fold_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/board.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/board_colours.h"
#include "kernel/fold3d/board_flutes.h"
#include "kernel/fold3d/base_faces.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/curved_folds.h"
#include "kernel/fold3d/curved_place.h"
#include "kernel/fold3d/curved_rulings.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_prepare.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_regions.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/model/itemref.h"

namespace {

constexpr float INCH = 25.4f;
constexpr float CALIPER_MIN = 0.1f;
constexpr int REGION_PRINT_LINE = 29999;
constexpr int REGION_BACKPRINT_LINE = 30000;
constexpr int16_t REGION_PRINT_CLASS = 8;
constexpr int16_t REGION_BACKPRINT_CLASS = 17;
constexpr float AMBIENT_SCALE = 0.3f;
// Build statuses from this one on (13 and 14) add the region's lines of
// MARKED_LINE_TYPE to the problem lines.
constexpr int32_t FOLD_BUILD_COPY_MARKED = 8;
constexpr int16_t MARKED_LINE_TYPE = 100;

bool real_var(zdoc_tag* doc, const char* name, float* value)
{
    if (var_get_real(doc, name, value))
        return true;
    msgcode_clear();
    return false;
}

void text_var(zdoc_tag* doc, const char* name, char* out, size_t cap)
{
    char buf[4097] = {};
    if (!var_get_string(doc, name, buf))
        msgcode_clear();
    std::snprintf(out, cap, "%s", buf);
}

bool face_line_type(int16_t t)
{
    return (t >= 1 && t <= 6) || t == 8 || t == 9 || t == 15 || t == 108 || t == 109 || t == 206 || t == 223 ||
           t == 224 || (t >= 251 && t <= 256) || t == 261;
}

// The surface colour of colour-table entry n (mod 1000) of the workspace.
void surface_from_table(zdoc_tag* ws, int n, zsurfacecolour* s)
{
    float c = 0, m = 0, y = 0, k = 0;
    colour_table_read(ws, false, n % 1000, &c, &m, &y, &k, nullptr);
    msgcode_clear();
    s->colour = cmyk_to_rgb(c, m, y, k);
    s->ambient = rgb_scale(s->colour, AMBIENT_SCALE);
    s->specular = 0;
    s->emission = 0;
}

// Visits every item below the node in line order, leaving the items' links
// alone (the tree's owner may have them threaded).
template <class F>
void tree_items_each(const zitemtree* n, F&& visit)
{
    while (n) {
        if (n->item) {
            visit(n->item);
            return;
        }
        tree_items_each(n->left, visit);
        n = n->right;
    }
}

double distance_to(const zitem* it, const zcoord_tag& p)
{
    zcoord_tag foot;
    float along = 0, d = 0;
    item_nearest_point(&p, it, &foot, &along, &d);
    return d;
}

void release_region_section(zdoc_tag* ws, zitemtree** section)
{
    if (ws->fold && *section == ws->fold->unfolded_section)
        *section = nullptr;
    else
        itemtree_free(section);
}

// A curved face of the new design could not be divided, ruled or placed, so
// its curved creases cannot fold (the crease paths of a curved fold get no
// vertices of their own, so a face bent by a curved crease cannot be placed
// yet). Folding such a design would leave the faces beside the crease apart,
// so the build is not reported as done: it fails as a region with curved
// creases that cannot fold does, with the curved creases of the failing face
// (of the whole design when none borders it) among the problem lines. The
// caller drops the design with the conversion, and the failure mark, which
// names one of its faces, goes with it.
void curved_failure_report(zdoc_tag* ws, zfolddesign* d, int32_t* status, zitem** problems)
{
    const zface* failed = ws->fold->fail_fold;
    ws->fold->fail_fold = nullptr;
    *status = FOLD_BUILD_CURVED;
    for (const bool of_face : {true, false}) {
        zitem* lines = nullptr;
        for (const zfold* f = d->folds; f; f = f->next)
            if (f->edge_kind == 2 && f->line_item && (!of_face || f->face1 == failed || f->face2 == failed))
                itemlist_concat(itemlist_copy(f->line_item), &lines);
        if (lines) {
            itemlist_concat(lines, problems);
            return;
        }
    }
}

// Builds one folded design from a region; null (and the status) on failure.
// A design whose curved faces cannot be placed is returned with status 13
// for the caller to drop with the rest of the conversion.
zfolddesign* folddesign_build(zdoc_tag* ws, zdoc_tag* flat, zfoldregion* region, int16_t design_no,
                              bool skip_face_sections, const zboardvalues& bv, const ztransform_tag& t, int32_t mode,
                              const zgaprec* gap, zitem* type14, zitem* tears, zcontour* contours,
                              const zitem* profile, int32_t profile_colour, int32_t* status, zitem** problems)
{
    *status = 0;
    zfoldmodel* model = ws->fold;
    if (!model->designs) {
        // A model without designs starts afresh: its old chain (sections
        // kept) and the section it knew as "UNFOLDED" are let go; placing
        // the first design's sections finds that section again.
        folddesignlist_free(&model->designs, 0);
        model->designs = nullptr;
        model->unfolded_section = nullptr;
        model->ndesigns = 0;
        // A failure of an earlier conversion names a face that is gone.
        model->fail_fold = nullptr;
    }
    zfolddesign* d = folddesign_new();
    foldmodel_design_append(ws, d);
    d->design_no = design_no;
    std::snprintf(d->source_name, sizeof d->source_name, "%s", flat->name);
    board_default_colours(bv.flute, d);
    d->caliper = bv.caliper;
    d->liner_caliper = bv.il_depth;
    d->has_flute = bv.flute[0] ? 1 : 0;

    int16_t oc = 0, ic = 0;
    zitem* curved = nullptr;
    zitem* extra = nullptr;
    *status = fold_build_model(ws, flat, design_no, region->section, skip_face_sections ? 1 : 0, type14, tears,
                               contours, d, &t, mode, gap, &oc, &ic, &curved, &extra);
    board_read_colours(flat, d);
    if (oc > 0)
        surface_from_table(ws, oc, &d->outside_colour);
    if (ic > 0)
        surface_from_table(ws, ic, &d->inside_colour);
    if (!curved) {
        if (!d->faces)
            *status = FOLD_BUILD_NO_FACE;
        else if (*status == 0) {
            design_sections_place(ws, d, region->section);
            d->source_doc = flat;
            d->profile_items = itemlist_copy(profile);
            d->profile_colour = profile_colour;
            d->has_profile = profile ? 1 : 0;
        }
    }
    if (*status > 0) {
        // A design whose build failed is detached and released as well:
        // nothing else holds it once it has left the chain, so leaving it
        // detached would lose the record and everything it owns.
        foldmodel_design_detach(ws, d);
        if (*status == FOLD_BUILD_CURVED) {
            itemlist_concat(curved, problems);
            curved = nullptr;
        }
        // A design that could not fold or was too complex shows the
        // region's lines of type 100 among the problem lines as well.
        if (*status >= FOLD_BUILD_COPY_MARKED)
            section_lines_of_type_copy(region->section, MARKED_LINE_TYPE, problems);
        itemlist_free(&curved);
        itemlist_free(&extra);
        folddesign_build_release(&d);
        foldmodel_count_designs(ws);
        release_region_section(ws, &region->section);
        return nullptr;
    }
    itemlist_free(&curved);
    itemlist_concat(extra, problems);
    release_region_section(ws, &region->section);
    folddesign_read_fold_vars(ws, flat, d, d);
    folds_share_face_pair_angle(d);
    fold_read_bends(ws, flat, d, d);
    // Faces bent by curved folds or by their bend parameters get their strips.
    const bool failed_before = foldmodel_failed(ws);
    folddesign_curved_refresh(ws, d);
    folddesign_bend_curved_folds(ws, d);
    if (!foldmodel_failed(ws)) folddesign_curved_faces_rebuild(ws, d);
    if (!failed_before && foldmodel_failed(ws))
        curved_failure_report(ws, d, status, problems);
    return d;
}

}  // namespace

void board_values_read(zdoc_tag* flat, zboardvalues* out)
{
    *out = zboardvalues{};
    char uni[4097] = {};
    if (!var_get_string(flat, "UNI$", uni))
        msgcode_clear();
    const float u = uni[0] == 'I' ? INCH : 1.0f;
    float cal = 0;
    real_var(flat, "CAL", &cal);
    out->caliper = std::max(cal * u, CALIPER_MIN);
    float il = 0;
    out->il_depth = real_var(flat, "IL", &il) ? std::min(il * u, out->caliper) : 0.5f * out->caliper;
    float grain = 0;
    if (!real_var(flat, "GRAIN", &grain))
        grain = 2;
    // Truncated to 16 bits without a sign: a negative or too large value
    // wraps round (-1 gives 65535, kept as the same 16 bits), never
    // converted out of range.
    const int64_t whole = std::fabs(grain) < 2.0e9f ? static_cast<int64_t>(std::trunc(grain)) : 0;
    out->grain = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFFu));
    text_var(flat, "FLU$", out->flute, sizeof out->flute);
    text_var(flat, "BDD$", out->board_name, sizeof out->board_name);
}

void problems_on_kind14_drop(zdoc_tag* doc, const zitem* type14, int32_t* status, zitem** problems)
{
    if (!type14 || !*problems)
        return;
    for (zitem* it = *problems; it;) {
        zitem* next = it->link;
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        bool closed = false;
        for (const zitem* n = type14; n && !closed; n = n->link) {
            const zruletype* rt = rule_type_find(doc, n->type);
            msgcode_clear();
            if (!rt || rt->kind != RTK_NOTCH)
                continue;
            const double reach = std::fabs(rt->width) + 0.005;
            const double da = distance_to(n, a), db = distance_to(n, b);
            closed = (da <= 0.005 && db <= reach) || (db <= 0.005 && da <= reach);
        }
        if (closed) {
            itemlist_unlink(it, problems);
            item_free(&it);
        }
        it = next;
    }
    if (!*problems)
        *status = 0;
}

bool side_mirror_transform(zdoc_tag* doc, ztransform_tag* out)
{
    *out = xform_identity;
    float side = 0;
    if (!doc || !real_var(doc, "SIDE", &side) || !(side < 0))
        return false;
    out->a = -1.0f;
    return true;
}

zitem* fold_all_lines_of_face(zitemtree* section)
{
    if (!section)
        return nullptr;
    zseldata filter;
    filter_init(&filter);
    filter_from_texts("0..2,19,100..", "1..6,8..9,15,108,109,206,223,224,251..256,261", &filter);
    zitemref ref;
    itemref_init_cur(section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, &filter, 0, xform_identity, 1, &scan);
    zitem* keep = nullptr;
    zitem* tail = nullptr;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item)
            continue;
        if ((item->kind == TLINE || item->kind == TBEZIER) && face_line_type(item->type))
            itemlist_append_tail(item, &keep, &tail);
        else
            item_free(&item);
    }
    criteria_release(&filter.criteria);
    return keep;
}

void section_lines_of_type_copy(zitemtree* section, int16_t type, zitem** list)
{
    if (!section)
        return;
    zitem* copies = nullptr;
    zitem* tail = nullptr;
    tree_items_each(section, [&](const zitem* it) {
        if ((it->kind == TLINE || it->kind == TBEZIER) && it->type == type) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append_tail(c, &copies, &tail);
        }
    });
    itemlist_concat(copies, list);
}

void fold_orders_make_unique(zdoc_tag* ws)
{
    if (!ws || !ws->fold)
        return;
    for (zfolddesign* d = ws->fold->designs; d; d = d->next) {
        int m = 0;
        for (zfold* f = d->fold_work; f; f = f->work_next)
            if (f->hinge_state == 0)
                m = std::max<int>(m, f->order);
        for (zfold* f = d->fold_work; f; f = f->work_next)
            if (f->hinge_state == 0 && f->order <= 0)
                f->order = static_cast<int16_t>(++m);
        std::vector<int16_t> used;
        for (zfold* f = d->fold_work; f; f = f->work_next) {
            if (f->hinge_state != 0)
                continue;
            if (std::find(used.begin(), used.end(), f->order) != used.end())
                f->order = static_cast<int16_t>(++m);
            used.push_back(f->order);
        }
    }
}

void folddesigns_set_sources(zdoc_tag* ws)
{
    if (!ws || !ws->fold)
        return;
    int count = 0;
    for (zfolddesign* d = ws->fold->designs; d; d = d->next) {
        count++;
        if (d->use_base_transform)
            continue;
        if (!d->source_design || (d->source_design != d && d->source_design->source_design != d->source_design)) {
            d->source_design = d;
            d->position = count;
        }
    }
}

void folddesigns_turn_over(zfolddesign* first)
{
    auto turn = [](ztransform3d* m) {
        for (zcoord3* v : {&m->X, &m->Y, &m->Z, &m->T}) {
            v->x = -v->x;
            v->z = -v->z;
        }
    };
    for (zfolddesign* d = first; d; d = d->next) {
        for (zface* f = d->faces; f; f = f->next)
            turn(&f->frame);
        if (d->base_face)
            d->frame = d->base_face->frame;
    }
}

int folddesign_read_fold_vars(zdoc_tag* ws, zdoc_tag* vars, zfolddesign* first, zfolddesign* design)
{
    if (!vars || !design)
        return 0;
    const bool anim = var_exists(vars, "ANIM.");
    msgcode_clear();
    // A design read on its own (first is the design) would count as number
    // 1 by its position and read the first design's "FOLDA." variables,
    // whatever design the fold set-up made it from: it reads those of its
    // own number instead, the family under which they were written.
    int design_no = design->design_no;
    if (first && first != design) {
        int pa = 0, pb = 0, k = 0;
        for (zfolddesign* d = ws && ws->fold ? ws->fold->designs : nullptr; d; d = d->next) {
            k++;
            if (d == first)
                pa = k;
            if (d == design)
                pb = k;
        }
        design_no = pb - pa + 1;
    }
    char prefix[FOLD_PREFIX_LEN];
    foldangle_prefix(design_no, prefix);
    float v = 0;
    if (anim && real_var(vars, (std::string(prefix) + "NFOLDS").c_str(), &v))
        design->invisible = real_var(vars, (std::string(prefix) + "INVIS").c_str(), &v) && v > 0 ? 1 : 0;
    const int n = foldangle_nfolds(vars, design_no);
    if (n <= 0 || design->invisible)
        return n;
    int result = n;
    bool read = false;
    for (zfold* f = design->folds; f; f = f->next) {
        if (!f->name)
            continue;
        const size_t len = std::strlen(f->name);
        if (len > static_cast<size_t>(FOLD_NAME_MAX))
            continue;
        zfoldentry e{};
        const bool found = foldangle_vars_find(vars, design_no, n, f->name, static_cast<int16_t>(len), &e);
        result = found ? 1 : 0;
        read = true;
        if (!found)
            continue;
        f->bend_angle = e.angle;
        f->angle_f = e.f;
        f->angle_s = e.s;
        f->order = e.order;
    }
    return read ? result : n;
}

zfolddesign* fold_convert_to_3d(zdoc_tag* ws, zdoc_tag* flat, int design_no, bool collect, int32_t mode,
                                bool skip_face_sections, const zgaprec* gap, int32_t* status, zitem** problems,
                                zitem** second, zitem** third, int32_t* incomplete)
{
    *status = 0;
    *incomplete = 0;
    itemlist_free(problems);
    if (!ws || !ws->fold || !flat || !flat->root) {
        *status = FOLD_SETUP_NO_REGION;
        return nullptr;
    }
    foldmodel_drop_last_conversion(ws);
    zboardvalues bv;
    board_values_read(flat, &bv);
    zboard board;
    board_read_layers(flat, &board);
    ztransform_tag m;
    const bool mirrored = side_mirror_transform(flat, &m);

    ztransform_tag shift;
    zitem* type14 = nullptr;
    zitem* profile = nullptr;
    int32_t profile_colour = 0;
    zitem* tears = nullptr;
    zcontour* contours = nullptr;
    zitemtree* work = fold_prepare_design(flat, ws, design_no, gap, m, collect, problems, &shift, &type14, &profile,
                                          &profile_colour, &tears, &contours);
    ztransform_tag t, ti;
    xform_compose(m, shift, &t);
    xform_invert(t, &ti);
    if (work)
        itemtree_remove_doubles(work, work, 0.005f);
    msgcode_clear();

    // The work section keeps the look of the flat design's colours, fonts
    // and rule types under the workspace's own codes.
    if (!ws->fold->designs)
        types_group_define(ws);
    if (work) {
        zitemref ref;
        itemref_init(ws, work, &ref);
        ruletypes_merge(flat, 1, &ref);
    }
    msgcode_clear();

    itemlist_free(&fold_globals.design_lines);
    zfoldregion* regions = work ? fold_regions_build(ws, flat, &work, t, mode, gap, status, problems) : nullptr;
    itemtree_free(&work);

    if (*status == FOLD_REGIONS_LEFTOVER && *problems && type14)
        problems_on_kind14_drop(ws, type14, status, problems);

    zfolddesign* first = nullptr;
    int made = 0;
    const bool had_designs = ws->fold->designs != nullptr;
    if (*status == 0 && !regions)
        *status = FOLD_SETUP_NO_REGION;
    if (*status == 0) {
        for (zfoldregion* r = regions; r; r = r->next) {
            itemlist_concat(fold_all_lines_of_face(r->section), &fold_globals.design_lines);
            // The graphics of a region of a design that fell into several
            // hang under its section, where the faces find them.
            if (r->section && r->print) {
                section_name_insert(r->print, "PRINT", REGION_PRINT_LINE, r->section);
                r->print->header->sclass = REGION_PRINT_CLASS;
                r->print = nullptr;
            }
            if (r->section && r->backprint) {
                section_name_insert(r->backprint, "BACKPRINT", REGION_BACKPRINT_LINE, r->section);
                r->backprint->header->sclass = REGION_BACKPRINT_CLASS;
                r->backprint = nullptr;
            }
            int32_t st = 0;
            zfolddesign* d = folddesign_build(ws, flat, r, r->design_no > 0 ? r->design_no : 1,
                                              skip_face_sections, bv, t, mode, gap, type14, tears, contours, profile,
                                              profile_colour, &st,
                                              problems);
            if (*status == 0)
                *status = st;
            if (d) {
                d->label_design_no = r->design_no;
                made++;
                if (!first)
                    first = d;
            }
        }
    }
    fold_regions_free(&regions);
    // The designs cut into tear-away pieces get their set numbers and the
    // designs of their pieces.
    if (contours && *status == 0 && first && fold_build_hooks.tearaway_number)
        fold_build_hooks.tearaway_number(ws, flat, had_designs, first);
    itemlist_free(&type14);
    itemlist_free(&tears);
    contourlist_free(&contours);
    itemlist_free(&profile);
    // The fold labels and the labelled lines stay with the fold model after
    // the set-up rather than being freed here: the folds just built point at
    // the labelled lines (their `label_line`), and naming folds from labels
    // later reads the labels. The next preparation replaces both.

    if (*status > 0 && first) {
        fold_globals.last_designs = first;
        foldmodel_drop_last_conversion(ws);
        first = nullptr;
        made = 0;
    }
    if (first) {
        // Creases do not make a conversion incomplete (the region build
        // passes them over unmarked), so a design seen from its back turns
        // over here; the flag is only set below, for designs without
        // label numbers.
        if (mirrored && *incomplete == 0)
            folddesigns_turn_over(first);
        for (zfolddesign* d = first; d; d = d->next) {
            d->caliper = bv.caliper;
            d->liner_caliper = bv.il_depth;
            d->grain = bv.grain;
            std::memcpy(d->flute, bv.flute, sizeof d->flute);
            d->has_flute = bv.flute[0] ? 1 : 0;
            std::memcpy(d->board_name, bv.board_name, sizeof d->board_name);
            d->board = board;
            board_flute_geometry(d);
        }
        folddesigns_set_sources(ws);
        fold_orders_make_unique(ws);
        if (made == 1)
            std::snprintf(first->source_name, sizeof first->source_name, "%s", flat->name);
        folddesigns_set_sources(ws);
        for (zfolddesign* d = first; d; d = d->next) {
            int pos = 0, k = 0;
            for (zfolddesign* e = ws->fold->designs; e; e = e->next) {
                k++;
                if (e == d)
                    pos = k;
            }
            d->position = pos;
        }
        foldmodel_count_designs(ws);
    }
    fold_globals.last_designs = first;
    fold_globals.setup_designs = first;

    if (!second) {
        itemlist_free(problems);
    } else {
        // The problem lines lie in the work section's frame, mirrored and
        // recentred alike whatever the status; the whole inverse puts them
        // back in their place on the flat design (the mirror alone would
        // leave the lines of a recentred design off by the shift).
        itemlist_transform(&ti, *problems);
        for (int16_t want : {2, 4, 3}) {
            zitem** to = want == 3 ? third : second;
            for (zitem* it = *problems; it;) {
                zitem* next = it->link;
                if (it->type == want && to) {
                    itemlist_unlink(it, problems);
                    itemlist_append(to, it);
                }
                it = next;
            }
        }
    }
    if (made > 1 && *incomplete == 0) {
        int labelled = 0;
        for (zfolddesign* d = first; d; d = d->next)
            if (d->label_design_no > 0)
                labelled++;
        if (labelled < made)
            *incomplete = 1;
    }
    return first;
}
