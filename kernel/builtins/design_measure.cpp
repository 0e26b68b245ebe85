// Design measures: extents, areas, weights and waste of a design or of a
// layout's one-ups, divided by the document's unit factor so that callers
// compare them with values the user typed; and the rule lengths of the tool
// sections behind LENTYPE, RULELEN and the rule-length system variables.

#include "kernel/builtins/design_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/filter.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/level.h"

namespace {

float larger_side(const zsize_tag& box)
{
    if (extent_is_empty(&box))
        return 0.0f;
    return std::max(box.xmax - box.xmin, box.ymax - box.ymin);
}

}  // namespace

float design_larger_size(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return 0.0f;
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    if (doc->kind == DOC_LAYOUT) {
        const zmsgcode kept = zstate->msgcode;
        zitemref from{};
        itemref_init(doc, doc->root, &from);
        zitemref l1{};
        section_path_find(":L1", 3, &from, &l1);
        float size = msgcode_ok() && l1.section != nullptr ? larger_side(l1.section->extent) : 0.0f;
        zstate->msgcode = kept;
        return size / unit;
    }
    return larger_side(doc->root->extent) / unit;
}

namespace {

// The items of the document that the filter passes, through a processed
// scan (restricted to the sections the print item prints on when it is
// above 0), collected into a new tree; null when nothing passes.
zitemtree* design_items_tree(zdoc_tag* doc, const zseldata* filter, int print_item)
{
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, filter, nullptr, 1, xform_identity, nullptr, 0, &s);
    if (s == nullptr)
        return nullptr;
    if (print_item > 0) {
        int16_t orders[PRINTITEM_ORDERS_MAX];
        int16_t count = 0;
        printitem_overlay_orders(doc, print_item, orders, &count);
        count = static_cast<int16_t>(std::min<int>(count, SCAN_ORDER_MAX));
        for (int i = 0; i < count; ++i)
            s->order[i] = orders[i];
        s->order_count = count;
    }
    zitemtree* tree = nullptr;
    scan_collect_tree(0, &s, &tree, nullptr);
    if (!msgcode_ok())
        itemtree_free(&tree);
    return tree;
}

}  // namespace

void design_area_measure(zdoc_tag* doc, const zseldata* filter, int print_item, float* area,
                         float* area_less_holes)
{
    *area = 0.0f;
    *area_less_holes = 0.0f;
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemtree* tree = design_items_tree(doc, filter, print_item);
    if (tree == nullptr)
        return;
    // The loops themselves are not kept: only their areas are wanted.
    zitem* rest = nullptr;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(5, 0.254f, &tree, &rest, area, area_less_holes, &open, &loops, &count, &stroke);
    looplist_free(&loops);
    itemlist_free(&rest);
    itemtree_free(&tree);
}

// ---- Layout one-ups

bool layout_oneup_areas(zdoc_tag* layout, float* area, float* area_less_holes)
{
    *area = 0.0f;
    *area_less_holes = 0.0f;
    zitemtree* l1 = layout ? l1_section(layout) : nullptr;
    if (l1 == nullptr)
        return false;
    // The distinct (design, section class) pairs in order of first placement;
    // a layout may place any number of them.
    struct pair_entry {
        zdoc_tag* design;
        int16_t type;
        int count;
    };
    std::vector<pair_entry> pairs;
    section_entries_each(l1, [&](zitemtree* node) {
        if (node->first > L1_LINE_LIMIT)
            return false;
        if (!node->header || !node->header->placement)
            return true;
        zdoc_tag* design = node->header->placement->doc;
        if (design == nullptr || design->name[0] == '\0')
            return true;
        const int16_t type = node->header->sclass;
        for (pair_entry& p : pairs) {
            if (p.design == design && p.type == type) {
                ++p.count;
                return true;
            }
        }
        pairs.push_back({design, type, 1});
        return true;
    });
    double sum_a = 0.0, sum_b = 0.0;
    zseldata filter{};
    filter_init(&filter);
    for (const pair_entry& p : pairs) {
        float a = 0.0f, b = 0.0f;
        design_area_measure(p.design, &filter, p.type > 0 ? p.type : 0, &a, &b);
        if (!msgcode_ok())
            break;
        sum_a += static_cast<double>(a) * p.count;
        sum_b += static_cast<double>(b) * p.count;
    }
    filter_reset(&filter);
    *area = static_cast<float>(sum_a);
    *area_less_holes = static_cast<float>(sum_b);
    return true;
}

// ---- Measures

namespace {

constexpr float LB_PER_KG_DIVISOR = 0.45359237f;
constexpr float LB_1000FT2_TO_G_M2 = 4.882427734375f;
constexpr float LOOP_TOLERANCE = 0.254f;

float unit_of(const zdoc_tag* doc)
{
    return doc->unit > 0.0f ? doc->unit : 1.0f;
}

// The document's GRAIN as seen from the interpreter's side, the message code
// kept (a missing variable reads as 0).
int grain_seen(zdoc_tag* doc)
{
    const zmsgcode kept = zstate->msgcode;
    float grain = 0.0f;
    var_get_real(doc, "GRAIN", &grain);
    zstate->msgcode = kept;
    if (zstate->back_side == 1)
        grain = 3.0f - grain;
    return static_cast<int>(grain);
}

// Board weight in kg of area b (mm^2): WGHARA is g/m^2 in a metric document
// and lb per 1000 ft^2 in an inch one.
float board_weight_kg(zdoc_tag* doc, float b)
{
    const zmsgcode kept = zstate->msgcode;
    float w = 0.0f;
    var_get_real(doc, "WGHARA", &w);
    zstate->msgcode = kept;
    if (unit_of(doc) != 1.0f)
        w *= LB_1000FT2_TO_G_M2;
    return static_cast<float>(static_cast<double>(b) * w * 1e-9);
}

float waste_percent(float area, float width, float height)
{
    if (width == 0.0f || height == 0.0f)
        return 0.0f;
    return (1.0f - area / (width * height)) * 100.0f;
}

// Width and height (mm) of the largest section named H... among the
// classified loops of the outline.
void largest_h_section(zitemtree* tree, float* width, float* height)
{
    *width = 0.0f;
    *height = 0.0f;
    double best = -1.0;
    section_entries_each(tree, [&](zitemtree* node) {
        if (node->header && node->header->name[0] == 'H' && !extent_is_empty(&node->extent)) {
            const double w = node->extent.xmax - node->extent.xmin;
            const double h = node->extent.ymax - node->extent.ymin;
            if (w * h > best) {
                best = w * h;
                *width = static_cast<float>(w);
                *height = static_cast<float>(h);
            }
        }
        return true;
    });
}

}  // namespace

namespace {

// Width and height of the box as the measuring transform turns it: the
// interpreter's, else the current view's. Only the turn and mirror count:
// the transform's scale (a view's zoom) is taken out and its shift does not
// change a size.
void measured_size(const zsize_tag* box, float* width, float* height)
{
    const ztransform_tag* t = zstate->measure_xform;
    const zview_tag* view = current_view_get();
    if (t == nullptr && view != nullptr)
        t = &view->window_xform1;
    zsize_tag out = *box;
    if (t != nullptr) {
        ztransform_tag turn = *t;
        turn.tx = turn.ty = 0.0f;
        const float scale = xform_scale(&turn);
        if (scale > 0.0f) {
            turn.a /= scale;
            turn.b /= scale;
            turn.c /= scale;
            turn.d /= scale;
            extent_transform(&turn, box, &out);
        }
    }
    *width = out.xmax - out.xmin;
    *height = out.ymax - out.ymin;
}

}  // namespace

float print_item_measure(zdoc_tag* doc, int selector)
{
    // The print item: the costing run's, else print item 0 for the sizes
    // and the context's run for the others; where that gives 0, the
    // document's current print item ("TYPES.CITEM", none when missing).
    int item = 0;
    const bool costing = zstate->printitem_doc != nullptr && zstate->layout_context_doc != nullptr;
    if (costing) {
        doc = zstate->printitem_doc;
        item = zstate->printitem_index;
    } else if (selector > MEASURE_ACROSS_GRAIN && selector != MEASURE_LARGER) {
        item = zstate->printitem_index;
    }
    if (doc == nullptr || doc->root == nullptr)
        return 0.0f;
    if (!costing && item == 0) {
        const zmsgcode kept = zstate->msgcode;
        float current = 0.0f;
        if (var_get_real(doc, "TYPES.CITEM", &current) && current >= 1.0f && current < 32768.0f)
            item = static_cast<int>(current + 0.5f);
        zstate->msgcode = kept;
    }
    if (item > 0) {
        const zmsgcode kept = zstate->msgcode;
        int16_t count = 0;
        printitem_count_get(doc, &count);
        zstate->msgcode = kept;
        if (item > count)
            item = 0;
    }
    const float unit = unit_of(doc);
    zseldata lines{};
    filter_init(&lines);
    lines.kinds.fill(0);
    lines.kinds[FK_STRAIGHT] = lines.kinds[FK_ARC] = lines.kinds[FK_BEZIER] = 1;
    zitemtree* outline = design_items_tree(doc, &lines, item);
    float width = 0.0f, height = 0.0f;
    if (outline != nullptr && !extent_is_empty(&outline->extent))
        measured_size(&outline->extent, &width, &height);
    const bool across = grain_seen(doc) == 1;
    float result = 0.0f;
    switch (selector) {
    case MEASURE_WIDTH: result = width / unit; break;
    case MEASURE_HEIGHT: result = height / unit; break;
    case MEASURE_WITH_GRAIN: result = (across ? height : width) / unit; break;
    case MEASURE_ACROSS_GRAIN: result = (across ? width : height) / unit; break;
    case MEASURE_LARGER: result = std::max(width, height) / unit; break;
    case MEASURE_AREA_A:
    case MEASURE_AREA_B:
    case MEASURE_WEIGHT_KG:
    case MEASURE_WEIGHT_LB:
    case MEASURE_WASTE_A:
    case MEASURE_WASTE_B:
    case MEASURE_APERTURE_HEIGHT:
    case MEASURE_APERTURE_WIDTH: {
        if (outline == nullptr || width == 0.0f || height == 0.0f)
            break;
        const bool aperture = selector >= MEASURE_APERTURE_HEIGHT;
        float a = 0.0f, b = 0.0f;
        zitem* rest = nullptr;
        int32_t open = 0;
        if (aperture) {
            // Mode 7 keeps the tree and writes the classified loops into it.
            zloopbuildargs args{7, LOOP_TOLERANCE, outline, &rest, &a, &b, &open};
            loops_build_classify(args);
        } else {
            // Mode 5 frees the tree: only the two areas are wanted.
            zloop* loops = nullptr;
            int16_t count = 0, stroke = 0;
            loops_build(5, LOOP_TOLERANCE, &outline, &rest, &a, &b, &open, &loops, &count, &stroke);
            looplist_free(&loops);
        }
        itemlist_free(&rest);
        switch (selector) {
        case MEASURE_AREA_A: result = a / (unit * unit); break;
        case MEASURE_AREA_B: result = b / (unit * unit); break;
        case MEASURE_WEIGHT_KG: result = board_weight_kg(doc, b); break;
        case MEASURE_WEIGHT_LB: result = board_weight_kg(doc, b) / LB_PER_KG_DIVISOR; break;
        case MEASURE_WASTE_A: result = waste_percent(a, width, height); break;
        case MEASURE_WASTE_B: result = waste_percent(b, width, height); break;
        default: {
            float w = 0.0f, h = 0.0f;
            largest_h_section(outline, &w, &h);
            result = (selector == MEASURE_APERTURE_HEIGHT ? h : w) / unit;
            break;
        }
        }
        break;
    }
    default: break;
    }
    itemtree_free(&outline);
    return result;
}

// A layout without a costing document measures its one-ups for selectors 1
// to 10 and 13. Selectors 11 and 12 stay the sizes of the largest H section
// of the outline for every document, as the selector table defines them:
// the one-up sums have no meaning for them (12 would have none at all), and
// the layout's own outline is what they measure. Selector 14 names a stored
// measure that nothing in the kernel writes, so it reads as 0.
float design_measure(zdoc_tag* doc, int selector, float* second_area)
{
    if (second_area)
        *second_area = 0.0f;
    if (doc == nullptr)
        return 0.0f;
    if (selector == MEASURE_STORED)
        return 0.0f;
    const bool layout = doc->kind == DOC_LAYOUT && zstate->layout_context_doc == nullptr;
    if (!layout || (selector > MEASURE_WASTE_B && selector != MEASURE_LARGER)) {
        const float r = print_item_measure(doc, selector);
        if (second_area && selector == MEASURE_AREA_A)
            *second_area = print_item_measure(doc, MEASURE_AREA_B);
        return r;
    }
    const float unit = unit_of(doc);
    if (selector <= MEASURE_ACROSS_GRAIN || selector == MEASURE_LARGER) {
        zsize_tag box{};
        const zmsgcode kept = zstate->msgcode;
        const int found = l1_line_extent(doc, &box);
        zstate->msgcode = kept;
        if (!found)
            return 0.0f;
        const float w = box.xmax - box.xmin;
        const float h = box.ymax - box.ymin;
        const bool across = grain_seen(doc) == 1;
        switch (selector) {
        case MEASURE_WIDTH: return w / unit;
        case MEASURE_HEIGHT: return h / unit;
        case MEASURE_WITH_GRAIN: return (across ? h : w) / unit;
        case MEASURE_ACROSS_GRAIN: return (across ? w : h) / unit;
        default: return std::max(w, h) / unit;
        }
    }
    // Areas of the one-ups, against the sheet for the weights and waste.
    float a = 0.0f, b = 0.0f;
    const zmsgcode kept = zstate->msgcode;
    layout_oneup_areas(doc, &a, &b);
    float width = 0.0f, height = 0.0f;
    sheet_size_get(doc, &width, &height);
    zstate->msgcode = kept;
    if (second_area)
        *second_area = b / (unit * unit);
    switch (selector) {
    case MEASURE_AREA_A: return a / (unit * unit);
    case MEASURE_AREA_B: return b / (unit * unit);
    case MEASURE_WEIGHT_KG:
    case MEASURE_WASTE_A: return waste_percent(a, width, height);
    default: return waste_percent(b, width, height);
    }
}

// ---- Rule lengths

namespace {

constexpr const char* DEFAULT_DESIGN_TYPES = "GENTYPE 1..9,13,15,16,19,93,94,96,186,218,223,224,251..256";
constexpr const char* DEFAULT_TOOL_TYPES =
    "GENTYPE 1..9,12,13,15,16,19,92..96,170..177,179..187,191..192,194..196,198..200,202,217,218,223,224,"
    "251..256";

// Everything the option parser of a filter text disturbs: the two stacks,
// their marks, the option set and values, and the command text.
struct parse_keep {
    std::array<float, VALUE_STACK_MAX + 1> values;
    int16_t value_top, value_mark;
    std::array<int16_t, VALUE_STACK_MAX + 2> bounds;
    std::array<char, TEXT_AREA_LEN> area;
    int16_t text_top, text_mark;
    std::array<zoptarg_rec, OPTARG_COUNT> optarg;
    std::bitset<KEYWORD_SET_BITS> optset;
    std::array<char, CMDTEXT_LEN + 1> cmdtext;
    int16_t cmdlen, tok_start, tok_end, tok_len;

    void take()
    {
        zstate_rec* z = zstate;
        values = z->value_stack;
        value_top = z->value_top;
        value_mark = z->value_mark;
        bounds = z->text_bounds;
        area = z->text_area;
        text_top = z->text_top;
        text_mark = z->text_mark;
        optarg = z->zoptarg;
        optset = z->zoptset;
        cmdtext = z->cmdtext;
        cmdlen = z->cmdlen;
        tok_start = z->tok_start;
        tok_end = z->tok_end;
        tok_len = z->tok_len;
    }
    void put_back() const
    {
        zstate_rec* z = zstate;
        z->value_stack = values;
        z->value_top = value_top;
        z->value_mark = value_mark;
        z->text_bounds = bounds;
        z->text_area = area;
        z->text_top = text_top;
        z->text_mark = text_mark;
        z->zoptarg = optarg;
        z->zoptset = optset;
        z->cmdtext = cmdtext;
        z->cmdlen = cmdlen;
        z->tok_start = tok_start;
        z->tok_end = tok_end;
        z->tok_len = tok_len;
    }
};

// The single type code the filter selects (TYPE or GENTYPE with one value),
// else 0.
int single_type(const zseldata& filter)
{
    for (const zcriterion* c = filter.criteria; c; c = c->next) {
        if ((c->key == CK_TYPE || c->key == CK_GENTYPE) && c->next_range == nullptr && c->v.i.lo == c->v.i.hi)
            return c->v.i.lo;
    }
    return 0;
}

bool female_strip_type(int t)
{
    return (t >= 175 && t <= 194) || t == 203 || t == 204;
}

double section_sum(zdoc_tag* doc, const char* path, const zseldata* filter, bool expand)
{
    zitemref from{};
    itemref_init(doc, doc->root, &from);
    zitemref ref{};
    section_path_find(path, static_cast<int>(std::strlen(path)), &from, &ref);
    if (!msgcode_ok() || ref.section == nullptr) {
        msgcode_clear();
        return 0.0;
    }
    return rule_length_sum(&ref, filter, nullptr, 0, expand);
}

}  // namespace

void rule_length_by_tool(int tool, const char* filter_text)
{
    if (filter_text == nullptr)
        filter_text = tool == 1 || tool == 2 || tool == 3 || tool == 5 || tool == 10 ? DEFAULT_DESIGN_TYPES
                                                                                      : DEFAULT_TOOL_TYPES;
    std::unique_ptr<parse_keep> keep(new parse_keep);
    keep->take();
    zdoc_tag* doc = zstate->layout_context_doc ? zstate->layout_context_doc : current_doc_get();
    zseldata filter{};
    const int parsed = doc ? filter_from_option_text(doc, filter_text, &filter) : 0;
    keep->put_back();
    keep.reset();
    msgcode_clear();
    valstack_push(0.0f);
    if (!msgcode_ok()) {
        filter_reset(parsed ? &filter : &seldata_global);
        filter_global_reset();
        return;
    }
    if (!parsed || doc == nullptr || doc->root == nullptr) {
        // The parsed filter shares the global filter's lists.
        filter_reset(parsed ? &filter : &seldata_global);
        filter_global_reset();
        return;
    }
    filter.depth_limit = 0;
    if (tool == 8)
        filter_tool_types(&filter, 2);
    const bool layout = doc->kind == DOC_LAYOUT;
    const bool female = layout && (tool == 1 || tool == 2 || tool == 4) && female_strip_type(single_type(filter));
    const bool expand = tool != 1 && tool != 3;
    double sum = 0.0;
    switch (tool) {
    case 1:
    case 2:
    case 4:
        if (layout) {
            sum = section_sum(doc, female ? ":FSTRIP" : ":L1", &filter, expand);
            sum += section_sum(doc, ":STRIP", &filter, expand);
            sum += section_sum(doc, female ? ":MSTRIP" : ":DIE", &filter, expand);
        } else {
            sum = section_sum(doc, ":", &filter, expand);
        }
        break;
    case 3: sum = section_sum(doc, layout ? ":STRIP" : ":", &filter, false); break;
    case 5: sum = section_sum(doc, ":DIE", &filter, true); break;
    case 6: sum = section_sum(doc, ":FSTRIP", &filter, true); break;
    case 7:
    case 8: sum = section_sum(doc, ":MSTRIP", &filter, true); break;
    case 9: sum = section_sum(doc, ":GUILL", &filter, true); break;
    case 10: sum = section_sum(doc, ":VARNISH", &filter, true); break;
    default: break;
    }
    filter_reset(&filter);
    filter_global_reset();
    zstate->value_stack[zstate->value_top] = static_cast<float>(sum / unit_of(doc));
}

void builtin_lentype(int)
{
    if (!vstack_check_reals(1))
        return;
    const float t = zstate->value_stack[zstate->value_top];
    --zstate->value_top;
    char text[32];
    const int type = std::fabs(t) < 1e6f ? static_cast<int>(t) : 0;
    std::snprintf(text, sizeof text, "TYPE %d", type);
    rule_length_by_tool(1, text);
}

void builtin_rulelen(int)
{
    char text[TEXT_AREA_LEN + 1];
    int length = 0;
    vstack_copy_text(text, &length);
    if (!msgcode_ok())
        return;
    textstack_pop();
    text[length] = '\0';
    rule_length_by_tool(1, text);
}
