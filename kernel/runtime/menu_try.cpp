// Menu try points. The mark is the structure depth at MTRY, so that an MTRY
// inside a structure opened later cannot silently replace an outer one.

#include "kernel/runtime/menu_try.h"

#include <cstring>

#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/line_queries.h"
#include "kernel/runtime/display_hooks.h"
#include "kernel/runtime/executor.h"

namespace {

// Saves a recovery point at MTRY and goes back to it at MRECOVER, both through the one record
// zstate->menu_try. A mark of 0 means that no point is set, so only one can exist at a time. MTRY
// first recovers a point it is allowed to replace, then stores the name pattern, the position path
// and the line values its options ask for. MRECOVER deletes the named sections, resolves the path
// and then sets the line, in that order, and stops restoring once a message code is set.
constexpr uint8_t RECOVER_MARKER = 145;

// The saved position has integer fields, so a float is stored by its bit pattern. It comes back
// exactly, where a conversion to integer would turn 3.5 into 3.
int32_t float_bits(float f)
{
    int32_t w = 0;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

float bits_float(int32_t w)
{
    float f = 0.0f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// The text of a chain (at most ITEMREF_PATH_MAX bytes, terminated).
int chain_text(const ztextstrblk_tag* chain, char* out)
{
    int32_t n = 0;
    out[0] = '\0';
    // A null chain gives an empty text and length 0, which MRECOVER takes as nothing saved.
    if (chain == nullptr)
        return 0;
    textblk_get_len(chain, out, &n);
    if (n < 0)
        n = 0;
    if (n >= ITEMREF_PATH_MAX)
        n = ITEMREF_PATH_MAX - 1;
    out[n] = '\0';
    return n;
}

}  // namespace

// Drops the point without going back to it: no section is deleted and the view stays where it is.
void menu_try_clear()
{
    zmenu_try& t = zstate->menu_try;
    textblk_free(&t.names);
    textblk_free(&t.position_path);
    t.mark = 0;
    t.line = 0;
    t.step = 0;
    t.position = {0, 0, 0};
    t.flag = 0;
}

void cmd_mtry()
{
    zstate_rec* z = zstate;
    zmenu_try& t = z->menu_try;
    if (t.mark != 0) {
        // A mark of 1 is recovered at depth 1, but at depth 2 it belongs to an outer structure, so
        // the command is refused and the mark stays.
        if (t.mark >= z->act_depth) {
            cmd_mrecover();
        } else {
            msgcode_set("UICCON");
            return;
        }
    }
    // The recovery just made may have failed, for example with a taken line. Its code is kept and
    // no new point is set.
    if (!msgcode_ok())
        return;
    textblk_free(&t.names);
    textblk_free(&t.position_path);
    t.line = 0;
    t.flag = opt_given(kwno::K_SELECTION) ? 1 : 0;
    t.mark = z->act_depth;
    if (opt_given(kwno::K_SNAMES)) {
        static char names[4096];
        int len = 0;
        opt_get_text(kwno::K_SNAMES, names, &len);
        if (!msgcode_ok())
            return;
        const char* from = names;
        // A quoted pattern is taken without its quotes.
        if (len >= 2 && (names[0] == '\'' || names[0] == '"') && names[len - 1] == names[0]) {
            // ':TMP=' arrives with 7 characters and is stored with 5. A pair of quotes with
            // nothing between them leaves length 0, and no pattern is stored.
            ++from;
            len -= 2;
        }
        if (len > 0)
            textblk_new(from, len, &t.names);
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    const bool ln = opt_given(kwno::K_LN);
    if (doc == nullptr || !doc->open || view == nullptr || !(ln || opt_given(kwno::K_SN)))
        return;
    static char path[ITEMREF_PATH_MAX];
    int len = 0;
    // The position is kept as path text, not as a reference into the tree, because sections may
    // come and go before MRECOVER resolves it again.
    itemref_path(&view->cur, path, &len, ITEMREF_PATH_MAX);
    textblk_new(path, len, &t.position_path);
    if (ln) {
        t.line = view->cur_line;
        t.step = view->line_step;
        t.position = {float_bits(view->cur_point.x), float_bits(view->cur_point.y), float_bits(view->cur_dir)};
    }
}

void cmd_mrecover()
{
    zstate_rec* z = zstate;
    zmenu_try& t = z->menu_try;
    console_write_cursor(1, exec_menu_hooks.chosen_col());
    console_write_char(RECOVER_MARKER);
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (t.mark != 0) {
        if (t.flag && doc != nullptr) {
            if (doc->highlight)
                display_highlight_reset(0);
            display_list_clear();
            itemlist_free(&doc->selected);
        }
        if (doc != nullptr && doc->open) {
            static char text[ITEMREF_PATH_MAX];
            int n = chain_text(t.names, text);
            // The sections go before the path is resolved, so the position is looked up in the
            // tree as it is after the deletion.
            if (n > 0)
                sections_delete_matching(text, n);
            bool restored = false;
            n = chain_text(t.position_path, text);
            if (msgcode_ok() && n > 0 && view != nullptr) {
                // Resolving into a local reference leaves the view's position as it was when the
                // path no longer leads anywhere.
                zitemref ref{};
                path_resolve_current(text, n, &ref);
                if (msgcode_ok()) {
                    itemref_copy(&ref, &view->cur);
                    restored = true;
                }
            }
            if (msgcode_ok() && view != nullptr) {
                if (t.line > 0) {
                    // The line is looked up in the section just restored. If it is taken, the view
                    // keeps its present line, step and point, though its position has already
                    // moved back.
                    if (section_find_line(view->cur.section, t.line) == nullptr) {
                        view->cur_line = t.line;
                        view->line_step = t.step;
                        view->cur_point = {bits_float(t.position[0]), bits_float(t.position[1])};
                        view->cur_dir = bits_float(t.position[2]);
                    } else {
                        msgcode_set("UILEXT");
                    }
                } else if (restored) {
                    // With only the position saved, the view continues behind the section's last
                    // line: after 400 with step 100 it goes to 500.
                    int16_t last = 0;
                    view_line_last(&last);
                    view->cur_line = last;
                    view_line_advance();
                    document_cp_update(view);
                }
            }
        }
        // The mark goes even when the recovery failed, so the same point is not tried a second
        // time.
        t.mark = 0;
    }
    if (view != nullptr)
        view->state = 1;
}
