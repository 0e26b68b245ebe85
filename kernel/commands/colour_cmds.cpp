// Colour commands over the display colour cube, the document's colour table
// ("TYPES.C%d.") and the graphic sections of a design. The colour scan of
// COLOR walks the section tree under the command's item filter and changes
// section headers in place; it never enters sections of class 992 or placed
// designs.

#include "kernel/commands/colour_cmds.h"

#include <array>
#include <cstring>
#include <vector>

#include "kernel/contour/loop_build.h"
#include "kernel/draw/displist.h"
#include "kernel/files/open_file.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

constexpr int BACKCOLOR_ROLES = 8;
constexpr int CLASS_GRAPHIC = 1000;
constexpr int CLASS_GRAPHIC_END = 2000;
constexpr int CLASS_CLIP_GROUP = 992;
constexpr int STROKE_FILLED = 10;
constexpr int STROKE_FILL_PART = 20;
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

int graphic_class(int n)
{
    return CLASS_GRAPHIC + n % 1000;
}

// The state of one colour scan.
struct zcolourscan {
    zdoc_tag* doc;
    bool stroke_only;
    bool fill_only;
    bool query;
    int wanted;      // class asked for with COLOR; 0 for any
    int new_class;
    int start;       // the depth marker's value outside a qualifying range
    int found;       // colour of the query
    bool changed;
};

bool opens_range(const zcolourscan& st, int stroke, int parent_stroke, int colour)
{
    if (st.stroke_only)
        return stroke % 10 > 0;
    if (st.fill_only)
        return stroke == STROKE_FILLED || (stroke == STROKE_FILL_PART && parent_stroke >= STROKE_FILLED);
    return colour > 0;
}

// Whether the command's item filter takes the section: its class must pass
// (else it is not entered at all), and with criteria its section item must
// match them (else it is entered but not acted on), as a scan would decide.
enum class zsectionpass { skip, enter, take };

zsectionpass section_pass(zdoc_tag* doc, const zseldata& f, zitemtree* node)
{
    if (!filter_section_class_ok(&f, node))
        return zsectionpass::skip;
    if (!f.criteria)
        return zsectionpass::take;
    zitem* si = item_new_section();
    zsectitem* sect = item_as_section(si);
    sect->line = node->first;
    std::memcpy(sect->name, node->header->name, SECTION_NAME_LEN);
    sect->sclass = node->header->sclass;
    sect->stroke = node->header->stroke;
    sect->stroke_width = node->header->stroke_width;
    sect->extent = node->extent;
    const bool match = item_filter_match(doc, f, si);
    item_free(&si);
    return match ? zsectionpass::take : zsectionpass::enter;
}

// One colour scan over the section tree under the global item filter: its
// line criterion picks the entries of the start section, its depth limit,
// class, section-name and include criteria the sections reached. Sections of
// class 992 and placed designs are passed over whole.
void colour_walk(zcolourscan& st, zitemtree* section, int depth, int parent_stroke, int* marker, bool* done)
{
    const zseldata& f = seldata_global;
    const bool top_lines = depth == 1 && filter_find_key(&f, CK_LINES) != nullptr;
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (*done)
            return;
        zsection_header* h = e->header;
        if (!h || e->kind == TREE_PLACED || h->placement)
            continue;
        const int cls = h->sclass;
        if (cls == CLASS_CLIP_GROUP || (top_lines && !filter_has_line(&f, static_cast<int16_t>(e->first))))
            continue;
        const zsectionpass pass = section_pass(st.doc, f, e);
        if (pass == zsectionpass::skip)
            continue;
        bool enter = f.depth_limit <= 0 || depth < f.depth_limit;
        if (pass == zsectionpass::take && cls >= CLASS_GRAPHIC && cls < CLASS_GRAPHIC_END) {
            const int colour = cls % 1000;
            if (*marker == 0 && opens_range(st, h->stroke, parent_stroke, colour))
                *marker = depth;
            if (*marker > 0 && (st.wanted == 0 || cls == st.wanted)) {
                if (st.query) {
                    if (colour > 0) {
                        st.found = colour;
                        *done = true;
                        return;
                    }
                } else {
                    change_note_old_node(st.doc, e);
                    msgcode_clear();
                    h->sclass = static_cast<int16_t>(st.new_class);
                    st.changed = true;
                    if (st.stroke_only && h->stroke % 10 > 0)
                        enter = false;
                }
            }
        }
        if (enter)
            colour_walk(st, e, depth + 1, h->stroke, marker, done);
        if (*marker >= depth)
            *marker = st.start;
    }
}

void colour_scan(zcolourscan& st, const zitemref* ref)
{
    int marker = st.start;
    bool done = false;
    colour_walk(st, ref->section, 1, 0, &marker, &done);
}

}  // namespace

void backcolor_cmd()
{
    const int count = opt_value_count(KW_NONE);
    const int first = opt_first_value(KW_NONE);
    std::array<int, BACKCOLOR_ROLES> entries{};
    const int used = count < BACKCOLOR_ROLES ? count : BACKCOLOR_ROLES;
    for (int i = 0; i < used; ++i) {
        const float v = optval(first + i) + 0.5f;
        // The cube has 27 entries; anything else is refused before a role changes.
        if (!(v >= 0.0f && v < static_cast<float>(COLOUR_TABLE_COUNT))) {
            msgcode_set("UIDVAL");
            return;
        }
        entries[static_cast<size_t>(i)] = static_cast<int>(v);
    }
    colour_slots_set(entries.data(), used);
}

// With fewer than three variable arguments the colour is added to the table
// (a near-equal one is reused) and its number goes into the first variable;
// with three or more nothing is added and the first three variables take the
// red, green and blue percentages of the print model.
void cmyk_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    const int first = opt_first_value(KW_NONE);
    float v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < opt_value_count(KW_NONE); ++i)
        v[i] = optval(first + i);
    const int vars = zstate->stmt_name_count;
    if (vars > 0)
        vars_declare_listed(doc);
    if (!msgcode_ok())
        return;
    if (vars < 3) {
        types_group_define(doc);
        const int n = colour_add_cmyk(doc, v[0], v[1], v[2], v[3]);
        if (!msgcode_ok())
            return;
        change_flag_set(doc);
        if (vars >= 1)
            var_set_real_packed(doc, &zstate->stmt_names[1], true, static_cast<float>(n));
        return;
    }
    float rgb[3] = {0, 0, 0};
    cmyk_model(v[0], v[1], v[2], v[3], &rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3 && msgcode_ok(); ++i)
        var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(i + 1)], true, rgb[i]);
}

int colour_file_append(zdoc_tag* doc, const char* path)
{
    if (!doc)
        return 0;
    zdoc_tag* file = doc_new();
    char message[RESTORE_MESSAGE_LEN] = {0};
    int status = 0;
    uint8_t old_format = 0;
    zrestorereq req;
    req.old_format = &old_format;
    req.message = message;
    req.status = &status;
    file_open_by_name(file, path, req);
    int read = 0;
    if (msgcode_ok() && file->root) {
        zcolourentry* list = colour_list_read(file);
        msgcode_clear();
        // The file comes from outside: every percentage must lie in 0 to 100
        // before any colour is added.
        for (const zcolourentry* c = list; c; c = c->link) {
            for (float v : {c->cyan, c->magenta, c->yellow, c->black})
                if (!(v >= 0.0f && v <= 100.0f))
                    msgcode_set("UIDVAL");
        }
        if (list && msgcode_ok())
            types_group_define(doc);
        for (zcolourentry* c = list; c && msgcode_ok(); c = c->link) {
            const int n = colour_add_cmyk(doc, c->cyan, c->magenta, c->yellow, c->black);
            if (n > 0 && c->name[0] != '\0' && c->name[0] != ' ')
                colour_define(doc, n, c->cyan, c->magenta, c->yellow, c->black, c->name.data());
            ++read;
        }
        colour_list_free(&list);
    }
    doc_reset(file);
    doc_free(file);
    return read;
}

void color_cmd()
{
    zdoc_tag* doc = current_doc_get();
    const bool query = opt_given(kwno::K_VARIABLE);
    const bool append = opt_given(kwno::K_APPEND);
    const bool with_class = opt_given(kwno::K_CLASS);
    if (!with_class && !query && !append) {
        msgcode_set("UIDMIS");
        return;
    }
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok())
        return;
    zcolourscan st{};
    st.doc = ref.doc ? ref.doc : doc;
    st.query = query;
    st.stroke_only = opt_given(kwno::K_STROKE);
    st.fill_only = opt_given(kwno::K_FILL);
    if (opt_given(kwno::K_COLOR)) {
        st.wanted = graphic_class(opt_get_int(kwno::K_COLOR));
        change_flag_set(doc);
    }
    if (with_class)
        st.new_class = graphic_class(opt_get_int(kwno::K_CLASS));
    if (!msgcode_ok()) {
        itemref_release_doc(&ref);
        return;
    }
    if (!query)
        displist_begin();
    opt_item_filter_level(doc, 0);
    if (append) {
        char path[OPT_PATH_LEN] = {0};
        opt_get_path(kwno::K_APPEND, path);
        if (msgcode_ok())
            colour_file_append(doc, path);
        if (msgcode_is("UIVUND"))
            msgcode_clear();
    } else if (msgcode_ok() && ref.section) {
        st.start = st.stroke_only || st.fill_only ? 0 : 1;
        colour_scan(st, &ref);
        if (query) {
            vars_declare_listed(doc);
            if (msgcode_ok() && zstate->stmt_name_count >= 1)
                var_set_real_packed(doc, &zstate->stmt_names[1], true, static_cast<float>(st.found));
        } else {
            if (!st.changed && st.wanted == 0 && st.start == 0) {
                // Nothing of the asked kind: every graphic section qualifies.
                st.start = 1;
                colour_scan(st, &ref);
            }
            if (st.changed)
                change_flag_set(doc);
            displist_refresh_section(&ref);
        }
    }
    filter_reset(&seldata_global);
    itemref_release_doc(&ref);
}

namespace {

constexpr int DESCOLOR_FIRST_LINE = 100;     // the design's lines 1.00 ..
constexpr int DESCOLOR_LAST_LINE = 10100;    // .. 101.00
constexpr float DESCOLOR_GAP = 0.25f;
constexpr int PIECE_FIRST_LINE = 100;
constexpr int PIECE_STEP = 10;

bool is_curve(const zitem* it)
{
    return it->kind == TLINE || it->kind == TBEZIER;
}

// The outline filter: the layer filter with the key-8 criterion of the item
// options, limited to the design's lines 1.00 to 101.00.
void outline_filter(zdoc_tag* doc, zseldata* out)
{
    opt_item_filter_build(doc);
    filter_for_layers(doc, out);
    filter_copy_criterion(&seldata_global, CK_LINES, out);
    filter_reset(&seldata_global);
    zcriterion* lines = filter_find_key(out, CK_LINES);
    if (!lines) {
        filter_add_range(CK_LINES, DESCOLOR_FIRST_LINE, DESCOLOR_LAST_LINE, out);
        return;
    }
    zcriterion* top = lines;
    for (zcriterion* r = lines; r; r = r->next_range)
        if (r->v.i.hi > top->v.i.hi)
            top = r;
    if (top->v.i.hi > DESCOLOR_LAST_LINE)
        top->v.i.hi = DESCOLOR_LAST_LINE;
}

// Copies of the lines, arcs and beziers the filter passes, placed designs
// included, in the root's coordinates.
zitem* design_curves(zdoc_tag* doc, const zseldata* filter)
{
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, filter, 1, identity, 1, &scan);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (is_curve(it))
            itemlist_append_tail(it, &head, &tail);
        else
            item_free(&it);
        it = nullptr;
    }
    msgcode_clear();
    return head;
}

// Copies of the items below a node, appended to the list.
void copies_below(zitemtree* node, zitem** head, zitem** tail)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    for (zitem* it = list; it; it = it->link) {
        zitem* c = item_copy(it);
        if (*tail)
            (*tail)->link = c;
        else
            *head = c;
        *tail = c;
    }
}

}  // namespace

zitemtree* itemref_section_insert(zdoc_tag* doc, zview_tag* view, const char* label, zitemtree* node)
{
    int16_t r = 0;
    itemref_option_resolve(doc, &view->cur, &r);
    if (!msgcode_ok() || !view->cur.section) {
        itemtree_free(&node);
        return nullptr;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%.8s%d", label, r / 100);
    name[SECTION_NAME_LEN] = '\0';
    section_name_insert(node, name, r, view->cur.section);
    view->cur_line = static_cast<int16_t>(r + 100);
    return node;
}

void descolor_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    const bool with_cmyk = opt_given(kwno::K_CMYK);
    if ((!with_cmyk && !opt_given(kwno::K_COLOR)) || !opt_given(kwno::K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    if (!doc || !doc->in_use || !view || !doc->root) {
        msgcode_set("UWSCUR");
        return;
    }
    // 1: the entry at the ITEMREF line (there may be none).
    zitemref at{};
    int16_t at_line = 0;
    zitem* old = nullptr;
    opt_get_line_node(opt_first_value(kwno::K_ITEMREF), opt_first_text(kwno::K_ITEMREF), true, &old, &at);
    if (old)
        at_line = old->line;
    item_free(&old);
    msgcode_clear();
    // 2
    const int n = with_cmyk ? colour_from_cmyk_option(doc) : opt_get_int(kwno::K_COLOR);
    if (!msgcode_ok())
        return;
    change_flag_set(doc);
    // 3 to 5
    zseldata filter{};
    filter_init(&filter);
    outline_filter(doc, &filter);
    zitem* curves = msgcode_ok() ? design_curves(doc, &filter) : nullptr;
    filter_reset(&filter);
    if (!msgcode_ok()) {
        itemlist_free(&curves);
        return;
    }
    if (!curves) {
        msgcode_set("WILNON");
        return;
    }
    // 6
    zitemtree* work = loop_work_tree(curves);
    zitem* rest = nullptr;
    float area_a = 0, area_b = 0;
    int32_t open = 0;
    loops_build_classify({0, DESCOLOR_GAP, work, &rest, &area_a, &area_b, &open});
    itemlist_free(&rest);
    std::vector<zitemtree*> loops;
    if (msgcode_ok())
        section_entries(work, true, &loops);
    bool any = false;
    for (const zitemtree* e : loops)
        any = any || e->header;
    if (!msgcode_ok() || !any) {
        itemtree_free(&work);
        msgcode_set("UKFEND");
        return;
    }
    // 7
    if (at_line > 0 && at.section) {
        change_note_old_section_line(doc, at.section, at_line);
        msgcode_clear();
        section_delete_line(at.section, at_line);
    }
    // 8: groups, each outer loop (class 1000) opening one.
    std::vector<std::pair<zitem*, zitem*>> groups;
    for (zitemtree* e : loops) {
        if (!e->header)
            continue;
        if (e->header->sclass == CLASS_GRAPHIC || groups.empty())
            groups.push_back({nullptr, nullptr});
        copies_below(e, &groups.back().first, &groups.back().second);
    }
    itemtree_free(&work);
    zitemtree* result = section_node_new("");
    if (groups.size() == 1) {
        section_add_items(result, groups[0].first);
    } else {
        int line = PIECE_FIRST_LINE;
        int k = 0;
        for (auto& g : groups) {
            zitem* top = item_new_section();
            zsectitem* st = item_as_section(top);
            char name[16];
            std::snprintf(name, sizeof name, "P%d", ++k);
            std::memset(st->name, ' ', SECTION_NAME_LEN);
            std::memcpy(st->name, name, std::strlen(name));
            st->line = static_cast<int16_t>(line);
            st->sclass = static_cast<int16_t>(CLASS_GRAPHIC + n);
            st->stroke = STROKE_FILLED;
            st->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
            line += PIECE_STEP;
            zitem* end = nullptr;
            item_new(&end, TNULL);
            top->link = g.first;
            if (g.second)
                g.second->link = end;
            else
                top->link = end;
            section_add_items(result, top);
        }
    }
    // 9
    zitemtree* placed = itemref_section_insert(doc, view, "BG", result);
    if (!placed)
        return;
    // 10
    ruletypes_reload(doc);
    // 11
    if (groups.size() == 1) {
        placed->header->stroke = STROKE_FILLED;
        placed->header->sclass = static_cast<int16_t>(CLASS_GRAPHIC + n);
    } else {
        placed->header->sclass = CLASS_GRAPHIC;
    }
    change_note_new_node(doc, placed);
    msgcode_clear();
}
