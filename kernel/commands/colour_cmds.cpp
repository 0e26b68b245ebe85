// Colour commands over the display colour cube, the document's colour table
// ("TYPES.C%d.") and the graphic sections of a design. The colour scan of
// COLOR walks the section tree itself: it changes section headers in place
// and never enters sections of class 992 or placed designs.

#include "kernel/commands/colour_cmds.h"

#include <array>
#include <cstring>
#include <vector>

#include "kernel/draw/displist.h"
#include "kernel/files/open_file.h"
#include "kernel/fold/colour_entries.h"
#include "kernel/fold3d/colour_convert.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/zstate.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

constexpr int BACKCOLOR_ROLES = 8;
constexpr int CLASS_GRAPHIC = 1000;
constexpr int CLASS_GRAPHIC_END = 2000;
constexpr int CLASS_CLIP_GROUP = 992;
constexpr int STROKE_FILLED = 10;
constexpr int STROKE_FILL_PART = 20;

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
    int marker;      // depth of the section that opened the range, or start
    int depth_limit;
    int found;       // colour of the query
    bool changed;
    bool done;
};

bool opens_range(const zcolourscan& st, int stroke, int parent_stroke, int colour)
{
    if (st.stroke_only)
        return stroke % 10 > 0;
    if (st.fill_only)
        return stroke == STROKE_FILLED || (stroke == STROKE_FILL_PART && parent_stroke >= STROKE_FILLED);
    return colour > 0;
}

void colour_walk(zcolourscan& st, zitemtree* section, int depth, int parent_stroke)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (st.done)
            return;
        zsection_header* h = e->header;
        if (!h)
            continue;
        const int cls = h->sclass;
        if (cls == CLASS_CLIP_GROUP)
            continue;
        bool enter = e->kind != TREE_PLACED && (st.depth_limit <= 0 || depth < st.depth_limit);
        if (cls >= CLASS_GRAPHIC && cls < CLASS_GRAPHIC_END) {
            const int colour = cls % 1000;
            if (st.marker == 0 && opens_range(st, h->stroke, parent_stroke, colour))
                st.marker = depth;
            if (st.marker > 0 && (st.wanted == 0 || cls == st.wanted)) {
                if (st.query) {
                    if (colour > 0) {
                        st.found = colour;
                        st.done = true;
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
            colour_walk(st, e, depth + 1, h->stroke);
        if (st.marker >= depth)
            st.marker = st.start;
    }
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
        if (list)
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
    st.depth_limit = seldata_global.depth_limit;
    if (append) {
        char path[OPT_PATH_LEN] = {0};
        opt_get_path(kwno::K_APPEND, path);
        if (msgcode_ok())
            colour_file_append(doc, path);
        if (msgcode_is("UIVUND"))
            msgcode_clear();
    } else if (msgcode_ok() && ref.section) {
        st.start = st.stroke_only || st.fill_only ? 0 : 1;
        st.marker = st.start;
        colour_walk(st, ref.section, 1, 0);
        if (query) {
            vars_declare_listed(doc);
            if (msgcode_ok() && zstate->stmt_name_count >= 1)
                var_set_real_packed(doc, &zstate->stmt_names[1], true, static_cast<float>(st.found));
        } else {
            if (!st.changed && st.wanted == 0 && st.start == 0) {
                // Nothing of the asked kind: every graphic section qualifies.
                st.start = 1;
                st.marker = 1;
                colour_walk(st, ref.section, 1, 0);
            }
            if (st.changed)
                change_flag_set(doc);
            displist_refresh_section(&ref);
        }
    }
    filter_reset(&seldata_global);
    itemref_release_doc(&ref);
}
