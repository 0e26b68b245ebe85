// Base faces and bends from the fold variables. A missing variable falls
// back on the plain rules; nothing is reported.

#include "kernel/fold3d/base_faces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/document.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"

namespace {

// Longest token fold_list_parse accepts; a longer one is skipped whole, not cut to length.
constexpr int TOKEN_MAX = 19;
// Size of the callers' stack arrays for listed folds; fold_list_parse stops filling at this count
// and ignores the rest of the text.
constexpr int LIST_MAX = 256;
constexpr float PI_F = 3.14159265f;
// A label whose mid point is farther than this from the first fold's face1 outline counts as off
// that face.
constexpr float LABEL_OFF = 0.1f;
// Serves both as the distance within which a mid point lies on another outline and as the slack
// when summed lengths are compared.
constexpr float SHARED_TOL = 0.005f;
constexpr int16_t MARKER_CLASS = 908;
// Paired by index with the slots array in read_3d_transform_vars, so both must keep the same
// order: entry 1, Y1, lands in frame.Y.x, and entry 3, X2, in frame.X.y.
const char* const transform_names[12] = {"X1", "Y1", "Z1", "X2", "Y2", "Z2",
                                         "X3", "Y3", "Z3", "SHIFTX", "SHIFTY", "SHIFTZ"};

// Reads a real variable and clears the message code on failure, since an absent variable is an
// ordinary case here and must not surface as an error.
bool real_var(zdoc_tag* doc, const std::string& name, float* v)
{
    if (var_get_real(doc, name.c_str(), v))
        return true;
    msgcode_clear();
    return false;
}

// Text counterpart of real_var. The output string is left untouched when the variable cannot be
// read.
bool text_var(zdoc_tag* doc, const std::string& name, std::string* out)
{
    char buf[4097] = {};
    if (!var_get_string(doc, name.c_str(), buf)) {
        msgcode_clear();
        return false;
    }
    *out = buf;
    return true;
}

std::string prefix_of(int design_no)
{
    char p[FOLD_PREFIX_LEN];
    foldangle_prefix(design_no, p);
    return p;
}

// A fold matches a label by its full name or by the name up to its last '#': "A#2" matches "A",
// and "A#1#2" matches "A#1" but not "A". A name that begins with its last '#' has no stem and
// matches in full only.
bool name_matches(const char* name, const std::string& label)
{
    if (!name)
        return false;
    if (label == name)
        return true;
    const char* hash = std::strrchr(name, '#');
    return hash && hash != name && label == std::string(name, static_cast<size_t>(hash - name));
}

int count_faces(const zfolddesign* d)
{
    int n = 0;
    for (const zface* f = d->faces; f; f = f->next)
        n++;
    return n;
}

int count_folds(const zfolddesign* d)
{
    int n = 0;
    for (const zfold* f = d->folds; f; f = f->next)
        n++;
    return n;
}

// The face chosen by the listed folds (none listed: by the fewest folds).
zface* choose_by_folds(zdoc_tag* flat, zfolddesign* d, const std::string& prefix, zfold** listed, int k)
{
    // Hits a face must reach: 1 for no or one listed fold, 2 for two, and a majority from three on
    // (3 gives 2, 4 gives 3, 5 gives 3). With nothing listed, a hit can come from BASEFR alone, so
    // without it the result is null and the caller's later rules decide.
    const int need = k == 1 || k == 2 ? k : (k == 0 ? 1 : k / 2 + 1);
    float basefr = 0;
    // BASEFR is consulted just for a design with a single fold, where it tells the two sides of
    // that fold apart.
    const bool has_fr = count_folds(d) == 1 && real_var(flat, prefix + "BASEFR", &basefr);
    int best = 0, best_others = 100;
    zface* choice = nullptr;
    for (zface* face = d->faces; face; face = face->next) {
        int hits = 0, others = 0;
        bool first_of_listed = false;
        for (int i = 0; i < k; i++) {
            if (listed[i]->face1 == face || listed[i]->face2 == face)
                hits++;
            if (listed[i]->face1 == face)
                first_of_listed = true;
        }
        // Folds touching the face without being listed; they break ties between faces with equal
        // hits.
        for (zfold* f = d->folds; f; f = f->next) {
            bool is_listed = false;
            for (int i = 0; i < k; i++)
                is_listed = is_listed || listed[i] == f;
            if (!is_listed && (f->face1 == face || f->face2 == face))
                others++;
        }
        // A positive BASEFR favours faces that are not face1 of a listed fold, any other value
        // those that are. With the one fold listed and BASEFR 1, face2 gets 2 hits and face1 stays
        // at 1.
        if (has_fr && ((!first_of_listed && basefr > 0) || (first_of_listed && !(basefr > 0))))
            hits++;
        // More hits win; at equal hits the face with fewer unlisted folds wins, and a full tie
        // keeps the earlier face in the list.
        if (hits >= best && hits >= need && (hits > best || others < best_others)) {
            best = hits;
            best_others = others;
            choice = face;
        }
    }
    return choice;
}

// Distance from the point to the nearest outline item. An empty outline gives 1e30, so it counts
// as far from everything.
double outline_distance(const zitem* outline, const zcoord_tag& p)
{
    double best = 1e30;
    for (const zitem* it = outline; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, d = 0;
        item_nearest_point(&p, it, &foot, &along, &d);
        best = std::fmin(best, d);
    }
    return best;
}

// Whether the point lies inside the face's outline (crossings of a ray with
// the outline's chords).
bool outline_holds(const zface* face, const zcoord_tag& p)
{
    bool inside = false;
    for (const zitem* it = face->outline; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        // The half-open test on y counts a vertex at the ray's height once and drops horizontal
        // chords, which also keeps the division from hitting zero. For the square (0, 0) to (10,
        // 10) and the point (5, 5), just the side at x = 10 lies to the right, so one toggle gives
        // inside.
        if ((s.y > p.y) != (e.y > p.y) && s.x + (p.y - s.y) * (e.x - s.x) / (e.y - s.y) > p.x)
            inside = !inside;
    }
    return inside;
}

// An empty list leaves the box inverted (xmin above xmax); callers test for that before they use
// it.
zsize_tag list_extent(const zitem* list)
{
    zsize_tag b{1e30f, -1e30f, 1e30f, -1e30f};
    for (const zitem* it = list; it; it = it->link) {
        zsize_tag e;
        item_extent(const_cast<zitem*>(it), &e);
        extent_union(&e, &b);
    }
    return b;
}

// Width plus height as a size measure: a 10 x 20 box gives 30, an inverted box 0.
float box_span(const zsize_tag& b)
{
    return b.xmin <= b.xmax ? (b.xmax - b.xmin) + (b.ymax - b.ymin) : 0.0f;
}

zsize_tag faces_extent(const zfolddesign* d)
{
    zsize_tag b{1e30f, -1e30f, 1e30f, -1e30f};
    for (const zface* f = d->faces; f; f = f->next) {
        const zsize_tag e = list_extent(f->outline);
        // Faces without an outline are passed over so that their inverted box is not merged in.
        if (e.xmin <= e.xmax)
            extent_union(&e, &b);
    }
    return b;
}

// Designs without a section never cross, so a true result also guarantees that both sections
// exist.
bool sections_cross(const zfolddesign* a, const zfolddesign* b)
{
    return a->section && b->section && itemtree_intersects(a->section, b->section);
}

// The length of a's line items lying along b's (their mid points within
// 0.005 of an item of b) and of the rest.
void shared_length(const zfolddesign* a, const zfolddesign* b, double* shared, double* free_len)
{
    *shared = 0;
    *free_len = 0;
    for (const zface* fa = a->faces; fa; fa = fa->next)
        for (const zitem* it = fa->outline; it; it = it->link) {
            // Curves count neither as shared nor as free length.
            if (it->kind != TLINE)
                continue;
            // The mid point decides for the whole item: a line of length 10 adds 10 to one of the
            // two sums, even if just part of it runs along the other design.
            zcoord_tag mid;
            item_mid_point(it, &mid);
            bool along = false;
            for (const zface* fb = b->faces; fb && !along; fb = fb->next)
                along = outline_distance(fb->outline, mid) <= SHARED_TOL;
            (along ? *shared : *free_len) += item_as_line(const_cast<zitem*>(it))->seg.length;
        }
}

// Whether a design of one face lies along the lines of other designs.
bool lies_along_others(const zfolddesign* d, const zfolddesign* chain)
{
    const zsize_tag own = faces_extent(d);
    const float own_span = box_span(own);
    double summed = 0, total = -1;
    for (const zfolddesign* e = chain; e; e = e->next) {
        if (e == d || !e->faces || !sections_cross(d, e))
            continue;
        const float other = e->section ? box_span(e->section->extent) : 0.0f;
        // Only clearly bigger neighbours matter: with an own span of 30, both the other's section
        // box and its faces' box must span more than 90.
        if (!(3 * own_span < other && 3 * own_span < box_span(faces_extent(e))))
            continue;
        double shared = 0, free_len = 0;
        shared_length(d, e, &shared, &free_len);
        // One neighbour is enough when more than half of the line length, beyond the tolerance,
        // runs along it.
        if (shared > free_len + SHARED_TOL)
            return true;
        // Otherwise the shares add up over several neighbours; a line lying along two of them is
        // counted twice.
        summed += shared;
        // Shared plus free is the design's own line length, the same against every neighbour, so
        // it is taken once. It stays -1 when no neighbour qualified, which makes the final test
        // false.
        if (total < 0)
            total = shared + free_len;
    }
    // For a length of 100, shares of 46 and 45 pass (91 against 90.005), though neither would do
    // alone.
    return total >= 0 && summed >= 0.9 * total + SHARED_TOL;
}

}  // namespace

// Tells whether the second face of the design's first fold is the base, from BASEFN and the
// position of the fold's label. False, meaning the first face, when BASEFN is absent.
bool base_face_second_by_label(zdoc_tag* flat, zfolddesign* design, const char* prefix, bool* label_off)
{
    *label_off = false;
    float fn = 0;
    if (!design || !real_var(flat, std::string(prefix) + "BASEFN", &fn))
        return false;
    const bool want2 = fn == 2;
    std::string label;
    zface* first = design->folds ? design->folds->face1 : nullptr;
    if (first && text_var(flat, std::string(prefix) + "LI1$", &label)) {
        zitem* line = fold_label_parse(flat, label.c_str());
        // A label that does not parse must leave no message behind; label_off then stays false.
        msgcode_clear();
        if (line) {
            zcoord_tag mid;
            item_mid_point(line, &mid);
            // A negative SIDE mirrors the label's x before it is compared with the face outlines.
            float side = 0;
            if (real_var(flat, "SIDE", &side) && side < 0)
                mid.x = -mid.x;
            *label_off = outline_distance(first->outline, mid) > LABEL_OFF;
        }
    }
    const bool has_second = design->folds && design->folds->face2;
    // The two conditions work as an exclusive or: label off with BASEFN 1, or label on with BASEFN
    // 2, selects the second face; the other two pairings select the first. Requiring face2 lets
    // the caller take it without a null check.
    return *label_off != want2 && has_second;
}

// Finds the base face from a marker section in the flat drawing: the centre of the marker's
// largest "L" or "L1" part is taken as a point, and the face whose outline holds it is returned.
// Null without such a part or when no face holds the point.
zface* folddesign_base_face_from_marker(zdoc_tag* flat, zfolddesign* design)
{
    if (!flat || !flat->root || !design)
        return nullptr;
    // State of one open section. The stack grows on TSECTION and shrinks on TNULL, mirroring the
    // nesting the scan walks through.
    struct level {
        bool marker;
        bool part;
    };
    std::vector<level> levels;
    zsize_tag part_box{1e30f, -1e30f, 1e30f, -1e30f};
    // Starting below zero lets a part of zero area, such as a single straight line, still be
    // taken, and leaves a negative value as the sign that nothing was found.
    double best_area = -1;
    zcoord_tag best{0, 0};
    zscandata* scan = nullptr;
    scan_start_section(flat, flat->root, nullptr, SHARED_TOL, ztransform_tag{0, 0, 1, 0, 0, 1}, &scan);
    while (scan) {
        zitem* it = nullptr;
        if (!scan_next(&scan, &it)) {
            if (it && (it->kind == TNULL || it->kind == TSECTION))
                item_free(&it);
            break;
        }
        if (!it)
            continue;
        if (it->kind == TSECTION) {
            const zsectitem* sec = item_as_section(it);
            std::string name(sec->name, SECTION_NAME_LEN);
            // For an all-blank name the search gives npos, and npos + 1 wraps to 0, so the erase
            // empties the string.
            name.erase(name.find_last_not_of(" \0") + 1);
            // A part counts only directly inside a marker section, not deeper down.
            const bool in_marker = !levels.empty() && levels.back().marker;
            level lv{it->sclass == MARKER_CLASS, in_marker && (name == "L" || name == "L1")};
            // Each part starts its own box; without the reset it would take in the parts before
            // it.
            if (lv.part)
                part_box = zsize_tag{1e30f, -1e30f, 1e30f, -1e30f};
            levels.push_back(lv);
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL) {
            item_free(&it);
            // An end item with no level open has nothing to close, and popping an empty vector is
            // undefined.
            if (levels.empty())
                continue;
            const level lv = levels.back();
            levels.pop_back();
            if (lv.part && part_box.xmin <= part_box.xmax) {
                const double area = double(part_box.xmax - part_box.xmin) * (part_box.ymax - part_box.ymin);
                // Strictly greater, so the first of equally large parts is kept.
                if (area > best_area) {
                    best_area = area;
                    best = zcoord_tag{0.5f * (part_box.xmin + part_box.xmax), 0.5f * (part_box.ymin + part_box.ymax)};
                }
            }
            continue;
        }
        // The whole stack is searched because geometry may sit in sections nested inside the part.
        bool in_part = false;
        for (const level& lv : levels)
            in_part = in_part || lv.part;
        if (in_part && (it->kind == TLINE || it->kind == TBEZIER)) {
            zsize_tag e;
            item_extent(it, &e);
            extent_union(&e, &part_box);
        }
    }
    scan_end(&scan);
    msgcode_clear();
    if (best_area < 0)
        return nullptr;
    float side = 0;
    // The centre is mirrored in x for a negative SIDE, as in base_face_second_by_label.
    if (real_var(flat, "SIDE", &side) && side < 0)
        best.x = -best.x;
    for (zface* f = design->faces; f; f = f->next)
        if (outline_holds(f, best))
            return f;
    return nullptr;
}

// Final pass over the chosen base faces; count is the number of designs whose base transform was
// read.
void folddesigns_default_base_faces(int count, zfolddesign* chain)
{
    // Once any transform was read, designs without one lose their base face, and the plain rules
    // below do not apply.
    if (count >= 1) {
        for (zfolddesign* d = chain; d; d = d->next)
            if (!d->base_transform_read)
                d->base_face = nullptr;
        return;
    }
    std::vector<zfolddesign*> drop;
    for (zfolddesign* d = chain; d; d = d->next) {
        const int n = count_faces(d);
        if (n > 1) {
            // When the largest face does not qualify, the base face chosen earlier stays.
            if (zface* f = folddesign_largest_face_if_plain(d))
                d->base_face = f;
        } else if (n == 1 && lies_along_others(d, chain)) {
            drop.push_back(d);
        }
    }
    for (zfolddesign* d : drop)
        d->base_face = nullptr;
}

// Turns a blank-separated list into folds: with prefix P, the token 3 is looked up as variable
// PI3$, whose text is the label matched against the fold names. Unknown tokens are skipped. A
// repeated token enters its fold twice and so raises the count. The design number is passed in
// because fold_read_bends may use one other than the design's own.
int fold_list_parse(zdoc_tag* flat, zfolddesign* design, int design_no, const char* text, zfold** folds, int max)
{
    if (!text || !design)
        return 0;
    const std::string prefix = prefix_of(design_no);
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        // Through the signed comparison, bytes of 128 and above are negative and act as separators
        // like blanks.
        while (*p && static_cast<signed char>(*p) <= 32)
            p++;
        const char* start = p;
        while (*p && static_cast<signed char>(*p) > 32)
            p++;
        const size_t len = static_cast<size_t>(p - start);
        // A zero length comes from trailing blanks; the outer loop then ends at the terminator.
        if (len == 0 || len > static_cast<size_t>(TOKEN_MAX))
            continue;
        std::string label;
        if (!text_var(flat, prefix + "I" + std::string(start, len) + "$", &label))
            continue;
        for (zfold* f = design->folds; f; f = f->next)
            if (name_matches(f->name, label)) {
                folds[count++] = f;
                break;
            }
    }
    return count;
}

bool read_3d_transform_vars(zdoc_tag* flat, const char* prefix, int index, zfolddesign* design)
{
    const std::string base = std::string(prefix) + std::to_string(index) + ".";
    float v = 0;
    // X1 decides whether the transform exists at all; any other missing entry keeps the value the
    // frame already has.
    if (!real_var(flat, base + "X1", &v))
        return false;
    // Rows X1 Y1 Z1 / X2 Y2 Z2 / X3 Y3 Z3 are the images of the axes.
    float* slots[12] = {&design->frame.X.x, &design->frame.Y.x, &design->frame.Z.x, &design->frame.X.y,
                        &design->frame.Y.y, &design->frame.Z.y, &design->frame.X.z, &design->frame.Y.z,
                        &design->frame.Z.z, &design->frame.T.x, &design->frame.T.y, &design->frame.T.z};
    for (int i = 0; i < 12; i++)
        if (real_var(flat, base + transform_names[i], &v))
            *slots[i] = v;
    // The next base-face change takes the base frames from the designs.
    fold_globals.frames_restore_pending = 1;
    return true;
}

// Returns the face with the largest outline box, provided the outlines of all other faces consist
// solely of items of types 4 and 9; one item of another type gives null.
zface* folddesign_largest_face_if_plain(zfolddesign* design)
{
    zface* best = nullptr;
    double best_area = -1;
    for (zface* f = design->faces; f; f = f->next) {
        zsize_tag b{1e11f, -1e11f, 1e11f, -1e11f};
        for (zitem* it = f->outline; it; it = it->link) {
            zsize_tag e;
            item_extent(it, &e);
            b.xmin = std::fmin(b.xmin, e.xmin);
            b.xmax = std::fmax(b.xmax, e.xmax);
            b.ymin = std::fmin(b.ymin, e.ymin);
            b.ymax = std::fmax(b.ymax, e.ymax);
        }
        // A face without an outline has area 0, still above the starting -1, so best is null only
        // for a design without faces.
        const double area = b.xmin <= b.xmax ? double(b.xmax - b.xmin) * (b.ymax - b.ymin) : 0;
        if (area > best_area) {
            best_area = area;
            best = f;
        }
    }
    if (!best)
        return nullptr;
    for (zface* f = design->faces; f; f = f->next) {
        // The largest face itself may have items of any type.
        if (f == best)
            continue;
        for (zitem* it = f->outline; it; it = it->link)
            if (it->type != 4 && it->type != 9)
                return nullptr;
    }
    return best;
}

// Sets the base face of every design in the chain from the flat drawing's variables, with the
// marker and fold rules as fallbacks. Returns 2 when the model's last design uses a base
// transform, else 1 when some design had BASEF$ or NFOLDS, else 0. The base output is the first
// design's marker or fold-list choice, stored before the later fallbacks, so it can differ from
// that design's final base_face.
int32_t foldmodel_read_base_faces(zdoc_tag* ws, zface** base)
{
    *base = nullptr;
    zfoldmodel* model = ws ? ws->fold : nullptr;
    if (!model || !model->designs || !model->built)
        return 0;
    zdoc_tag* flat = model->source_doc;
    zfolddesign* chain = fold_globals.last_designs ? fold_globals.last_designs : model->designs;
    if (!flat)
        return 0;
    // If any design carries a label number, variables are read just for those that do; if none
    // does, they are read for all.
    int labelled = 0;
    for (zfolddesign* d = chain; d; d = d->next)
        if (d->label_design_no > 0)
            labelled++;
    bool any_vars = false;
    int transforms = 0;
    for (zfolddesign* d = chain; d; d = d->next) {
        const std::string prefix = prefix_of(d->design_no);
        const bool read_vars = d->label_design_no > 0 || labelled == 0;
        const bool first_design = d == chain;
        zfold* listed[LIST_MAX];
        int k = 0;
        if (read_vars) {
            std::string basef;
            float v = 0;
            const bool has_basef = text_var(flat, prefix + "BASEF$", &basef);
            if (has_basef || real_var(flat, prefix + "NFOLDS", &v))
                any_vars = true;
            // The crush flag is only ever raised here, whereas the invisible flag is rewritten on
            // each read and falls to 0 without its variable.
            if (real_var(flat, prefix + "ECRUSH", &v) && v > 0)
                d->edge_crush = 1;
            d->invisible = real_var(flat, prefix + "INVIS", &v) && v > 0 ? 1 : 0;
            if (has_basef)
                k = fold_list_parse(flat, d, d->design_no, basef.c_str(), listed, LIST_MAX);
        }
        zface* choice = nullptr;
        bool chosen = false;
        // An explicit fold list outranks the marker, and the marker is consulted for the first
        // design alone.
        if (k == 0 && first_design) {
            choice = folddesign_base_face_from_marker(flat, d);
            *base = choice;
            chosen = choice != nullptr;
        }
        if (!chosen) {
            choice = choose_by_folds(flat, d, prefix, listed, k);
            if (first_design)
                *base = choice;
            std::string i1;
            // A design of a tear set whose first fold label starts with 'T' keeps the base face it
            // already has.
            if (d->tear_set && d->base_face && text_var(flat, prefix + "I1$", &i1) && i1[0] == 'T') {
                choice = d->base_face;
            } else if (count_folds(d) == 1 && d->folds) {
                bool label_off = false;
                // In a design with one fold this replaces the choice made by choose_by_folds,
                // which then survives only in the base output of the first design.
                choice = base_face_second_by_label(flat, d, prefix.c_str(), &label_off) ? d->folds->face2
                                                                                         : d->folds->face1;
            }
            if (!choice && count_faces(d) == 1)
                choice = d->faces;
            chosen = choice != nullptr;
        }
        if (chosen) {
            // Reads P + "BS1.X1" and so on for prefix P. Just designs with a chosen face get here,
            // so a transform without a base face is not counted.
            if (read_vars && read_3d_transform_vars(flat, (prefix + "BS").c_str(), 1, d)) {
                transforms++;
                d->base_transform_read = 1;
            }
            d->base_face = choice;
        }
        if (d->glue_areas) {
            // Stays 0 without NMATE, so the loop below does not run.
            float nmate = 0;
            real_var(flat, prefix + "NMATE", &nmate);
            for (int n = 1; n <= static_cast<int>(nmate); n++) {
                std::string mate;
                if (!text_var(flat, prefix + "MI" + std::to_string(n) + "$", &mate))
                    continue;
                for (zgluearea* g = d->glue_areas; g; g = g->next)
                    if (g->labels && g->labels->kind == TPLOTTEXT) {
                        char text[4097] = {};
                        int32_t len = 0;
                        textblk_get_len(item_as_text(g->labels)->text, text, &len);
                        // Compared by length rather than up to a terminator; every glue area of
                        // the design with the same label is marked, not just the first.
                        if (len >= 0 && len < static_cast<int32_t>(sizeof text) && mate == std::string(text, len))
                            g->mated = 1;
                    }
            }
        }
        std::string clos;
        if (text_var(flat, prefix + "CLOS$", &clos)) {
            // The old text is released only when a new one is at hand; without CLOS$ it stays as
            // it was.
            std::free(d->closing_text);
            d->closing_text = static_cast<char*>(std::malloc(clos.size() + 1));
            std::memcpy(d->closing_text, clos.c_str(), clos.size() + 1);
        }
    }
    // Done after the last read from the flat document; the steps below work on the designs alone.
    if (chain != model->designs)
        model->source_doc = nullptr;
    folddesigns_default_base_faces(transforms, chain);
    bool all_hidden = true;
    for (zfolddesign* d = chain; d; d = d->next) {
        // The flag must survive until folddesigns_default_base_faces has used it, so it is cleared
        // here and not in the loop above.
        d->base_transform_read = 0;
        all_hidden = all_hidden && d->invisible;
    }
    // If every design were hidden nothing would show, so all become visible again; the tear-away
    // hook runs only when at least one is visible.
    if (all_hidden)
        for (zfolddesign* d = chain; d; d = d->next)
            d->invisible = 0;
    else if (fold_build_hooks.tear_away_visibility)
        fold_build_hooks.tear_away_visibility(ws);
    // The model's own list is walked here, which need not be the chain read above.
    zfolddesign* last = model->designs;
    while (last && last->next)
        last = last->next;
    if (last && last->use_base_transform)
        return 2;
    return any_vars ? 1 : 0;
}

// Reads the numbered bends of design b from the flat drawing's variables and stores them as bend
// parameters on b's faces; a serves as the reference for b's number.
void fold_read_bends(zdoc_tag* ws, zdoc_tag* flat, zfolddesign* a, zfolddesign* b)
{
    if (!flat || !a || !b)
        return;
    int design_no = a->design_no;
    if (a != b) {
        int pa = 0, pb = 0, k = 0;
        for (zfolddesign* d = ws && ws->fold ? ws->fold->designs : nullptr; d; d = d->next) {
            k++;
            if (d == a)
                pa = k;
            if (d == b)
                pb = k;
        }
        // b's number counted from a in the model's chain: a in place 2 and b in place 4 give 3.
        design_no = pb - pa + 1;
    }
    float v = 0;
    if (real_var(flat, "FOLDA.IGNCON", &v) && v > 0)
        b->states_locked = 1;
    const std::string prefix = prefix_of(design_no);
    // Faces already given a bend in this call, so that two bends naming the same folds go to
    // different faces.
    std::vector<zface*> taken;
    for (int n = 1; n < 30000; n++) {
        const std::string base = prefix + "BE" + std::to_string(n);
        std::string text;
        float angle = 0;
        // Bends must be numbered without gaps: the first number lacking its text or its angle ends
        // the reading.
        if (!text_var(flat, base + "$", &text) || !real_var(flat, base + "A", &angle))
            break;
        zfold* listed[LIST_MAX];
        const int k = fold_list_parse(flat, b, design_no, text.c_str(), listed, LIST_MAX);
        zface* face = nullptr;
        // A bend whose list names none of the design's folds bends no face:
        // taken literally, "touched by every listed fold" would hold for the
        // first face not yet bent, which nothing in the variables names.
        if (count_folds(b) == 1 && b->folds) {
            // With one fold the text picks the side directly, "1F" for face1 and anything else for
            // face2. The taken list is not checked here, so a later bend for the same side
            // overwrites the earlier one.
            face = text == "1F" ? b->folds->face1 : b->folds->face2;
        } else if (k > 0) {
            for (zface* f = b->faces; f && !face; f = f->next) {
                bool all = true;
                int touching = 0;
                for (int i = 0; i < k; i++)
                    all = all && (listed[i]->face1 == f || listed[i]->face2 == f);
                for (zfold* g = b->folds; g; g = g->next)
                    if (g->face1 == f || g->face2 == f)
                        touching++;
                bool was_taken = false;
                for (zface* t : taken)
                    was_taken = was_taken || t == f;
                // Every listed fold must touch the face. The count matters when a fold is listed
                // twice: k is 2, and a face touched by that fold alone is refused.
                if (all && touching >= k && !was_taken)
                    face = f;
            }
        }
        // A bend without a face is skipped, but the numbering goes on.
        if (!face)
            continue;
        taken.push_back(face);
        // Five floats from calloc, since params_free releases the block with free. A block left
        // from an earlier read is reused.
        if (!face->bend_params)
            face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
        float* bp = face->bend_params;
        // Slots 0 to 4 hold the variables ending in D, E, A, B and C. All are set to defaults
        // first, so a reused block keeps no old value where a variable is absent.
        bp[0] = 0;
        bp[1] = 0;
        bp[2] = angle;
        bp[3] = PI_F;
        bp[4] = PI_F;
        float x = 0;
        if (real_var(flat, base + "B", &x))
            bp[3] = x;
        if (real_var(flat, base + "C", &x))
            bp[4] = x;
        if (real_var(flat, base + "D", &x))
            bp[0] = x;
        if (real_var(flat, base + "E", &x))
            bp[1] = x;
    }
}

