// Readable text dumps of a document: the command log as stored lines, one
// line per item of the current section (nested sections opened and closed
// as the scan enters and leaves them), and every variable with its value,
// record members one level deeper.

#include "kernel/files/ws_dump.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/core/zstate.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// Radians in one degree, so dividing by it turns radians into degrees: 3.14159 / 0.01745329 gives
// about 180.
constexpr double DEGREE = 0.01745329;
// A full turn in radians (6.283185) less 0.01. An arc that sweeps more than this in either
// direction is written as a circle, so a sweep slightly short of the full turn still counts.
constexpr double FULL_SWEEP = 6.273185482025147;
constexpr int TEXT_LEN = 4096;
// Size of a printed variable name with its terminator, so a longer name is cut to 131 characters.
constexpr int NAME_LEN = 132;

// The characters of a chain into buf (cap bytes, terminated), cut to fit.
int chain_text(const ztextstrblk_tag* chain, char* buf, int cap)
{
    int16_t n = 0;
    // Asks for one byte less than the buffer holds, which keeps room for the terminator at buf[n].
    // The count comes back as 16 bits, so cap has to stay within that range.
    textblk_get_max(chain, buf, cap - 1, &n);
    buf[n] = '\0';
    return n;
}

double degrees(double radians)
{
    return radians / DEGREE;
}

// Writes the geometry and leaves the text line open; curve_tail_dump adds the type and the line
// end, so the two are called in that order.
void line_dump(FILE* f, const zlineitem* l)
{
    const zgeomline_tag& s = l->seg;
    // Only a positive radius makes an arc; a straight line carries zero or a negative value there.
    const bool arc = s.radius > 0.0f;
    // The direction of a circle goes into the sign of its radius: radius 5 with a sweep of -6.28
    // prints as -5.000.
    if (arc && std::fabs(s.sweep) > FULL_SWEEP)
        std::fprintf(f, "CENTRE %7.3f %9.3f radius %8.3f", s.centre.x, s.centre.y,
                     s.sweep < 0.0f ? -s.radius : s.radius);
    else
        std::fprintf(f, "FROM %8.3f %9.3f TO %8.3f %9.3f", s.start.x, s.start.y, s.end.x, s.end.y);
    if (!arc)
        return;
    // Past half a turn the start angle is added, and a circle gets it too, as its sweep is also
    // above pi. Shorter arcs get the signed radius instead, unless the length is 0.006 or less or
    // the ends coincide; then nothing marks the curve.
    if (std::fabs(s.sweep) > geom_pi)
        std::fprintf(f, " ARC AT %7.3f", degrees(seg_start_angle(&s)));
    else if (s.length > 0.006f && !point_same(&s.start, &s.end))
        std::fprintf(f, " radius %8.3f", s.sweep > 0.0f ? s.radius : -s.radius);
}

// The end of a line, arc or bezier line: subtype, bridges, type and pointage.
void curve_tail_dump(FILE* f, const zitem* item)
{
    if (item->subtype >= 1 && item->subtype <= 99)
        std::fprintf(f, " subtype %d", item->subtype);
    if (item->kind == TLINE) {
        // Static, so one work area serves each call and is overwritten by the next line item; two
        // threads must not dump at the same time.
        static zbridgework work;
        bridge_pattern_of_item(item, &work);
        if (work.count >= 1)
            std::fprintf(f, " bri %d", work.count);
    }
    // The order of the tests matters: 255 has to be caught before the range from 250 up. Pointage
    // 255 prints as 1.5, 252 as 99 and 2 as 2. Each branch ends the text line begun by the
    // geometry.
    if (item->subtype > 100 || item->type > 264)
        std::fprintf(f, " type 4\n");
    else if (item->pointage == 255)
        std::fprintf(f, " type %d poi 1.5\n", item->type);
    else if (item->pointage >= 250)
        std::fprintf(f, " type %d poi 99\n", item->type);
    else
        std::fprintf(f, " type %d poi %d\n", item->type, item->pointage);
}

void section_item_dump(FILE* f, const zsectitem* s)
{
    char name[section_name_len + 1];
    // The name is copied by its fixed field length and terminated here, so one that fills the
    // whole field still ends properly. The include path below is handled the same way.
    std::memcpy(name, s->name, section_name_len);
    name[section_name_len] = '\0';
    // The first test that holds picks the form: an include shows its path and offset whatever its
    // class is, and a stroke appears only together with a class above 0.
    if (s->include) {
        char path[section_path_len + 1];
        std::memcpy(path, s->path, section_path_len);
        path[section_path_len] = '\0';
        std::fprintf(f, "!Include %s sec %.*s pos %5.2f %5.2f\n", path, section_name_len, name, s->placement.tx,
                     s->placement.ty);
    } else if (s->sclass <= 0) {
        std::fprintf(f, "Section %.*s\n", section_name_len, name);
    } else if (s->stroke <= 0) {
        std::fprintf(f, "Section %10s class %d\n", name, s->sclass);
    } else {
        std::fprintf(f, "Section %10s class %d stroke %d\n", name, s->sclass, s->stroke);
    }
}

void text_dump(FILE* f, const zplottext* t)
{
    static char text[TEXT_LEN];
    int n = chain_text(t->text, text, TEXT_LEN);
    // At most the first 40 bytes of the text are shown, although up to 4095 are fetched.
    std::fprintf(f, "TEXT \"%.*s\" type %d POS %6.2f %6.2f SIZE %5.3f ORIENT %5.3f", n < 40 ? n : 40, text, t->type,
                 t->pos.x, t->pos.y, t->size, degrees(t->angle));
    if (t->just == 6)
        std::fprintf(f, " BOTTOM LEFT\n");
    else if (t->just == 7)
        std::fprintf(f, " BOTTOM CENTER\n");
    else
        std::fprintf(f, "\n");
}

void dimension_dump(FILE* f, const zdimitem* d)
{
    static const char* const names[] = {"!Distance", "!Angle", "!Radius", "!Diameter"};
    // The table is indexed by distance from TDISTANCE, so the four dimension kinds must stay
    // consecutive and in the table's order. item_dump calls this for those kinds only.
    std::fprintf(f, "%s size %5.3f\n", names[d->kind - TDISTANCE], d->place.size);
    char display[DIM_DISPLAY_MAX + 1];
    int16_t n = 0;
    dim_text_expand(d, display, &n);
    // A value that does not fit leaves its code: a dump sets none.
    msgcode_clear();
    // The length is forced into 0 to DIM_DISPLAY_MAX before it is used as an index, since the
    // array has just one byte more than that for the terminator.
    if (n < 0)
        n = 0;
    if (n > DIM_DISPLAY_MAX)
        n = DIM_DISPLAY_MAX;
    display[n] = '\0';
    std::fprintf(f, "TEXT '%s' CEN POS %5.3f %5.3f FONT `TTF R` `Arial` SIZE %5.3f\n", display, d->place.pos.x,
                 d->place.pos.y, d->place.size);
}

}  // namespace

// Writes one item as complete text. Most kinds take one line, an image takes four, and a null
// pointer gives "!NIL".
void item_dump(FILE* f, const zitem* item)
{
    if (item == nullptr) {
        std::fprintf(f, "!NIL\n");
        return;
    }
    switch (item->kind) {
    // The scan returns this kind when it leaves a nested section, so this line closes the
    // "Section" line printed on entry.
    case TNULL:
        std::fprintf(f, "OLD ^\n");
        return;
    case TLINE:
        line_dump(f, item_as_line(item));
        curve_tail_dump(f, item);
        return;
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        std::fprintf(f, "BEZIER FROM %6.3f %7.3f TO %6.3f %7.3f CONTROL1 %6.3f %7.3f CONTROL2 %6.3f %7.3f",
                     b->start.x, b->start.y, b->end.x, b->end.y, b->control1.x, b->control1.y, b->control2.x,
                     b->control2.y);
        curve_tail_dump(f, item);
        return;
    }
    case TSECTION:
        section_item_dump(f, item_as_section(item));
        return;
    case TPLOTTEXT:
        text_dump(f, item_as_text(item));
        return;
    case TARROW:
        std::fprintf(f, "ARROW type %d\n", item->type);
        return;
    case TCONLINE: {
        const zconline* c = item_as_conline(item);
        float length = 0.0f, angle = 0.0f;
        // Only the direction of the vector is printed; its length is computed and dropped.
        vec_polar(c->vector.x, c->vector.y, &length, &angle);
        std::fprintf(f, "CON FROM %7.2f%8.2f AT %7.2f\n", c->point.x, c->point.y, degrees(angle));
        return;
    }
    case TFILEWIN: {
        const zfilewinitem* w = item_as_filewin(item);
        std::fprintf(f, "FILEWIN WIN %5.3f %5.3f %5.3f %5.3f FILENUM %d\n", w->window.x0, w->window.y0,
                     w->window.x1, w->window.y1, w->file_number);
        return;
    }
    case TIMAGE: {
        // The outline runs through corners 0, 1, 3, 2 and back to 0, so the four lines form a
        // closed path.
        const zcoord_tag* c = item_as_image(item)->corners;
        std::fprintf(f, "FROM %5.3f %5.3f TO %5.3f %5.3f TYPE 0\n", c[0].x, c[0].y, c[1].x, c[1].y);
        std::fprintf(f, "TO %5.3f %5.3f TYPE 0\n", c[3].x, c[3].y);
        std::fprintf(f, "TO %5.3f %5.3f TYPE 0\n", c[2].x, c[2].y);
        std::fprintf(f, "TO %5.3f %5.3f TYPE 0\n", c[0].x, c[0].y);
        return;
    }
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        dimension_dump(f, item_as_dim(item));
        return;
    default:
        // A kind without a case of its own still leaves a line with its number, so it is not lost
        // from the dump.
        std::fprintf(f, "!itemtype %d\n", static_cast<int>(item->kind));
        return;
    }
}

void section_dump(zdoc_tag* doc, FILE* f)
{
    if (doc == nullptr || doc->pos.section == nullptr)
        return;
    zscandata* scan = nullptr;
    scan_start_section(doc, doc->pos.section, nullptr, geom_tol, xform_identity, &scan);
    while (scan != nullptr) {
        zitem* item = nullptr;
        // A null item ends the loop as well as a null result, so the code below can read
        // item->kind.
        if (scan_next(&scan, &item) == nullptr || item == nullptr)
            break;
        item_dump(f, item);
        // The scan makes the entry and exit items; the others are the tree's.
        if (item->kind == TSECTION || item->kind == TNULL)
            item_free(&item);
    }
    scan_end(&scan);
}

// Walks one level of the variable index and calls itself for records. The name is a shared path:
// each level fills its own part, so member X of REC. is printed with both parts. Records nested
// deeper than VARNAME_PARTS are not descended into.
void vars_dump(zdoc_tag* doc, const zvarindex* index, const int32_t* skip, int skip_count, zvarname* name, FILE* f)
{
    if (name->count >= VARNAME_PARTS)
        return;
    const int depth = ++name->count;
    for (const zvarindex* block = index; block != nullptr; block = block->next) {
        // The stored count is limited to the size of the block's arrays, so a bad count cannot
        // lead the loop outside them.
        const int n = block->count < 0 ? 0 : block->count > VARINDEX_ENTRIES ? VARINDEX_ENTRIES : block->count;
        for (int i = 0; i < n; ++i) {
            const int32_t key = block->keys[static_cast<size_t>(i)];
            bool skipped = false;
            for (int k = 0; k < skip_count && !skipped; ++k)
                skipped = std::abs(key) == skip[k];
            if (skipped)
                continue;
            name->keys[static_cast<size_t>(depth - 1)] = -std::abs(key);
            name->count = static_cast<int16_t>(depth);
            char text[NAME_LEN + VARNAME_PARTS * 48];
            int end = 0;
            varname_format(name, 1, &end, text);
            // The name is formatted into a larger buffer first and cut afterwards; a negative end
            // gives an empty name.
            if (end > NAME_LEN - 1)
                end = NAME_LEN - 1;
            text[end < 0 ? 0 : end] = '\0';
            std::fprintf(f, "%s=", text);
            const zvarslot slot = block->slots[static_cast<size_t>(i)];
            // A slot number splits into a page and a place within it. When the page does not exist
            // the cell is null: a real then prints as 0.000 and a record prints without members.
            const zvarcell* page = doc->vars.pages[static_cast<size_t>(slot / VARSLOT_PAGE_SLOTS)];
            const zvarcell* cell = page != nullptr ? &page[slot % VARSLOT_PAGE_SLOTS] : nullptr;
            switch (varname_part_kind(key)) {
            case 0:
                std::fprintf(f, "%5.3f\n", cell != nullptr ? cell->real : 0.0f);
                break;
            case 1: {
                static char value[TEXT_LEN];
                chain_text(cell != nullptr ? cell->text : nullptr, value, TEXT_LEN);
                std::fprintf(f, "%s\n", value);
                break;
            }
            default:
                std::fprintf(f, " (Record)\n");
                if (cell != nullptr)
                    vars_dump(doc, cell->index, skip, skip_count, name, f);
                break;
            }
        }
    }
    // Gives the name back with the part count it had on entry.
    name->count = static_cast<int16_t>(depth - 1);
}

void doc_vars_dump(zdoc_tag* doc, FILE* f)
{
    static const char* const skipped[] = {"DATE$", "DTR$", "TIM$"};
    int32_t skip[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        varname_part_pack_text(skipped[i], static_cast<int>(std::strlen(skipped[i])), &skip[i]);
        // Made absolute because vars_dump compares these with the absolute value of each key.
        skip[i] = std::abs(skip[i]);
    }
    // This also drops a message code that was set before the dump began.
    msgcode_clear();
    zvarname name{};
    vars_dump(doc, doc->vars.root, skip, 3, &name, f);
}

// Writes log, workspace and variables to the named file, replacing its contents. Returns 1 only
// when everything was written and closed; null arguments, a file that cannot be opened or a write
// error give 0.
int doc_log_dump(zdoc_tag* doc, const char* file_name)
{
    if (doc == nullptr || file_name == nullptr)
        return 0;
    FILE* f = fopen_utf8(file_name, "w");
    if (f == nullptr)
        return 0;
    zlogreader reader;
    bool any = false;
    if (log_reader_start(doc, &reader) != 0) {
        static char line[TEXT_LEN];
        while (log_reader_next(&reader, line) != LOG_END) {
            // The heading waits for the first log line, so an empty log ends up as "No log file"
            // just like a missing one.
            if (!any)
                std::fprintf(f, "Log file:\n");
            any = true;
            std::fprintf(f, "%s\n", line);
        }
    }
    if (!any)
        std::fprintf(f, "No log file\n");
    std::fprintf(f, "\nWorkspace:\n");
    section_dump(doc, f);
    std::fprintf(f, "\nVariables:\n");
    doc_vars_dump(doc, f);
    // A dump that did not reach the disk whole is a failed dump.
    const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
    // Kept apart from the test of the flush, because a short-circuit there would skip the close
    // and leave the file open.
    const bool closed = std::fclose(f) == 0;
    return written && closed ? 1 : 0;
}
