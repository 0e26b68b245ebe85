// Labels and glue areas of a folded design. Labels are found by scanning the
// flat design from its root; a path that does not fit the label buffer gives
// no label rather than a cut one.

#include "kernel/fold3d/glue_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/congruent.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/core/textchain.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_areas.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"

namespace {

// Ties labels and glue areas to the faces of a folded design. For labels, folddesign_labels_write
// copies the first face's cut lines, lets chain_lines_to_arcs merge polygon runs, maps the middles
// of the longest ones back into the flat design, scans there for the nearest line and formats its
// section path and line number. For glue areas, glue_areas_attach finds the holding face and
// stores it before asking for the hinge fold, because that search compares folds with area->face.
// Both store their results in the zfolddesign passed in.
constexpr size_t LABEL_PATH_MAX = 255;

}  // namespace

zitem* label_item(const char* text)
{
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    textblk_set(&item_as_text(t)->text, text, static_cast<int>(std::strlen(text)));
    return t;
}

bool fold_label_format(const zitemtree* root, const zitemtree* section, int line, char* out, size_t cap)
{
    return fold_label_format_in("", root, section, line, out, cap);
}

bool fold_label_format_in(const char* outer, const zitemtree* root, const zitemtree* section, int line, char* out,
                          size_t cap)
{
    // Cleared before the first early return, so a false result leaves an empty string. With cap 0
    // nothing is written to out at all.
    if (cap > 0)
        out[0] = 0;
    char path[LABEL_PATH_MAX + 2] = {};
    int len = 0;
    if (section && section != root) {
        if (section_rel_path(root, section, path, &len, static_cast<int>(sizeof path - 1)) < 0)
            return false;
        // A length of 256 is the last valid index of path, so anything above it would put the
        // terminator outside the buffer.
        if (len < 0 || static_cast<size_t>(len) > sizeof path - 1)
            return false;
        path[len] = 0;
    }
    const char* p = path[0] == ':' ? path + 1 : path;
    // len still counts a leading colon that p has skipped, so the limit applies to the path as it
    // was delivered.
    if (len > static_cast<int>(LABEL_PATH_MAX))
        return false;
    std::string full = outer ? outer : "";
    // The separator goes in only when both sides have text; otherwise a label could start or end
    // its path with a stray colon.
    if (!full.empty() && *p)
        full += ':';
    full += p;
    if (full.size() > LABEL_PATH_MAX)
        return false;
    int n = std::snprintf(out, cap, "(%s,%4.2f)", full.c_str(), line / 100.0);
    // snprintf returns the length it needed. A value equal to cap already means the last character
    // was lost to the terminator, so the cut text is wiped.
    if (n < 0 || static_cast<size_t>(n) >= cap) {
        if (cap > 0)
            out[0] = 0;
        return false;
    }
    return true;
}

zfold* glue_area_hinge_fold(zfolddesign* design, zgluearea* area)
{
    zfold* best = nullptr;
    // Starting below zero lets even a fold of zero span become the candidate.
    float bl = -1.0f;
    for (zfold* f = design->folds; f; f = f->next) {
        if (f->face1 != area->face && f->face2 != area->face)
            continue;
        float l = point_dist(f->end1.x, f->end1.y, f->end2.x, f->end2.y);
        if (l > bl) {
            bl = l;
            best = f;
        }
    }
    if (!best)
        return nullptr;
    // Needs a second pass because the longest span is known only after the first. With a longest
    // of 10, another fold of 7 is accepted but one of 9 makes the hinge ambiguous and gives null,
    // as do two folds of equal nonzero span.
    for (zfold* f = design->folds; f; f = f->next)
        if (f != best && (f->face1 == area->face || f->face2 == area->face) &&
            point_dist(f->end1.x, f->end1.y, f->end2.x, f->end2.y) > 0.8f * bl)
            return nullptr;
    return best;
}

// Takes over the whole chain: each area ends up in the design's list or is freed, so the caller
// must not use its chain pointer afterwards.
void glue_areas_attach(zdoc_tag* ws, zgluearea* chain, zfolddesign* design)
{
    zgluearea* kept = nullptr;
    while (chain) {
        zgluearea* g = chain;
        chain = g->next;
        // Unlinked before it is freed or appended, so neither call can reach the areas still
        // waiting in the chain.
        g->next = nullptr;
        zface* holder = nullptr;
        for (zface* f = design->faces; f; f = f->next)
            if (f->tree && itemtree_locate_point_tol(&g->interior_point, f->tree, geom_tol) == 1)
                holder = f;
        if (!holder) {
            glue_area_free(&g);
            continue;
        }
        face_glue_area_append(g, holder);
        g->face = holder;
        g->design = design;
        g->hinge = glue_area_hinge_fold(design, g);
        // Runs after face, design and hinge are filled in, so the strip build gets an area with
        // those fields ready.
        if (g->kind == 2)
            glue_area_strip_build(ws, g);
        glue_area_append(g, &kept);
    }
    design->glue_areas = kept;
    // The flag is set and the refresh hook runs even when no area was kept.
    if (ws && ws->fold) {
        ws->fold->glue_attached = 1;
        if (fold_build_hooks.mechanisms_refresh)
            fold_build_hooks.mechanisms_refresh(ws);
    }
}

namespace {

// A negative radius marks a straight segment here; a null item counts as not straight.
bool straight_line(const zitem* it)
{
    return it && it->kind == TLINE && item_as_line(const_cast<zitem*>(it))->seg.radius < 0;
}

const zgeomline_tag& seg_of(const zitem* it)
{
    return item_as_line(const_cast<zitem*>(it))->seg;
}

// Direction matters: two lines that meet start to start or end to end do not join.
bool joins(const zitem* a, const zitem* b)
{
    return point_same(&seg_of(a).end, &seg_of(b).start);
}

// Unit direction of a straight line.
zcoord_tag line_dir(const zitem* it)
{
    const zgeomline_tag& s = seg_of(it);
    // A length of zero would divide by zero. With 1 in its place, coincident ends give a zero
    // vector, whose dot product fails both turn limits.
    const float l = s.length > 0 ? s.length : 1.0f;
    return zcoord_tag{(s.end.x - s.start.x) / l, (s.end.y - s.start.y) / l};
}

// Distance of a point from the circle of an arc (from the line for a line).
float arc_distance(const zgeomline_tag& arc, const zcoord_tag& p)
{
    // The cross product over the length is the distance to the unbounded line: from (0,0)-(10,0),
    // the point (3,2) gives |3*0 - 2*10| / 10 = 2. A segment without length falls back to the
    // distance from its start.
    if (arc.radius < 0) {
        const float dx = arc.end.x - arc.start.x, dy = arc.end.y - arc.start.y;
        const float l = std::hypot(dx, dy);
        return l > 0 ? std::fabs((p.x - arc.start.x) * dy - (p.y - arc.start.y) * dx) / l
                     : std::hypot(p.x - arc.start.x, p.y - arc.start.y);
    }
    return std::fabs(std::hypot(p.x - arc.centre.x, p.y - arc.centre.y) - arc.radius);
}

}  // namespace

void chain_lines_to_arcs(zitem** list, float tol, float max_length)
{
    if (!list)
        return;
    for (zitem* a = *list; a && a->link;) {
        zitem* b = a->link;
        const float la = straight_line(a) ? seg_of(a).length : 0.0f;
        // The limits allow a turn of about 37 degrees for types 1 and 261 and about 14 degrees for
        // the rest, so a twelve-sided polygon, turning 30 degrees, qualifies only in the first
        // group.
        const float limit = a->type == 1 || a->type == 261 ? 0.8f : 0.97f;
        const bool pair = straight_line(a) && straight_line(b) && a->type == b->type && la < max_length &&
                          seg_of(b).length < max_length && std::fabs(la - seg_of(b).length) <= 0.005f && joins(a, b) &&
                          vec_dot(line_dir(a), line_dir(b)) > limit;
        if (!pair) {
            a = b;
            continue;
        }
        std::vector<zitem*> run{a, b};
        // Each further line is compared with the first one's length, so small differences cannot
        // add up along the run. Turn angles are not tested again here; the fit below decides.
        for (zitem* c = b->link; c && straight_line(c) && c->type == a->type &&
                                 std::fabs(seg_of(c).length - la) <= 0.01f && joins(run.back(), c);
             c = c->link)
            run.push_back(c);
        const size_t n = run.size();
        const zcoord_tag s = seg_of(run.front()).start, e = seg_of(run.back()).end;
        // The end of the middle line (of two middle lines, the first: the
        // run's middle point).
        const zcoord_tag m = seg_of(run[(n - 1) / 2]).end;
        zgeomline_tag arc{};
        seg_arc_3points(&s, &m, &e, &arc);
        bool fits = arc.radius > 0;
        // Line middles are tested as well as joints because a chord strays furthest from its
        // circle there. On radius 50 a chord of 10 is off by about 0.25 and fails a tolerance of
        // 0.15, while one of 6 is off by about 0.09 and passes.
        for (size_t k = 0; k < n && fits; k++) {
            const zgeomline_tag& g = seg_of(run[k]);
            const zcoord_tag mid{0.5f * (g.start.x + g.end.x), 0.5f * (g.start.y + g.end.y)};
            fits = arc_distance(arc, g.end) <= tol && arc_distance(arc, mid) <= tol;
        }
        if (!fits) {
            // Advances by one line only, so a shorter run starting at the next line still gets its
            // chance.
            a = b;
            continue;
        }
        // The run's first line becomes the arc; the others go.
        zitem* after = run.back()->link;
        // The run's tail is cut first, or freeing the surplus lines would take the rest of the
        // list with them. The first line keeps its place, so *list and any link to it stay valid.
        run.back()->link = nullptr;
        zitem* rest = a->link;
        a->link = after;
        itemlist_free(&rest);
        item_as_line(a)->seg = arc;
        a = after;
    }
}

void folddesign_labels_write(zdoc_tag* ws, zdoc_tag* doc, int32_t ignored, const ztransform_tag* xform,
                             zfolddesign* design)
{
    (void)ws;
    (void)ignored;
    if (!design->faces || !doc || !doc->root)
        return;
    // The cut lines of the first face, with arcs drawn as polygons made whole
    // so that a round edge counts by its full length.
    zitem* own = nullptr;
    // Works on copies because the arc merging overwrites and frees items, which must not happen to
    // the face's own outline.
    for (zitem* it = design->faces->outline; it; it = it->link)
        if (it->type == 1 && (it->kind == TLINE || it->kind == TBEZIER)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&own, c);
        }
    chain_lines_to_arcs(&own, 0.15f, 15.0f);
    // Borrowed pointers into own: sorting and trimming the vector leaves the list intact, and own
    // still frees every copy.
    std::vector<zitem*> cuts;
    for (zitem* it = own; it; it = it->link)
        cuts.push_back(it);
    // A stable sort keeps lines of equal length in outline order, so the choice of five does not
    // vary between runs.
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const zitem* a, const zitem* b) { return item_length(a) > item_length(b); });
    if (cuts.size() > 5)
        cuts.resize(5);
    ztransform_tag inv = xform_identity;
    if (xform)
        xform_invert(*xform, &inv);
    struct zprobe {
        zcoord_tag p;
        float best = 1e10f;
        const zitem* item = nullptr;
        zitemtree* section = nullptr;
        int line = 0;
    };
    std::vector<zprobe> probes;
    zsize_tag box;
    extent_init(&box);
    for (zitem* it : cuts) {
        zcoord_tag m;
        item_mid_point(it, &m);
        zprobe pr;
        xform_apply_point(m.x, m.y, &inv, &pr.p);
        extent_add_point(&pr.p, &box);
        probes.push_back(pr);
    }
    if (probes.empty()) {
        itemlist_free(&own);
        return;
    }
    // A single probe gives a box without area; growing it lets lines slightly beside the probes
    // overlap.
    extent_grow(&box, 0.1f, &box);
    // Line type 1 in the sections the current print item prints on and the
    // mate sections.
    zseldata filter;
    filter_init(&filter);
    filter.criteria = range_list_parse("1", CK_TYPE);
    filter_add_print_item(doc, &filter);
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, &filter, 1, xform_identity, 0, &scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (it && (it->kind == TSECTION || it->kind == TNULL)) {
            item_free(&it);
            continue;
        }
        if (!it || (it->kind != TLINE && it->kind != TBEZIER) || it->type != 1)
            continue;
        zsize_tag ib;
        item_extent(it, &ib);
        if (!extent_overlap(&ib, &box))
            continue;
        for (zprobe& pr : probes) {
            float d;
            bool straight = it->kind == TLINE && item_as_line(it)->seg.radius <= 0;
            // Straight lines are compared middle to middle, so a line merely passing through the
            // probe does not match: for a cut from 0 to 100, a design line from 0 to 120 is 10
            // away.
            if (straight) {
                zcoord_tag m;
                item_mid_point(it, &m);
                d = point_dist(m.x, m.y, pr.p.x, pr.p.y);
            } else {
                d = item_abs_dist(&pr.p, it);
            }
            // On equal distances the line scanned first stays. Section and line number are taken
            // now, while the scan still stands on this item.
            if (d < pr.best) {
                pr.best = d;
                pr.item = it;
                scan_section(scan, &pr.section);
                pr.line = it->line;
            }
        }
    }
    scan_end(&scan);
    criteria_release(&filter.criteria);
    msgcode_clear();
    for (size_t k = 0; k < probes.size(); k++) {
        const zprobe& pr = probes[k];
        if (pr.best >= 0.2f || !pr.item)
            continue;
        bool earlier = false;
        for (size_t j = 0; j < k; j++)
            earlier = earlier || probes[j].item == pr.item;
        if (earlier)
            continue;
        // The 40 extra bytes cover brackets, comma, number and terminator, at most 16 for a 32-bit
        // line number, so a path within the limit fits.
        char text[LABEL_PATH_MAX + 40];
        if (fold_label_format(doc->root, pr.section, pr.line, text, sizeof text))
            itemlist_append(&design->labels, label_item(text));
    }
    itemlist_free(&own);
}
