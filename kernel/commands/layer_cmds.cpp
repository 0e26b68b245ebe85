// Drawing layers: GOLAYER finds (or makes) the layer of a name and moves the
// view into its work section; HIDELAYER and SHOWLAYER empty an overlay and
// give it the hidden class 99 or a visible class. Overlays are the root's
// sections "O<n>" of a design and "L1O<n>" of a layout, named by document
// variables; manufacturing layers are named by their section.

#include "kernel/commands/layer_cmds.h"

#include <cstdio>
#include <cstring>

#include "kernel/contour/congruent.h"
#include "kernel/files/load_refs.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CLASS = 37;
constexpr int KW_EMPTY = 94;
constexpr int KW_ITEM = 139;
constexpr int OVERLAYS_MAX = 100;     // overlays are numbered 1..99
constexpr int HIDDEN_CLASS = 99;
constexpr int ROOT_LINE_LIMIT = 29000;
constexpr int WORK_FIRST_LINE = 15000;
constexpr int WORK_FULL_LINE = 20000;
constexpr int NAME_MAX = 255;
constexpr int TEXT_ROOM = 4097;

bool is_layout(const zdoc_tag* doc) { return doc->kind == 3 || doc->kind == 6; }

int last_line(const zitemtree* node) { return line_find_before(node, LINE_LAST); }

// A new named section in parent at line, with a class.
zitemtree* section_make(zitemtree* parent, const char* name, int line, int cls)
{
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    if (s->header != nullptr)
        s->header->sclass = static_cast<int16_t>(cls);
    return s;
}

bool name_starts(const zitemtree* node, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return node->header != nullptr && std::strncmp(node->header->name, prefix, n) == 0;
}

// Defines the layout's overlay records that are missing.
void layout_overlay_records(zdoc_tag* doc, int e)
{
    const char* records[] = {"OLAY.", "OLAY.SHT1.", "OLAY.SHT1.N", "OLAY.SHT2.", "OLAY.SHT2.N", "OLAY.SHT3.",
                             "OLAY.SHT3.N"};
    for (const char* r : records)
        if (!var_exists(doc, r))
            var_define(doc, r);
    char rec[32];
    std::snprintf(rec, sizeof rec, "OLAY.SHT1.O%d.", e);
    if (!var_exists(doc, rec))
        var_define(doc, rec);
    msgcode_clear();
}

// The number of the overlay named name (the last equal one), 0 when none.
int overlay_number_of(zdoc_tag* doc, const char* name, int count)
{
    static char text[TEXT_ROOM];
    int found = 0;
    for (int i = 1; i <= count; ++i) {
        char var[40];
        if (is_layout(doc))
            std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", i);
        else
            std::snprintf(var, sizeof var, "O%dN$", i);
        text[0] = '\0';
        if (var_get_string(doc, var, text) != 0 && std::strcmp(text, name) == 0)
            found = i;
        msgcode_clear();
    }
    return found;
}

int layer_count(zdoc_tag* doc)
{
    float n = 0.0f;
    if (var_get_real(doc, is_layout(doc) ? "OLAY.SHT1.N" : "ZNOL", &n) == 0 && is_layout(doc))
        var_get_real(doc, "ZNOL", &n);
    msgcode_clear();
    return static_cast<int>(n);
}

bool layer_locked(zdoc_tag* doc, const zitemref* ref)
{
    int cls = section_layer_class(doc, ref->section);
    return cls >= 0 && cls < DOC_LAYER_LOCKS && doc->layer_locks[static_cast<size_t>(cls)] != 0;
}

// The overlay number given with ITEm and its section; false (command ends)
// when the options or the path fail.
bool hide_show_target(int* n, zitemref* ref)
{
    if (!opt_given(KW_ITEM)) {
        msgcode_set("UIDMIS");
        return false;
    }
    *n = opt_get_int(KW_ITEM);
    if (!msgcode_ok())
        return false;
    char path[16];
    overlay_section_path(*n, path);
    path_resolve_current(path, static_cast<int>(std::strlen(path)), ref);
    return msgcode_ok() && ref->section != nullptr;
}

// Empties the overlay and gives it the class; the view, when inside, finds
// its section again.
void overlay_empty_set_class(zdoc_tag* doc, const zitemref* ref, int cls)
{
    zview_tag* v = current_view_get();
    bool inside = v != nullptr && itemref_contains(ref, &v->cur);
    static char view_path[ITEMREF_PATH_MAX];
    int len = 0;
    if (inside)
        itemref_path(&v->cur, view_path, &len, ITEMREF_PATH_MAX);
    cong_after_insert_range(doc, ref, LINE_FIRST, LINE_LAST);
    msgcode_clear();
    zitemtree* node = ref->section;
    itemtree_clear(node);
    extent_init(&node->extent);
    itemtree_update_up(node);
    if (node->header != nullptr)
        node->header->sclass = static_cast<int16_t>(cls);
    if (inside) {
        zitemref back{};
        path_resolve_current(view_path, len, &back);
        if (!msgcode_ok() || back.section == nullptr) {
            msgcode_clear();
            back = doc->pos;
        }
        v->cur = back;
        v->cur_line = static_cast<int16_t>(last_line(back.section) + v->line_step);
    }
}

}  // namespace

int mfg_layer_class_index(const char* name)
{
    if (name == nullptr || name[0] != ':')
        return -1;
    for (int cls = 2; cls <= 21; ++cls) {
        const char* sect = mfg_layer_section_name(cls);
        if (sect == nullptr)
            continue;
        size_t n = std::strlen(sect);
        while (n > 0 && sect[n - 1] == ' ')
            --n;
        if (n > 0 && std::strncmp(name + 1, sect, n) == 0)
            return cls - 2;
    }
    return -1;
}

int overlay_line_next(zdoc_tag* doc)
{
    int last = line_find_before(doc->root, ROOT_LINE_LIMIT - 1);
    return last > 100 ? last + 100 : 200;
}

void overlay_work_section(const zitemref* layer, bool mfg, zitemref* out)
{
    *out = *layer;
    zitemtree* base = layer->section;
    if (mfg) {
        const char* geom = name_starts(base, "FSTRIP ") ? "GEOM2" : "GEOM";
        zitemtree* g = section_find_child_cur(base, geom);
        msgcode_clear();
        if (g == nullptr)
            g = section_make(base, geom, last_line(base) + 100, 0);
        base = g;
    }
    zitemtree* last_u = nullptr;
    for (int l = line_find_from(base, LINE_FIRST); l <= LINE_LAST; l = line_next(base, l)) {
        zitemtree* n = section_find_line(base, l);
        if (n == nullptr)
            break;
        if (name_starts(n, "U"))
            last_u = n;
    }
    zitemtree* work = last_u;
    if (last_u == nullptr || last_line(last_u) >= WORK_FULL_LINE) {
        int number = 0;
        for (int i = 1; last_u != nullptr && i < SECTION_NAME_LEN && number < 10000; ++i) {
            char ch = last_u->header->name[i];
            if (ch < '0' || ch > '9')
                break;
            number = number * 10 + (ch - '0');
        }
        char name[16];
        std::snprintf(name, sizeof name, "U%d", number + 1);
        int end = last_line(base) + 100;
        work = section_make(base, name, end >= WORK_FIRST_LINE ? end : WORK_FIRST_LINE, 0);
    }
    itemref_init(layer->doc, work, out);
    itemref_transform_update(0, out);
}

int overlay_goto(const char* name, int mode, int cls)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return OVL_FAILED;
    const bool layout = is_layout(doc);
    const bool mfg = mfg_layer_class_index(name) >= 0;
    char path[NAME_MAX + 2];
    if (mfg) {
        std::snprintf(path, sizeof path, "%s", name);
    } else {
        int count = layer_count(doc);
        int i = overlay_number_of(doc, name, count);
        if (i == 0) {
            if (mode == 0 || count >= OVERLAYS_MAX - 1)
                return OVL_FAILED;
            int e = count + 1;
            char var[40];
            if (layout) {
                layout_overlay_records(doc, e);
                std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", e);
                var_set_string(doc, var, name);
                std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.ON", e);
                var_set_real(doc, var, 1.0f);
                var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(e));
            } else {
                std::snprintf(var, sizeof var, "O%dN$", e);
                var_set_string(doc, var, name);
            }
            var_set_real(doc, "ZNOL", static_cast<float>(e));
            msgcode_clear();
            char sect[16];
            std::snprintf(sect, sizeof sect, layout ? "L1O%d" : "O%d", e);
            zitemtree* s = section_make(doc->root, sect, overlay_line_next(doc), cls);
            section_make(s, "U1", WORK_FIRST_LINE, 0);
            i = e;
        }
        std::snprintf(path, sizeof path, layout ? ":L1O%d" : ":O%d", i);
    }
    zitemref ref{};
    if (!doc_path_resolve(doc, path, &ref) || ref.section == nullptr)
        return OVL_FAILED;
    bool locked = layer_locked(doc, &ref);
    if (mode == 0)
        return locked ? OVL_LOCKED : itemtree_is_empty(ref.section) ? OVL_ENTERED : OVL_HAS_ITEMS;
    if (!locked && mode == 2) {
        itemtree_clear(ref.section);
        extent_init(&ref.section->extent);
        itemtree_update_up(ref.section);
    }
    zview_tag* v = current_view_get();
    if (v != nullptr) {
        zitemref work{};
        overlay_work_section(&ref, mfg, &work);
        v->cur = work;
        v->line_step = 100;
        v->cur_line = static_cast<int16_t>(last_line(work.section) + 100);
        v->line_mode = 1;
        document_cp_update(v);
    }
    return locked ? OVL_LOCKED : OVL_ENTERED;
}

void golayer_cmd()
{
    if (opt_text_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    static char name[4096];
    int len = 0;
    opt_get_text(OPTARG_POSITIONAL, name, &len);
    if (!msgcode_ok())
        return;
    if (len > NAME_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    name[len] = '\0';
    int cls = opt_given(KW_CLASS) ? opt_get_int(KW_CLASS) : 0;
    if (!msgcode_ok())
        return;
    int r = overlay_goto(name, opt_given(KW_EMPTY) ? 2 : 1, cls);
    if (r == OVL_FAILED)
        msgcode_set("UIDVAL");
    else if (r == OVL_LOCKED)
        msgcode_set("LALOCK");
}

void hidelayer_cmd()
{
    int n = 0;
    zitemref ref{};
    if (!hide_show_target(&n, &ref))
        return;
    zdoc_tag* doc = current_doc_get();
    overlay_empty_set_class(doc, &ref, HIDDEN_CLASS);
    overlay_current_check(doc);
}

void showlayer_cmd()
{
    int n = 0;
    zitemref ref{};
    int cls = 1;
    if (opt_given(KW_CLASS)) {
        cls = opt_get_int(KW_CLASS);
        if (!msgcode_ok())
            return;
        if (cls < 1 || cls > HIDDEN_CLASS)
            cls = 1;
    }
    if (!hide_show_target(&n, &ref))
        return;
    overlay_empty_set_class(current_doc_get(), &ref, cls);
}
