// Base faces and bends from the fold variables. A missing variable falls
// back on the plain rules; nothing is reported.

#include "kernel/fold3d/base_faces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int TOKEN_MAX = 19;
constexpr int LIST_MAX = 256;
constexpr float PI_F = 3.14159265f;
const char* const transform_names[12] = {"X1", "Y1", "Z1", "X2", "Y2", "Z2",
                                         "X3", "Y3", "Z3", "SHIFTX", "SHIFTY", "SHIFTZ"};

bool real_var(zdoc_tag* doc, const std::string& name, float* v)
{
    if (var_get_real(doc, name.c_str(), v))
        return true;
    msgcode_clear();
    return false;
}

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
    const int need = k == 1 || k == 2 ? k : (k == 0 ? 1 : k / 2 + 1);
    float basefr = 0;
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
        for (zfold* f = d->folds; f; f = f->next) {
            bool is_listed = false;
            for (int i = 0; i < k; i++)
                is_listed = is_listed || listed[i] == f;
            if (!is_listed && (f->face1 == face || f->face2 == face))
                others++;
        }
        if (has_fr && ((!first_of_listed && basefr > 0) || (first_of_listed && !(basefr > 0))))
            hits++;
        if (hits >= best && hits >= need && (hits > best || others < best_others)) {
            best = hits;
            best_others = others;
            choice = face;
        }
    }
    return choice;
}

}  // namespace

int fold_list_parse(zdoc_tag* flat, zfolddesign* design, int design_no, const char* text, zfold** folds, int max)
{
    if (!text || !design)
        return 0;
    const std::string prefix = prefix_of(design_no);
    int count = 0;
    const char* p = text;
    while (*p && count < max) {
        while (*p && static_cast<signed char>(*p) <= 32)
            p++;
        const char* start = p;
        while (*p && static_cast<signed char>(*p) > 32)
            p++;
        const size_t len = static_cast<size_t>(p - start);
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
    if (!real_var(flat, base + "X1", &v))
        return false;
    // Rows X1 Y1 Z1 / X2 Y2 Z2 / X3 Y3 Z3 are the images of the axes.
    float* slots[12] = {&design->frame.X.x, &design->frame.Y.x, &design->frame.Z.x, &design->frame.X.y,
                        &design->frame.Y.y, &design->frame.Z.y, &design->frame.X.z, &design->frame.Y.z,
                        &design->frame.Z.z, &design->frame.T.x, &design->frame.T.y, &design->frame.T.z};
    for (int i = 0; i < 12; i++)
        if (real_var(flat, base + transform_names[i], &v))
            *slots[i] = v;
    return true;
}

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
        const double area = b.xmin <= b.xmax ? double(b.xmax - b.xmin) * (b.ymax - b.ymin) : 0;
        if (area > best_area) {
            best_area = area;
            best = f;
        }
    }
    if (!best)
        return nullptr;
    for (zface* f = design->faces; f; f = f->next) {
        if (f == best)
            continue;
        for (zitem* it = f->outline; it; it = it->link)
            if (it->type != 4 && it->type != 9)
                return nullptr;
    }
    return best;
}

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
    int labelled = 0;
    for (zfolddesign* d = chain; d; d = d->next)
        if (d->label_design_no > 0)
            labelled++;
    bool any_vars = false;
    int transforms = 0;
    for (zfolddesign* d = chain; d; d = d->next) {
        const std::string prefix = prefix_of(d->design_no);
        const bool read_vars = d->label_design_no > 0 || labelled == 0;
        zfold* listed[LIST_MAX];
        int k = 0;
        bool by_folds = false;
        if (read_vars) {
            std::string basef;
            float v = 0;
            const bool has_basef = text_var(flat, prefix + "BASEF$", &basef);
            if (has_basef || real_var(flat, prefix + "NFOLDS", &v))
                any_vars = true;
            if (real_var(flat, prefix + "ECRUSH", &v) && v > 0)
                d->edge_crush = 1;
            d->invisible = real_var(flat, prefix + "INVIS", &v) && v > 0 ? 1 : 0;
            if (has_basef)
                k = fold_list_parse(flat, d, d->design_no, basef.c_str(), listed, LIST_MAX);
            by_folds = k > 0;
        }
        zface* choice = nullptr;
        bool chosen = false;
        if (by_folds || d != chain) {
            choice = choose_by_folds(flat, d, prefix, listed, k);
        } else {
            choice = choose_by_folds(flat, d, prefix, listed, 0);
        }
        if (d == chain && by_folds)
            *base = choice;
        std::string i1;
        if (d->tear_away && d->base_face && text_var(flat, prefix + "I1$", &i1) && i1[0] == 'T') {
            choice = d->base_face;
        } else if (count_folds(d) == 1 && d->folds) {
            choice = d->folds->face1;
            float fn = 0;
            if (real_var(flat, prefix + "BASEFN", &fn) && static_cast<int>(fn) == 2 && d->folds->face2)
                choice = d->folds->face2;
        }
        if (!choice && count_faces(d) == 1)
            choice = d->faces;
        chosen = choice != nullptr;
        if (read_vars && read_3d_transform_vars(flat, (prefix + "BS").c_str(), 1, d)) {
            transforms++;
            d->base_transform_read = 1;
        }
        if (chosen)
            d->base_face = choice;
        std::string clos;
        if (text_var(flat, prefix + "CLOS$", &clos)) {
            std::free(d->closing_text);
            d->closing_text = static_cast<char*>(std::malloc(clos.size() + 1));
            std::memcpy(d->closing_text, clos.c_str(), clos.size() + 1);
        }
    }
    if (transforms >= 1) {
        for (zfolddesign* d = chain; d; d = d->next)
            if (!d->base_transform_read)
                d->base_face = nullptr;
    } else {
        for (zfolddesign* d = chain; d; d = d->next)
            if (count_faces(d) > 1 && !d->base_face)
                if (zface* f = folddesign_largest_face_if_plain(d))
                    d->base_face = f;
    }
    bool all_hidden = true;
    for (zfolddesign* d = chain; d; d = d->next) {
        d->base_transform_read = 0;
        all_hidden = all_hidden && d->invisible;
    }
    if (all_hidden)
        for (zfolddesign* d = chain; d; d = d->next)
            d->invisible = 0;
    zfolddesign* last = model->designs;
    while (last && last->next)
        last = last->next;
    if (last && last->use_base_transform)
        return 2;
    return any_vars ? 1 : 0;
}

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
        design_no = pb - pa + 1;
    }
    float v = 0;
    if (real_var(flat, "FOLDA.IGNCON", &v) && v > 0)
        b->states_locked = 1;
    const std::string prefix = prefix_of(design_no);
    std::vector<zface*> taken;
    for (int n = 1; n < 30000; n++) {
        const std::string base = prefix + "BE" + std::to_string(n);
        std::string text;
        float angle = 0;
        if (!text_var(flat, base + "$", &text) || !real_var(flat, base + "A", &angle))
            break;
        zfold* listed[LIST_MAX];
        const int k = fold_list_parse(flat, b, design_no, text.c_str(), listed, LIST_MAX);
        zface* face = nullptr;
        if (count_folds(b) == 1 && b->folds) {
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
                if (all && touching >= k && !was_taken)
                    face = f;
            }
        }
        if (!face)
            continue;
        taken.push_back(face);
        if (!face->bend_params)
            face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
        float* bp = face->bend_params;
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
