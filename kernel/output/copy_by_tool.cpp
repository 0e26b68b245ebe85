// The copy of a design by tool class: one processed scan over the chosen
// layers sorts lines into the cutting paths, annotations into "T" and placed
// one-ups into flattened documents; the cutting paths that belong to a
// one-up go beside its placement, the rest to "STRIP".

#include "kernel/output/copy_by_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/item.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/dim_arrange.h"
#include "kernel/draw/item_explode.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/output/crease_ends.h"
#include "kernel/output/extra_sections.h"
#include "kernel/output/layer_filter.h"
#include "kernel/output/oneup_flatten.h"
#include "kernel/output/outline_strokes.h"
#include "kernel/output/path_sections.h"
#include "kernel/output/rule_path_runs.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_labels.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Builds an output tree from the current document in one scan. The layer filter fixes what is
// visited, copy_walk hands each scanned item to a handler, and the handlers share one zcopywalk
// that holds section depths and item lists. Lines and annotations wait in batches for one source
// document, because their rule types must be carried over from that document before they join the
// output lists. After the walk the order matters: both batches are flushed, then the one-up
// placements and the paths are made, the one-ups take their paths, and the remainder becomes
// "STRIP". The flattened documents join the document chain last.
constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
constexpr int16_t RULE_TYPE_LAST = 272;
constexpr int16_t RULE_UPPER_ETCH = 193;
constexpr int16_t CODE_SHORT_LINE = 41;
constexpr float SHORT_LINE = 0.005f;
constexpr int SAMPLE_TEXT_ENTRY = 13;
constexpr int LINE_T = 200;
constexpr int LINE_STRIP = 300;

bool name_starts(const zsectitem* s, const char* prefix)
{
    // A case-sensitive prefix test: "UPPER2" matches "UPPER", while a name shorter than the prefix
    // does not match.
    const size_t n = std::strlen(prefix);
    return std::strncmp(s->name, prefix, n) == 0;
}

bool print_section(const zsectitem* s)
{
    const int c = s->sclass;
    // Class 1000 counts only with a positive stroke, while 991, 992 and 1001 to 1999 count
    // whatever the stroke.
    return c == 991 || c == 992 || (c >= 1001 && c <= 1999) || (c == 1000 && s->stroke > 0);
}

// The state of one walk: the depths of the sections that change what is
// kept, and the lists the items are sorted into.
struct zcopywalk {
    const zcopyrun* run;
    zdoc_tag* doc;
    // Each of the other depth fields holds the value of this counter at which its section was
    // entered, and 0 means not inside one. Marks start at 2, since section_enter returns early at
    // depth 1, so 0 cannot be mistaken for a real mark.
    int depth = 0;
    int print_depth = 0;
    int class812_depth = 0;
    int class903_depth = 0;
    int guill_depth = 0;
    // Takes two values: 4 inside a "GUILL" section and 0 outside.
    int guill_state = 0;
    bool rulepath_seen = false;
    bool skip_end = false;     // the end item of a skipped placed design is next
    zitem* lines = nullptr;    // collected lines of one source document
    zitem* lines_tail = nullptr;
    zdoc_tag* lines_doc = nullptr;
    bool lines_mirrored = false;
    zitem* out_lines = nullptr;
    zitem* annotations = nullptr;
    zitem* pending = nullptr;  // annotations of the current source document
    zdoc_tag* pending_doc = nullptr;
    zdoc_tag* flattened = nullptr;
    zitem* placed = nullptr;
};

// Moves the collected lines to the output lines: without rule labels only
// when the source document changes, their rule types merged into the current
// document; with them every time, through the rule-label pass.
void output_lines_flush(zcopywalk* w, zdoc_tag* next_doc)
{
    // A null next_doc differs from the document the lines came from, so the call after the walk
    // always empties the last batch.
    if (w->lines == nullptr)
        return;
    if (w->run->rule_labels == 0 && next_doc == w->lines_doc)
        return;
    zitem* lines = w->lines;
    // Head and tail are cleared together; a stale tail would make the next append write into a
    // list already handed on.
    w->lines = w->lines_tail = nullptr;
    if (w->run->rule_labels != 0) {
        const float height = zdispfmt != nullptr ? zdispfmt->label_real : 5.08f;
        // The labels become annotations and so end up in "T", while the lines themselves go on to
        // the output lines below.
        zitem* labels = ruletype_labels_for_output(w->doc, w->lines_doc, height, &lines);
        itemlist_concat(labels, &w->annotations);
    } else {
        items_copy_with_ruletypes(w->lines_doc, w->doc, w->lines_mirrored ? 2 : 1, &lines);
    }
    itemlist_concat(lines, &w->out_lines);
}

void pending_flush(zcopywalk* w)
{
    // Also covers the first annotation of a walk, when the source document changes from null but
    // nothing has been collected yet.
    if (w->pending == nullptr)
        return;
    items_copy_with_ruletypes(w->pending_doc, w->doc, 1, &w->pending);
    itemlist_concat(w->pending, &w->annotations);
    w->pending = nullptr;
}

// A placed design met by the walk: labelled, and with flattening made (or
// found) once per design and print type and its placement kept.
void placed_take(zcopywalk* w, zscandata* scan, const zitem* it)
{
    const zcopyrun* run = w->run;
    // Labels do not depend on flattening: they are added before the test below, so a design that
    // is walked in place gets one too.
    if (run->label_mode > 0)
        oneup_label_add(w->doc, it, run->label_mode, &run->labels, &w->annotations);
    // copy_walk repeats this condition to decide whether to skip the design's contents. The two
    // must stay the same, or the contents would be output twice or lost.
    if (run->process->flatten_layout == 0 && run->sample == nullptr)
        return;
    const zsectitem* s = item_as_section(it);
    char name[section_path_len + 1];
    // The buffer is one longer than the path field, so the name is terminated even when the path
    // fills the field.
    std::memcpy(name, s->path, section_path_len);
    name[section_path_len] = '\0';
    // Read as unsigned: a type whose 16 bits are all set gives 65535, not -1.
    const int print_type = static_cast<uint16_t>(it->type);
    zdoc_tag* found = outdoc_find_same(&scan->proc_filter, name, print_type, w->flattened);
    if (found != nullptr) {
        // Three placements of one design with one print type share a single flattened document
        // with a use count of 3; another print type gets its own.
        found->use_count++;
    } else {
        // Compares the placement's mirroring with that of the output: a mirrored placement in a
        // mirrored output gives false, and a mirrored one in a plain output gives true.
        const bool differs = xform_is_mirrored(&s->placement) != run->mirrored;
        found = placed_design_flatten(w->doc, name, print_type, run->process, run->sample, differs, run->groups);
        if (found != nullptr) {
            found->use_count = 1;
            outdoc_list_append(found, &w->flattened);
        }
    }
    // Keeps a copy, because copy_walk frees the scanned item. Without a flattened document the
    // placement is not recorded.
    if (found != nullptr)
        itemlist_append(&w->placed, item_copy(it));
}

// A section item: the depths of the sections that matter and the skips.
void section_enter(zcopywalk* w, zscandata* scan, const zitem* it)
{
    const zsectitem* s = item_as_section(it);
    // Raised before the early returns, since section_leave lowers it for these sections as well.
    w->depth++;
    // The outermost section only counts as a level; its class and name are not looked at.
    if (w->depth == 1)
        return;
    if (print_section(s)) {
        // The outermost print section keeps the mark. While it is set, a class 8 or 12 section
        // inside does not start dropping annotations: a text in class 12 under class 991 is kept.
        if (w->print_depth == 0)
            w->print_depth = w->depth;
        return;
    }
    // Lines of type RULE_DROPPED are discarded by line_take while this mark is set.
    if (s->sclass == 903)
        w->class903_depth = w->depth;
    // A placed design entered as it stands (no flattening) never drops the
    // annotations inside it, whatever the class of its placement.
    if ((s->sclass == 8 || s->sclass == 12) && s->include == 0 && w->class812_depth == 0 && w->print_depth == 0)
        w->class812_depth = w->depth;
    if (std::strncmp(s->name, "RULEPATH", 8) == 0) {
        // Not reset on leaving: one such section switches the naming of all the paths written to
        // "STRIP".
        w->rulepath_seen = true;
    } else if (name_starts(s, "GUILL")) {
        // Arms the test below for the sections inside. With guillotine 2 an "UPPER" section there
        // is skipped, with 1 a "LOWER" one, and with 0 neither; an "UPPER" outside "GUILL" is
        // visited.
        w->guill_state = 4;
        w->guill_depth = w->depth;
    } else if (w->guill_state == 4 && ((name_starts(s, "UPPER") && w->run->guillotine == 2) ||
                                       (name_starts(s, "LOWER") && w->run->guillotine == 1))) {
        // The depth has already been raised for this section, so skip_end stays unset and the end
        // item is left to section_leave to balance it.
        scan_skip_section(scan);
    }
}

void section_leave(zcopywalk* w)
{
    w->depth--;
    // A mark is cleared only when its own section ends. With a mark of 3, leaving a child goes
    // from 4 to 3 and keeps it, and leaving the section goes from 3 to 2 and clears it.
    if (w->print_depth > w->depth)
        w->print_depth = 0;
    if (w->class812_depth > w->depth)
        w->class812_depth = 0;
    if (w->class903_depth > w->depth)
        w->class903_depth = 0;
    if (w->guill_depth > w->depth) {
        w->guill_depth = 0;
        w->guill_state = 0;
    }
}

void line_take(zcopywalk* w, zscandata* scan, zitem* it)
{
    // Type 272 is the last one kept, so 273 is freed. RULE_DROPPED lines are freed only inside
    // class 903 and are otherwise collected like other lines.
    if (it->type > RULE_TYPE_LAST || (it->type == RULE_DROPPED && w->class903_depth > 0)) {
        item_free(&it);
        return;
    }
    // Must come before the append and before lines_doc changes: the flush reads lines_doc to
    // translate the old batch, and a line from another document must not be mixed into it.
    output_lines_flush(w, scan->doc);
    itemlist_append_tail(it, &w->lines, &w->lines_tail);
    w->lines_doc = scan->doc;
    w->lines_mirrored = scan_is_mirrored(scan);
}

void annotation_take(zcopywalk* w, zscandata* scan, zitem* it)
{
    // Only annotations are affected here; lines in the same class 8 or 12 section are still
    // collected by line_take.
    if (w->class812_depth > 0) {
        item_free(&it);
        return;
    }
    if (scan->doc != w->pending_doc) {
        // The old batch is flushed while pending_doc still names its document; setting the new one
        // first would look up the rule types in the wrong place.
        pending_flush(w);
        w->pending_doc = scan->doc;
    }
    // Plot texts of this type are dropped in any section, unlike lines, which are dropped only
    // inside class 903.
    if (it->kind == TPLOTTEXT && it->type == RULE_DROPPED) {
        item_free(&it);
        return;
    }
    itemlist_append(&w->pending, it);
}

void copy_walk(zcopywalk* w, const zitemref* ref, const zseldata* filter)
{
    zscandata* scan = nullptr;
    proc_scan_setup(ref, filter, nullptr, 1, identity_xform, nullptr, 2, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        // A skipped design never went through section_enter, so its end item is swallowed here.
        // Passing it to section_leave would lower the depth once too often and clear marks early.
        if (w->skip_end) {
            w->skip_end = false;
            if (it->kind == TNULL) {
                item_free(&it);
                continue;
            }
        }
        switch (it->kind) {
        case TSECTION:
            // At depth 0 the section is the outermost one of the walk, so it is entered normally
            // even when include is set.
            if (item_as_section(it)->include != 0 && w->depth > 0) {
                placed_take(w, scan, it);
                if (w->run->process->flatten_layout != 0 || w->run->sample != nullptr) {
                    scan_skip_section(scan);
                    w->skip_end = true;
                } else {
                    section_enter(w, scan, it);
                }
            } else {
                section_enter(w, scan, it);
            }
            // The handlers above only read or copy section items, so this is where they are
            // released. Line and annotation items, by contrast, are freed or kept by their
            // handler.
            item_free(&it);
            break;
        case TNULL:
            section_leave(w);
            item_free(&it);
            break;
        case TLINE:
        case TBEZIER:
            line_take(w, scan, it);
            break;
        default:
            annotation_take(w, scan, it);
            break;
        }
        // Tested after the item has been dealt with, so stopping here leaks nothing.
        if (!msgcode_ok())
            break;
    }
    // The break above leaves the scan open, so it is ended here.
    if (scan != nullptr)
        scan_end(&scan);
}

// "T": the annotations as plain output items, one record each (with plot
// text 2 as rule paths), inserted at 200; nothing when they all go.
void annotations_output_build(zcopywalk* w, zitemtree* root)
{
    const zcopyrun* run = w->run;
    zitem* list = w->annotations;
    // Ownership moves to the local list, so the final cleanup in output_copy_by_tool does not free
    // these items again.
    w->annotations = nullptr;
    if (list == nullptr)
        return;
    // Has to run before annotations_explode, while the dimensions are still whole items.
    if (zdispfmt != nullptr && zdispfmt->flag != 0)
        dims_chain_values_apply(w->doc, nullptr, list);
    int16_t code = OUTPUT_TEXT_CODE;
    if (run->sample != nullptr) {
        const int entry = run->sample->tool_map[SAMPLE_TEXT_ENTRY];
        // Entry values of 8 and above mean no annotation output at all. Below that the value
        // selects the rule code: 4 gives 124.
        if (entry >= 8) {
            itemlist_free(&list);
            return;
        }
        code = sample_tool_rule_code(entry);
    }
    const int plot_text = run->process->plot_text;
    list = annotations_explode(w->doc, list, plot_text, code, run->mirrored);
    // Pieces that annotations_explode recoded no longer carry their own type, so this can reach,
    // for example, a text of type 193 that kept its own font.
    if (run->strip_kind == 1)
        itemlist_delete_type(RULE_UPPER_ETCH, &list);
    if (list == nullptr)
        return;
    zoutpath* paths = nullptr;
    if (plot_text == 2) {
        zrulepathopts opts{};
        opts.plot_optimisation = 1;
        paths = rule_paths_build(w->doc, &opts, list, nullptr);
    } else {
        // Without outlines each item becomes its own path, with tool 0.
        paths = outpaths_from_items(list, 0);
    }
    zitem* items = outpaths_to_items(paths);
    if (items == nullptr)
        return;
    zitemtree* t = section_build_sequential(w->doc, items);
    if (t != nullptr)
        section_name_insert(t, "T", LINE_T, root);
}

zitem* text_outlined(zdoc_tag* doc, zitem* text, int plot_text, int16_t code, bool mirrored)
{
    return outline_text_items(doc, text, plot_text, code, mirrored, false);
}

}  // namespace

int16_t sample_tool_rule_code(int entry)
{
    // The listed entries do not follow the general rule: 3 gives 128, not 123. The rest add 120,
    // so 5 gives 125 and 10 gives 130.
    switch (entry) {
    case 0: return 2;
    case 1: return 8;
    case 2: return 121;
    case 3: return 128;
    case 9: return 134;
    case 11: return 215;
    case 12: return 223;
    default: return static_cast<int16_t>(entry + 120);
    }
}

zoutpath* outpaths_from_items(zitem* items, int32_t code)
{
    zoutpath* head = nullptr;
    zoutpath* tail = nullptr;
    while (items != nullptr) {
        zitem* it = items;
        items = it->link;
        // Detached first, because outpath_from_chain takes a whole chain and would otherwise pull
        // the remaining items into this one path.
        it->link = nullptr;
        zoutpath* p = outpath_from_chain(it);
        p->tool = code;
        p->tool_value1 = 1;
        p->tool_value2 = 1;
        if (tail != nullptr)
            tail->next = p;
        else
            head = p;
        tail = p;
    }
    return head;
}

void oneup_label_add(zdoc_tag* doc, const zitem* placed, int label_mode, const zlabelopts* opts,
                     zitem** annotations)
{
    const zsectitem* s = item_as_section(placed);
    char path[section_path_len + 1];
    std::memcpy(path, s->path, section_path_len);
    path[section_path_len] = '\0';
    // Needs the full path, so the lookup comes before path_strip_dir shortens the buffer in place.
    zdoc_tag* design = doc_find_by_name(doc, path);
    if (design == nullptr || doc->root == nullptr)
        return;
    zitemtree* l1 = section_find_child(doc, doc->root, "L1");
    // The placement is matched by its line number in "L1", and the entry must be a placed design
    // with a loaded document, since its lines and transform give the box.
    zitemtree* entry = l1 != nullptr ? section_find_line(l1, placed->line) : nullptr;
    if (entry == nullptr || entry->kind != TREE_PLACED || entry->header == nullptr ||
        entry->header->placement == nullptr || entry->header->placement->doc == nullptr)
        return;
    // The one-up's box: the extent of its lines and beziers as placed (texts
    // and other annotations of the one-up do not widen it).
    zsize_tag box{};
    extent_init(&box);
    zitem* items = nullptr;
    section_item_list(entry->header->placement->doc->root, &items);
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (it->kind != TLINE && it->kind != TBEZIER)
            continue;
        // The transform is applied to a copy; the item itself belongs to the design and must keep
        // its coordinates.
        zitem* c = item_copy(it);
        c->link = nullptr;
        xform_apply_item(&entry->header->placement->xform, c);
        zsize_tag b{};
        item_extent(c, &b);
        extent_union(&b, &box);
        item_free(&c);
    }
    // A one-up without lines or beziers leaves the box empty and gets no label.
    if (extent_is_empty(&box))
        return;
    char text[PRINTITEM_TEXT_LEN];
    int n = 0;
    if (label_mode == 2) {
        bool has = false;
        printitem_name_of_type(doc, static_cast<uint16_t>(placed->type), &has, text, &n);
    } else {
        path_strip_dir(path);
        filename_strip_kvd_ext(text, path);
        n = static_cast<int>(std::strlen(text));
    }
    if (n <= 0)
        return;
    const float w = box.xmax - box.xmin;
    // Fits the name plus one spare character into the box width, taking a character as 0.7 of the
    // height. Nine characters on a width of 100 give 100 / 10 / 0.7 = 14.29; a height_max of 10
    // would cut that to 10.
    float height = w / static_cast<float>(n + 1) / 0.7f;
    height = std::min(height, opts->height_max);
    // Steps back from the centre by half the text size. For nine characters of height 14.29 on a
    // 100 by 50 box at the origin, half the width is 9.6 * 0.35 * 14.29 = 48, so x is 2 and y is
    // 25 - 7.14 = 17.86.
    const zcoord_tag pos{0.5f * (box.xmin + box.xmax) - (static_cast<float>(n) + 0.6f) * 0.35f * height,
                         0.5f * (box.ymin + box.ymax) - 0.5f * height};
    int16_t font_code = 0;
    zfontdata* font = font_current_data(doc, &font_code);
    const float size3[3] = {height, 0.0f, opts->slant};
    zitem* label = nullptr;
    item_new_text(font, 0.0f, 1.0f, text, n, &pos, size3, font_code, &label);
    if (label == nullptr)
        return;
    label->line = 0;
    itemlist_append(annotations, label);
}

zitem* annotations_explode(zdoc_tag* doc, zitem* items, int plot_text, int16_t code, bool mirrored)
{
    ztransform_tag mirror = identity_xform;
    // A reflection undoes itself. Applied to a dimension before exploding and to its pieces
    // afterwards, it leaves the geometry in place while the explode works on the mirrored form.
    mirror.a = -1.0f;
    zitem* out = nullptr;
    zitem* out_tail = nullptr;
    while (items != nullptr) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        const bool dim_mirrored = mirrored && item_is_dimension(it);
        // Noted before the explode, because the pieces no longer show that they came from an
        // arrow.
        const bool arrow = it->kind == TARROW;
        if (dim_mirrored)
            xform_apply_item(&mirror, it);
        zitem* pieces = nullptr;
        item_explode(doc, false, it, &pieces);
        if (dim_mirrored)
            itemlist_transform(&mirror, pieces);
        while (pieces != nullptr) {
            zitem* p = pieces;
            pieces = p->link;
            p->link = nullptr;
            if (p->kind == TPLOTTEXT) {
                // A text that keeps its own font also keeps its own type; the others get the
                // default font and the output code. Texts from arrows always take the default.
                const bool own_font = plot_text != 1 && !arrow && font_get_by_code(doc, p->font) != nullptr;
                if (!own_font) {
                    text_to_default_font(doc, item_as_text(p));
                    p->type = code;
                }
                if (plot_text == 2) {
                    zitem* strokes = text_outlined(doc, p, plot_text, code, mirrored);
                    itemlist_join_tail(strokes, &out, &out_tail);
                    // The strokes stand in for the text, so the append below is skipped.
                    continue;
                }
            } else {
                p->type = code;
            }
            itemlist_append_tail(p, &out, &out_tail);
        }
    }
    return out;
}

void short_lines_report(zdoc_tag* doc, const zseldata* filter, const zitemref* ref, zcodegroups* groups)
{
    (void)doc;
    zscandata* scan = nullptr;
    // Same scan arguments as copy_walk, so the check sees the items that the copy will visit.
    proc_scan_setup(ref, filter, nullptr, 1, identity_xform, nullptr, 2, &scan);
    zitem* found = nullptr;
    zitem* it = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        // Strictly shorter: a length of exactly 0.005 is not reported. Reported items are handed
        // to the code groups, the others are freed.
        if (item_is_curve(it) && item_length(it) < SHORT_LINE)
            itemlist_append(&found, it);
        else
            item_free(&it);
    }
    if (scan != nullptr)
        scan_end(&scan);
    if (found != nullptr)
        codegroups_add_chain(CODE_SHORT_LINE, found, groups);
}

// The blanker numbers, the cut and crease annotation and the rubber outputs,
// in that order, each when the process options ask for it.
static void extra_sections_add(zdoc_tag* doc, const zcopyrun* run, const zseldata* filter, const zoutfilterresult& fres,
                               zitemtree* root)
{
    const zprocoptparams* process = run->process;
    // The output transform may be null, in which case these sections are placed with the identity.
    const ztransform_tag xform = run->xform != nullptr ? *run->xform : identity_xform;
    blanker_output_section(doc, filter, process, xform, run->mirrored, root);
    zitemref doc_root{};
    itemref_init(doc, doc->root, &doc_root);
    cutcrease_output_section(doc, filter, &doc_root, process, root);
    rubber_output_sections(doc, process, xform, run->mirrored, fres.rubber, fres.rubber_output, fres.rubber_layout,
                           root);
}

zitemtree* output_copy_by_tool(const zcopyrun* run, int32_t* first_group)
{
    *first_group = 0;
    // Created before the document test, so the caller gets an empty tree rather than null when
    // there is no document.
    zitemtree* root = itemtree_node_new();
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return root;
    zprocoptparams* process = run->process;
    // Sequenced naming needs both plot optimisation and sample output.
    int naming = process->plot_optimization != 0 && run->sample != nullptr ? PATHS_SEQUENCED : PATHS_PLAIN;
    if (run->sample != nullptr)
        process->bridging = 1;

    zoutfilterrun frun{};
    frun.layer_count = run->layer_count;
    frun.layer_paths = run->layer_paths;
    frun.strip_output_kind = run->strip_kind;
    frun.guillotine = run->guillotine;
    // The filter's change of the cut-stripping option goes to the caller's own
    // record: the sample build after the copy reads it there.
    frun.cut_stripping = run->sample != nullptr ? &run->sample->cut_stripping_rules : nullptr;
    frun.scan_mode = 2;
    frun.groups = run->groups;
    // The rubber labels ask the filter which rubber sections are chosen.
    frun.rubber_output = process->rubber_labels != 0;
    zitemref ref{};
    zseldata filter{};
    zoutfilterresult fres{};
    // Fills the reference, the filter and the rubber choices used by the steps below. A message
    // code set here makes the later guarded steps pass over.
    output_layer_filter(&frun, &ref, &filter, &fres);

    if (msgcode_ok() && process->short_line_check != 0)
        short_lines_report(doc, &filter, &ref, run->groups);

    zcopywalk w{};
    w.run = run;
    w.doc = doc;
    if (msgcode_ok())
        copy_walk(&w, &ref, &filter);
    // The walk flushes only when a later item arrives, so the last batches are still waiting. This
    // must happen before out_lines and annotations are used.
    output_lines_flush(&w, nullptr);
    pending_flush(&w);
    if (msgcode_ok())
        extra_sections_add(doc, run, &filter, fres, root);

    // Can only be decided after the walk. Plain naming becomes PATHS_RULE_PLAIN and sequenced
    // naming becomes PATHS_RULE.
    if (w.rulepath_seen)
        naming = naming == PATHS_PLAIN ? PATHS_RULE_PLAIN : PATHS_RULE;
    zitemtree* l1 = nullptr;
    if (w.flattened != nullptr) {
        l1 = oneup_placements_build(&filter, w.flattened, w.placed, process, run->xform, root);
        // The placements now belong to the built section, so the pointer is cleared to keep the
        // cleanup below from freeing them.
        w.placed = nullptr;
    }
    zoutpath* paths = nullptr;
    if (w.out_lines != nullptr) {
        if (run->sample == nullptr) {
            // Opens the crease ends while the lines are still separate items, before the path
            // builder consumes them. Lengths up to 0.005 count as no opening.
            if (process->crease_end_length > SHORT_LINE)
                crease_ends_open(doc, w.out_lines, process->crease_end_length, process->crease_end_threshold);
            zrulepathopts opts{};
            opts.bridging = process->bridging;
            opts.path_building = process->path_building;
            opts.output_mode = 0;
            opts.builder_kind = 3;
            opts.plot_optimisation = process->plot_optimization;
            opts.stripping_kind = run->strip_kind;
            paths = rule_paths_build(doc, &opts, w.out_lines, run->groups);
        } else {
            // Sample output takes its paths from the runs in the collected lines and uses none of
            // the rule path options.
            paths = paths_by_runs(w.out_lines);
        }
        w.out_lines = nullptr;
    }
    annotations_output_build(&w, root);
    // The list is passed by address because paths given to a one-up leave it. Only what remains
    // reaches "STRIP", and with nothing left that section is not made.
    if (paths != nullptr && l1 != nullptr)
        oneup_paths_assign(l1, &paths, first_group);
    if (paths != nullptr) {
        zitemtree* strip = section_node_new("STRIP");
        section_name_insert(strip, "STRIP", LINE_STRIP, root);
        output_paths_to_sections(paths, strip, naming);
    }
    itemlist_free(&w.placed);
    itemlist_free(&w.lines);
    itemlist_free(&w.pending);
    itemlist_free(&w.annotations);
    filter_reset(&filter);
    if (w.flattened != nullptr) {
        // One design flattened for two print types yields two documents, so the names are made
        // distinct before they join the chain.
        outdoc_names_unique(w.flattened);
        zdoc_tag* last = w.flattened;
        while (last->next != nullptr)
            last = last->next;
        zdoc_tag* head = doc_chain_head(doc);
        for (zdoc_tag* d = w.flattened; d != nullptr; d = d->next)
            d->head = head;
        // The old successor must be saved in the last flattened document before doc->next is
        // overwritten. A chain of doc, X with F1 and F2 becomes doc, F1, F2, X.
        last->next = doc->next;
        doc->next = w.flattened;
    }
    // Makes the source document current again for the caller, whichever one the steps above left
    // current.
    current_doc_set(doc);
    return root;
}
