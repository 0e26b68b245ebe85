// Page-store reader: restores an older workspace into a document. A walk
// goes through the member areas of the sections depth first, one read level
// per open section, each with its placement composed from the outer ones;
// every record becomes an item mapped into the root's coordinates, and the
// variables are read from their fixed area afterwards.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kernel/files/pagestore.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/ruletypes/bridge_ends.h"
#include "kernel/core/bridge_pattern.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// A section or root without a stored transform keeps this placement, so its coordinates pass
// through unchanged.
constexpr ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

zrecstore* st()
{
    return recstore_get();
}

// Placements are recycled through a free list chained by their link field. The list head has to
// move on before the entry is reset, because the reset wipes that link.
zoldwsplace* place_take()
{
    zrecstore* s = st();
    zoldwsplace* p = s->free_places;
    if (p != nullptr)
        s->free_places = p->link;
    else
        p = new zoldwsplace;
    *p = zoldwsplace{};
    std::memset(p->name, ' ', PS_NAME_LEN);
    p->composed = identity;
    p->outer = identity;
    return p;
}

// Accepts null, which lets oldws_open and oldws_close hand over a root placement that may not
// exist. The link is overwritten here, so a caller that still needs the outer placement must fetch
// it first.
void place_free(zoldwsplace* p)
{
    if (p == nullptr)
        return;
    zrecstore* s = st();
    p->link = s->free_places;
    s->free_places = p;
}

// Read levels use the same recycling scheme, with the outer field doubling as the free-list link.
// A fresh level has record 0, which oldws_read_advance takes as "start at the first record of the
// area".
zoldwsread* read_take()
{
    zrecstore* s = st();
    zoldwsread* r = s->free_reads;
    if (r != nullptr)
        s->free_reads = r->outer;
    else
        r = new zoldwsread;
    *r = zoldwsread{};
    return r;
}

// Unlike place_free this does not accept null, and it overwrites outer, so callers save that
// pointer beforehand.
void read_free(zoldwsread* r)
{
    zrecstore* s = st();
    r->outer = s->free_reads;
    s->free_reads = r;
}

// Releases the read levels with their placements (the root placement stays).
void read_levels_release()
{
    zrecstore* s = st();
    zoldwsread* r = s->read;
    s->read = nullptr;
    while (r != nullptr) {
        zoldwsread* outer = r->outer;
        // Each level above the bottom one owns its placement, while the bottom level borrows
        // s->root_place. This comparison needs root_place to be still set, so the levels are
        // released before the root placement is given up.
        if (r->place != s->root_place)
            place_free(r->place);
        read_free(r);
        r = outer;
    }
}

// Maps a record type to an item kind; TNULL means the record is no item, and oldws_item_read
// passes over it. Lines and arcs share TLINE and are told apart later by the record type, as are
// sections and includes.
zitemtype kind_of_type(int type)
{
    switch (type) {
    case PSR_TEXT: return TPLOTTEXT;
    case PSR_LINE:
    case PSR_ARC: return TLINE;
    case PSR_SECTION:
    case PSR_INCLUDE: return TSECTION;
    case PSR_ARROW: return TARROW;
    case 10: return TDISTANCE;
    case 11: return TANGLE;
    case 12: return TRADIUS;
    case 13: return TDIAMETER;
    case PSR_MASK: return TMASK;
    case PSR_CONLINE: return TCONLINE;
    default: return TNULL;
    }
}

ztransform_tag xform_of(const float* six)
{
    return ztransform_tag{six[0], six[1], six[2], six[3], six[4], six[5]};
}

// A text of the chain starting at `first`; an impossible length is a fault
// stop and no text. The record's page leaves the data buffer.
int text_read(int16_t first, int length, int limit, char* buffer)
{
    if (length <= 0)
        return 0;
    if (length > limit) {
        store_fault("ADDLEN");
        return 0;
    }
    // The full length is returned whatever the chain delivers, so the buffer is blanked first and
    // any part left unfilled reads as spaces.
    std::memset(buffer, ' ', static_cast<size_t>(length));
    store_chunks_read(first, length, buffer);
    return length;
}

// Reads a line or arc straight from fixed offsets in the data buffer, so the record's page must
// still be the one L->pos refers to. Shape values that are not stored are derived in section
// coordinates, then the whole segment is mapped to the root.
void line_read(zitem* item, const zoldwsread* L)
{
    zlineitem* l = item_as_line(item);
    int pos = L->pos;
    const ztransform_tag* t = &L->place->composed;
    l->line = data_get16(pos);
    l->type = data_get16(pos + 2);
    l->pointage = data_get16(pos + 4);
    int16_t count = data_get16(pos + 6);
    // The gap is a length in section units and has to grow with the placement: a stored 0.5 under
    // a scale of 2 becomes 1.0.
    float gap = data_get_real(pos + 8) * xform_scale(t);
    zgeomline_tag& g = l->seg;
    g.start = zcoord_tag{data_get_real(pos + 12), data_get_real(pos + 16)};
    g.end = zcoord_tag{data_get_real(pos + 20), data_get_real(pos + 24)};
    if (L->type == PSR_LINE) {
        // A radius of -1 marks a straight segment, as opposed to an arc, whose radius is a
        // distance and so not negative.
        g.radius = -1.0f;
        g.centre = zcoord_tag{0.0f, 0.0f};
        g.sweep = 0.0f;
        g.length = point_dist(g.start.x, g.start.y, g.end.x, g.end.y);
    } else {
        g.centre = zcoord_tag{data_get_real(pos + 28), data_get_real(pos + 32)};
        g.sweep = data_get_real(pos + 36);
        // An arc stores centre, start, end and sweep; radius and length follow from them. With the
        // centre at 0,0, the start at 10,0 and a sweep of -1.5, the radius is 10 and the length
        // 15, the sign of the sweep being dropped.
        g.radius = point_dist(g.centre.x, g.centre.y, g.start.x, g.start.y);
        g.length = std::fabs(g.sweep * g.radius);
    }
    xform_apply_seg(t, &g);
    zbridgework work;
    std::memset(&work, 0, sizeof work);
    // The count field holds either one of three end codes or a plain number of bridges. End codes
    // are kept as they are, a number must lie within 0 to bridge_max, and anything else is read as
    // no bridges.
    bool ends = count == BRIDGE_END_START || count == BRIDGE_END_END || count == BRIDGE_END_BOTH;
    work.kind = 1;
    work.count = ends || (count >= 0 && count <= bridge_max) ? count : 0;
    work.width = gap;
    // End codes need the line as well, so this runs after the segment has been mapped and the gap
    // scaled, when both are in root coordinates.
    if (ends)
        bridge_end_gaps_restore(l, &work);
    item_bridge_pattern_set(&work, item);
}

// Fills a section or include and opens one more nesting depth for the item stream. That depth is
// closed again by a TNULL item from oldws_item_read, even for an include or an empty section,
// whose members are not walked.
void section_read(zitem* item, const zoldwsread* L)
{
    zrecstore* s = st();
    zsectitem* sect = item_as_section(item);
    int pos = L->pos;
    ++s->depth;
    sect->line = field_get_int(static_cast<int16_t>(pos), L->type, PSF_LINE);
    field_get_name(static_cast<int16_t>(pos), L->type, PSF_NAME, sect->name);
    sect->type = 0;
    sect->extent = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    sect->stroke = 0;
    // The members of a plain section arrive already mapped into root coordinates, so the section
    // itself must not move them again and keeps the identity. An include has no members read here
    // and therefore carries a composed placement.
    sect->placement = identity;
    sect->include = 0;
    if (L->type != PSR_INCLUDE)
        return;
    sect->include = 1;
    float six[6];
    if (field_get_reals6(static_cast<int16_t>(pos), L->type, PSF_XFORM, six))
        xform_compose(xform_of(six), L->place->composed, &sect->placement);
    // The writer stores an empty box as state 0 with four zeros: those zeros
    // are no box at the origin, so the include's extent stays empty.
    int16_t state = 0;
    zsize_tag box{};
    if (field_get_box(static_cast<int16_t>(pos), L->type, PSF_EXTENT, &state, &box) && state != 0)
        sect->extent = box;
    char name[PS_FILENAME_LEN + 1];
    if (field_get_filename(static_cast<int16_t>(pos), L->type, PSF_FILENAME, name)) {
        char path[io_path_max];
        conv19charfile(name, path);
        std::strncpy(sect->path, path, section_path_len - 1);
        // strncpy leaves no terminator when the path fills the field, so the last byte is set
        // explicitly.
        sect->path[section_path_len - 1] = '\0';
    }
}

// Collects the text's fields, maps it to the root and fetches its characters last. A block that is
// not found gives offset 0, and the values it would have set stay as they were.
void text_item_read(zitem* item, const zoldwsread* L)
{
    zplottext* t = item_as_text(item);
    int16_t pos = L->pos;
    int type = L->type;
    int len = 0;
    int at = field_block(pos, type, PSF_TEXT_HEAD, PSL_TEXT_HEAD, false, &len);
    if (at != 0) {
        t->line = data_get16(at);
        t->type = data_get16(at + 2);
        t->just = data_get16(at + 4);
    }
    at = field_block(pos, type, PSF_PLACE, PSL_PLACE, true, &len);
    if (at != 0) {
        t->size = data_get_real(at);
        t->angle = data_get_real(at + 4);
        t->slant = data_get_real(at + 8);
        t->pos = zcoord_tag{data_get_real(at + 12), data_get_real(at + 16)};
        t->width = data_get_real(at + 20);
        t->height = data_get_real(at + 24);
    }
    // Length and first chunk are copied out now, because reading the chunks later replaces the
    // page that these offsets point into.
    int16_t text_len = 0, first = 0;
    at = field_block(pos, type, PSF_TEXT_REF, PSL_TEXT_REF, true, &len);
    if (at != 0) {
        text_len = data_get16(at);
        first = data_get16(at + 2);
    }
    t->expansion = 1.0f;
    xform_apply_item(&L->place->composed, item);
    // A negative size after the mapping is made positive and the justification is mirrored within
    // its group of three: 3 becomes 5, 4 stays 4 and 5 becomes 3.
    if (t->size < 0.0f) {
        t->size = -t->size;
        int j = t->just;
        t->just = static_cast<int16_t>((j / 3) * 3 - j % 3 + 2);
    }
    std::array<char, PS_TEXT_MAX> buffer;
    int n = text_read(first, text_len, PS_TEXT_MAX, buffer.data());
    textblk_new(buffer.data(), n, &t->text);
}

void dimension_read(zitem* item, const zoldwsread* L)
{
    zdimitem* d = item_as_dim(item);
    int16_t pos = L->pos;
    int type = L->type;
    int len = 0;
    int at = field_block(pos, type, PSF_DIM_HEAD, PSL_DIM_HEAD, false, &len);
    if (at != 0) {
        d->line = data_get16(at);
        d->type = data_get16(at + 2);
        d->value = data_get_real(at + 4);
        uint16_t code = static_cast<uint16_t>(data_get16(at + 8));
        char letter = 'D';
        int width = 0, decimals = 0;
        numfmt_unpack(code, &letter, &width, &decimals);
        // For a letter other than D the format is packed again with three decimals in place of the
        // stored number, keeping letter and width. A D format goes through unchanged.
        if (letter != 'D')
            numfmt_pack(letter, width, 3, &code);
        d->numfmt = code;
    }
    at = field_block(pos, type, PSF_PLACE, PSL_PLACE, true, &len);
    if (at != 0) {
        ztextplace& p = d->place;
        p.size = data_get_real(at);
        p.angle = data_get_real(at + 4);
        p.slant = data_get_real(at + 8);
        p.pos = zcoord_tag{data_get_real(at + 12), data_get_real(at + 16)};
        p.width = data_get_real(at + 20);
        p.height = data_get_real(at + 24);
    }
    d->dim_kind = item->kind;
    at = field_block(pos, type, PSF_DIM_GEOM, PSL_DIM_GEOM, false, &len);
    if (at != 0) {
        // The block holds four points of eight bytes each, then two lengths: the third point
        // starts at offset 16 and the lengths stand at 32 and 36.
        zcoord_tag* pts[4] = {&d->p1, &d->p2, &d->p3, &d->p4};
        for (int i = 0; i < 4; ++i)
            *pts[i] = zcoord_tag{data_get_real(at + 8 * i), data_get_real(at + 8 * i + 4)};
        d->length1 = data_get_real(at + 32);
        d->length2 = data_get_real(at + 36);
    }
    int16_t text_len = 0, first = 0;
    at = field_block(pos, type, PSF_TEXT_REF, PSL_TEXT_REF, true, &len);
    if (at != 0) {
        text_len = data_get16(at);
        first = data_get16(at + 2);
    }
    xform_apply_item(&L->place->composed, item);
    // Here a negative size just loses its sign; no justification is adjusted as it is for a plain
    // text. The characters follow last, since fetching them displaces the record's page.
    d->place.size = std::fabs(d->place.size);
    d->text_len = static_cast<int16_t>(text_read(first, text_len, dim_text_max, d->text));
}

// Fills the item of the current record from its fields.
void item_fill(zitem* item, const zoldwsread* L)
{
    int16_t pos = L->pos;
    int type = L->type;
    int len = 0;
    const ztransform_tag* t = &L->place->composed;
    switch (item->kind) {
    case TLINE:
        line_read(item, L);
        break;
    case TSECTION:
        section_read(item, L);
        break;
    case TPLOTTEXT:
        text_item_read(item, L);
        break;
    case TARROW: {
        zarrowitem* a = item_as_arrow(item);
        int at = field_block(pos, type, PSF_ARROW, PSL_ARROW, true, &len);
        if (at != 0) {
            a->line = data_get16(at);
            a->type = data_get16(at + 2);
            a->start = zcoord_tag{data_get_real(at + 4), data_get_real(at + 8)};
            a->end = zcoord_tag{data_get_real(at + 12), data_get_real(at + 16)};
            a->head_size = data_get_real(at + 20);
        }
        // The record has no sweep, so the arrow is made straight before it is mapped.
        a->sweep = 0.0f;
        xform_apply_item(t, item);
        break;
    }
    case TCONLINE: {
        zconline* c = item_as_conline(item);
        int at = field_block(pos, type, PSF_CONLINE, PSL_CONLINE, false, &len);
        if (at != 0) {
            c->line = data_get16(at);
            c->type = data_get16(at + 2);
            c->mode = data_get16(at + 4);
            c->point = zcoord_tag{data_get_real(at + 6), data_get_real(at + 10)};
            c->vector = zcoord_tag{data_get_real(at + 14), data_get_real(at + 18)};
        }
        xform_apply_item(t, item);
        break;
    }
    case TMASK: {
        zmaskitem* m = item_as_mask(item);
        int at = field_block(pos, type, PSF_MASK, PSL_MASK, true, &len);
        if (at != 0) {
            m->line = data_get16(at);
            m->type = data_get16(at + 2);
            m->origin = zcoord_tag{data_get_real(at + 4), data_get_real(at + 8)};
            m->direction = zcoord_tag{data_get_real(at + 12), data_get_real(at + 16)};
            // The record stores length2 ahead of length1, so the order of these two reads matters.
            m->length2 = data_get_real(at + 20);
            m->length1 = data_get_real(at + 24);
        }
        xform_apply_item(t, item);
        break;
    }
    default:
        // The four dimension kinds end up here. TNULL does not, because oldws_item_read filters it
        // out before an item is filled.
        dimension_read(item, L);
        break;
    }
}

// Moves the variable walk on; with skip it stays on the current record.
// Records that do not head a variable are passed over.
void var_advance(bool skip)
{
    zrecstore* s = st();
    zpswalk& walk = s->var_walk;
    if (!skip && s->var_addr != 0) {
        int16_t type = 0, len = 0, pos = 0;
        // The record is located again by its address instead of trusting var_pos: reading a value
        // may have brought in another page, and oldws_var_text moves var_pos on to continuation
        // records.
        if (store_record_locate(s->var_addr, &type, &len, &pos))
            store_area_next(pos, &s->var_addr, &s->var_type, &s->var_pos, &walk);
        else
            s->var_addr = 0;
    }
    while (s->var_addr != 0) {
        // A link of 1 or more marks the head of a variable; records with zero or negative links
        // are passed over.
        if (field_get_int(s->var_pos, s->var_type, PSF_VAR_LINK) >= 1) {
            s->var_code1 = field_get_int(s->var_pos, s->var_type, PSF_VAR_CODE1);
            int code2 = field_get_int(s->var_pos, s->var_type, PSF_VAR_CODE2);
            // Two ranges of the second code are folded onto 0 to 39: -40 gives 0 and -1 gives 39,
            // and likewise -80 gives 0 and -41 gives 39. A code outside both is a fault, and the
            // walk goes on to the next record.
            if (code2 >= -40 && code2 <= -1) {
                s->var_code2 = static_cast<int16_t>(code2 + 40);
                return;
            }
            if (code2 >= -80 && code2 <= -41) {
                s->var_code2 = static_cast<int16_t>(code2 + 80);
                return;
            }
            store_fault("ADVTYP");
        }
        store_area_next(s->var_pos, &s->var_addr, &s->var_type, &s->var_pos, &walk);
    }
    s->var_pos = 0;
    s->var_type = 0;
}

}  // namespace

void oldws_open(const char* name, const zblockio* io, int16_t* size)
{
    *size = 0;
    pagestore_init();
    zrecstore* s = st();
    // Leftovers of an earlier read go first, levels before root placement, because the release
    // compares each level's placement with root_place.
    read_levels_release();
    place_free(s->root_place);
    s->root_place = nullptr;
    // Reading runs without a cache: every page comes from the file.
    if (io != nullptr)
        s->io = io;
    else
        store_file_open(name, false);
    if (!msgcode_ok())
        return;
    pagestore_header_check();
    if (!msgcode_ok()) {
        pagestore_close();
        return;
    }
    // A store holds at most 32 records a page: more means a walk that loops.
    s->budget = store_walk_limit() * PS_MAX_SLOTS;
    s->var_area = s->text_area = s->var_header_word = 0;
    s->var_addr = 0;
    zoldwsplace* root = place_take();
    s->root_place = root;
    // The area of the third anchor describes the store. Its first record gives the root's member
    // area and placement, and the heads of the variables and the texts are looked for behind it.
    zpswalk walk{0, 0, 0};
    int16_t addr = 0, type = 0, pos = 0;
    store_area_first(s->anchors[2], &addr, &type, &pos, &walk);
    s->root_record = addr;
    if (addr == 0) {
        store_fault("ADSDEF");
    } else {
        root->area = field_get_int(pos, type, PSF_AREA);
        float six[6];
        if (field_get_reals6(pos, type, PSF_XFORM, six))
            root->composed = xform_of(six);
        bool header = false;
        while (addr != 0) {
            store_area_next(pos, &addr, &type, &pos, &walk);
            if (addr != 0 && type == PSR_VARHEAD) {
                s->var_area = field_get_int(pos, type, PSF_HEAD_AREA);
                s->var_header_word = field_get_int(pos, type, PSF_HEAD_WORD);
                header = true;
                break;
            }
        }
        if (!header)
            store_fault("ADVDEF");
        // This search continues from the variable head, so a text head counts only when it comes
        // later in the area. If none is found text_area stays 0, which makes oldws_var_text use
        // the older inline form.
        while (addr != 0) {
            store_area_next(pos, &addr, &type, &pos, &walk);
            if (addr != 0 && type == PSR_TEXTHEAD) {
                s->text_area = field_get_int(pos, type, PSF_HEAD_AREA);
                break;
            }
        }
    }
    *size = s->size;
}

// Opens the bottom level on the root placement set by oldws_open. No record is current yet; the
// first oldws_read_advance fetches it.
void oldws_read_begin()
{
    zrecstore* s = st();
    read_levels_release();
    zoldwsread* r = read_take();
    r->place = s->root_place;
    s->read = r;
    s->depth = 1;
}

// Steps to the next record depth first: into a section just delivered, else to the next sibling,
// else out to the enclosing level. It returns false at the end or when the budget is spent.
// Callers should stop then, since record is back at 0, which means a start from the area's first
// record.
bool oldws_read_advance()
{
    zrecstore* s = st();
    zoldwsread* L = s->read;
    if (L == nullptr)
        return false;
    for (;;) {
        int16_t addr = 0, type = 0, pos = 0;
        zpswalk walk{0, 0, 0};
        if (L->pending != 0) {
            int16_t section = L->pending;
            // Cleared before the level is copied, so that coming back out of the section does not
            // enter it a second time.
            L->pending = 0;
            int16_t t = 0, len = 0, p = 0;
            if (store_record_locate(section, &t, &len, &p)) {
                zoldwsplace* P = place_take();
                P->link = L->place;
                P->record = section;
                field_get_name(p, t, PSF_NAME, P->name);
                P->area = field_get_int(p, t, PSF_AREA);
                ztransform_tag own = identity;
                float six[6];
                if (field_get_reals6(p, t, PSF_XFORM, six))
                    own = xform_of(six);
                P->outer = L->place->composed;
                xform_compose(own, P->outer, &P->composed);
                // A section whose members are those of a section around it
                // would be entered without end.
                for (const zoldwsplace* q = L->place; q != nullptr; q = q->link) {
                    if (q->area == P->area) {
                        store_fault("ADPPMP");
                        P->area = 0;
                        break;
                    }
                }
                store_area_first(P->area, &addr, &type, &pos, &walk);
                if (addr == 0) {
                    // An empty section opens no level. Its placement goes back, and with addr
                    // still 0 the code below moves on to the sibling after the section record.
                    place_free(P);
                } else {
                    // The current state is copied into a saved level while L itself becomes the
                    // inner one. The pointer in s->read thus stays the same, and oldws_item_read
                    // can keep its L across calls.
                    zoldwsread* saved = read_take();
                    *saved = *L;
                    L->outer = saved;
                    ++L->level;
                    L->place = P;
                    L->walk = walk;
                }
            }
        }
        if (addr == 0) {
            if (L->record == 0) {
                store_area_first(L->place->area, &addr, &type, &pos, &L->walk);
            } else {
                int16_t t = 0, len = 0, p = 0;
                // The page may have changed since the record was delivered, through texts or inner
                // sections, so the position is looked up again from the address. The walk state is
                // kept in the level.
                if (store_record_locate(L->record, &t, &len, &p))
                    store_area_next(p, &addr, &type, &pos, &L->walk);
            }
        }
        // Each delivered record uses up one unit. With a budget of 320, the 321st record brings it
        // to -1 and raises the fault; later calls find it lower still and just return false.
        if (addr != 0 && --s->budget < 0) {
            if (s->budget == -1)
                store_fault("ADPPMP");
            L->record = L->pos = L->type = 0;
            return false;
        }
        if (addr != 0) {
            L->record = addr;
            L->pos = pos;
            L->type = type;
            // The section record is delivered first and its members are entered on the next call.
            // An include is not marked, so the walk passes on to its sibling.
            L->pending = type == PSR_SECTION ? addr : 0;
            return true;
        }
        if (L->outer == nullptr) {
            L->record = L->pos = L->type = 0;
            return false;
        }
        zoldwsread* saved = L->outer;
        // The inner placement must be returned before the copy below overwrites L->place. The
        // restored record is the section itself, so the next turn of the loop continues with its
        // sibling.
        place_free(L->place);
        *L = *saved;
        L->pending = 0;
        read_free(saved);
    }
}

// Delivers the next item, or a TNULL item that closes the innermost open section. The walk stands
// one record ahead, so a closing is noticed by comparing its level with s->depth.
void oldws_item_read(zitem** item)
{
    zrecstore* s = st();
    *item = nullptr;
    zoldwsread* L = s->read;
    // Records that are no items (a foreign record in a member area) are passed over.
    while (L != nullptr && L->record != 0 && L->type != 0 && L->level + 1 >= s->depth &&
           kind_of_type(L->type) == TNULL)
        oldws_read_advance();
    // A walk that has left a section has a level too low for the depth. Coming from level 2
    // straight back to 0 with depth 3, two calls return TNULL, taking depth to 2 and then 1,
    // before the next item is read. At the end of the walk the closings run on until depth is 0.
    if (L == nullptr || L->type == 0 || L->record == 0 || L->level + 1 < s->depth) {
        --s->depth;
        item_new(item, TNULL);
        return;
    }
    item_new(item, kind_of_type(L->type));
    item_fill(*item, L);
    // Advancing comes after the fill, because it replaces the position and type that the fill
    // reads from.
    oldws_read_advance();
}

// Rebuilds the item tree from the item stream. oldws_read_begin must have run, since the first
// advance here needs an open read level to load the read-ahead record.
void oldws_read_design(zdoc_tag* doc)
{
    zrecstore* s = st();
    zitem* top = item_new_section();
    zitemtree* root = itemtree_node_for_item(doc, &top);
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
    oldws_read_advance();
    s->depth = 1;
    zitemtree* current = root;
    while (msgcode_ok() && s->depth != 0 && current != nullptr) {
        zitem* item = nullptr;
        oldws_item_read(&item);
        if (item == nullptr)
            break;
        if (item->kind == TNULL) {
            // A TNULL item closes the current section, so insertion goes back to the parent node.
            // Closing the root gives no parent and ends the loop.
            current = current->header != nullptr ? current->header->parent : nullptr;
            item_free(&item);
            continue;
        }
        // The kind is noted before the insertion, which receives the address of the item pointer
        // itself.
        bool section = item->kind == TSECTION;
        zitemtree* node = itemtree_insert_item(doc, &item, current);
        if (section)
            current = node;
    }
}

// Positions on the first record of the variable area, which need not be the head of a variable.
// The first oldws_var_next_name should therefore be called with skip set, so that this record is
// examined rather than stepped over.
void oldws_var_first()
{
    zrecstore* s = st();
    store_area_first(s->var_area, &s->var_addr, &s->var_type, &s->var_pos, &s->var_walk);
}

// Gives the packed name of the next variable. Key 0 means that no variable is left or that the
// name could not be decoded, and oldws_read_variables stops in both cases.
void oldws_var_next_name(bool skip, int32_t* key)
{
    zrecstore* s = st();
    *key = 0;
    var_advance(skip);
    if (s->var_addr == 0)
        return;
    char name[5];
    int length = varname_code_decode(s->var_code1, s->var_code2, name);
    if (length > 0)
        varname_part_pack_text(name, length, key);
}

void oldws_var_real(float* value)
{
    zrecstore* s = st();
    *value = 0.0f;
    if (s->var_addr == 0) {
        msgcode_set("UIVUND");
        return;
    }
    *value = field_get_real(s->var_pos, s->var_type, PSF_VAR_REAL);
}

// Reads the text of the current variable; the caller's buffer must hold PS_TEXT_MAX characters.
// Stores with a text area keep the characters in a chunk chain, others spread them over linked
// records.
void oldws_var_text(char* text, int16_t* length)
{
    zrecstore* s = st();
    *length = 0;
    if (!msgcode_ok())
        return;
    if (s->var_addr == 0) {
        msgcode_set("UIVUND");
        return;
    }
    if (s->text_area != 0) {
        int n = field_get_int(s->var_pos, s->var_type, PSF_VAR_LENGTH);
        int16_t first = field_get_int(s->var_pos, s->var_type, PSF_VAR_CHUNK);
        *length = static_cast<int16_t>(text_read(first, n, PS_TEXT_MAX, text));
        return;
    }
    // The older form: two characters in the head record, eight in each
    // continuation record.
    int flen = 0;
    int at = field_bytes_get(s->var_pos, s->var_type, PSF_VAR_INLINE, &flen);
    if (at == 0)
        return;
    int n = data_get16(at);
    if (n < 0 || n > PS_TEXT_MAX) {
        store_fault("ADDLEN");
        return;
    }
    std::memset(text, ' ', static_cast<size_t>(n));
    // The field starts with the two-byte count, so its characters begin at at + 2; the offset
    // counts from 1, hence index at + 1 in the byte array. The lower bound of 0 covers a field too
    // short to hold characters.
    int got = std::max(0, std::min({n, 2, flen - 2}));
    std::memcpy(text, s->data.bytes.data() + at + 1, static_cast<size_t>(got));
    int16_t link = field_get_int(s->var_pos, s->var_type, PSF_VAR_LINK);
    while (got < n) {
        // The head's link is positive and a continuation is addressed by its negative, so a link
        // of 7 leads to record -7. A text of 20 takes 2 characters from the head, then 8, 8 and 2
        // from three continuations.
        int16_t next = static_cast<int16_t>(link > 0 ? -link : link);
        if (next == 0)
            break;
        int16_t type = 0, len = 0, pos = 0;
        if (!store_record_locate(next, &type, &len, &pos))
            break;
        s->var_pos = pos;
        s->var_type = type;
        at = field_bytes_get(pos, type, PSF_VAR_MORE, &flen);
        int k = std::min({8, flen, n - got});
        if (at == 0 || k <= 0)
            break;
        std::memcpy(text + got, s->data.bytes.data() + at - 1, static_cast<size_t>(k));
        got += k;
        link = field_get_int(pos, type, PSF_VAR_LINK);
    }
    *length = static_cast<int16_t>(n);
}

// Loads each stored variable into the document's index and value slots, stopping at the first
// empty key or error message. The reader's variable cursor is shared state, so each value must be
// read before the next name is asked for.
void oldws_read_variables(zdoc_tag* doc)
{
    zrecstore* s = st();
    oldws_var_first();
    std::array<char, PS_TEXT_MAX> text;
    // The first pass sets skip, because oldws_var_first already stands on a record that has not
    // been looked at.
    for (bool first = true; msgcode_ok(); first = false) {
        int32_t key = 0;
        oldws_var_next_name(first, &key);
        if (key == 0 || !msgcode_ok())
            break;
        zvarstore& vs = doc->vars;
        zvarindex* block = nullptr;
        int pos = 0;
        zvarslot slot = 0;
        varindex_search(key, vs.root, &block, &pos, &slot);
        int32_t kind = varname_part_kind(key);
        if (slot != 0) {
            // A name stored twice: the later value wins.
            var_slot_value_release(doc, slot, kind);
        } else {
            if (vs.plain_counter >= VARSLOT_TOP_LAST) {
                msgcode_set("UIVNUM");
                break;
            }
            // Slots are handed out by counting up, the last usable one being VARSLOT_TOP_LAST. The
            // search above has already found the block and position where the new key belongs.
            slot = static_cast<zvarslot>(++vs.plain_counter);
            varindex_insert(key, &vs.root, block, pos, slot);
            // The page holding the slot has to exist before var_slot_set writes the cell.
            var_slot_page_ensure(doc, slot);
            if (!msgcode_ok())
                break;
        }
        zvarcell cell;
        cell.raw = 0;
        if (kind == VARKIND_STRING) {
            int16_t length = 0;
            oldws_var_text(text.data(), &length);
            textblk_new(text.data(), length, &cell.text);
        } else {
            oldws_var_real(&cell.real);
        }
        var_slot_set(doc, slot, cell);
    }
    (void)s;
}

// Does nothing without a store. The read levels go before the root placement, which they compare
// against, and the store itself is closed last.
void oldws_close()
{
    zrecstore* s = st();
    if (s == nullptr)
        return;
    read_levels_release();
    place_free(s->root_place);
    s->root_place = nullptr;
    s->var_addr = 0;
    pagestore_close();
}
