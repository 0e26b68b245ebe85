// Picks outside the engine: the result record, the design-language point
// text of a pick, the view's snap marks and the search for the group section
// that holds an item.

#include "kernel/draw/pick.h"

#include <cstring>

#include "kernel/draw/refset.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"

namespace {

// Turns a pick into command text, keeps the snap marks of the current view and climbs the section
// tree to find the section a node belongs to. The text functions append to a caller's buffer at a
// shared position, and once a message code is set the later steps write nothing, so a chain of
// calls stops at its first failure. Marks are taken from a free list shared by all views and go
// back to it when freed. The searches climb through the header's parent for a section and through
// the node's own parent for an entry without a header.
constexpr int PICK_TEXT_STOP = PICK_TEXT_MAX - 1;   // the text never passes 4,095 characters
zsnapmark* snapmark_free_list = nullptr;

// ---- Point text

bool put(char* buffer, int16_t* pos, const char* text, int len, bool must)
{
    if (*pos + len > PICK_TEXT_STOP) {
        if (must) {
            // A required piece is cut to the room left and reported: at position 4090 a piece of
            // 10 characters leaves its first 5. An optional piece is dropped whole, without a
            // message. No terminator is written, so the text ends at *pos.
            int room = PICK_TEXT_STOP - *pos;
            if (room > 0) {
                std::memcpy(buffer + *pos, text, room);
                *pos = static_cast<int16_t>(*pos + room);
            }
            msgcode_set("UITLNG");
        }
        return false;
    }
    std::memcpy(buffer + *pos, text, len);
    *pos = static_cast<int16_t>(*pos + len);
    return true;
}

bool put_s(char* buffer, int16_t* pos, const char* text, bool must)
{
    return put(buffer, pos, text, static_cast<int>(std::strlen(text)), must);
}

void put_fraction(char* buffer, int16_t* pos, float fraction)
{
    if (!msgcode_ok()) return;
    char num[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    real_format(fraction, 'D', 0, 6, num, 0, &len);
    if (!msgcode_ok()) return;
    // Skips the leading blanks of the formatted number, so that the fraction follows the comma
    // directly.
    int s = 0;
    while (s < len && num[s] == ' ') ++s;
    put(buffer, pos, num + s, len - s, true);
}

int16_t item_line(const zitem* it)
{
    return it ? it->line : 0;
}

}  // namespace

zpickresult* pickresult_init(zpickresult* pick)
{
    pick->found = 0;
    pick->item1 = nullptr;
    pick->item2 = nullptr;
    pick->group = 0;
    pick->group_kind = 0;
    pick->midpoint = 0;
    pick->centre = 0;
    pick->label_len = 0;
    return pick;
}

// Gives "(path,line)" with a path, the bare line number without one, and "(line)" when parentheses
// are forced. A failed put has already set the message code, so callers test that code instead of
// a result.
void pick_ref_text(char* buffer, int16_t* pos, const char* path, int path_len, int16_t line,
                   bool force_parens)
{
    if (!msgcode_ok()) return;
    const bool parens = force_parens || path_len > 0;
    if (parens && !put_s(buffer, pos, "(", true)) return;
    if (path_len > 0) {
        if (!put(buffer, pos, path, path_len, true)) return;
        if (!put_s(buffer, pos, ",", true)) return;
    }
    char num[32];
    int n = line_number_text(line, num);
    if (!put(buffer, pos, num, n, true)) return;
    if (parens) put_s(buffer, pos, ")", true);
}

void picked_point_text(char* buffer, int16_t* pos, const zpickresult* p, bool division_form)
{
    if (!msgcode_ok()) return;
    // A label replaces everything else. After it a division goes before an intersection, and both
    // go before the single point words.
    if (p->label_len > 0) {
        put(buffer, pos, p->label, p->label_len, true);
        return;
    }
    const int16_t line1 = item_line(p->item1);
    if (p->division) {
        if (!division_form) {
            pick_ref_text(buffer, pos, p->path1, p->path1_len, line1, false);
            return;
        }
        // " DIV(" is left out when it does not fit; the closing parenthesis
        // is written (or reports "UITLNG") either way.
        put_s(buffer, pos, " DIV(", false);
        pick_ref_text(buffer, pos, p->path1, p->path1_len, line1, false);
        if (!msgcode_ok()) return;
        if (!put_s(buffer, pos, ",", true)) return;
        put_fraction(buffer, pos, p->fraction);
        if (msgcode_ok()) put_s(buffer, pos, ")", true);
        return;
    }
    if (p->intersection) {
        // " INTER(", the comma between the references and the side are
        // left out when they do not fit; the closing parenthesis is not.
        put_s(buffer, pos, " INTER(", false);
        pick_ref_text(buffer, pos, p->path1, p->path1_len, line1, false);
        if (!msgcode_ok()) return;
        put_s(buffer, pos, ",", false);
        pick_ref_text(buffer, pos, p->path2, p->path2_len, item_line(p->item2), false);
        if (!msgcode_ok()) return;
        // For an intersection, start selects the side; in the plain form below it tells the start
        // from the end.
        put_s(buffer, pos, p->start ? ",LEFT" : ",RIGHT", false);
        put_s(buffer, pos, ")", true);
        return;
    }
    // The centre wins over the midpoint and the midpoint over the start; END is what remains. The
    // reference is then forced into parentheses because it follows a word.
    const char* word = p->centre ? " CENTER" : p->midpoint ? " MIDPT" : p->start ? " START" : " END";
    if (!put_s(buffer, pos, word, true)) return;
    pick_ref_text(buffer, pos, p->path1, p->path1_len, line1, true);
}

// ---- Snap marks

zsnapmark* snapmark_new()
{
    zview_tag* view = current_view_get();
    if (!view) return nullptr;
    // A reused mark is taken off the free list before it is reset, since the reset also clears
    // next.
    zsnapmark* m = snapmark_free_list;
    if (m)
        snapmark_free_list = m->next;
    else
        m = new zsnapmark;
    *m = zsnapmark{};
    // Appends at the tail, so the view's list keeps the order in which marks were made.
    zsnapmark** link = &view->snapmarks;
    while (*link) link = &(*link)->next;
    *link = m;
    return m;
}

void snapmark_free(zsnapmark** mark)
{
    zsnapmark* m = *mark;
    if (!m) return;
    item_free(&m->marker);
    textblk_free(&m->path);
    textblk_free(&m->text2);
    textblk_free(&m->text);
    // next now links the free list, so a mark must be out of its view's list before it is freed.
    // The memory is kept for reuse, not released.
    m->next = snapmark_free_list;
    snapmark_free_list = m;
    *mark = nullptr;
}

void snapmark_list_free(zsnapmark** list)
{
    while (*list) {
        // The head moves on first, because snapmark_free overwrites next.
        zsnapmark* m = *list;
        *list = m->next;
        snapmark_free(&m);
    }
}

// ---- Groups

void section_group_find(zitemtree* node, int kind, zitemtree** group_node, int16_t* number,
                        uint8_t* flag)
{
    *group_node = nullptr;
    *number = 0;
    *flag = 0;
    // An entry without a header (an item's leaf or an inner node of the
    // tree) leads up to the section that holds it, which is examined next.
    zitemtree* s = node;
    while (s) {
        if (!s->header) {
            s = s->parent;
            continue;
        }
        const zsection_header* h = s->header;
        const bool include = h->placement != nullptr;
        // Classes 900 to 1000 give number 0 and those above give the last three digits: 1005 gives
        // 5. A section with a placement counts as stroke 0.
        if (h->sclass >= 900 && h->sclass <= 1999) {
            *number = h->sclass <= 1000 ? 0 : static_cast<int16_t>(h->sclass % 1000);
            int c = include ? 0 : h->stroke;
            if (kind == 3) {
                if (c < 10) {
                    *number = 0;
                } else if (c == 20) {
                    // Stroke 20 defers to the section above: it counts for kind 3 only if that one
                    // has no placement and a stroke above 9.
                    const zitemtree* up = h->parent;
                    int upper = up && up->header && !up->header->placement ? up->header->stroke : 0;
                    if (upper > 9) *group_node = s;
                    else *number = 0;
                } else {
                    *group_node = s;
                }
            } else if (kind == 4) {
                // Kind 4 looks at the units digit alone: 12 qualifies, 20 does not.
                if (c % 10 > 0) *group_node = s;
                else *number = 0;
            } else {
                *group_node = s;
            }
            // Not cleared further up, so one such section on the way is enough to set the flag.
            if (kind != 3 && c < 10) *flag = 1;
        }
        // Only a numbered section ends the climb. From a class 1000 section the search goes on,
        // and a qualifying section further up replaces the node found so far.
        if (*number >= 1) break;
        s = h->parent;
    }
}

zitemtree* section_stroked_class_find(zitemtree* node)
{
    // The first section with a stroke other than 0 and 20 decides. If its class is outside 1000 to
    // 1999 the starting node is returned, and no section further up is tried.
    for (zitemtree* s = node; s; s = s->header ? s->header->parent : s->parent) {
        if (!s->header) continue;
        if (s->header->stroke != 0 && s->header->stroke != 20)
            return s->header->sclass >= 1000 && s->header->sclass <= 1999 ? s : node;
    }
    return node;
}

float pick_tolerance(const zview_tag* view)
{
    const float aperture = PICK_APERTURE_MM;
    const float scale = xform_scale(&view->window_xform1);
    // At scale 2 the tolerance is half the aperture. A scale of 1e-6 or less would make the
    // quotient huge or undefined, so the aperture is used unscaled.
    return scale > 1e-6f ? aperture / scale : aperture;
}
