// Fold preparation: one walk over the flat design's item tree, entering the
// designs it places, copies its lines, sorts them into cut lines, creases and
// special rules by line type and by the label lists of the fold variables,
// and registers a label for each crease; then the creases are cleaned up and
// the work section built.

#include "kernel/fold3d/fold_prepare.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/congruent.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/fold_gaps.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/fold/crease_cleanup.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/design_outline.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/fold3d/prepare_sections.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"

namespace {

constexpr float MIN_LINE = 0.005f;
constexpr float DEFAULT_GAP = 1.5875f;
constexpr float FAR_OFF = 5000.0f;
constexpr float SIZE_TOL_FACTOR = 0.014f;   // marker radius per size of the design
constexpr int LABEL_TEXT_MAX = FOLD_NAME_MAX + 1;
constexpr uint8_t BEZIER_ARC_MARK = 0xB5;   // subtype of bezier arcs among the cut lines for a while
constexpr uint8_t SECTION_LINE_MARK = 0xB6; // subtype of a special or arrow section's line among them
const char* const kind_names[] = {"", "KNOCK", "BREAK", "TEAR", "TEARF", "NORMC", "TEARV"};
// Sections whose cut lines make the design's outline: those the walk folds,
// without the class-19 sections (their cuts are no outline), the graphics
// sections (992, 1001 to 1999) and the arrow sections (908, 909), whose
// lines are no cut lines of the design.
constexpr const char* OUTLINE_CLASSES = "0..2,100..907,910..991,993..1000,2000..";

// Line types a fold preparation keeps.
bool type_kept(int16_t t)
{
    return (t >= 1 && t <= 6) || t == 8 || t == 9 || t == 14 || t == 15 || (t >= 41 && t <= 79) || t == 205 ||
           t == 206 || t == 223 || t == 224 || (t >= 251 && t <= 256);
}

bool top_class_folds(int c)
{
    return (c >= 0 && c <= 2) || c == 19 || c >= 100;
}

bool no_fold_class(int c)
{
    return c == 8 || c == 12 || c == 17 || c == 24 || c == 25;
}

bool special_class(int c)
{
    return (c >= 1001 && c <= 1999) || c == 992;
}

bool crease_type(int16_t t)
{
    return ruletype_is_fold(t) || t == 108 || t == 109;
}

struct zprep {
    zdoc_tag* flat = nullptr;
    zdoc_tag* source = nullptr;    // the document whose items the walk copies: flat, or a design it places
    const zitemtree* label_root = nullptr;   // root the labels' paths start from
    std::string outer;             // path of the placing section, leading the labels in a placed design
    zdoc_tag* ws = nullptr;
    zfoldmodel* model = nullptr;
    ztransform_tag transform{};
    bool collect = false;
    zcontour* outline = nullptr;   // closed loops of the design's cut lines, moved by the transform
    std::vector<std::vector<std::string>> kind_labels;   // per label kind
    zitem* collected = nullptr;    // labels of the fold variables
    zitem* cuts = nullptr;         // lines staying in the work section
    zitem* cuts_tail = nullptr;
    zitem* others = nullptr;       // texts, pictures and windows, staying as they are
    zitem* others_tail = nullptr;
    zitem* creases = nullptr;
    zitem* creases_tail = nullptr;
    zitem* special = nullptr;      // knock-out and break lines, expanded rules
    zitem* type14 = nullptr;       // copies of notch-rule lines
    zitem* tears = nullptr;        // copies of recompensation-notch lines
    zitem* beziers = nullptr;      // cut beziers turned into arcs
    zitem* arrows = nullptr;       // arrows of arrow sections
    int32_t arrow_type = 0;        // the colour class the arrows are drawn in
    zitem* kind15 = nullptr;       // tear-tape lines
    zitem* kind15_tail = nullptr;
    zitem* contour_items = nullptr;  // tear and label lines for the contour list
    zitem* pending = nullptr;      // user rules waiting for their expansion
    zitem* pending_tail = nullptr;
    ztransform_tag inverse{};
    bool want_type14 = false;
    int profile_index = 0;         // definition of the last edge-band rule met
    zitem* registered = nullptr;   // one label text a registered crease
    zitem* registered_tail = nullptr;
    std::vector<zitem*> label_lines;
    // The sections the walk has entered, each under the one it was entered
    // from, and the section each line of a special or arrow section was
    // found in: those lines go back under their sections in the work
    // section, so that graphics and background sections keep their classes
    // and strokes for the faces' print sections.
    struct zworknode {
        int parent;
        std::string name;
        int16_t sclass;
        int16_t stroke;
        float width;
        zitem* items;
    };
    std::vector<zworknode> nodes;
    int node = -1;
    std::unordered_map<const zitem*, int> node_of;
};

// Notes the section the walk enters; returns the section it came from.
int work_node_enter(zprep* p, const zitemtree* node, int sclass)
{
    const int parent = p->node;
    std::string name(node->header->name, sizeof node->header->name);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    p->nodes.push_back({parent, name, static_cast<int16_t>(sclass), node->header->stroke, node->header->stroke_width,
                        nullptr});
    p->node = static_cast<int>(p->nodes.size()) - 1;
    return parent;
}

// Takes the lines of special, arrow and class-19 sections out of the cut
// lines, back to the sections they were found in; true when some section
// holds one.
bool work_nodes_take(zprep* p)
{
    bool any = false;
    for (zitem* it = p->cuts; it;) {
        zitem* next = it->link;
        const auto at = it->subtype == SECTION_LINE_MARK ? p->node_of.find(it) : p->node_of.end();
        if (at != p->node_of.end()) {
            itemlist_unlink(it, &p->cuts);
            it->link = nullptr;
            it->subtype = 0;
            itemlist_append(&p->nodes[static_cast<size_t>(at->second)].items, it);
            any = true;
        }
        it = next;
    }
    p->cuts_tail = nullptr;
    p->node_of.clear();
    return any;
}

// Rebuilds the sections of the lines taken out under the work section (a
// section is made when it or a section below it holds such a line).
void work_nodes_build(zprep* p, zdoc_tag* ws, zitemtree* work)
{
    const size_t n = p->nodes.size();
    std::vector<char> needed(n, 0);
    for (size_t i = n; i-- > 0;)
        if (p->nodes[i].items || needed[i]) {
            needed[i] = 1;
            if (p->nodes[i].parent >= 0)
                needed[static_cast<size_t>(p->nodes[i].parent)] = 1;
        }
    std::vector<zitemtree*> built(n, nullptr);
    for (size_t i = 0; i < n; i++) {
        if (!needed[i])
            continue;
        zprep::zworknode& w = p->nodes[i];
        zitemtree* sec = w.items ? section_build_sequential(ws, w.items) : itemtree_node_new();
        msgcode_clear();
        w.items = nullptr;
        if (!sec)
            continue;
        zitemtree* up = w.parent >= 0 ? built[static_cast<size_t>(w.parent)] : nullptr;
        zitemtree* parent = up ? up : work;
        const int line = itemtree_last_line(parent) + 10;
        section_name_insert(sec, w.name.c_str(), line > 29990 ? 29990 : line, parent);
        sec->header->sclass = w.sclass;
        sec->header->stroke = w.stroke;
        sec->header->stroke_width = w.width;
        built[i] = sec;
    }
}

// Appends at the list's end, the tail found again when it was dropped.
void append_at_tail(zitem* it, zitem** head, zitem** tail)
{
    if (!*tail)
        for (*tail = *head; *tail && (*tail)->link; *tail = (*tail)->link) {
        }
    itemlist_append_tail(it, head, tail);
}

void kind_lists_read(zprep* p)
{
    p->kind_labels.assign(7, {});
    for (int k = 1; k <= 6; k++) {
        const std::string count_name = std::string("FOLDA.N") + kind_names[k];
        float n = 0;
        if (!var_get_real(p->flat, count_name.c_str(), &n)) {
            msgcode_clear();
            continue;
        }
        const int count = static_cast<int>(std::fmin(std::fmax(n + 0.1f, 0.0f), 30000.0f));
        for (int i = 1; i <= count; i++) {
            const std::string name = std::string("FOLDA.") + kind_names[k] + ".I" + std::to_string(i) + "$";
            char buf[4097] = {};
            if (var_get_string(p->flat, name.c_str(), buf))
                p->kind_labels[k].push_back(buf);
            else
                msgcode_clear();
        }
    }
}

int16_t kind_of(const zprep& p, const char* label, bool arc)
{
    if (!label[0])
        return LABEL_NONE;
    for (int k = 1; k <= 6; k++)
        for (const std::string& s : p.kind_labels[k])
            if (s == label)
                return (k == LABEL_TEARF && arc) ? static_cast<int16_t>(LABEL_TEAR) : static_cast<int16_t>(k);
    return LABEL_NONE;
}

void register_label(zprep* p, const zitem* line, const char* label)
{
    if (!p->collect || !p->model || !label[0])
        return;
    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    textblk_set(&item_as_text(t)->text, label, static_cast<int>(std::strlen(label)));
    zitem* found = fold_label_find(label, p->collected);
    if (!found)
        found = fold_label_find_base(label, p->collected);
    t->line = found ? found->line : 0;
    item_as_text(t)->spare = found ? item_as_text(found)->spare : 0;
    append_at_tail(t, &p->registered, &p->registered_tail);
    zitem* copy = item_copy(line);
    copy->link = nullptr;
    p->label_lines.push_back(copy);
}

void contour_item_add(zprep* p, const zitem* it, int16_t pointage)
{
    zitem* copy = item_copy(it);
    copy->link = nullptr;
    copy->pointage = pointage;
    itemlist_append(&p->contour_items, copy);
}

// What the special-rule table did with a line of a user rule type.
enum zspecialsort { SORT_DROP, SORT_TAKEN, SORT_ON };

// The K flag: whether the rule is expanded into its pieces. Kinds 3 to 9
// named among the tear or crease labels while not creasing are expanded
// with their label dropped; wave and zigzag rules crease only with an
// offset.
bool special_expands(const zruletype* rt, int16_t* c)
{
    const int kind = rt->kind;
    if (kind >= RTK_ZIPPER && kind <= RTK_SCALLOP) {
        const bool flat_wave = (kind == RTK_WAVE || kind == RTK_ZIGZAG) && std::fabs(rt->width) < MIN_LINE;
        const bool creasing = kind >= RTK_PLAIN && kind <= RTK_EPERF && !flat_wave;
        if (*c >= LABEL_TEAR && !creasing) {
            *c = LABEL_NONE;
            return true;
        }
        return *c == LABEL_NONE || *c == LABEL_BREAK;
    }
    return *c == LABEL_TEARV;
}

// Sorts a line of a user rule type by its entry. SORT_ON hands the line on
// to the common placing (with its new line type); the others consumed it.
zspecialsort special_sort(zprep* p, zitem* it, const zruletype* rt, int16_t* c, bool* crease, const char* label)
{
    const int kind = rt->kind;
    const bool expands = special_expands(rt, c);
    switch (kind) {
    case RTK_SIDE_BEVEL:
        it->type = 1;
        *crease = false;
        return SORT_ON;
    case RTK_EDGE_BAND:
        p->profile_index = it->type - 40;
        it->type = 261;
        *crease = false;
        return SORT_ON;
    case RTK_TEAR_TAPE:
        append_at_tail(it, &p->kind15, &p->kind15_tail);
        return SORT_TAKEN;
    case RTK_RECOMP: {
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        itemlist_append(&p->tears, copy);
        it->type = rt->p2.half[1] ? 109 : 108;
        itemlist_clear_bridges(it);
        register_label(p, it, label);
        append_at_tail(it, &p->creases, &p->creases_tail);
        return SORT_TAKEN;
    }
    default:
        break;
    }
    if (expands) {
        if (kind == RTK_WAVE || kind == RTK_ZIGZAG || kind == RTK_SCALLOP)
            it->pointage = 2;
        else
            it->pointage = *c == LABEL_TEARV ? 257 : 0;
        append_at_tail(it, &p->pending, &p->pending_tail);
        return SORT_TAKEN;
    }
    if (kind == RTK_NOTCH) {
        arc_straighten_small(it);
        if (p->want_type14) {
            zitem* copy = item_copy(it);
            copy->link = nullptr;
            itemlist_append(&p->type14, copy);
        }
    }
    if (kind != RTK_NOTCH && rt->gentp != RULETYPE_GEN_NONE && rule_type_class(rt->gentp) != 0)
        contour_item_add(p, it, *c);
    if (*c == LABEL_TEAR || *c == LABEL_TEARV)
        return SORT_DROP;
    int16_t type = 3;
    if (*c != LABEL_TEARF && *c != LABEL_NORMC && kind != RTK_COMPOSITE)
        type = rt->gentp;
    if (type == RULETYPE_GEN_NONE || rule_type_class(type) == 0)
        return SORT_DROP;
    it->type = type;
    *crease = crease_type(type);
    return SORT_ON;
}

// Sorts one copied line or bezier (already moved by the transform).
void line_sort(zprep* p, zitem* it, const char* label, bool special_sec, bool no_fold, bool class19)
{
    it->subtype = 0;
    // A cut line of the outline keeps its bridge record emptied of its
    // bridges (kind 0, count 0; its nicks stay); every other line loses
    // its record.
    int16_t gen = 0;
    const zruletype* entry = nullptr;
    const bool outline_cut = line_bounds_faces(p->source, p->outline, it, &gen, &entry) && gen == 1;
    msgcode_clear();
    if (outline_cut && it->kind == TLINE) {
        zbridgework w;
        bridge_pattern_of_item(it, &w);
        w.kind = 0;
        w.count = 0;
        bridge_pattern_intern(&w, it);
        msgcode_clear();
    } else {
        itemlist_clear_bridges(it);
    }
    if (special_sec) {
        it->type = 14;
        if (p->node >= 0) {
            p->node_of[it] = p->node;
            it->subtype = SECTION_LINE_MARK;
        }
        itemlist_append_tail(it, &p->cuts, &p->cuts_tail);
        return;
    }
    if (it->type == 99 && !no_fold)
        it->type = 1;
    if (no_fold || !type_kept(it->type) || item_length(it) < MIN_LINE) {
        item_free(&it);
        return;
    }
    const bool arc = it->kind == TLINE && item_as_line(it)->seg.radius > 0;
    const int16_t type = it->type;
    const bool user = type >= RULETYPE_USER_FIRST && type <= RULETYPE_USER_LAST;
    // Only creases, special rules and the outline's cut lines are named by
    // labels: a labelled cut inside the design stays a cut.
    int16_t c = (crease_type(type) || user || outline_cut) ? kind_of(*p, label, arc) : static_cast<int16_t>(LABEL_NONE);
    bool crease = crease_type(type);
    // A special rule keeps its own type for its entry to sort it.
    if (type == 1 && outline_cut && c >= 1) {
        it->type = 3;
        crease = true;
    }
    if (c == LABEL_KNOCK) {
        it->type = 14;
        itemlist_append(&p->special, it);
        return;
    }
    const zruletype* rt = user ? rule_type_find(p->source, type) : nullptr;
    msgcode_clear();
    if (rt) {
        const zspecialsort how = special_sort(p, it, rt, &c, &crease, label);
        if (how == SORT_DROP)
            item_free(&it);
        if (how != SORT_ON)
            return;
    } else if (!user) {
        if (type == 205) {
            contour_item_add(p, it, it->pointage);
            item_free(&it);
            return;
        }
        if (c == LABEL_TEAR || c == LABEL_TEARV || c == LABEL_TEARF)
            contour_item_add(p, it, c);
        if (c == LABEL_TEAR || c == LABEL_TEARV) {
            item_free(&it);
            return;
        }
    }
    if (c == LABEL_BREAK) {
        it->type = 1;
        itemlist_append(&p->special, it);
        return;
    }
    // A crease drawn as a bezier joins the creases as it is drawn (the
    // crease passes leave it alone, the fold build takes it as a curved
    // crease); other beziers outside class-19 sections become arcs.
    if (crease) {
        register_label(p, it, label);
        append_at_tail(it, &p->creases, &p->creases_tail);
        return;
    }
    if (it->kind == TBEZIER && !class19) {
        zitem* arcs = it;
        itemlist_beziers_to_arcs(p->flat, &arcs);
        itemlist_concat(arcs, &p->beziers);
        return;
    }
    // Lines of class-19 sections go back under their sections: the region
    // build tells them from the outline's cut lines by their section.
    if (class19 && p->node >= 0) {
        p->node_of[it] = p->node;
        it->subtype = SECTION_LINE_MARK;
    }
    append_at_tail(it, &p->cuts, &p->cuts_tail);
}

// The user rules held since the last section change, expanded into their
// pieces in the flat design's own coordinates; the pieces join the
// special-rule list.
void pending_expand(zprep* p)
{
    if (!p->pending)
        return;
    zitem* list = p->pending;
    p->pending = p->pending_tail = nullptr;
    itemlist_transform(&p->inverse, list);
    zitem* out = special_rules_expand_doc(p->source, list);
    msgcode_clear();
    itemlist_transform(&p->transform, out);
    for (zitem* it = out; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            it->subtype = 0;
            itemlist_append(&p->special, it);
        } else {
            item_free(&it);
        }
        it = next;
    }
}

bool arrow_class(int c)
{
    return c == 908 || c == 909;
}

// The first item drawn in the section itself (not in a sub-section of it).
const zitem* section_first_item(const zitemtree* node)
{
    if (!node)
        return nullptr;
    if (node->kind == TREE_LEAF)
        return node->item;
    const zitem* first = section_first_item(node->left && !node->left->header ? node->left : nullptr);
    return first ? first : section_first_item(node->right && !node->right->header ? node->right : nullptr);
}

// The class the walk goes on with for a section it enters. The fold
// geometry classifies it: print sections do not fold, arrow sections mark
// the level of their children (*arrow_level), whose groups take colours and
// give the arrows theirs (p->arrow_type).
int section_class_for_walk(zprep* p, const zitemtree* node, const zitemtree* holder, int depth, int* arrow_level)
{
    const int c = node->header->sclass;
    if (!fold_build_hooks.section_retype) {
        if (arrow_class(c))
            *arrow_level = depth + 1;
        return c;
    }
    zsectitem s{};
    s.kind = TSECTION;
    s.sclass = static_cast<int16_t>(c);
    std::memcpy(s.name, node->header->name, sizeof s.name);
    if (node->header->placement) {
        s.include = 1;
        s.placement = node->header->placement->xform;
    }
    const zretypescan scan{depth, section_first_item(holder)};
    int32_t recorded = *arrow_level;
    fold_build_hooks.section_retype(p->ws, p->flat, &s, &scan, &recorded, &p->arrow_type);
    msgcode_clear();
    *arrow_level = recorded;
    return s.sclass;
}

void walk(zprep* p, zitemtree* node, zitemtree* section, int depth, bool special_sec, bool no_fold, bool class19,
          bool arrow_sec, int arrow_level);

// A design placed in the flat design is walked as a section of it, its items
// moved by the placement and labelled below the placing section. Only
// designs placed by the flat design itself are entered, so a design that
// places itself cannot lead the walk round.
void placed_walk(zprep* p, zitemtree* node, zitemtree* section, int depth, bool special_sec, bool no_fold,
                 bool class19, bool arrow_sec, int arrow_level)
{
    const zplacement* placement = node->header->placement;
    if (!placement || !placement->doc || !placement->doc->root || placement->doc == p->flat || p->source != p->flat)
        return;
    char path[LABEL_TEXT_MAX + 1] = {};
    int len = 0;
    if (section_rel_path(p->flat->root, node, path, &len, static_cast<int>(sizeof path - 1)) < 0 || len <= 0 ||
        static_cast<size_t>(len) >= sizeof path)
        return;
    path[len] = 0;
    const int before = arrow_level;
    const int c = section_class_for_walk(p, node, section, depth, &arrow_level);
    const int outer_node = work_node_enter(p, node, c);
    depth++;
    special_sec = special_sec || special_class(c);
    no_fold = no_fold || no_fold_class(c);
    arrow_sec = arrow_sec || arrow_level != before;
    class19 = depth == 2 ? c == 19 : class19 || c == 19;

    // Rules waiting for their expansion go out in the coordinates they were
    // taken in.
    pending_expand(p);
    const ztransform_tag transform = p->transform, inverse = p->inverse;
    p->source = placement->doc;
    p->label_root = placement->doc->root;
    p->outer = path[0] == ':' ? path + 1 : path;
    xform_compose(placement->xform, transform, &p->transform);
    xform_invert(p->transform, &p->inverse);
    zitemtree* root = placement->doc->root;
    walk(p, root->left, root, depth, special_sec, no_fold, class19, arrow_sec, arrow_level);
    walk(p, root->right, root, depth, special_sec, no_fold, class19, arrow_sec, arrow_level);
    pending_expand(p);
    p->node = outer_node;
    p->transform = transform;
    p->inverse = inverse;
    p->source = p->flat;
    p->label_root = p->flat->root;
    p->outer.clear();
}

void walk(zprep* p, zitemtree* node, zitemtree* section, int depth, bool special_sec, bool no_fold, bool class19,
          bool arrow_sec, int arrow_level)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        zitem* src = node->item;
        if (!src)
            return;
        // An arrow of an arrow section is kept even inside a print
        // section: only lines are dropped there.
        if (src->kind == TARROW && arrow_sec) {
            zitem* a = item_copy(src);
            a->link = nullptr;
            itemlist_transform(&p->transform, a);
            itemlist_append(&p->arrows, a);
            return;
        }
        if (src->kind != TLINE && src->kind != TBEZIER) {
            // Dimensions, construction items, masks and arrows outside
            // arrow sections are no part of a folded design.
            if (src->kind == TARROW || src->kind == TSECTION || (src->kind >= TDISTANCE && src->kind <= TMASK))
                return;
            zitem* c = item_copy(src);
            c->link = nullptr;
            itemlist_transform(&p->transform, c);
            append_at_tail(c, &p->others, &p->others_tail);
            return;
        }
        char label[LABEL_TEXT_MAX + 40] = {};
        if (p->outer.empty())
            fold_label_format(p->label_root, section, src->line, label, sizeof label);
        else
            fold_label_format_in(p->outer.c_str(), p->label_root, section, src->line, label, sizeof label);
        zitem* it = item_copy(src);
        it->link = nullptr;
        itemlist_transform(&p->transform, it);
        line_sort(p, it, label, special_sec || arrow_sec, no_fold, class19);
        return;
    }
    bool entered = false;
    int outer_node = p->node;
    if (node->header) {
        if (depth == 1 && !top_class_folds(node->header->sclass))
            return;
        if (node->kind == TREE_PLACED || node->header->placement) {
            placed_walk(p, node, section, depth, special_sec, no_fold, class19, arrow_sec, arrow_level);
            return;
        }
        const int before = arrow_level;
        const int c = section_class_for_walk(p, node, section, depth, &arrow_level);
        outer_node = work_node_enter(p, node, c);
        section = node;
        depth++;
        special_sec = special_sec || special_class(c);
        no_fold = no_fold || no_fold_class(c);
        arrow_sec = arrow_sec || arrow_level != before;
        class19 = depth == 2 ? c == 19 : class19 || c == 19;
        entered = true;
    }
    walk(p, node->left, section, depth, special_sec, no_fold, class19, arrow_sec, arrow_level);
    walk(p, node->right, section, depth, special_sec, no_fold, class19, arrow_sec, arrow_level);
    p->node = outer_node;
    if (entered && !special_sec)
        pending_expand(p);
}

void sub_section_add(zdoc_tag* ws, zitemtree* work, zitem* list, const char* name)
{
    if (!list)
        return;
    zitemtree* sec = section_build_sequential(ws, list);
    msgcode_clear();
    if (!sec)
        return;
    const int line = itemtree_last_line(work) + 10;
    section_name_insert(sec, name, line > 29990 ? 29990 : line, work);
}

// Problem markers: circles on the small gaps between the design's lines.
// The gaps are searched in the flat design itself, so the markers are in
// its coordinates already, like the problem lines the set-up maps back:
// they are not mirrored for a design seen from its back ("SIDE" negative),
// as markers found in the mirrored work lines would have to be, and they
// stay comparable with the markers among the problem lines.
void error_markers_build(zdoc_tag* flat, const zgaprec* gap, float radius)
{
    itemlist_free(&fold_globals.error_markers);
    const float close_gap = gap ? gap->slot_gap : 5.0f;
    zitem* lines = fold_gap_lines_collect(flat, nullptr, close_gap > 0 ? close_gap : 5.0f);
    msgcode_clear();
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = lines; it; it = it->link) {
        zcoord_tag m;
        item_mid_point(it, &m);
        itemlist_append_tail(item_new_circle(it->type, m.x, m.y, 2 * radius), &out, &tail);
    }
    itemlist_free(&lines);
    fold_globals.error_markers = out;
}

zsize_tag lists_extent(const std::vector<const zitem*>& lists)
{
    zsize_tag all{1e11f, -1e11f, 1e11f, -1e11f};
    for (const zitem* list : lists)
        for (const zitem* it = list; it; it = it->link) {
            zsize_tag b;
            item_extent(const_cast<zitem*>(it), &b);
            all.xmin = std::fmin(all.xmin, b.xmin);
            all.xmax = std::fmax(all.xmax, b.xmax);
            all.ymin = std::fmin(all.ymin, b.ymin);
            all.ymax = std::fmax(all.ymax, b.ymax);
        }
    return all;
}

// Moves a design lying far off the origin onto it: everything the work
// section will hold moves, its texts and pictures with its lines. The
// extent measured is that of all the work section will hold, its texts,
// pictures and arrows included.
void recentre(zprep* p, zitem** problems, ztransform_tag* shift)
{
    const zsize_tag b = lists_extent({p->cuts, p->creases, p->special, p->beziers, p->others, p->arrows});
    if (b.xmin > b.xmax)
        return;
    const float cx = 0.5f * (b.xmin + b.xmax), cy = 0.5f * (b.ymin + b.ymax);
    const float w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    if (!((-cx > FAR_OFF && -cx > 2 * w) || (-cy > FAR_OFF && -cy > 2 * h)))
        return;
    ztransform_tag s = xform_identity;
    s.tx = -cx;
    s.ty = -cy;
    *shift = s;
    itemlist_transform(&s, p->cuts);
    itemlist_transform(&s, p->creases);
    itemlist_transform(&s, p->special);
    itemlist_transform(&s, p->type14);
    itemlist_transform(&s, p->tears);
    itemlist_transform(&s, p->beziers);
    itemlist_transform(&s, p->arrows);
    itemlist_transform(&s, p->kind15);
    itemlist_transform(&s, p->contour_items);
    itemlist_transform(&s, p->others);
    itemlist_transform(&s, *problems);
    for (zitem* l : p->label_lines)
        itemlist_transform(&s, l);
}

// The lines and beziers of the folding sections, in place, that bound faces
// against the outline: the room the labelled creases are given.
size_t label_slots_count(zdoc_tag* flat, const zseldata& filter, const zcontour* outline)
{
    zseldata f;
    filter_init(&f);
    filter_copy(&filter, &f);
    zitemref ref{};
    itemref_init(flat, flat->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, nullptr, 1, xform_identity, nullptr, 0, &s);
    size_t n = 0;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        it->link = nullptr;
        int16_t type = 0;
        const zruletype* entry = nullptr;
        if (line_bounds_faces(flat, outline, it, &type, &entry))
            n++;
        item_free(&it);
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
    msgcode_clear();
    return n;
}

}  // namespace

zitem* linetype_wall_profile(zdoc_tag* doc, int line_type, float* colour)
{
    *colour = 0;
    if (line_type <= 0)
        return nullptr;
    const std::string base = "TYPES.TP" + std::to_string(line_type) + ".";
    char name[4097] = {};
    if (!var_get_string(doc, (base + "WNAME$").c_str(), name) || !name[0]) {
        msgcode_clear();
        return nullptr;
    }
    const std::string n = name;
    if (n.find_first_of("/\\:") != std::string::npos || n == "." || n == "..") {
        msgcode_set("UFANEX");
        return nullptr;
    }
    float c = 0;
    if (var_get_real(doc, (base + "COLOR").c_str(), &c))
        *colour = c;
    msgcode_clear();
    zitem* items = ruletype_drawing_items_read(name, 3);
    msgcode_clear();
    itemlist_drop_tiny(&items);
    if (!items)
        return nullptr;
    zcontour* contours = chain_follow(doc, items, CHAIN_ANY, 0, MIN_LINE);
    msgcode_clear();
    if (!contours || contours->next || !contours->items) {
        contourlist_free(&contours);
        return nullptr;
    }
    zitem* chain = contours->items;
    contours->items = nullptr;
    contourlist_free(&contours);
    if (path_signed_area(chain) < 0)
        chain_reverse(&chain);

    // Placed with its middle on x = 0 and its foot, the lowest point of the
    // items over the middle fifth of its width, on y = 0.
    const zsize_tag b = lists_extent({chain});
    const float cx = 0.5f * (b.xmin + b.xmax);
    const float band = 0.2f * (b.xmax - b.xmin);
    float y0 = 0;
    bool any = false;
    for (zitem* it = chain; it; it = it->link) {
        zsize_tag e;
        item_extent(it, &e);
        if (e.xmax >= cx - band && e.xmin <= cx + band) {
            y0 = any ? std::fmin(y0, e.ymin) : e.ymin;
            any = true;
        }
    }
    if (!any)
        y0 = b.ymin;
    ztransform_tag move = xform_identity;
    move.tx = -cx;
    move.ty = -y0;
    itemlist_transform(&move, chain);
    itemlist_arcs_to_lines(&chain, 0);

    // Corners: the item before each corner records whether it is sharp.
    zitem* last = chain;
    while (last->link)
        last = last->link;
    zitem* first_after_sharp = nullptr;
    for (zitem *prev = last, *it = chain; it; prev = it, it = it->link) {
        const float turn = item_start_dir_angle(it) - item_end_dir_angle(prev);
        const float s = std::fabs(std::sin(turn));
        const bool sharp = s > 0.5f || (item_length(prev) * s > 0.4f && item_length(it) * s > 0.4f);
        prev->subtype = sharp ? 1 : 0;
        if (sharp && !first_after_sharp)
            first_after_sharp = it;
    }
    if (first_after_sharp)
        chain_rotate_to_item(first_after_sharp, &chain);
    return chain;
}

int16_t fold_label_kind(zdoc_tag* flat, const char* label, bool arc)
{
    zprep p;
    p.flat = flat;
    kind_lists_read(&p);
    return kind_of(p, label ? label : "", arc);
}

zitemtree* fold_prepare_design(zdoc_tag* flat, zdoc_tag* ws, int design_no, const zgaprec* gap,
                               const ztransform_tag& transform, bool collect, zitem** problems,
                               ztransform_tag* shift, zitem** type14, zitem** profile, int32_t* profile_colour,
                               zitem** tears, zcontour** contours)
{
    if (tears)
        itemlist_free(tears);
    if (contours)
        contourlist_free(contours);
    if (profile)
        itemlist_free(profile);
    if (profile_colour)
        *profile_colour = 0;
    *shift = xform_identity;
    if (type14)
        itemlist_free(type14);
    (void)design_no;
    if (!flat || !flat->root || !ws)
        return nullptr;
    zprep p;
    p.flat = flat;
    p.source = flat;
    p.label_root = flat->root;
    p.ws = ws;
    p.model = ws->fold;
    p.transform = transform;
    xform_invert(transform, &p.inverse);
    p.collect = collect && p.model;
    p.want_type14 = type14 != nullptr;
    if (p.collect) {
        p.model->source_doc = flat;
        itemlist_free(&p.model->fold_labels);
        p.collected = fold_labels_collect(flat);
    }
    kind_lists_read(&p);

    // The outline of the design decides which of its cut lines are outline
    // cuts, named by labels and keeping their bridge records.
    zseldata outline_filter;
    filter_init(&outline_filter);
    filter_from_texts(OUTLINE_CLASSES, nullptr, &outline_filter);
    design_outline_build(flat, flat->root, transform, &outline_filter, nullptr, &p.outline);
    msgcode_clear();
    if (p.collect)
        p.label_lines.reserve(label_slots_count(flat, outline_filter, p.outline) +
                              p.kind_labels[LABEL_TEARV].size() + p.kind_labels[LABEL_TEARF].size());
    filter_reset(&outline_filter);

    walk(&p, flat->root->left, flat->root, 1, false, false, false, false, 0);
    walk(&p, flat->root->right, flat->root, 1, false, false, false, false, 0);
    pending_expand(&p);
    itemlist_free(&p.collected);
    contourlist_free(&p.outline);

    // Lines of types 2, 8 and 223 among the special rules are creases.
    for (zitem* it = p.special; it;) {
        zitem* next = it->link;
        if (it->type == 2 || it->type == 8 || it->type == 223) {
            itemlist_unlink(it, &p.special);
            it->link = p.creases;
            p.creases = it;
        } else if (it->type == 13) {
            it->type = 14;
        }
        it = next;
    }

    recentre(&p, problems, shift);
    const zsize_tag all = lists_extent({p.cuts, p.creases});
    const float size_tol = all.xmin > all.xmax ? 0.0f : SIZE_TOL_FACTOR * std::fmax(all.xmax - all.xmin, all.ymax - all.ymin);
    error_markers_build(flat, gap, size_tol);

    // The contour list is built before the creases are fitted: a crease
    // meeting no cut line joins it unless it ends on one of its contours.
    zcontour* contour_list = contours ? fold_contours_build(flat, &p.contour_items) : nullptr;
    itemlist_free(&p.contour_items);

    if (p.creases) {
        float ext = gap ? gap->crease_ext : 0;
        float fix = gap ? gap->fixed_gap : 0;
        if (!gap) {
            if (!var_get_real(flat, "FOLDA.EXTCR", &ext))
                ext = 0;
            if (!var_get_real(flat, "FOLDA.FIXGAP", &fix))
                fix = 0;
            msgcode_clear();
        }
        if (!(ext > 0))
            ext = DEFAULT_GAP;
        if (!(fix > 0))
            fix = DEFAULT_GAP;
        if (p.model && !p.model->designs)
            p.model->ext_crease = ext;
        // The arcs of cut beziers are cut lines to the creases: they join
        // the cut list for the clean-up, marked to be taken out again.
        for (zitem* it = p.beziers; it; it = it->link)
            it->subtype = BEZIER_ARC_MARK;
        itemlist_concat(p.beziers, &p.cuts);
        p.beziers = nullptr;
        p.cuts_tail = nullptr;
        creases_join_collinear(p.cuts, &p.creases, fix, size_tol, problems);
        crease_ends_adjust(p.cuts, ext, &p.creases, contours ? &contour_list : nullptr);
        dense_cuts_on_creases_remove(p.creases, &p.cuts);
        cuts_on_folds_remove(p.creases, &p.cuts);
        for (zitem* it = p.cuts; it;) {
            zitem* next = it->link;
            if (it->subtype == BEZIER_ARC_MARK) {
                itemlist_unlink(it, &p.cuts);
                it->subtype = 0;
                itemlist_append(&p.beziers, it);
            }
            it = next;
        }
        p.cuts_tail = nullptr;
    }

    const bool sectioned = work_nodes_take(&p);
    zitemtree* work = nullptr;
    if (p.cuts || p.others || p.creases || p.special || p.beziers || p.arrows || p.kind15 || sectioned) {
        zitem* base = p.cuts;
        p.cuts = nullptr;
        itemlist_concat(p.others, &base);
        p.others = nullptr;
        if (base) {
            work = section_build_sequential(ws, base);
            msgcode_clear();
        }
        if (!work) {
            work = itemtree_node_new();
            work->kind = TREE_SECTIONS;
            work->header = section_header_new();
        }
        work_nodes_build(&p, ws, work);
        sub_section_add(ws, work, p.beziers, "EXPBEZ");
        p.beziers = nullptr;
        sub_section_add(ws, work, p.special, "SPRULES");
        p.special = nullptr;
        if (p.arrows) {
            zitemtree* arrows = fold_arrows_section(ws, static_cast<int16_t>(p.arrow_type), &p.arrows);
            const int line = itemtree_last_line(work) + 10;
            section_name_insert(arrows, "PARROWS", line > 29990 ? 29990 : line, work);
        }
        tapes_section_build(ws, flat, &p.kind15, work);
        sub_section_add(ws, work, p.creases, "CREASES");
        p.creases = nullptr;
    }

    if (p.model && p.collect) {
        for (int i = 0; i < p.model->nlabel_lines; i++)
            item_free(&p.model->label_lines[i]);
        std::free(p.model->label_lines);
        p.model->label_lines = nullptr;
        p.model->nlabel_lines = 0;
        itemlist_free(&p.model->fold_labels);
        if (!p.label_lines.empty()) {
            const size_t n = p.label_lines.size();
            p.model->label_lines = static_cast<zitem**>(std::calloc(n, sizeof(zitem*)));
            for (size_t i = 0; i < n; i++)
                p.model->label_lines[i] = p.label_lines[i];
            p.model->nlabel_lines = static_cast<int32_t>(n);
            p.model->fold_labels = p.registered;
            p.registered = nullptr;
        }
    }
    for (zitem* l : p.label_lines)
        if (!p.model || !p.collect)
            item_free(&l);
    if (profile && p.profile_index > 0) {
        float colour = 0;
        *profile = linetype_wall_profile(flat, p.profile_index, &colour);
        msgcode_clear();
        if (profile_colour && *profile)
            *profile_colour = static_cast<int32_t>(colour);
    }
    if (type14) {
        *type14 = p.type14;
        p.type14 = nullptr;
    }
    if (tears) {
        *tears = p.tears;
        p.tears = nullptr;
    }
    if (contours)
        *contours = contour_list;
    itemlist_free(&p.type14);
    itemlist_free(&p.tears);
    itemlist_free(&p.beziers);
    itemlist_free(&p.arrows);
    itemlist_free(&p.kind15);
    itemlist_free(&p.pending);
    itemlist_free(&p.registered);
    itemlist_free(&p.cuts);
    itemlist_free(&p.others);
    itemlist_free(&p.creases);
    itemlist_free(&p.special);
    return work;
}
