// Tidying of a design's dimensions for output drawings.

#include "kernel/draw/dim_arrange.h"

#include <algorithm>
#include <cmath>

#include "kernel/draw/explode_cache.h"
#include "kernel/draw/item_explode.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"

namespace {

// Points and spans closer than this are the same.
constexpr float CHAIN_TOL = 0.005f;
// Geometry items are looked at when their boxes come this close.
constexpr float GEOM_NEAR = 0.005f;

} // namespace

// Gives the number of steps one unit is divided into for rounding: 1000 for three decimals, 16 or
// 20 for inch fractions, 0 for no rounding at all. For an inch value a positive rounding field
// wins over both the fraction letters and the decimals.
int16_t dim_value_unit_divisor(const zdoc_tag* doc, const zdimitem* d)
{
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    // Bit 0 of the unit type means inch. Type 0 follows the document, whose unit factor is above 1
    // for inch; any other even type is not inch, whatever the document says.
    const bool inch = (d->unit_type & 1) != 0 || (d->unit_type == 0 && doc != nullptr && doc->unit > 1.0f);
    if (inch) {
        if (d->rounding > 0)
            return d->rounding;
        if (letter == '`' || letter == '\'')
            return static_cast<int16_t>(zdispfmt != nullptr && zdispfmt->fraction_mode != 0 ? 20 : 16);
    }
    // Four decimals give 10000, the largest power of ten an int16_t holds; a fifth would overflow
    // the product below.
    if (decimals > 4)
        return 0;
    int16_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit = static_cast<int16_t>(unit * 10);
    return unit;
}

// The value as rounded for display, still in the dimension's own unit. Twentieths have a rounding
// routine of their own; a divisor of 0 passes the value through unchanged.
float dim_value_rounded(const zdoc_tag* doc, const zdimitem* d)
{
    const int16_t unit = dim_value_unit_divisor(doc, d);
    double v = d->value;
    if (unit == 20)
        return static_cast<float>(numfmt_round_twentieths(v));
    if (unit > 0)
        value_round_to(unit, &v);
    return static_cast<float>(v);
}

// ---- Overrides

// Unit type 1 and the lower-case flag cleared, as the output expects; the
// other fields are set to plain defaults too (D with 2 and 3 decimals, no
// rounding, not active) rather than left as they were, so that a record the
// caller has not filled holds no stray values.
void dim_style_defaults_init(zdimoverrides* ov)
{
    *ov = zdimoverrides{};
    ov->unit_type = 1;
    ov->letter = 'D';
    ov->mm_decimals = 2;
    ov->inch_decimals = 3;
    ov->lower = 0;
}

// Gives the dimension the unit, formats and rounding of the override. It does not look at the
// active flag, which callers test first. A second call with the same override leaves the value
// alone, because the unit types then agree.
void dim_format_override_apply(const zdoc_tag* doc, const zdimoverrides* ov, zdimitem* d)
{
    if (ov == nullptr)
        return;
    const bool doc_inch = doc != nullptr && doc->unit > 1.0f;
    const bool ov_inch = (ov->unit_type & 1) != 0 || (ov->unit_type == 0 && doc_inch);
    const bool dim_inch = (d->unit_type & 1) != 0 || (d->unit_type == 0 && doc_inch);
    // The value is converted only when the unit really changes: 2 inches become 50.8, and 25.4 mm
    // become 1. This must come before unit_type is overwritten below.
    if (dim_inch && !ov_inch)
        d->value *= 25.4f;
    else if (!dim_inch && ov_inch)
        d->value /= 25.4f;
    // Each pair holds the normal letter and its lower-case form. The chosen letter goes to the
    // inch format only; the millimetre format gets plain D or a point.
    char pair[2];
    switch (ov->letter) {
    case 'F': pair[0] = 'F'; pair[1] = 'f'; break;
    case 'Q': pair[0] = 'Q'; pair[1] = 'q'; break;
    case '`': pair[0] = '`'; pair[1] = '\''; break;
    default: pair[0] = 'D'; pair[1] = '.'; break;
    }
    const char letter = pair[ov->lower ? 1 : 0];
    const char other = ov->lower ? '.' : 'D';
    // The first format belongs to the unit being shown and is the one the rounding reads; the
    // second takes the other unit.
    if (ov_inch) {
        d->numfmt = numfmt_code(0, ov->inch_decimals, letter);
        d->numfmt2 = numfmt_code(0, ov->mm_decimals, other);
    } else {
        d->numfmt = numfmt_code(0, ov->mm_decimals, other);
        d->numfmt2 = numfmt_code(0, ov->inch_decimals, letter);
    }
    d->unit_type = ov->unit_type;
    d->rounding = ov->rounding;
}

// ---- Chains

namespace {

// A distance dimension and the section it was found in. The section is null for dimensions that
// come from a loose list.
struct chain_src {
    zdimitem* dim;
    zitemtree* section;
};

// The entries of a section: leaves and the content of unplaced sub-sections
// (detail views left out when asked).
template <typename F>
void section_leaves(zitemtree* node, zitemtree* section, bool skip_views, F& visit)
{
    if (node == nullptr)
        return;
    // A node with a header starts a sub-section. Its content is reported with that node as the
    // section, unless it is placed or is a detail view to be skipped.
    if (node->header != nullptr && node != section) {
        if (node->kind == TREE_PLACED || (skip_views && node->header->sclass == 905))
            return;
        section_leaves(node->left, node, skip_views, visit);
        section_leaves(node->right, node, skip_views, visit);
        return;
    }
    // Leaves without an item are passed over here, so visitors may use leaf->item without a test.
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            visit(node, section);
        return;
    }
    section_leaves(node->left, section, skip_views, visit);
    section_leaves(node->right, section, skip_views, visit);
}

// Starts at the two children, so the section handed in is walked even if it is itself placed or a
// detail view.
template <typename F>
void section_each_leaf(zitemtree* section, bool skip_views, F visit)
{
    if (section == nullptr)
        return;
    section_leaves(section->left, section, skip_views, visit);
    section_leaves(section->right, section, skip_views, visit);
}

// Whether the dimension's shown value can take part in a chain.
bool chain_format_ok(const zdimitem* d)
{
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    const bool fraction = letter == '`' || letter == '\'';
    // More than four decimals are accepted only for a fraction letter with a positive rounding.
    return (fraction && d->rounding > 0) || decimals <= 4;
}

// Records of the horizontal and vertical dimensions among the sources.
void chain_records(const zdoc_tag* doc, const std::vector<chain_src>& srcs, const ztransform_tag* xform,
                   const zdimoverrides* ov, zdimchain** hor, zdimchain** ver)
{
    for (const chain_src& s : srcs) {
        // The override is tried on a copy: the record gets the value as it would be shown, while
        // the dimension in the section stays as it is.
        zdimitem shown = *s.dim;
        shown.link = nullptr;
        if (ov != nullptr && ov->active)
            dim_format_override_apply(doc, ov, &shown);
        if (!chain_format_ok(&shown))
            continue;
        const zdimitem* d = s.dim;
        // Ends within 0.1 of each other in y count as horizontal, and this is tested first, so a
        // very short dimension goes to one list only. Slanting dimensions are left out.
        const bool horizontal = std::fabs(d->p1.y - d->p2.y) < 0.1f;
        const bool vertical = !horizontal && std::fabs(d->p1.x - d->p2.x) < 0.1f;
        if (!horizontal && !vertical)
            continue;
        const float a = horizontal ? d->p1.x : d->p1.y;
        const float b = horizontal ? d->p2.x : d->p2.y;
        // A dimension that spans nothing links no chain and spans no other
        // dimensions; left in, its value would be added to the sum of any
        // chain it happens to touch.
        if (std::fabs(a - b) < geom_tol)
            continue;
        zdimchain* c = dimchain_new();
        c->section = s.section;
        c->value = dim_value_rounded(doc, &shown);
        c->lo = std::min(a, b);
        c->hi = std::max(a, b);
        c->point = d->place.pos;
        if (xform != nullptr)
            xform_apply_point(d->place.pos.x, d->place.pos.y, xform, &c->point);
        // Putting each record in front reverses the source order; list_to_vector turns it round
        // again.
        zdimchain** head = horizontal ? hor : ver;
        c->next = *head;
        *head = c;
    }
}

// Collects the records in source order. The vector only points at them; the list still owns them
// and must outlive it.
std::vector<zdimchain*> list_to_vector(zdimchain* list)
{
    std::vector<zdimchain*> v;
    for (zdimchain* c = list; c != nullptr; c = c->next)
        v.push_back(c);
    std::reverse(v.begin(), v.end());
    return v;
}

// The overall records of one list (copies, from the pool).
void chains_overall(zdimchain* list, zdimchain** result)
{
    // The ordering works on its own copy of this vector, while the matching shrinks this one. A
    // record that has been given its sum under one chain is therefore not offered to the next.
    std::vector<zdimchain*> records = list_to_vector(list);
    for (const std::vector<zdimchain*>& chain : dim_chain_order(records))
        if (chain.size() >= 2)
            dim_chain_match(chain, &records, result);
}

void chains_of_sources(const zdoc_tag* doc, const std::vector<chain_src>& srcs, int mode, const ztransform_tag* xform,
                       const zdimoverrides* ov, zdimchain** out)
{
    zdimchain* hor = nullptr;
    zdimchain* ver = nullptr;
    chain_records(doc, srcs, xform, ov, &hor, &ver);
    *out = nullptr;
    if (mode == DIM_CHAINS_HORIZONTAL) {
        *out = hor;
        // The chosen list now belongs to the caller; clearing the local head keeps the release
        // below from freeing it.
        hor = nullptr;
    } else if (mode == DIM_CHAINS_VERTICAL) {
        *out = ver;
        ver = nullptr;
    } else {
        // The overall records are copies, so both source lists can be released afterwards.
        chains_overall(hor, out);
        chains_overall(ver, out);
    }
    dimchain_list_free(&hor);
    dimchain_list_free(&ver);
}

} // namespace

// Splits the records into chains in which each one begins where the one before ends. With spans
// 0-10, 0-25, 10-25 and 25-40 the first chain is 0-10, 10-25, 25-40, and 0-25 is left as a chain
// of one. The vector is taken by value because it is sorted here; the records themselves are not
// changed.
std::vector<std::vector<zdimchain*>> dim_chain_order(std::vector<zdimchain*> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const zdimchain* a, const zdimchain* b) { return a->lo < b->lo; });
    std::vector<std::vector<zdimchain*>> chains;
    std::vector<bool> used(records.size(), false);
    size_t first = 0;
    for (;;) {
        while (first < records.size() && used[first])
            ++first;
        if (first >= records.size())
            break;
        // The chain starts at the smallest low end left, with the shortest
        // record there (not the first met: an overall dimension listed before
        // its chain would start a chain of its own and take its neighbours).
        std::vector<zdimchain*> chain;
        float end = records[first]->lo;
        for (;;) {
            // Records are ordered by their low end: look only near the end.
            size_t best = records.size();
            // This search relies on the sort by low end above. Used records stay in the vector,
            // flagged, so that the order and the indices hold.
            auto from = std::lower_bound(records.begin(), records.end(), end - CHAIN_TOL,
                                         [](const zdimchain* c, float x) { return c->lo < x; });
            for (size_t i = static_cast<size_t>(from - records.begin());
                 i < records.size() && records[i]->lo <= end + CHAIN_TOL; ++i) {
                if (used[i])
                    continue;
                // The shortest candidate wins, as a longer one is likely to span several links.
                // The strict comparison lets the earlier record win a tie.
                if (best == records.size() ||
                    records[i]->hi - records[i]->lo < records[best]->hi - records[best]->lo)
                    best = i;
            }
            if (best == records.size())
                break;
            used[best] = true;
            chain.push_back(records[best]);
            end = records[best]->hi;
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

// Sums every run of two or more neighbouring links and looks for records outside the chain with
// the same two ends. Links worth 10, 15 and 15 give 25 for the first two, so a record over that
// span is copied to result with value 25. The sum is kept in double and narrowed only when stored.
void dim_chain_match(const std::vector<zdimchain*>& chain, std::vector<zdimchain*>* records, zdimchain** result)
{
    for (size_t i = 0; i < chain.size(); ++i) {
        double sum = chain[i]->value;
        for (size_t j = i + 1; j < chain.size(); ++j) {
            sum += chain[j]->value;
            for (auto it = records->begin(); it != records->end();) {
                zdimchain* r = *it;
                const bool outside = std::find(chain.begin(), chain.end(), r) == chain.end();
                if (outside && std::fabs(r->lo - chain[i]->lo) <= CHAIN_TOL &&
                    std::fabs(r->hi - chain[j]->hi) <= CHAIN_TOL) {
                    // The copy keeps the span, section and text point of the overall dimension,
                    // which callers match on. It also brings along the old next pointer, so that
                    // has to be set after the copy.
                    zdimchain* c = dimchain_new();
                    *c = *r;
                    c->value = static_cast<float>(sum);
                    c->next = *result;
                    *result = c;
                    // Taken out of the candidates so that it yields one result at most; the record
                    // itself remains in its source list.
                    it = records->erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
}

// Builds the chain records of a section's distance dimensions, without those in detail views or
// placed sub-sections. The mode picks the horizontal list, the vertical list or the overall
// records. The caller owns the result and frees it with dimchain_list_free; null means there was
// nothing.
zdimchain* dims_chains_build(const zitemref* ref, const zsize_tag* box, int mode, const ztransform_tag* xform,
                             const zdimoverrides* ov)
{
    if (ref == nullptr || ref->section == nullptr)
        return nullptr;
    std::vector<chain_src> srcs;
    section_each_leaf(ref->section, true, [&](zitemtree* leaf, zitemtree* section) {
        if (leaf->item->kind != TDISTANCE)
            return;
        if (box != nullptr) {
            zsize_tag b;
            item_extent(leaf->item, &b);
            zsize_tag grown;
            // Grown by the tolerance so that a dimension lying just on the edge of the box still
            // counts.
            extent_grow(box, CHAIN_TOL, &grown);
            if (!extent_overlap(&b, &grown))
                return;
        }
        srcs.push_back({item_as_dim(leaf->item), section});
    });
    zdimchain* out = nullptr;
    chains_of_sources(ref->doc, srcs, mode, xform, ov, &out);
    return out;
}

// Replaces the value of each overall dimension in the list by the sum of the rounded values in its
// chain, so that the printed figures add up. The chain records are built once, before the first
// value is changed.
void dims_chain_values_apply(zdoc_tag* doc, const zdimoverrides* ov, zitem* list)
{
    std::vector<chain_src> srcs;
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TDISTANCE)
            srcs.push_back({item_as_dim(it), nullptr});
    zdimchain* overall = nullptr;
    chains_of_sources(doc, srcs, DIM_CHAINS_OVERALL, nullptr, ov, &overall);
    for (const chain_src& s : srcs) {
        zdimitem* d = s.dim;
        zdimitem shown = *d;
        if (ov != nullptr && ov->active)
            dim_format_override_apply(doc, ov, &shown);
        if (!chain_format_ok(&shown))
            continue;
        for (zdimchain* c = overall; c != nullptr; c = c->next) {
            // A record holds no pointer back to its dimension, so the text position identifies it.
            // That works because the records were built without a transform.
            if (std::fabs(c->point.x - d->place.pos.x) <= CHAIN_TOL &&
                std::fabs(c->point.y - d->place.pos.y) <= CHAIN_TOL) {
                d->value = c->value;
                // The new value can change the text, so the layout is done again. If that fails
                // the message code is cleared, and the remaining dimensions are still handled.
                dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
                if (!msgcode_ok())
                    msgcode_clear();
                break;
            }
        }
    }
    dimchain_list_free(&overall);
}

// Reads the size of a box from dimensions that span it exactly. True means that at least one side
// was found, and a side without a match is not written, so the caller must set both width and
// height beforehand.
bool box_size_from_dims(zdoc_tag* doc, const zdimoverrides* ov, const zsize_tag* box, float* width, float* height)
{
    if (zdispfmt == nullptr || zdispfmt->flag == 0 || doc == nullptr || doc->root == nullptr)
        return false;
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    bool found = false;
    for (int mode : {DIM_CHAINS_HORIZONTAL, DIM_CHAINS_VERTICAL}) {
        zdimchain* list = dims_chains_build(&ref, nullptr, mode, nullptr, ov);
        const float lo = mode == DIM_CHAINS_HORIZONTAL ? box->xmin : box->ymin;
        const float hi = mode == DIM_CHAINS_HORIZONTAL ? box->xmax : box->ymax;
        for (zdimchain* c = list; c != nullptr; c = c->next) {
            if (std::fabs(c->lo - lo) <= CHAIN_TOL && std::fabs(c->hi - hi) <= CHAIN_TOL) {
                float v = c->value;
                // A value below a fifth of the measured span is taken to be in inches: over a span
                // of 100, a value of 3.937 is below 20 and becomes about 100.
                if (v < 0.2f * (hi - lo))
                    v *= 25.4f;   // an inch value
                *(mode == DIM_CHAINS_HORIZONTAL ? width : height) = v;
                found = true;
                break;
            }
        }
        dimchain_list_free(&list);
    }
    return found;
}

// ---- Geometry of the design

namespace {

zcoord_tag sub(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag add(zcoord_tag a, zcoord_tag b, float k = 1.0f) { return {a.x + k * b.x, a.y + k * b.y}; }
zcoord_tag turn_left(zcoord_tag a) { return {-a.y, a.x}; }
float dot(zcoord_tag a, zcoord_tag b) { return a.x * b.x + a.y * b.y; }
// For unit vectors this is the sine of the angle between them, so the tests for near zero below
// mean parallel in either direction.
float cross(zcoord_tag a, zcoord_tag b) { return a.x * b.y - a.y * b.x; }

void box_corners(const zsize_tag& b, zcoord_tag out[4])
{
    out[0] = {b.xmin, b.ymin};
    out[1] = {b.xmax, b.ymin};
    out[2] = {b.xmax, b.ymax};
    out[3] = {b.xmin, b.ymax};
}

// The initialiser follows the field order xmin, xmax, ymin, ymax, not corner by corner.
zsize_tag box_moved(const zsize_tag& b, zcoord_tag v)
{
    return zsize_tag{b.xmin + v.x, b.xmax + v.x, b.ymin + v.y, b.ymax + v.y};
}

// Convex hull of the points (anticlockwise).
std::vector<zcoord_tag> hull_of(std::vector<zcoord_tag> pts)
{
    // Sorting by x and then y and dropping equal points is what the two passes below depend on.
    // Fewer than three points are returned as they are.
    std::sort(pts.begin(), pts.end(),
              [](const zcoord_tag& a, const zcoord_tag& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const zcoord_tag& a, const zcoord_tag& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<zcoord_tag> h(2 * pts.size());
    size_t k = 0;
    auto turn = [](zcoord_tag o, zcoord_tag a, zcoord_tag b) {
        return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
    };
    for (size_t i = 0; i < pts.size(); ++i) {
        // Points that turn right or lie on a straight run are dropped, so only true corners stay.
        while (k >= 2 && turn(h[k - 2], h[k - 1], pts[i]) <= 0)
            --k;
        h[k++] = pts[i];
    }
    // The second pass goes back along the upper side; t keeps it from removing points of the lower
    // side.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], pts[i - 1]) <= 0)
            --k;
        h[k++] = pts[i - 1];
    }
    // The second pass ends on the starting point again, so the last entry is dropped.
    h.resize(k - 1);
    return h;
}

} // namespace

// Takes over the whole list: every item is either kept until the destructor or freed here, and the
// caller must not use or free the list afterwards. The kept items go into a grid of cells for box
// queries, and their outline into a hull for reach().
zdimgeom::zdimgeom(zitem* items)
{
    extent_init(&all_);
    std::vector<zcoord_tag> pts;
    while (items != nullptr) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        zsize_tag b;
        item_extent(it, &b);
        if (extent_is_empty(&b)) {
            item_free(&it);
            continue;
        }
        items_.push_back(it);
        boxes_.push_back(b);
        extent_union(&b, &all_);
        // A negative radius marks a straight line, whose two ends describe it exactly. Everything
        // else adds its box corners, so reach() may come out somewhat too far for curves, never
        // too short.
        if (it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f) {
            pts.push_back(item_as_line(it)->seg.start);
            pts.push_back(item_as_line(it)->seg.end);
        } else {
            zcoord_tag c[4];
            box_corners(b, c);
            pts.insert(pts.end(), c, c + 4);
        }
    }
    hull_ = hull_of(std::move(pts));
    if (items_.empty())
        return;
    // About two items a cell, at most 1024 cells a side.
    const float w = std::max(all_.xmax - all_.xmin, 1e-3f);
    const float h = std::max(all_.ymax - all_.ymin, 1e-3f);
    // With 200 items on 100 x 100 the cell side is sqrt(10000 * 2 / 200) = 10. The small lower
    // limits keep the side above zero when the design has no width or no height.
    cell_ = std::max(std::sqrt(w * h * 2.0f / static_cast<float>(items_.size())), 1e-3f);
    cell_ = std::max({cell_, w / 1024.0f, h / 1024.0f});
    nx_ = static_cast<int>(w / cell_) + 1;
    ny_ = static_cast<int>(h / cell_) + 1;
    cells_.resize(static_cast<size_t>(nx_) * static_cast<size_t>(ny_));
    stamp_.assign(items_.size(), 0);
    // An item is entered in every cell its box touches, so one query can meet it several times;
    // stamp_ filters out the repeats.
    for (size_t i = 0; i < items_.size(); ++i) {
        int x0, x1, y0, y1;
        cells_of(&boxes_[i], &x0, &x1, &y0, &y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                cells_[static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x)].push_back(
                    static_cast<int>(i));
    }
}

zdimgeom::~zdimgeom()
{
    for (zitem* it : items_)
        item_free(&it);
}

void zdimgeom::cells_of(const zsize_tag* box, int* x0, int* x1, int* y0, int* y1) const
{
    // Held to the grid before it becomes an int: a box reaching far beyond
    // the design (a huge text) gives a cell number no int holds.
    auto clampi = [](float v, int n) {
        // Written as a negation so that a NaN lands in cell 0 as well, instead of reaching the
        // cast.
        if (!(v > 0.0f))
            return 0;
        return v >= static_cast<float>(n - 1) ? n - 1 : static_cast<int>(v);
    };
    *x0 = clampi((box->xmin - GEOM_NEAR - all_.xmin) / cell_, nx_);
    *x1 = clampi((box->xmax + GEOM_NEAR - all_.xmin) / cell_, nx_);
    *y0 = clampi((box->ymin - GEOM_NEAR - all_.ymin) / cell_, ny_);
    *y1 = clampi((box->ymax + GEOM_NEAR - all_.ymin) / cell_, ny_);
}

// Calls visit once for each item whose box comes near the given one, until visit returns false.
// The stamps are shared by all queries on the object, so a visitor must not start another query on
// it.
template <typename F>
void zdimgeom::each_near(const zsize_tag* box, F visit) const
{
    if (items_.empty())
        return;
    zsize_tag grown;
    extent_grow(box, GEOM_NEAR, &grown);
    // cells_of pulls a far box back to the border cells, so without this test a box wide of the
    // design would search them for nothing.
    if (grown.xmin > all_.xmax || grown.xmax < all_.xmin || grown.ymin > all_.ymax || grown.ymax < all_.ymin)
        return;
    int x0, x1, y0, y1;
    cells_of(box, &x0, &x1, &y0, &y1);
    // Each query has its own number, which spares clearing the stamps every time. When the counter
    // wraps to 0 they are cleared and counting restarts at 1, or old stamps could pass for new
    // ones.
    if (++visit_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        visit_ = 1;
    }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (int i : cells_[static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x)]) {
                if (stamp_[static_cast<size_t>(i)] == visit_)
                    continue;
                stamp_[static_cast<size_t>(i)] = visit_;
                const zsize_tag& b = boxes_[static_cast<size_t>(i)];
                // Sharing a cell does not mean being near, so the boxes themselves are compared
                // before the visit.
                if (b.xmin <= grown.xmax && b.xmax >= grown.xmin && b.ymin <= grown.ymax && b.ymax >= grown.ymin)
                    if (!visit(items_[static_cast<size_t>(i)]))
                        return;
            }
}

// Lines and curves are tested by their real shape; for other kinds, such as text, it is enough
// that the box is near. The search ends at the first hit.
bool zdimgeom::collides(const zsize_tag* box) const
{
    bool hit = false;
    each_near(box, [&](zitem* it) {
        if (it->kind == TLINE)
            hit = seg_in_box(&item_as_line(it)->seg, box);
        else if (it->kind == TBEZIER)
            hit = bezier_in_box(it, box);
        else
            hit = true;
        return !hit;
    });
    return hit;
}

// Tells whether a design line or arc passes within 0.1 of m and runs there parallel to dir, either
// way round. An extension line for which this holds would lie on top of the design. dir must be a
// unit vector.
bool zdimgeom::along(const zcoord_tag* m, const zcoord_tag* dir) const
{
    zsize_tag probe;
    const zcoord_tag end = add(*m, *dir);
    extent_of_points(m, &end, &probe);
    bool found = false;
    each_near(&probe, [&](zitem* it) {
        if (it->kind != TLINE)
            return true;
        const zgeomline_tag& s = item_as_line(it)->seg;
        // Very short lines are ignored, which also keeps the divisions by the length below away
        // from zero.
        if (s.length <= 0.1f)
            return true;
        zcoord_tag tangent;
        if (s.radius < 0.0f) {
            tangent = sub(s.end, s.start);
            const float t = dot(sub(*m, s.start), tangent) / s.length;
            tangent = zcoord_tag{tangent.x / s.length, tangent.y / s.length};
            if (t < -0.1f || t > s.length + 0.1f || std::fabs(cross(tangent, sub(*m, s.start))) >= 0.1f)
                return true;
        } else {
            zcoord_tag foot;
            float at = 0.0f, offset = 0.0f;
            seg_project_point(&s, m, &foot, &at, &offset);
            if (at < -0.1f || at > s.length + 0.1f || std::fabs(offset) >= 0.1f)
                return true;
            // The tangent of an arc is square to the radius at the foot point; a radius of almost
            // nothing gives no direction and is skipped.
            tangent = turn_left(sub(foot, s.centre));
            const float r = std::hypot(tangent.x, tangent.y);
            if (r < geom_tol)
                return true;
            tangent = zcoord_tag{tangent.x / r, tangent.y / r};
        }
        found = std::fabs(cross(tangent, *dir)) < 1e-5f;
        return !found;
    });
    return found;
}

// The farthest extent of the design along dir. The hull points suffice, since the largest
// projection is reached at a corner of the hull. Without geometry the result is -1e30, so callers
// have to test empty() first.
float zdimgeom::reach(const zcoord_tag* dir) const
{
    float best = -1e30f;
    for (const zcoord_tag& p : hull_)
        best = std::max(best, dot(p, *dir));
    return best;
}

// ---- Arrangement

namespace {

void record_refresh(zdimarrange* r)
{
    // Reads the item's present state into the record. The direction u must be set before, as d1
    // and d2 are built from it. A negative length1 puts d1 outside the measured span: with m1 at 0
    // and l1 = -5 it lies at -5.
    const zdimitem* d = r->dim;
    r->pos = d->place.pos;
    r->m1 = d->p1;
    r->m2 = d->p2;
    plottext_extent(&d->place, dim_text_justify(d), true, &r->tbox);
    dim_extent(d, &r->whole);
    extent_union(&r->tbox, &r->whole);
    r->l1 = d->length1;
    r->l2 = d->length2;
    r->d1 = add(r->m1, r->u, r->l1);
    r->d2 = add(r->m2, r->u, -r->l2);
}

// The initial state; the extension points are kept only as first met (a move
// that crosses them changes the item's, not the record's).
void record_first_state(zdimarrange* r)
{
    // Also run after a stack has been moved, so that later offsets count from the new place.
    r->e1 = r->dim->p3;
    r->e2 = r->dim->p4;
    r->pos0 = r->pos;
    r->m1_0 = r->m1;
    r->m2_0 = r->m2;
    r->tbox0 = r->tbox;
}

void leaf_refresh(zitemtree* leaf)
{
    if (leaf == nullptr || leaf->item == nullptr)
        return;
    item_extent(leaf->item, &leaf->extent);
    itemtree_update_up(leaf);
}

// Lays the dimension out again; a failure leaves it as it was.
void relayout(zdoc_tag* doc, zdimitem* d)
{
    zdimitem before = *d;
    dim_layout(doc, d, DIM_QUIET, false, false, nullptr, nullptr);
    if (!msgcode_ok()) {
        msgcode_clear();
        // Everything but the link goes back to the saved copy, so the item keeps its present place
        // in a list.
        zitem* link = d->link;
        *d = before;
        d->link = link;
    }
}

// Moves the dimension's text and measured points to its first state moved
// by shift; extension points that the move passes are moved back behind them.
void arrange_place(zdoc_tag* doc, zdimarrange* r, zcoord_tag shift)
{
    // The shift counts from the first state, not from the present place, so repeated calls do not
    // add up.
    zdimitem* d = r->dim;
    const zcoord_tag m1 = add(r->m1_0, shift);
    const zcoord_tag m2 = add(r->m2_0, shift);
    const float gap = 0.5f * r->size;
    auto follow = [&](const zcoord_tag& m_old, const zcoord_tag& m_new, zcoord_tag* e) {
        zcoord_tag dir;
        float dist;
        point_unit_dir(e, &m_old, &dir, &dist);
        // An extension line of no length has no direction to stay behind in, so its point simply
        // moves along with the measured point.
        if (dist < geom_tol) {
            *e = add(*e, sub(m_new, m_old));
            return;
        }
        // With size 2 the gap is 1. If the extension point is at 0 and the measured point goes
        // from 5 to -3, the extension point is put at -4, behind the new place by the old
        // direction.
        if (dot(sub(m_new, *e), dir) < gap)
            *e = add(m_new, dir, -gap);
    };
    // Both calls need the old measured points, so they come before p1 and p2 are overwritten.
    follow(d->p1, m1, &d->p3);
    follow(d->p2, m2, &d->p4);
    d->p1 = m1;
    d->p2 = m2;
    d->place.pos = add(r->pos0, shift);
    zfontdata* font = doc != nullptr ? font_get_by_code(doc, d->type) : nullptr;
    dim_text_measure(doc, font, d);
    if (!msgcode_ok())
        msgcode_clear();
    relayout(doc, d);
    // Done after the layout, because the text box, lengths and leaf extent all depend on its
    // result.
    record_refresh(r);
    leaf_refresh(r->leaf);
}

// Puts the pieces in front of the geometry list.
void geometry_take(zitem* pieces, zitem** geometry)
{
    while (pieces != nullptr) {
        zitem* next = pieces->link;
        itemlist_push(geometry, pieces);
        pieces = next;
    }
}

bool same_point(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) <= CHAIN_TOL && std::fabs(a.y - b.y) <= CHAIN_TOL;
}

// Stacks of parallel dimensions on one line; stacks of movable dimensions
// clear of the design are moved together to 0.8 x size from it. The records
// come back in the order the stacks were formed.
std::vector<zdimarrange*> dims_stack_parallel(zdoc_tag* doc, std::vector<zdimarrange>& recs, const zdimgeom* geom,
                                              std::vector<bool>* moved)
{
    std::vector<zdimarrange*> order;
    std::vector<bool> left(recs.size(), true);
    size_t remaining = recs.size();
    while (remaining > 0) {
        size_t lead = recs.size();
        // The longest dimension left leads the next stack; on equal lengths the first one does.
        for (size_t i = 0; i < recs.size(); ++i)
            if (left[i] && (lead == recs.size() || recs[i].length > recs[lead].length))
                lead = i;
        zdimarrange* R = &recs[lead];
        left[lead] = false;
        --remaining;
        R->stack_pos = 0.0f;
        std::vector<size_t> stack{lead};
        for (size_t i = 0; i < recs.size(); ++i) {
            if (!left[i])
                continue;
            zdimarrange* P = &recs[i];
            // A member must be parallel to the lead, and its first measured point may lie off the
            // lead's line by at most a tenth of the text size.
            if (std::fabs(cross(P->u, R->u)) >= 1e-4f ||
                std::fabs(cross(R->u, sub(P->m1, R->m1))) > 0.1f * R->size)
                continue;
            P->stack_pos = R->postype == 2 ? dot(R->u, sub(P->pos, R->pos)) : dot(R->u, sub(P->m1, R->m1));
            stack.insert(stack.begin(), i);
            left[i] = false;
            --remaining;
        }
        // Without any geometry there is no gap to bring to 0.8 x size (the
        // farthest extent of nothing is no place): such a stack stays put.
        bool shift = !geom->empty();
        // One member that cannot move, or whose direction differs from the lead's by more than
        // about 11 degrees, keeps the whole stack in place.
        for (size_t i : stack)
            if (!recs[i].movable || dot(recs[i].mdir, R->mdir) < 0.98f)
                shift = false;
        const float far = shift ? geom->reach(&R->mdir) : 0.0f;
        // The stack is shifted only if the lead's line lies clearly beyond the design in the move
        // direction; one that runs through the design stays where it is.
        if (shift && far < dot(R->m1, R->mdir) - 0.01f * R->size) {
            std::stable_sort(stack.begin(), stack.end(),
                             [&](size_t a, size_t b) { return recs[a].stack_pos < recs[b].stack_pos; });
            // Remaining dimensions along the same axis whose text reaches beyond the design join
            // the group. They get the same shift, so the spacing between the rows is kept.
            for (size_t i = 0; i < recs.size(); ++i) {
                if (!left[i] || std::fabs(cross(recs[i].mdir, R->mdir)) >= 1e-4f)
                    continue;
                zcoord_tag c[4];
                box_corners(recs[i].tbox, c);
                float reach = -1e30f;
                for (const zcoord_tag& p : c)
                    reach = std::max(reach, dot(p, R->mdir));
                if (reach > far) {
                    stack.insert(stack.begin(), i);
                    left[i] = false;
                    --remaining;
                }
            }
            float rear = 1e30f;
            for (size_t i : stack) {
                zcoord_tag c[4];
                box_corners(recs[i].tbox, c);
                for (const zcoord_tag& p : c)
                    rear = std::min(rear, dot(p, R->mdir));
            }
            const float want = (R->postype == 2 ? 1.9f : 0.8f) * R->size;
            // With size 2.5 the wanted gap is 2. If the design ends at 100 and the nearest text
            // edge is at 106, the shift is 2 - 6 = -4, towards the design.
            const float by = want - (rear - far);
            // A stack already at its gap is left alone and does not count as
            // moved: a move by nothing would lay every dimension out again and
            // report it moved, so a second tidy-up of a tidied section would
            // delete hidden duplicates though nothing changed.
            if (std::fabs(by) > 1e-6f) {
                const zcoord_tag v{R->mdir.x * by, R->mdir.y * by};
                for (size_t i : stack) {
                    arrange_place(doc, &recs[i], v);
                    // The moved place becomes the new zero, or the overlap search that follows
                    // would start from the old one.
                    record_first_state(&recs[i]);
                    (*moved)[i] = true;
                }
            }
        }
        // These pointers lead into recs, so the vector must not grow while the order is in use.
        for (size_t i : stack)
            order.push_back(&recs[i]);
    }
    return order;
}

// Each record in turn at the first offset along its move direction where it
// collides with nothing placed before it.
void dims_resolve_overlaps(zdoc_tag* doc, const std::vector<zdimarrange*>& order, const zdimgeom* geom,
                           std::vector<zdimarrange>& recs, std::vector<bool>* moved)
{
    std::vector<const zdimarrange*> placed;
    placed.reserve(order.size());
    for (zdimarrange* r : order) {
        // Offsets are tried in the order 0 to 5 outwards, then -1 back to the limit, then 6
        // onwards, so a near place outside is preferred. One step is 0.7 x size, which is 2.1 for
        // size 3.
        std::vector<int> tries;
        for (int k = 0; k <= 5; ++k)
            tries.push_back(k);
        for (int k = -1; k >= -r->back; --k)
            tries.push_back(k);
        for (int k = 6; k <= r->fwd; ++k)
            tries.push_back(k);
        for (int k : tries) {
            const float v = static_cast<float>(k) * 0.7f * r->size;
            if (dim_position_collides(r, v, placed, geom))
                continue;
            if (k != 0) {
                dim_arrange_move(doc, r, v);
                (*moved)[static_cast<size_t>(r - recs.data())] = true;
            }
            break;
        }
        // Added even when every offset collided and it stayed put, so that later dimensions still
        // avoid it.
        placed.push_back(r);
    }
}

} // namespace

// Fills a record for one dimension; a null leaf is allowed. The text is measured first and u is
// computed next, since the refresh uses both. The move direction and the limits are left for
// dim_arrange_options.
void dim_arrange_record(zdoc_tag* doc, zdimitem* d, zitemtree* leaf, zdimarrange* r)
{
    *r = zdimarrange{};
    r->dim = d;
    r->leaf = leaf;
    zfontdata* font = doc != nullptr ? font_get_by_code(doc, d->type) : nullptr;
    dim_text_measure(doc, font, d);
    if (!msgcode_ok())
        msgcode_clear();
    point_unit_dir(&d->p1, &d->p2, &r->u, &r->length);
    r->size = std::fabs(d->place.size);
    r->postype = d->postype;
    record_refresh(r);
    record_first_state(r);
}

// Decides which way a dimension may be moved and how many steps each way. An extension line leaves
// it free to move if it has some length and does not run along a design line.
void dim_arrange_options(const zdimgeom* geom, zdimarrange* r)
{
    zcoord_tag dir[2];
    float len[2];
    bool free_line[2];
    const zcoord_tag* m[2] = {&r->m1_0, &r->m2_0};
    const zcoord_tag* e[2] = {&r->e1, &r->e2};
    for (int i = 0; i < 2; ++i) {
        point_unit_dir(e[i], m[i], &dir[i], &len[i]);
        free_line[i] = len[i] > geom_tol && !geom->along(m[i], &dir[i]);
    }
    r->movable = free_line[0] || free_line[1];
    // If both extension lines are free they must point to the same side, otherwise a move would
    // lengthen one while shortening the other.
    if (free_line[0] && free_line[1])
        r->movable = dot(dir[0], dir[1]) > 0.0f;
    // Keeps the division below away from zero for a text size of 0.
    const float t = std::max(r->size, geom_tol);
    if (free_line[0] || free_line[1]) {
        const int longer = len[1] > len[0] ? 1 : 0;
        r->mdir = dir[longer];
        if (r->movable) {
            // int((length - 0.8 t) / (0.6 t)), worked in double with a margin
            // far below the drawing tolerance: in float a length of exactly
            // 5 with size 1 gives 6.9999994 and so 6 tries instead of 7.
            const double tries = (static_cast<double>(len[longer]) - 0.8 * t) / (0.6 * t);
            // Clamped to 0..7 before it becomes an int: an extension line
            // far longer than the text gives more tries than an int holds.
            const double back = std::floor(tries + 1e-4);
            // With length 2.6 and size 1 this is (2.6 - 0.8) / 0.6 = 3 steps back.
            r->back = !(back > 0.0) ? 0 : back >= 7.0 ? 7 : static_cast<int>(back);
            r->fwd = 13;
        } else {
            r->back = r->fwd = 6;
        }
    } else {
        // Without a free extension line the dimension is tried square to its own line, six steps
        // to either side.
        r->mdir = turn_left(r->u);
        r->back = r->fwd = 6;
    }
    // Points that coincide give no usable direction, so one square to the move is taken. d1 and d2
    // were built with the old one and are worked out again.
    if (r->length < geom_tol) {
        r->u = turn_left(r->mdir);
        r->d1 = add(r->m1, r->u, r->l1);
        r->d2 = add(r->m2, r->u, -r->l2);
    }
}

// Tests the dimension as if moved by v from its first state, without changing anything. It checks
// its text against the placed dimensions, its line against parallel placed ones, and finally its
// text against the design. geom may be null, which leaves out the last check.
bool dim_position_collides(const zdimarrange* r, float v, const std::vector<const zdimarrange*>& placed,
                           const zdimgeom* geom)
{
    const float t = r->size;
    const zcoord_tag shift{r->mdir.x * v, r->mdir.y * v};
    const zsize_tag T = box_moved(r->tbox0, shift);
    // T1 is slightly smaller than the text box and lets a line graze its edge; T6 and T4 are
    // larger and demand clear space around it.
    zsize_tag T1, T6, T4;
    extent_grow(&T, -0.1f * t, &T1);
    extent_grow(&T, 0.6f * t, &T6);
    extent_grow(&T, 0.4f * t, &T4);
    // whole describes the present place, while v counts from the first one, so the distance
    // already moved is taken off.
    const zsize_tag whole = box_moved(r->whole, add(shift, sub(r->m1_0, r->m1)));
    const zcoord_tag M = add(r->m1_0, shift);
    const zcoord_tag u = r->u;
    const float L = r->length;
    for (const zdimarrange* p : placed) {
        if (extent_overlap(&p->whole, &T)) {
            if (extent_overlap(&p->tbox, &T6) || points_line_in_box(&p->m2, &p->e2, &T1) ||
                points_line_in_box(&p->m1, &p->m2, &T6))
                return true;
            if (p->postype != 2) {
                if (points_line_in_box(&p->m1, &p->e1, &T1))
                    return true;
                // With a negative length the arrows lie outside the measured points, and these
                // outer pieces need room as well.
                if (p->l1 < 0.0f &&
                    (points_line_in_box(&p->m1, &p->d1, &T4) || points_line_in_box(&p->m2, &p->d2, &T4)))
                    return true;
            }
        }
        if (r->postype == 2 || p->postype == 2)
            continue;
        // Only parallel lines less than 0.7 x size apart can run into each other, which is just
        // the step used when trying offsets.
        if (!extent_overlap(&p->whole, &whole) || std::fabs(cross(r->u, p->u)) >= 1e-4f ||
            std::fabs(dot(sub(p->m1, M), r->mdir)) >= 0.7f * t)
            continue;
        // Both ends of p are measured along r, whose own line runs from 0 to L. If p runs the
        // other way its two arrow lengths are swapped along with the ends.
        const float s1 = dot(sub(p->m1, M), u);
        const float s2 = dot(sub(p->m2, M), u);
        const float hi = std::max(s1, s2), lo = std::min(s1, s2);
        const float a = s1 <= s2 ? p->l1 : p->l2;
        const float b = s1 <= s2 ? p->l2 : p->l1;
        // Neighbours of a chain share an end and may stand in one line, provided at least one of
        // them has its arrow inside.
        if ((std::fabs(hi) <= CHAIN_TOL || std::fabs(lo - L) <= CHAIN_TOL) && (r->l1 > 0.0f || p->l1 > 0.0f))
            continue;
        // The stretch each line takes up, outside arrows included: L = 20 with both lengths -5
        // covers -5 to 25. A neighbour from 22 to 40 with the same lengths begins at 17, so the
        // two collide.
        const float rs = r->l1 > 0.0f ? 0.0f : r->l1;
        const float re = r->l1 > 0.0f ? L : L - r->l2;
        const float ps = a > 0.0f ? lo : lo + a;
        const float pe = a > 0.0f ? hi : hi - b;
        if (rs <= pe - CHAIN_TOL && re >= ps + CHAIN_TOL)
            return true;
    }
    return geom != nullptr && geom->collides(&T);
}

// v is measured from the first state, so a second call replaces the first move instead of adding
// to it.
void dim_arrange_move(zdoc_tag* doc, zdimarrange* r, float v)
{
    arrange_place(doc, r, zcoord_tag{r->mdir.x * v, r->mdir.y * v});
}

// Pulls the extension points in along their lines until they are at most max_length from the
// measured points, which stay put. The limit is never below half the text size: size 3 with a
// limit of 1 cuts at 1.5.
void dim_ext_lines_limit(zdimitem* d, float max_length)
{
    max_length = std::max(max_length, 0.5f * std::fabs(d->place.size));
    const zcoord_tag* m[2] = {&d->p1, &d->p2};
    zcoord_tag* e[2] = {&d->p3, &d->p4};
    for (int i = 0; i < 2; ++i) {
        zcoord_tag dir;
        float len;
        point_unit_dir(m[i], e[i], &dir, &len);
        if (len > max_length)
            *e[i] = add(*m[i], dir, max_length);
    }
}

void dims_hidden_delete(const zitemref* ref)
{
    if (ref == nullptr || ref->section == nullptr)
        return;
    // Collected first and removed afterwards, as taking leaves out during the walk would change
    // the tree being walked.
    std::vector<zitemtree*> hidden;
    section_each_leaf(ref->section, false, [&](zitemtree* leaf, zitemtree*) {
        if (leaf->item->kind == TDISTANCE && leaf->item->type == 99)
            hidden.push_back(leaf);
    });
    for (zitemtree* leaf : hidden) {
        itemtree_unlink(leaf);
        itemtree_node_free(&leaf);
    }
}

// Tidies the dimensions of a section and returns how many distance dimensions were moved. Size
// limits, overrides and the extension limit change the items even when the result is 0 and
// arranging is off.
int dims_arrange_for_output(const zitemref* ref, const zseldata* filter, const zdimoutopts* opts,
                            const zdimoverrides* ov)
{
    if (ref == nullptr || ref->section == nullptr || opts == nullptr)
        return 0;
    zdoc_tag* doc = ref->doc;
    const bool overrides = ov != nullptr && ov->active;
    // A limit of practically zero means that the limit is not set.
    const bool min_on = opts->min_size >= geom_tol, max_on = opts->max_size >= geom_tol;
    // 1. Geometry, size limits and overrides.
    zitem* geometry = nullptr;
    std::vector<std::pair<zitemtree*, bool>> dists;   // leaf, size reduced
    std::vector<zitemtree*> angles;
    section_each_leaf(ref->section, false, [&](zitemtree* leaf, zitemtree*) {
        zitem* it = leaf->item;
        // An item that the filter rejects is left unchanged and is no obstacle for the others
        // either.
        if (filter != nullptr && doc != nullptr && !item_filter_match(doc, *filter, it))
            return;
        switch (it->kind) {
        case TLINE:
        case TPLOTTEXT:
        case TBEZIER:
            // Copies are taken because the geometry list is used up by the arrangement, while the
            // section keeps its own items.
            itemlist_push(&geometry, item_copy(it));
            return;
        case TARROW: {
            zitem* out = nullptr;
            item_explode(doc, false, item_copy(it), &out);
            geometry_take(out, &geometry);
            return;
        }
        case TDISTANCE:
        case TANGLE:
        case TRADIUS:
        case TDIAMETER:
            break;
        default:
            return;
        }
        zdimitem* d = item_as_dim(it);
        const float size = std::fabs(d->place.size);
        bool changed = false, reduced = false;
        if (min_on && size < opts->min_size) {
            d->place.size = opts->min_size;
            changed = true;
        } else if (max_on && size > opts->max_size) {
            d->place.size = opts->max_size;
            changed = reduced = true;
        }
        // Angles are left out because their value is not a length, and the conversion between inch
        // and millimetre would spoil it.
        if (overrides && it->kind != TANGLE) {
            dim_format_override_apply(doc, ov, d);
            changed = true;
        }
        if (changed) {
            relayout(doc, d);
            leaf_refresh(leaf);
        }
        if (it->kind == TDISTANCE) {
            // When the text has been made smaller and the arrows are outside, the text is put
            // midway between the measured points and laid out once more.
            if (reduced && d->length1 < 0.0f) {
                d->place.pos = zcoord_tag{(d->p1.x + d->p2.x) / 2.0f, (d->p1.y + d->p2.y) / 2.0f};
                relayout(doc, d);
                leaf_refresh(leaf);
            }
            dists.push_back({leaf, reduced});
            return;
        }
        if (it->kind == TANGLE)
            angles.push_back(leaf);
        // Angle, radius and diameter dimensions are not moved; their pieces join the geometry, so
        // distance dimensions keep clear of them.
        zitem* out = nullptr;
        item_explode(doc, true, item_copy(it), &out);
        if (!msgcode_ok())
            msgcode_clear();
        geometry_take(out, &geometry);
    });
    doc_explode_cache_free(doc);
    // 2. Records; duplicates are marked.
    std::vector<zdimarrange> recs;
    recs.reserve(dists.size());
    for (const auto& entry : dists) {
        zdimitem* d = item_as_dim(entry.first->item);
        bool duplicate = false;
        for (const zdimarrange& r : recs)
            if (same_point(r.pos, d->place.pos) && same_point(r.m1, d->p1) && same_point(r.m2, d->p2)) {
                duplicate = true;
                break;
            }
        if (duplicate) {
            // The first of several equal dimensions gets a record; the others are only marked
            // here. They are not arranged, and are deleted at the end if something moved.
            d->type = 99;
            continue;
        }
        recs.emplace_back();
        dim_arrange_record(doc, d, entry.first, &recs.back());
    }
    // 3. Arranging.
    std::vector<bool> moved(recs.size(), false);
    if (opts->arrange && !recs.empty()) {
        zdimgeom geom(geometry);
        // geom owns the list from here on; clearing the pointer makes the free below harmless. If
        // nothing is arranged, that free releases the copies.
        geometry = nullptr;
        // Worked out for every record before the first one moves, since the options depend on the
        // first positions.
        for (zdimarrange& r : recs)
            dim_arrange_options(&geom, &r);
        const std::vector<zdimarrange*> order = dims_stack_parallel(doc, recs, &geom, &moved);
        dims_resolve_overlaps(doc, order, &geom, recs, &moved);
    }
    itemlist_free(&geometry);
    // 4. Extension lines cut to the longest allowed.
    if (opts->ext_limit) {
        // Every distance dimension, hidden duplicates included: they stay in
        // the section when nothing moved.
        for (const auto& entry : dists) {
            // Cut after the arrangement, because a move outwards lengthens the extension lines.
            dim_ext_lines_limit(item_as_dim(entry.first->item), opts->max_ext);
            leaf_refresh(entry.first);
        }
        for (zitemtree* leaf : angles) {
            dim_ext_lines_limit(item_as_dim(leaf->item), opts->max_ext);
            leaf_refresh(leaf);
        }
    }
    // 5. Hidden duplicates go when anything moved.
    const int count = static_cast<int>(std::count(moved.begin(), moved.end(), true));
    if (count > 0)
        dims_hidden_delete(ref);
    return count;
}
