// Page-store writer: saves a document as an older workspace. A scan of the
// root section hands out the items in order with a section item on entering
// and a null item on leaving each section; every item becomes a record in the
// member area of the section level open at that moment. A store has a fixed
// size, so a save that runs out of pages is started again on a larger one.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/files/fs_services.h"
#include "kernel/files/pagestore.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/runtime/console.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/ruletypes/bridge_end_code.h"
#include "kernel/core/bridge_pattern.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Zero shift and unit axes, in the order tx, ty, a, b, c, d that section_write also uses for a
// placement.
constexpr ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
constexpr float identity_six[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
// Taken by oldws_save when the caller passes a size of zero or less.
constexpr int16_t default_size = 240;

// Shared by the whole process; called by oldws_save when even the largest size is too small, and
// null when nobody has set one.
oldws_fallback_fn g_fallback = nullptr;

zrecstore* st()
{
    return recstore_get();
}

// Reuses a level from the store's free list before allocating one. The reset at the end also wipes
// the link, so the free list has to be moved on first.
zoldwssect* sect_take()
{
    zrecstore* s = st();
    zoldwssect* l = s->free_sects;
    if (l != nullptr)
        s->free_sects = l->link;
    else
        l = new zoldwssect;
    *l = zoldwssect{};
    return l;
}

// The level is not deleted but goes to the front of the free list for the next sect_take, so the
// caller must not touch it afterwards.
void sect_free(zoldwssect* l)
{
    zrecstore* s = st();
    l->link = s->free_sects;
    s->free_sects = l;
}

// An empty box is recognised by its xmin alone and is stored as zeros with state 0; a real one is
// copied with state 3. That leaves the two lowest bits for the state, above which close_level adds
// its count.
void extent_of(const zsize_tag& box, int16_t* state, zsize_tag* out)
{
    if (box.xmin >= extent_empty_limit) {
        *state = 0;
        *out = zsize_tag{0.0f, 0.0f, 0.0f, 0.0f};
    } else {
        *state = 3;
        *out = box;
    }
}

// Writes a section record into the area: its members get a new area. The
// level learns the member area and where the record is.
void section_record_write(int16_t area, int16_t line, const char* name10, int16_t state, const zsize_tag& box,
                          zoldwssect* level)
{
    zrecstore* s = st();
    // The member area is made before the record, because the field writes below go to the page
    // that is loaded and making an area in between could change it.
    int16_t members = 0;
    store_area_new(0, &members);
    if (!msgcode_ok() || members == 0)
        return;
    // On a failure the level keeps the area 0 it got from sect_take, and the message code stops
    // further records.
    int16_t pos = 0, recno = 0;
    store_record_new(area, PSR_SECTION, &pos, &recno);
    if (!msgcode_ok() || pos == 0)
        return;
    field_put_int(pos, PSR_SECTION, PSF_LINE, line);
    field_put_int(pos, PSR_SECTION, PSF_AREA, members);
    field_put_reals6(pos, PSR_SECTION, PSF_XFORM, identity_six);
    field_put_box(pos, PSR_SECTION, PSF_EXTENT, state, &box);
    field_put_name(pos, PSR_SECTION, PSF_NAME, name10);
    store_page_put();
    level->area = members;
    // Remembered so that close_level can load this page again and rewrite the extent at the same
    // position.
    level->page = s->data.physical;
    level->logical = s->data.logical;
    level->pos = pos;
}

// A record of the type in the current level's area: its data position, 0
// when none could be made.
int16_t record_new(int16_t type)
{
    // On success the record's page stays loaded for the caller, who fills the fields and then has
    // to call store_page_put. A message code set earlier gives 0 without touching the store.
    zrecstore* s = st();
    int16_t pos = 0, recno = 0;
    if (s->sect != nullptr && msgcode_ok())
        store_record_new(s->sect->area, type, &pos, &recno);
    return msgcode_ok() ? pos : 0;
}

// Writes the text as chunks and fills the reference field of the record at
// pos, whose page is put back before and loaded again after.
void text_ref_write(int16_t pos, int type, const char* text, int length)
{
    zrecstore* s = st();
    // Writing the chunks moves on to other pages, so the record's page is remembered by its
    // logical number. The position stays valid because it counts within that page.
    int16_t logical = s->data.logical;
    store_page_put();
    length = std::min(length, PS_TEXT_MAX);
    int16_t first = 0;
    store_chunks_write(text, length, &first);
    // On failure the record's page may not be loaded any more, so callers test the message code
    // before they write further fields.
    if (!msgcode_ok() || !store_page_load(logical))
        return;
    int len = 0;
    int at = field_block(pos, type, PSF_TEXT_REF, PSL_TEXT_REF, true, &len);
    if (at != 0) {
        // The reference is four bytes: the text length and then the number of the first chunk.
        data_put16(at, static_cast<int16_t>(length));
        data_put16(at + 2, first);
    }
}

void place_put(int at, const ztextplace& p)
{
    // Seven reals in a fixed order, 28 bytes in all; text and dimension records share this layout.
    const float v[7] = {p.size, p.angle, p.slant, p.pos.x, p.pos.y, p.width, p.height};
    for (int i = 0; i < 7; ++i)
        data_put_real(at + 4 * i, v[i]);
}

void line_write(const zlineitem* l)
{
    // A negative radius marks a straight line, so a radius of zero still gives an arc record.
    int16_t type = l->seg.radius < 0.0f ? PSR_LINE : PSR_ARC;
    zbridgework work;
    std::memset(&work, 0, sizeof work);
    bridge_pattern_of_item(l, &work);
    // Trimming can move the ends, so it works on a copy and the document's own line stays as it
    // is.
    zgeomline_tag seg = l->seg;
    int16_t count = work.count;
    // The trim adjusts the pattern, the ends and the count together, so the record must take all
    // three from here and not from the item.
    if (work.kind == 3)
        bridge_end_gaps_trim(&work, &seg, &count);
    int16_t pos = record_new(type);
    if (pos == 0)
        return;
    // Fixed offsets from the record start: four words and five reals fill bytes 0 to 27. An arc
    // adds centre and sweep in bytes 28 to 39, 40 bytes in all.
    data_put16(pos, l->line);
    data_put16(pos + 2, l->type);
    data_put16(pos + 4, l->pointage);
    data_put16(pos + 6, count);
    data_put_real(pos + 8, work.width);
    data_put_real(pos + 12, seg.start.x);
    data_put_real(pos + 16, seg.start.y);
    data_put_real(pos + 20, seg.end.x);
    data_put_real(pos + 24, seg.end.y);
    if (type == PSR_ARC) {
        data_put_real(pos + 28, seg.centre.x);
        data_put_real(pos + 32, seg.centre.y);
        data_put_real(pos + 36, seg.sweep);
    }
    store_page_put();
}

// An included file becomes one record in the current area and opens no level. An ordinary section
// gets a record there too, and a new level on the stack that receives the items up to its closing
// null item.
void section_write(const zsectitem* sect)
{
    zrecstore* s = st();
    int16_t state = 0;
    zsize_tag box{};
    extent_of(sect->extent, &state, &box);
    if (sect->include) {
        char name19[20];
        char code[7] = "      ";
        make19charfile(sect->path, name19, code);
        // The code comes in blank, so a first character other than a blank means that the path
        // could not be turned into a name. Setting the message code then ends the whole save.
        if (code[0] != ' ') {
            msgcode_set(code);
            return;
        }
        int16_t pos = record_new(PSR_INCLUDE);
        if (pos == 0)
            return;
        field_put_filename(pos, PSR_INCLUDE, PSF_FILENAME, name19, 19);
        field_put_name(pos, PSR_INCLUDE, PSF_NAME, sect->name);
        const ztransform_tag& t = sect->placement;
        const float six[6] = {t.tx, t.ty, t.a, t.b, t.c, t.d};
        field_put_reals6(pos, PSR_INCLUDE, PSF_XFORM, six);
        field_put_box(pos, PSR_INCLUDE, PSF_EXTENT, state, &box);
        field_put_int(pos, PSR_INCLUDE, PSF_LINE, sect->line);
        store_page_put();
        return;
    }
    zoldwssect* level = sect_take();
    // Pushed before the record is written; the record itself goes into the parent's area, reached
    // through the link. If writing fails, the level stays on the stack until oldws_levels_release
    // takes it off.
    level->link = s->sect;
    level->state = state;
    level->box = box;
    s->sect = level;
    section_record_write(level->link->area, sect->line, sect->name, state, box, level);
}

void text_write(const zplottext* t)
{
    int16_t pos = record_new(PSR_TEXT);
    if (pos == 0)
        return;
    std::array<char, PS_TEXT_MAX> text;
    // The record holds at most PS_TEXT_MAX characters. textblk_get_len takes no limit, so the
    // whole text is fetched into a buffer of its full length and then cut.
    int length = std::min(textblk_length(t->text), PS_TEXT_MAX);
    if (length > 0) {
        int32_t got = 0;
        std::vector<char> all(static_cast<size_t>(textblk_length(t->text)));
        textblk_get_len(t->text, all.data(), &got);
        std::memcpy(text.data(), all.data(), static_cast<size_t>(length));
    }
    // Puts the page back and loads it again, so the other fields are filled after it and not
    // before.
    text_ref_write(pos, PSR_TEXT, text.data(), length);
    if (!msgcode_ok())
        return;
    int len = 0;
    int at = field_block(pos, PSR_TEXT, PSF_TEXT_HEAD, PSL_TEXT_HEAD, false, &len);
    if (at != 0) {
        data_put16(at, t->line);
        data_put16(at + 2, t->type);
        data_put16(at + 4, t->just);
    }
    at = field_block(pos, PSR_TEXT, PSF_PLACE, PSL_PLACE, true, &len);
    if (at != 0)
        place_put(at, ztextplace{t->size, t->angle, t->slant, t->pos, t->width, t->height});
    store_page_put();
}

void dimension_write(const zdimitem* d)
{
    // dim_kind decides when it lies in the range of the dimension kinds; otherwise the item's own
    // kind does.
    int kind = d->dim_kind >= TDISTANCE && d->dim_kind <= TDIAMETER ? d->dim_kind : d->kind;
    // The dimension record types follow the item kinds in the same order, five higher.
    int16_t type = static_cast<int16_t>(kind + 5);
    int16_t pos = record_new(type);
    if (pos == 0)
        return;
    // Brings a negative length to 0 and an overlong one down to the size of the text array.
    int length = std::max(0, std::min<int>(d->text_len, dim_text_max));
    text_ref_write(pos, type, d->text, length);
    if (!msgcode_ok())
        return;
    int len = 0;
    int at = field_block(pos, type, PSF_DIM_HEAD, PSL_DIM_HEAD, false, &len);
    if (at != 0) {
        // Two words, a real and a word make the ten bytes of the head; the geometry below takes
        // ten reals, or 40 bytes.
        data_put16(at, d->line);
        data_put16(at + 2, d->type);
        data_put_real(at + 4, d->value);
        data_put16(at + 8, static_cast<int16_t>(d->numfmt));
    }
    at = field_block(pos, type, PSF_PLACE, PSL_PLACE, true, &len);
    if (at != 0)
        place_put(at, d->place);
    at = field_block(pos, type, PSF_DIM_GEOM, PSL_DIM_GEOM, false, &len);
    if (at != 0) {
        const float v[10] = {d->p1.x, d->p1.y, d->p2.x, d->p2.y, d->p3.x,
                             d->p3.y, d->p4.x, d->p4.y, d->length1, d->length2};
        for (int i = 0; i < 10; ++i)
            data_put_real(at + 4 * i, v[i]);
    }
    store_page_put();
}

void close_level()
{
    zrecstore* s = st();
    zoldwssect* level = s->sect;
    // The root level stays open, so a surplus null item cannot empty the stack;
    // oldws_levels_release takes it off at the end.
    if (level == nullptr || level == s->sect_root)
        return;
    // The number of construction lines is known just now, so the extent is written a second time
    // with the count above the state: state 3 with two lines gives 3 + 4 * 2 = 11.
    if (level->conlines > 0 && store_page_load(level->logical)) {
        field_put_box(level->pos, PSR_SECTION, PSF_EXTENT,
                      static_cast<int16_t>(level->state + 4 * level->conlines), &level->box);
        store_page_put();
    }
    s->sect = level->link;
    sect_free(level);
}

// A file of an unpredictable name beside the target, so that the finished
// store can be renamed over it; empty when none could be made.
bool temp_beside(const char* target, char* path)
{
    char dir[FS_PATH_MAX];
    // The same folder as the target keeps both names on one file system, which a rename needs.
    path_dir_part(target, dir);
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    for (int i = 0; i < 20; ++i) {
        // Keeps 48 bits, which fill exactly the twelve hex digits of the name.
        unsigned long long r = gen() & 0xFFFFFFFFFFFFULL;
        int n = std::snprintf(path, FS_PATH_MAX, "%s~kvdps%012llx.TMP", dir, r);
        if (n <= 0 || n >= FS_PATH_MAX)
            break;
        // With the exclusive flag an existing file makes the open fail, so a name already taken
        // leads to another try, up to 20 in all. Mode 0600 leaves the file to its owner.
        int64_t h = pasopen(path, pas_o_rdwr | pas_o_creat | pas_o_excl, 0600);
        if (h > 0) {
            pasclose(h);
            return true;
        }
    }
    path[0] = '\0';
    return false;
}

// Writes the items of the document's root section. A section whose name
// begins with a blank opens no level, so its closing null item closes none.
void items_write(zdoc_tag* doc)
{
    zscandata* scan = nullptr;
    // One entry per entered section that is not an include, telling whether it opened a level; the
    // matching null item reads and removes it. Items inside a section that opened none go to the
    // level around it.
    std::vector<bool> opened;
    scan_start_section(doc, doc->root, nullptr, geom_tol, identity, &scan);
    while (scan != nullptr && msgcode_ok()) {
        zitem* item = nullptr;
        if (scan_next(&scan, &item) == nullptr || item == nullptr)
            break;
        if (item->kind == TSECTION) {
            const zsectitem* sect = item_as_section(item);
            bool written = sect->name[0] != ' ';
            if (written)
                oldws_item_write(item);
            if (sect->include) {
                // The contents of an included file stay out of the store. Its closing item is
                // taken here, because no entry was put on opened and the null branch would
                // otherwise close the wrong level.
                scan_skip_section(scan);
                zitem* closing = nullptr;
                if (scan_next(&scan, &closing) != nullptr && closing != nullptr &&
                    (closing->kind == TNULL || closing->kind == TSECTION))
                    item_free(&closing);
            } else {
                opened.push_back(written);
            }
            item_free(&item);
        } else if (item->kind == TNULL) {
            // A null item without an open section is released and closes nothing.
            if (!opened.empty()) {
                if (opened.back())
                    oldws_item_write(item);
                opened.pop_back();
            }
            // Items met outside of a section are left out.
            item_free(&item);
        } else if (scan->section_depth > 0) {
            if (item->kind == TBEZIER) {
                // Beziers become lines and arcs; the copies go as soon as they are written.
                // The pieces keep the bezier's line number.
                zitem* list = item_copy(item);
                itemlist_beziers_to_arcs(doc, &list);
                // The loop stops at the first error, yet the whole list is still freed after it.
                for (zitem* it = list; it != nullptr && msgcode_ok(); it = it->link) {
                    it->line = item->line;
                    oldws_item_write(it);
                }
                itemlist_free(&list);
            } else {
                oldws_item_write(item);
            }
        }
    }
    // Still set when the loop ended early, through an error or the break.
    if (scan != nullptr)
        scan_end(&scan);
}

// Writes the document's top-level reals and texts of at most four characters.
void variables_write(zdoc_tag* doc)
{
    std::array<char, PS_TEXT_MAX> text;
    for (zvarindex* block = doc->vars.root; block != nullptr && msgcode_ok(); block = block->next) {
        for (int i = 0; i < block->count && msgcode_ok(); ++i) {
            // The index keeps |key|; the top-level names are plain ones.
            int32_t key = -std::abs(block->keys[i]);
            int32_t kind = varname_part_kind(key);
            // Records and the key of the whole document have no form in the old store and are
            // passed over.
            if (kind == VARKIND_RECORD || key == -VARKEY_WHOLE_DOC)
                continue;
            char name[64];
            int end = 0;
            varname_part_format(key, 1, &end, name);
            // end is the length of the formatted name; a longer one is left out without a message.
            if (end > 4)
                continue;
            int16_t code1 = 0, code2 = 0;
            varname_code_encode(name, end, &code1, &code2);
            zvarcell cell = var_slot_get(doc, block->slots[i]);
            // Whatever is not a real is taken as a text here, records having been skipped above.
            if (kind == VARKIND_REAL) {
                oldws_var_real_write(code1, code2, cell.real);
            } else {
                int length = std::min(textblk_length(cell.text), PS_TEXT_MAX);
                // At least one byte, so that an empty text still gets a real buffer.
                std::vector<char> all(static_cast<size_t>(std::max(1, textblk_length(cell.text))));
                int32_t got = 0;
                textblk_get_len(cell.text, all.data(), &got);
                std::memcpy(text.data(), all.data(), static_cast<size_t>(length));
                oldws_var_text_write(code1, code2, text.data(), length);
            }
        }
    }
}

}  // namespace

// Null removes the function; it stays set across saves until the next call.
void oldws_fallback_set(oldws_fallback_fn fn)
{
    g_fallback = fn;
}

// The next larger step, or 0 when there is none: 240 gives 500 and 300 gives 500 too. The result
// is larger than the argument or 0, so the retries in oldws_save come to an end.
int16_t oldws_next_size(int16_t size)
{
    if (size < 240)
        return 240;
    if (size < 500)
        return 500;
    if (size < 800)
        return 800;
    if (size < PS_SIZE_MAX)
        return PS_SIZE_MAX;
    return 0;
}

// Moves the whole stack, root included, to the free list. This also serves after a save that
// failed with sections still open, and does nothing when there is no store.
void oldws_levels_release()
{
    zrecstore* s = st();
    if (s == nullptr)
        return;
    while (s->sect != nullptr) {
        zoldwssect* l = s->sect;
        s->sect = l->link;
        sect_free(l);
    }
    s->sect_root = nullptr;
}

void oldws_create(const char* name, const zblockio* io, int16_t size, int16_t state, const zsize_tag* box)
{
    pagestore_init();
    zrecstore* s = st();
    // Drops the stack without releasing it, so the levels of an earlier store must have been given
    // back through oldws_levels_release.
    s->sect = s->sect_root = nullptr;
    pagestore_create(name, io, size);
    if (!msgcode_ok())
        return;
    zoldwssect* root = sect_take();
    root->state = state;
    root->box = *box;
    s->sect = s->sect_root = root;
    // Blanks name the root, which fits items_write: a section with a blank name opens no level
    // there.
    char blanks[PS_NAME_LEN];
    std::memset(blanks, ' ', sizeof blanks);
    section_record_write(s->anchors[2], 0, blanks, state, *box, root);
    if (!msgcode_ok())
        return;
    // The variable area is made for one record type, as its records come from
    // store_fixed_record_new_area; the text area is made with type 0, like a member area.
    store_area_new(PSR_VARIABLE, &s->var_area);
    if (!msgcode_ok())
        return;
    int16_t pos = 0, recno = 0;
    store_record_new(s->anchors[2], PSR_VARHEAD, &pos, &recno);
    if (!msgcode_ok() || pos == 0)
        return;
    field_put_int(pos, PSR_VARHEAD, PSF_HEAD_AREA, s->var_area);
    field_put_int(pos, PSR_VARHEAD, PSF_HEAD_WORD, -1);
    s->var_header_word = -1;
    // The page goes back before the next area is made, which may need another page.
    store_page_put();
    store_area_new(0, &s->text_area);
    if (!msgcode_ok())
        return;
    store_record_new(s->anchors[2], PSR_TEXTHEAD, &pos, &recno);
    if (!msgcode_ok() || pos == 0)
        return;
    field_put_int(pos, PSR_TEXTHEAD, PSF_HEAD_AREA, s->text_area);
    store_page_put();
}

// Does nothing once a message code is set or no level is open, so a caller can write a run of
// items and test the code afterwards. Sections and null items must come in pairs, since they push
// and pop the level that receives the records.
void oldws_item_write(const zitem* item)
{
    zrecstore* s = st();
    if (!msgcode_ok() || s->sect == nullptr)
        return;
    switch (item->kind) {
    case TNULL:
        close_level();
        break;
    case TLINE:
        line_write(item_as_line(item));
        break;
    case TSECTION:
        section_write(item_as_section(item));
        break;
    case TPLOTTEXT:
        text_write(item_as_text(item));
        break;
    case TARROW: {
        const zarrowitem* a = item_as_arrow(item);
        int16_t pos = record_new(PSR_ARROW);
        int len = 0;
        int at = field_block(pos, PSR_ARROW, PSF_ARROW, PSL_ARROW, true, &len);
        if (at != 0) {
            // Two words and five reals, 24 bytes.
            data_put16(at, a->line);
            data_put16(at + 2, a->type);
            const float v[5] = {a->start.x, a->start.y, a->end.x, a->end.y, a->head_size};
            for (int i = 0; i < 5; ++i)
                data_put_real(at + 4 + 4 * i, v[i]);
        }
        if (pos != 0)
            store_page_put();
        break;
    }
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        dimension_write(item_as_dim(item));
        break;
    case TCONLINE: {
        const zconline* c = item_as_conline(item);
        int16_t pos = record_new(PSR_CONLINE);
        int len = 0;
        int at = field_block(pos, PSR_CONLINE, PSF_CONLINE, PSL_CONLINE, false, &len);
        if (at != 0) {
            // Three words and then four reals, which therefore start at 6; 22 bytes in all.
            data_put16(at, c->line);
            data_put16(at + 2, c->type);
            data_put16(at + 4, c->mode);
            const float v[4] = {c->point.x, c->point.y, c->vector.x, c->vector.y};
            for (int i = 0; i < 4; ++i)
                data_put_real(at + 6 + 4 * i, v[i]);
        }
        if (pos != 0) {
            store_page_put();
            // Counted for records really made; close_level puts the number into the section's
            // extent field.
            ++s->sect->conlines;
        }
        break;
    }
    case TMASK: {
        const zmaskitem* m = item_as_mask(item);
        int16_t pos = record_new(PSR_MASK);
        int len = 0;
        int at = field_block(pos, PSR_MASK, PSF_MASK, PSL_MASK, true, &len);
        if (at != 0) {
            data_put16(at, m->line);
            data_put16(at + 2, m->type);
            // The second length is stored before the first, so a reader has to take them in that
            // order.
            const float v[6] = {m->origin.x, m->origin.y, m->direction.x, m->direction.y, m->length2, m->length1};
            for (int i = 0; i < 6; ++i)
                data_put_real(at + 4 + 4 * i, v[i]);
        }
        if (pos != 0)
            store_page_put();
        break;
    }
    default:
        // Pictures, file windows and beziers have no record of their own.
        break;
    }
}

// Adds a variable without looking for an earlier one of the same name. The codes come from
// varname_code_encode.
void oldws_var_real_write(int16_t code1, int16_t code2, float value)
{
    zrecstore* s = st();
    int16_t pos = 0, address = 0;
    store_fixed_record_new_area(s->var_area, &pos, &address);
    if (!msgcode_ok() || pos == 0)
        return;
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE1, code1);
    // Reals lower the second code by 40 and texts by 80, so the record shows which kind it holds:
    // 5 becomes -35 here and -75 for a text.
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE2, static_cast<int16_t>(code2 - 40));
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LINK, 1);
    field_put_real(pos, PSR_VARIABLE, PSF_VAR_REAL, value);
    store_page_put();
}

void oldws_var_text_write(int16_t code1, int16_t code2, const char* text, int length)
{
    zrecstore* s = st();
    // The chunks are written before the record is made, so the record's page stays loaded while
    // its fields are filled. The length is taken as given; variables_write has already cut it to
    // PS_TEXT_MAX.
    int16_t first = 0;
    store_chunks_write(text, length, &first);
    if (!msgcode_ok())
        return;
    int16_t pos = 0, address = 0;
    store_fixed_record_new_area(s->var_area, &pos, &address);
    if (!msgcode_ok() || pos == 0)
        return;
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE1, code1);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE2, static_cast<int16_t>(code2 - 80));
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LINK, 1);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LENGTH, static_cast<int16_t>(length));
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CHUNK, first);
    store_page_put();
}

// Each pass writes a complete store of one size, and a full store leads to another pass with the
// next size. A non-null io receives the pages directly, without a temporary file or a rename. The
// result is told by the message code.
void oldws_save(zdoc_tag* doc, int16_t size, const zblockio* io)
{
    if (size <= 0)
        size = default_size;
    // Brings the size into the allowed range, so a too small or too large request does not fail.
    size = static_cast<int16_t>(std::max<int>(PS_SIZE_MIN, std::min<int>(size, PS_SIZE_MAX)));
    for (;;) {
        int16_t state = 0;
        zsize_tag box{};
        // A document without a root counts as having an empty extent.
        extent_of(doc->root != nullptr ? doc->root->extent : zsize_tag{extent_empty_lo, extent_empty_hi,
                                                                       extent_empty_lo, extent_empty_hi},
                  &state, &box);
        char temp[FS_PATH_MAX] = "";
        // Failing here leaves the file under the document's name as it was.
        if (io == nullptr && !temp_beside(doc->name, temp)) {
            setfilenamerr(doc->name);
            msgcode_set("FFAOPN");
            return;
        }
        oldws_create(temp, io, size, state, &box);
        if (msgcode_ok() && doc->root != nullptr) {
            zstate->ws_flags[0] = 1;   // the workspace-output flag
            items_write(doc);
            zstate->ws_flags[0] = 0;
        }
        if (msgcode_ok())
            variables_write(doc);
        if (msgcode_ok()) {
            // Written after the items and variables, so that it covers everything they took; the
            // flush then brings the cached pages out.
            pagestore_header_write();
            if (msgcode_ok())
                page_cache_flush();
        }
        // Runs after a failure too, so that the next pass does not find pages or levels of this
        // one.
        pagestore_close();
        page_cache_forget();
        oldws_levels_release();
        if (msgcode_ok() && io == nullptr) {
            char code[6] = {' ', ' ', ' ', ' ', ' ', ' '};
            // Done after the store is closed, so the old file is replaced by a finished store and
            // stays in place when the save fails.
            renamefile(temp, doc->name, code);
            if (code[0] != ' ')
                msgcode_set(code);
        }
        // Also reached when the rename itself failed.
        if (!msgcode_ok() && io == nullptr)
            pasunlink(temp);
        // FDPPHF reports that the pages ran out; success and other errors leave the loop.
        if (!msgcode_is("FDPPHF"))
            break;
        // Without this the next pass would stop at its first test of the message code.
        msgcode_clear();
        bool console = zstate->depth == 0;
        if (console) {
            console_write_text("Workspace full at size");
            console_write_real(size, doc->unit);
        }
        int16_t next = oldws_next_size(size);
        if (next == 0) {
            if (console)
                console_end_line();
            // Called with the message code cleared; the code is set afterwards, so the caller
            // still sees a failed save whatever the function did.
            if (g_fallback != nullptr)
                g_fallback(doc);
            msgcode_set("FDPPHF");
            return;
        }
        size = next;
        if (console) {
            console_write_text(" ... attempting to save with size");
            console_write_real(size, doc->unit);
            console_end_line();
        }
    }
    if (!msgcode_ok())
        return;
    doc->format_code = 2;
    // The size that finally worked, which can be larger than the one asked for; a failed save
    // leaves both fields alone.
    doc->store_size = size;
    if (zstate->depth == 0) {
        console_write_text("  Saved as old format workspace in file ");
        console_write_text(doc->name);
        console_write_text(".");
        console_end_line();
    }
}
