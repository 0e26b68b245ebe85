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
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CLASS = 37;
constexpr int KW_EMPTY = 94;
constexpr int KW_ITEM = 139;
constexpr int HIDDEN_CLASS = 99;
constexpr int NAME_MAX = 255;

int last_line(const zitemtree* node) { return line_find_before(node, LINE_LAST); }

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
    // Recorded for UNDO: the overlay's entry with the class it had, then its
    // lines. UNDO gives the overlay the class its command implies, puts the
    // lines back, and last the entry's own class, which is what the overlay
    // had whatever it was.
    change_note_old_entry(doc, node);
    change_note_old_range(doc, ref, LINE_FIRST, LINE_LAST);
    msgcode_clear();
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
