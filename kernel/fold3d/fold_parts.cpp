// The fold parts of a workspace file: the fold model (part 26), the linked
// designs (part 27), the fold positions (part 28) and the face point sets
// (part 31). Every value is placed as a unit that does not cross a block, and
// the readers move to the next block where a unit would cross it, so both
// sides agree on every byte; counts read from a file are checked against the
// bytes left in their part before anything is sized from them.

#include "kernel/fold3d/fold_parts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/files/block_access.h"
#include "kernel/files/ws_fold_hooks.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/messages.h"

namespace {

// Half a turn in radians, the angle of a fold that has not been bent. posrec_write puts it in a
// tag 101 record whose entry has no value of its own.
constexpr float flat_angle = 3.14159265358979f;
// Room in the two pair arrays of zfoldselect. fold_bases_prepare tests for a full table before it
// stores, so a 21st pair sets a message code instead of running past the arrays.
constexpr int pairs_max = 20;
// Largest count that fits() accepts. It keeps sums such as 2 * n + 1 in the calloc calls of
// face_read within 32 bits: 2 * 100,000,000 + 1 is far below 4,294,967,295.
constexpr uint32_t count_max = 100000000;
// Growth of the position record and glue tables, in entries and not in bytes.
constexpr int grow_step = 100;
// The largest length that one length byte can hold. Names in memory need one byte more for the
// terminator, hence the 256-byte texts of the linked designs.
constexpr int name_max = 255;
// Four bytes of source number plus the 48 bytes that frame_write fills. A record body is limited
// to 255 bytes by its length byte, so the name after it can have at most 203 characters.
constexpr int source_frame_body = 52;   // tag 118 before its name

// ---- Design selection of a save

struct zfoldselect {
    // The fold mode handed to fold_bases_prepare. In mode 2 the base records are left out and the
    // designs may be narrowed to the bases; from mode 2 upwards the linked designs are left out
    // too.
    int mode;
    // True when designs are written whether or not they are bases. design_written reads it, so it
    // must be settled before the list below is filled.
    bool all;
    std::vector<zfolddesign*> written;   // in stored order
    int npairs;
    zfolddesign* pair_design[pairs_max];
    zfolddesign* pair_base[pairs_max];
};
// State shared by the whole save. fold_bases_prepare fills it and the part writers read it, so it
// has to run first, and the design chain must not change between the two or the stored numbers no
// longer fit. It serves one save at a time.
zfoldselect sel;

// A key that is only compared by address, to tell whether two designs were made from the same
// thing. A stored source goes before the source document. Designs with neither have the null key
// and so count as equal to one another.
const void* design_source_key(const zfolddesign* d)
{
    if (d->store && d->store->source) return d->store->source;
    return d->source_doc;
}

bool design_is_base(const zfolddesign* d) { return d->store && d->store->is_base; }

// Turns a design into the 1-based number by which the file refers to it, which can differ from its
// place in the chain. With chain A, B, C and only A and C written, C gets 2 and B gets 0. A null
// design also gives 0, as the list holds no null.
int design_stored_number(const zfolddesign* d)
{
    for (size_t i = 0; i < sel.written.size(); i++)
        if (sel.written[i] == d) return static_cast<int>(i) + 1;
    return 0;
}

// The stored number of the last written base made from the design's source.
int design_base_number(const zfolddesign* design)
{
    int found = 0;
    for (size_t i = 0; i < sel.written.size(); i++)
        if (design_is_base(sel.written[i]) && design_source_key(sel.written[i]) == design_source_key(design))
            found = static_cast<int>(i) + 1;
    return found;
}

// The sources that at least one written design uses, once each and in the order of the model's
// chain. The model, position and point set writers build this list separately and number sources
// by their place in it, so the order must depend on nothing but the chain and the selection.
std::vector<zfoldsource*> written_sources(zfoldmodel* model)
{
    std::vector<zfoldsource*> out;
    for (zfoldsource* s = model->sources; s; s = s->next)
        for (zfolddesign* d : sel.written)
            if (d->store && d->store->source == s) {
                out.push_back(s);
                break;
            }
    return out;
}

// The 1-based place in the list made by written_sources, or 0 for a source that is not in it.
// Readers take 0 as no source.
int source_number(const std::vector<zfoldsource*>& sources, const zfoldsource* s)
{
    for (size_t i = 0; i < sources.size(); i++)
        if (sources[i] == s) return static_cast<int>(i) + 1;
    return 0;
}

int chain_length_faces(const zface* f)
{
    int n = 0;
    for (; f; f = f->next) n++;
    return n;
}

int chain_length_folds(const zfold* f)
{
    int n = 0;
    for (; f; f = f->next) n++;
    return n;
}

// ---- Writing units

bool ok() { return msgcode_ok(); }

// Reserves the next n bytes of output as one unit. Once ok() is false it reserves nothing and
// gives null, so a writer can leave at its next unit and the failure carries through its callers
// without return codes.
uint8_t* unit(int n) { return ok() ? wsout_reserve(n) : nullptr; }

// Writes a text without terminator as a unit of its own, apart from the record that holds its
// length, so it may start in the next block. An empty text makes no unit, and take_text likewise
// takes none for a length of 0.
void put_text(const char* text, int n)
{
    if (n <= 0) return;
    uint8_t* p = unit(n);
    if (p) std::memcpy(p, text, static_cast<size_t>(n));
}

}  // namespace

// A frame as the file holds it: the twelve values in column order, then the
// translation.
uint8_t* frame_write(uint8_t* p, const ztransform3d& m)
{
    // The frame is addressed as twelve consecutive floats from X.x on, so its layout in memory
    // matters here. The table swaps rows and columns of the 3 by 3 part: the second file value is
    // f[3] and the fourth is f[1]. get_frame uses the same table the other way round, and the two
    // must change together.
    const float* f = &m.X.x;
    static const int order[12] = {0, 3, 6, 1, 4, 7, 2, 5, 8, 9, 10, 11};
    for (int i = 0; i < 12; i++) ws_put_real(p + 4 * i, f[order[i]]);
    return p + 48;
}

// Writes 32 bytes: four reals and four words. The first two words go out in swapped order, w[1]
// before w[0], and get_link swaps them back.
uint8_t* linkblock_write(uint8_t* p, const zlinkblock& b)
{
    for (int i = 0; i < 4; i++) ws_put_real(p + 4 * i, b.v[i]);
    ws_put32(p + 16, b.w[1]);
    ws_put32(p + 20, b.w[0]);
    ws_put32(p + 24, b.w[2]);
    ws_put32(p + 28, b.w[3]);
    return p + 32;
}

namespace {

// Marks the start of a part at the present end of the output. The record position is moved there
// only for the mark and then put back, so that the position the caller was working with is not
// lost.
void part_begin(zplacedlist* list, int kind)
{
    int32_t saved = wsout_record_pos();
    wsout_set_record_pos(wsout_end_pos());
    part_mark(list, kind, 0);
    wsout_set_record_pos(saved);
}

// What a writer version puts in the records. The thresholds in features_of rise from one field to
// the next, so full implies names and names implies counts. The writers and readers size their
// units from these flags alone.
struct zfeatures {
    bool counts;    // header counts of designs and bases, base records and view
    bool names;     // source names
    bool full;      // sub-versions, a design's second thickness and flag
};

// Turns a version into flags by way of fold_file_features. Version 10012 gives 10012 / 10 - 400 =
// 601, below 636, so nothing is set. Version 10360 gives 636 and only counts, 10370 adds names,
// and 10800 gives 680 and sets full.
zfeatures features_of(int version)
{
    int level = fold_file_features(version);
    bool all = level == 1;
    return {all || level >= 636, all || level >= 637, all || level >= 680};
}

// Cuts the length at 255 so that it fits its byte. The names of designs, layers, sources and
// linked designs were already tested by fold_bases_prepare; base names were not, and a longer one
// is shortened here.
int name_length(const char* s)
{
    size_t n = std::strlen(s);
    return n > static_cast<size_t>(name_max) ? name_max : static_cast<int>(n);
}

// Writes a source record, its faces and its edges in the order in which source_read takes them.
// The face count goes out before the faces, so nfaces has to agree with the length of the chain;
// facerec_append keeps the two in step.
void source_write(const zfoldsource* s, const zfeatures& ft)
{
    uint8_t* p = unit(ft.names ? 11 : 10);
    if (!p) return;
    ws_put16(p, s->word1);
    ws_put16(p + 2, s->word2);
    ws_put32(p + 4, static_cast<uint32_t>(s->nfaces));
    ws_put16(p + 8, static_cast<uint32_t>(s->nedges));
    if (ft.names) {
        int n = name_length(s->name);
        p[10] = static_cast<uint8_t>(n);
        put_text(s->name, n);
    }
    for (const zfacerec* f = s->faces; f && ok(); f = f->next) {
        // The fixed record of a face has 58 bytes: three counts in 12, the link block in 32, three
        // reals in 12 and the face number in 2.
        p = unit(58);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(f->npoints));
        ws_put32(p + 4, static_cast<uint32_t>(f->nindex));
        ws_put32(p + 8, static_cast<uint32_t>(f->npolys));
        uint8_t* q = linkblock_write(p + 12, f->link);
        for (int i = 0; i < 3; i++) ws_put_real(q + 4 * i, f->values[i]);
        ws_put16(q + 12, f->face_number);
        // One byte after the fixed record says whether the point pairs
        // follow the points: nothing else in the record tells a reader.
        p = unit(1);
        if (!p) return;
        p[0] = f->pairs ? 1 : 0;
        for (int i = 0; i < f->npoints && ok(); i++) {
            uint8_t* r = unit(12);
            if (!r) return;
            ws_put_real(r, f->points[i].x);
            ws_put_real(r + 4, f->points[i].y);
            ws_put_real(r + 8, f->points[i].z);
        }
        for (int i = 0; f->pairs && i < f->npoints && ok(); i++) {
            uint8_t* r = unit(8);
            if (!r) return;
            ws_put_real(r, f->pairs[2 * i]);
            ws_put_real(r + 4, f->pairs[2 * i + 1]);
        }
        for (int i = 0; i < f->nindex && ok(); i++) {
            uint8_t* r = unit(4);
            if (r) ws_put32(r, f->index[i]);
        }
        // There is one entry more than there are polygons. The entries are starts in the index
        // list and the last one is its end, as in the one-polygon faces of source_read_old with 0
        // and 3. Without a table the index count is written in its place, so a reader still finds
        // npolys + 1 entries.
        for (int i = 0; i <= f->npolys && ok(); i++) {
            uint8_t* r = unit(4);
            if (r) ws_put32(r, f->polys ? f->polys[i] : static_cast<uint32_t>(f->nindex));
        }
    }
    for (int e = 0; e < s->nedges && ok(); e++) {
        p = unit(22);
        if (!p) return;
        ws_put16(p, s->edges[e].code);
        for (int i = 0; i < 5; i++) ws_put_real(p + 2 + 4 * i, s->edges[e].v[i]);
    }
}

// Writes 9 bytes and then the name. For the second kind of layer the integer argument carries the
// bits of a float, which are copied back into one so that the value goes out through ws_put_real
// like the other reals. layer_read needs the same choice of kind to undo it.
void layer_write(float value, uint32_t count_or_bits, bool second, const char* name)
{
    uint8_t* p = unit(9);
    if (!p) return;
    ws_put_real(p, value);
    if (second) {
        float v2;
        std::memcpy(&v2, &count_or_bits, 4);
        ws_put_real(p + 4, v2);
    } else {
        ws_put32(p + 4, count_or_bits);
    }
    int n = name_length(name);
    p[8] = static_cast<uint8_t>(n);
    put_text(name, n);
}

// The third count adds one layer at most, whatever its value: counts of 2, 1 and 5 make 2 + 1 + 1
// = 4 layers. The second table, layers_b, has counts[1] entries. Writer and reader both use this
// sum, and the layers array must hold that many.
int layer_count(const zdesignstore* st) { return st->counts[0] + st->counts[1] + (st->counts[2] ? 1 : 0); }

// Writes one design: a fixed record, three names, the layer counts, the two layer tables and the
// folds. design_read depends on this order, because the lengths and counts in the earlier units
// tell it how many of the later ones to take.
void design_write(zdoc_tag* doc, zfolddesign* d, const std::vector<zfoldsource*>& sources, const zfeatures& ft)
{
    (void)doc;
    // A design without a store is written as if it had one full of zeros: no source, no layers and
    // empty names. The record keeps its size, so the reader needs no special case.
    zdesignstore empty{};
    const zdesignstore* st = d->store ? d->store : &empty;
    const bool sourced = st->source != nullptr;
    const int nfaces = chain_length_faces(d->faces);
    const int nfolds = chain_length_folds(d->folds);
    // 141 bytes are the caliper in 4, the flag byte, two counts, base index and number in 9, the
    // frame in 48, two link blocks in 64, three reals in 12, one byte and three name lengths. The
    // full form adds 5 for the second thickness and its flag.
    uint8_t* p = unit(ft.full ? 146 : 141);
    if (!p) return;
    ws_put_real(p, d->caliper);
    p += 4;
    if (ft.full) {
        ws_put_real(p, d->liner_caliper);
        p[4] = st->flag;
        p += 5;
    }
    p[0] = st->byte2;
    // Only a design without a source names a base face. The reader uses this number to choose what
    // the frame belongs to: above 0 it is the frame of that face, at 0 it is that of the design.
    // The frame written below follows the same rule.
    int base_index = !sourced && d->base_face_number > 0 ? d->base_face_number : 0;
    ws_put16(p + 1, static_cast<uint32_t>(base_index));
    ws_put16(p + 3, static_cast<uint32_t>(nfaces));
    ws_put16(p + 5, static_cast<uint32_t>(nfolds));
    int number = sourced ? source_number(sources, st->source) : design_base_number(d);
    ws_put16(p + 7, static_cast<uint32_t>(number));
    const ztransform3d& frame = !sourced && base_index > 0 && d->base_face ? d->base_face->frame : d->frame;
    p = frame_write(p + 9, frame);
    p = linkblock_write(p, st->link1);
    ws_put_real(p, st->r1);
    p = linkblock_write(p + 4, st->link2);
    ws_put_real(p, st->r2);
    ws_put_real(p + 4, st->r3);
    p[8] = st->byte3;
    int lengths[3];
    for (int i = 0; i < 3; i++) {
        lengths[i] = name_length(st->names[i]);
        p[9 + i] = static_cast<uint8_t>(lengths[i]);
    }
    for (int i = 0; i < 3; i++) put_text(st->names[i], lengths[i]);
    // The second unit of the design: the seven count bytes as they stand in memory, then three
    // reals, 19 bytes in all. The layers follow it because the reader sizes its tables from these
    // counts.
    p = unit(19);
    if (!p) return;
    std::memcpy(p, st->counts, 7);
    for (int i = 0; i < 3; i++) ws_put_real(p + 7 + 4 * i, st->build[i]);
    for (int i = 0; i < layer_count(st) && ok(); i++)
        layer_write(st->layers[i].value, st->layers[i].count, false, st->layers[i].name);
    for (int i = 0; i < st->counts[1] && ok(); i++) {
        // The float travels through the integer parameter of layer_write bit by bit. A plain
        // conversion would drop its fraction.
        uint32_t bits;
        std::memcpy(&bits, &st->layers_b[i].value2, 4);
        layer_write(st->layers_b[i].value, bits, true, st->layers_b[i].name);
    }
    for (const zfold* f = d->folds; f && ok(); f = f->next) {
        // A fold takes 28 bytes: four coordinates and the angle in 20, two single bytes, two face
        // numbers and the order. The faces themselves are not written; the reader makes as many as
        // the count says and the folds refer to them by number.
        p = unit(28);
        if (!p) return;
        ws_put_real(p, f->end1.x);
        ws_put_real(p + 4, f->end1.y);
        ws_put_real(p + 8, f->end2.x);
        ws_put_real(p + 12, f->end2.y);
        ws_put_real(p + 16, f->bend_angle);
        p[20] = static_cast<uint8_t>(f->fold_kind);
        p[21] = f->reversed;
        ws_put16(p + 22, static_cast<uint32_t>(folddesign_face_index(d, f->face1)));
        ws_put16(p + 24, static_cast<uint32_t>(folddesign_face_index(d, f->face2)));
        ws_put16(p + 26, static_cast<uint32_t>(f->order));
    }
}

}  // namespace

// The records take the form that a reader gives the file's writer version:
// a save in mode 5 carries the older writer version 10012, which a reader
// takes as a writer without the header counts, source names, sub-version and
// second thickness, so the part is written without them (4-byte header,
// 10-byte sources, 141-byte designs, no base records or view). The full form
// under that header word would be read with every record shifted.
void fold_model_write(zdoc_tag* doc, zwsfile* ws, zplacedlist* list)
{
    zfoldmodel* model = doc->fold;
    const zfeatures ft = features_of(ws->save_mode >= 1 && ws->save_mode <= 5 ? WS_VERSION_OLD : WS_VERSION_CURRENT);
    const std::vector<zfoldsource*> sources = written_sources(model);
    // Pairs are kept only when both of their designs are written, and they are renumbered on the
    // way out. With designs 1 and 3 of three written, the pair 1, 3 is stored as 1, 2, while the
    // pair 1, 2 is dropped because it would refer to nothing.
    std::vector<zwspairrec*> pairs;
    for (zwspairrec* r = model->pairs; r; r = r->next)
        if (design_stored_number(foldmodel_design_at(doc, r->first)) > 0 && design_stored_number(foldmodel_design_at(doc, r->second)) > 0 &&
            r->first > 0 && r->second > 0)
            pairs.push_back(r);
    // The base count in the header must match the records written further down, so both places
    // leave the bases out in mode 2.
    int nbases = 0;
    if (sel.mode != 2)
        for (zfoldbase* b = model->bases; b; b = b->next) nbases++;
    part_begin(list, WSPART_FOLD4);
    // The header has 4 bytes for the source and pair counts, 6 more for the design and base
    // counts, and 2 more for the sub-version. fold_model_restore takes the same three sizes.
    uint8_t* p = unit(ft.full ? 12 : ft.counts ? 10 : 4);
    if (!p) return;
    ws_put16(p, static_cast<uint32_t>(sources.size()));
    ws_put16(p + 2, static_cast<uint32_t>(pairs.size()));
    if (ft.counts) {
        ws_put32(p + 4, static_cast<uint32_t>(sel.written.size()));
        ws_put16(p + 8, static_cast<uint32_t>(nbases));
    }
    // The sub-version of the part. The reader turns down a value above 1, so a layout it does not
    // know has to raise this number.
    if (ft.full) ws_put16(p + 10, 1);
    for (const zfoldsource* s : sources) source_write(s, ft);
    for (const zwspairrec* r : pairs) {
        p = unit(4);
        if (!p) return;
        ws_put16(p, static_cast<uint32_t>(design_stored_number(foldmodel_design_at(doc, r->first))));
        ws_put16(p + 2, static_cast<uint32_t>(design_stored_number(foldmodel_design_at(doc, r->second))));
    }
    for (zfolddesign* d : sel.written) design_write(doc, d, sources, ft);
    if (ft.counts) {
        for (const zfoldbase* b = sel.mode == 2 ? nullptr : model->bases; b && ok(); b = b->next) {
            // A base record holds 14 reals in 56 bytes, a word and 8 raw bytes, which makes 66.
            // Its name and placement are not here: they go into the positions part under tags 100
            // and 106.
            p = unit(66);
            if (!p) return;
            for (int i = 0; i < 14; i++) ws_put_real(p + 4 * i, b->v[i]);
            ws_put16(p + 56, b->word);
            std::memcpy(p + 58, b->bytes, 8);
        }
        // The six view values follow whenever the header has counts, even when no base was
        // written, and the reader takes them on the same condition.
        p = unit(24);
        if (!p) return;
        for (int i = 0; i < 6; i++) ws_put_real(p + 4 * i, model->view[i]);
    }
    // The end mark is set only after a write without errors, so a part that was broken off is not
    // closed as if it were complete.
    if (ok()) part_mark(list, WSPART_FOLD4, 1);
}

namespace {

// One tagged record of the positions part: a head unit and a body unit.
uint8_t* tagged(int tag, int length)
{
    // Head and body are separate units, so the body may begin in the next block. The length has
    // one byte, which limits a body to 255 bytes. For a length of 0 the head pointer is returned,
    // so that null still means only failure.
    uint8_t* h = unit(2);
    if (!h) return nullptr;
    h[0] = static_cast<uint8_t>(tag);
    h[1] = static_cast<uint8_t>(length);
    return length > 0 ? unit(length) : h;
}

void line_record(int tag, const zitem* line)
{
    uint8_t* p = tagged(tag, 16);
    if (!p) return;
    const zlineitem* l = item_as_line(line);
    ws_put_real(p, l->seg.start.x);
    ws_put_real(p + 4, l->seg.start.y);
    ws_put_real(p + 8, l->seg.end.x);
    ws_put_real(p + 12, l->seg.end.y);
}

// Writes one stored position entry under the number its design has in this file. Entries of
// designs that are not written are dropped, and so are tags not listed here. The length is settled
// first because the head goes out before the body.
void posrec_write(zdoc_tag* doc, const zwsfoldrec& r)
{
    int design = design_stored_number(foldmodel_design_at(doc, r.design));
    if (design == 0 || r.design < 1) return;
    int length = 0;
    switch (r.tag) {
    // The lengths are sums of the fields filled in below: 4 for the design, 2 for the index and 4
    // for one real make 10 for tag 101, while tag 109 has 4 + 2 + 2 + 16 = 24.
    // fold_positions_restore asks for the same minimum sizes.
    case 101: length = 10; break;
    case 112: length = 22; break;
    case 102: length = 4; break;
    case 107: case 119: length = 10; break;
    case 115: length = 14; break;
    case 109: case 110: length = 24; break;
    default: return;
    }
    uint8_t* p = tagged(r.tag, length);
    if (!p) return;
    ws_put32(p, static_cast<uint32_t>(design));
    switch (r.tag) {
    case 101:
        ws_put16(p + 4, r.index);
        // An entry without a value is stored as a flat fold. The reader marks what it reads as
        // having a value, so after a restore the half turn is an explicit one.
        ws_put_real(p + 6, r.has_value ? r.v[0] : flat_angle);
        break;
    case 112:
        ws_put16(p + 4, r.index);
        for (int i = 0; i < 4; i++) ws_put_real(p + 6 + 4 * i, r.v[i]);
        break;
    case 107: case 119:
        ws_put16(p + 4, r.index);
        ws_put_real(p + 6, r.v[0]);
        break;
    case 115:
        ws_put16(p + 4, r.index);
        ws_put_real(p + 6, r.v[0]);
        ws_put_real(p + 10, r.v[1]);
        break;
    case 109: case 110:
        ws_put16(p + 4, r.index);
        ws_put16(p + 6, r.word);
        for (int i = 0; i < 4; i++) ws_put_real(p + 8 + 4 * i, r.v[i]);
        break;
    default: break;
    }
}

// Writes the positions part as a run of tagged records. Most name their owner by number, but three
// kinds rest on order alone: tag 100 goes to the bases in turn, 104 belongs to the last 103, and
// 117 to the last 116. Moving a block must not part these.
void fold_positions_write(zdoc_tag* doc, zplacedlist* list)
{
    zfoldmodel* model = doc->fold;
    part_begin(list, WSPART_FOLD_POS);
    if (sel.mode != 2)
        for (const zfoldbase* b = model->bases; b && ok(); b = b->next) {
            // A base with an empty name still gets a record, of length 0. The reader hands the
            // names to the bases one after another, so a record left out would give the later
            // names to the wrong bases.
            int n = name_length(b->name);
            uint8_t* p = tagged(100, n);
            if (p && n > 0) std::memcpy(p, b->name, static_cast<size_t>(n));
        }
    // Writes the entries with one of the given tags in their list order. One call with two tags
    // keeps them mixed as they are stored; separate calls group them by tag, as for 107, 119 and
    // 115.
    auto list_tags = [&](const zwsfoldrec* recs, int count, std::initializer_list<int> tags) {
        for (int i = 0; i < count && ok(); i++)
            for (int t : tags)
                if (recs[i].tag == t) posrec_write(doc, recs[i]);
    };
    list_tags(model->pos1, model->npos1, {101, 112});
    list_tags(model->pos1, model->npos1, {102});
    for (zfolddesign* d : sel.written) {
        // Only a value beyond the range of 16 signed bits gets a record. For other designs the
        // field is left as it is on reading, which is 0 in a new store.
        if (!d->store || d->store->value105 <= 32767) continue;
        uint8_t* p = tagged(105, 8);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
        ws_put32(p + 4, d->store->value105);
    }
    for (zfolddesign* d : sel.written) {
        if (!d->store || !d->store->has116) continue;
        uint8_t* p = tagged(116, 8);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
        ws_put32(p + 4, d->store->value116);
        // The outline lines must come straight after their 116 record, since they carry no design
        // number and the reader adds them to the design that was selected last.
        for (const zitem* l = d->outline; l && ok(); l = l->link) line_record(117, l);
    }
    for (zfolddesign* d : sel.written) {
        // The test is put as not greater than, so a NaN is passed over as well as a small value.
        if (!d->store || !(d->store->real108 > 0.005f)) continue;
        uint8_t* p = tagged(108, 8);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
        ws_put_real(p + 4, d->store->real108);
    }
    for (zfolddesign* d : sel.written) {
        if (!d->store || !d->store->flag114 || d->store->source) continue;
        uint8_t* p = tagged(114, 4);
        if (p) ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
    }
    // Glue areas are written only when their design is. A skipped area also skips its outline,
    // whose lines would otherwise be added to the area written before it.
    for (int i = 0; i < model->nglue && ok(); i++) {
        const zgluearea* g = model->glue[i];
        const int design = design_stored_number(g->design);
        if (design == 0) continue;
        // The line count is stored in the record for readers that want it; fold_positions_restore
        // goes by the 104 records that follow instead.
        int nlines = 0;
        for (const zitem* l = g->outline; l; l = l->link) nlines++;
        // The length is bounded by the array, so a name that fills it without a terminator is not
        // read past its end.
        const int n = static_cast<int>(strnlen(g->name, sizeof g->name));
        uint8_t* p = tagged(103, 32 + n);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design));
        ws_put16(p + 4, static_cast<uint32_t>(folddesign_face_index(g->design, g->face)));
        ws_put16(p + 6, static_cast<uint32_t>(g->kind));
        ws_put16(p + 8, static_cast<uint32_t>(g->state));
        ws_put16(p + 10, static_cast<uint32_t>(g->side));
        ws_put16(p + 12, g->stored_word);
        ws_put32(p + 14, g->stored_value);
        ws_put_real(p + 18, g->interior_point.x);
        ws_put_real(p + 22, g->interior_point.y);
        ws_put_real(p + 26, g->stored_real);
        ws_put16(p + 30, static_cast<uint32_t>(nlines));
        std::memcpy(p + 32, g->name, static_cast<size_t>(n));
        for (const zitem* l = g->outline; l && ok(); l = l->link) line_record(104, l);
    }
    list_tags(model->pos1, model->npos1, {107});
    list_tags(model->pos1, model->npos1, {119});
    list_tags(model->pos1, model->npos1, {115});
    for (zfolddesign* d : sel.written) {
        if (!d->store || d->store->word111 == 0) continue;
        uint8_t* p = tagged(111, 6);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
        ws_put16(p + 4, d->store->word111);
    }
    for (zfolddesign* d : sel.written) {
        const zdesignstore* st = d->store;
        // Four zero values are what a new store holds anyway, so such a design needs no record.
        if (!st || (st->w113[0] == 0 && st->w113[1] == 0 && st->w113[2] == 0 && st->r113 == 0.0f)) continue;
        uint8_t* p = tagged(113, 14);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(design_stored_number(d)));
        for (int i = 0; i < 3; i++) ws_put16(p + 4 + 2 * i, st->w113[i]);
        ws_put_real(p + 10, st->r113);
    }
    if (sel.mode != 2) {
        // The count runs over the bases without a placement too, so the number is the base's place
        // in the chain. If only the third base is placed, its record says 3.
        int n = 0;
        for (const zfoldbase* b = model->bases; b && ok(); b = b->next) {
            n++;
            if (!b->placed) continue;
            uint8_t* p = tagged(106, 14);
            if (!p) return;
            ws_put16(p, static_cast<uint32_t>(n));
            for (int i = 0; i < 3; i++) ws_put_real(p + 2 + 4 * i, b->place[i]);
        }
    }
    list_tags(model->pos2, model->npos2, {109});
    list_tags(model->pos2, model->npos2, {110});
    const std::vector<zfoldsource*> sources = written_sources(model);
    // Frame and name of a source share one record. A source without a name gets none, so its frame
    // is not stored here either, but it still uses up its number because the index runs over the
    // whole list.
    for (size_t i = 0; i < sources.size() && ok(); i++) {
        const int n = name_length(sources[i]->name);
        if (n == 0) continue;
        uint8_t* p = tagged(118, source_frame_body + n);
        if (!p) return;
        ws_put32(p, static_cast<uint32_t>(i + 1));
        frame_write(p + 4, sources[i]->frame);
        std::memcpy(p + source_frame_body, sources[i]->name, static_cast<size_t>(n));
    }
    if (ok()) part_mark(list, WSPART_FOLD_POS, 1);
}

// Each point set has a 10-byte head with source number, face number and point count, followed by
// 12 bytes a point. The face number is the place in the source's chain, counted over faces without
// a set as well: if only the fourth face has one, it is written as 4.
void facepoints_write(zdoc_tag* doc, zplacedlist* list)
{
    const std::vector<zfoldsource*> sources = written_sources(doc->fold);
    part_begin(list, WSPART_FOLD_POINTS);
    for (size_t i = 0; i < sources.size() && ok(); i++) {
        uint32_t j = 0;
        for (const zfacerec* f = sources[i]->faces; f && ok(); f = f->next) {
            j++;
            if (f->nset <= 0) continue;
            uint8_t* p = unit(10);
            if (!p) return;
            ws_put16(p, static_cast<uint32_t>(i + 1));
            ws_put32(p + 2, j);
            ws_put32(p + 6, static_cast<uint32_t>(f->nset));
            for (int k = 0; k < f->nset && ok(); k++) {
                uint8_t* r = unit(12);
                if (!r) return;
                ws_put_real(r, f->set[k].x);
                ws_put_real(r + 4, f->set[k].y);
                ws_put_real(r + 8, f->set[k].z);
            }
        }
    }
    if (ok()) part_mark(list, WSPART_FOLD_POINTS, 1);
}

// The stored number of the design at a 1-based place of the chain; 0 for
// none or a design not written.
int stored_design(zdoc_tag* doc, int place)
{
    return place > 0 ? design_stored_number(foldmodel_design_at(doc, place)) : 0;
}

bool link_written(const zlinkeddesign* l) { return l->nmembers > 1; }

// Writes 8 bytes and then 0, 2 or 4 further reals. A member whose design is not written stays in
// place with number 0, because dropping it would break the member count already written with the
// node.
void linked_member_write(zdoc_tag* doc, const zlinkedmember& m, int extra)
{
    uint8_t* p = unit(8 + 4 * extra);
    if (!p) return;
    ws_put16(p, static_cast<uint32_t>(stored_design(doc, m.design)));
    ws_put16(p + 2, m.code);
    ws_put_real(p + 4, m.value);
    for (int i = 0; i < extra; i++) ws_put_real(p + 8 + 4 * i, m.extra[i]);
}

// The plain node has 8 bytes with a zero word in the place of the second count, the extended one
// 10 with three counts. Where a count has no array behind it, zero members or points are written,
// so the number of units still agrees with the counts.
void linked_node_write(zdoc_tag* doc, const zlinkednode& n, bool extended, bool second)
{
    uint8_t* p = unit(extended ? 10 : 8);
    if (!p) return;
    ws_put16(p, n.nmembers);
    if (extended) {
        ws_put16(p + 2, n.nmembers2);
        ws_put16(p + 4, n.npoints);
        ws_put_real(p + 6, n.value);
    } else {
        ws_put16(p + 2, 0);
        ws_put_real(p + 4, n.value);
    }
    static const zlinkedmember none{};
    for (int i = 0; i < n.nmembers && ok(); i++) linked_member_write(doc, n.members ? n.members[i] : none, second ? 2 : 0);
    if (!extended) return;
    for (int i = 0; i < n.nmembers2 && ok(); i++) linked_member_write(doc, n.members2 ? n.members2[i] : none, second ? 4 : 0);
    for (int i = 0; i < n.npoints && ok(); i++) {
        static const zlinkedpoint nopoint{};
        const zlinkedpoint& q = n.points ? n.points[i] : nopoint;
        // A point takes 2 bytes for its design number, 48 for twelve reals and 1 for the flag.
        p = unit(51);
        if (!p) return;
        ws_put16(p, static_cast<uint32_t>(stored_design(doc, q.design)));
        for (int k = 0; k < 12; k++) ws_put_real(p + 2 + 4 * k, q.v[k]);
        p[50] = q.flag;
    }
}

// File part 27, or 29 for the extended node records: the linked designs of more
// than one member. As for the fold model, a save in mode 5 (writer version
// 10012) leaves out the form word that its readers do not expect.
void fold_links_write(zdoc_tag* doc, zwsfile* ws, zplacedlist* list)
{
    zfoldmodel* model = doc->fold;
    const zfeatures ft = features_of(ws->save_mode >= 1 && ws->save_mode <= 5 ? WS_VERSION_OLD : WS_VERSION_CURRENT);
    const bool extended = model->link_extended != 0;
    // The second form adds two reals to the members and four to the second set of members. It
    // needs the form word in the header to be recognised, so an older writer version leaves out
    // the word and the extra reals together.
    const bool second = ft.full && model->link_form == 2;
    const int kind = extended ? WSPART_FOLD_LINKS2 : WSPART_FOLD_LINKS;
    part_begin(list, kind);
    // The count is taken in advance with the same test as the writing loop, since linked designs
    // of one member or none are passed over in both.
    int n = 0;
    for (const zlinkeddesign* l = model->linked; l; l = l->next)
        if (link_written(l)) n++;
    uint8_t* p = unit(ft.full ? 4 : 2);
    if (!p) return;
    ws_put16(p, static_cast<uint32_t>(n));
    if (ft.full) ws_put16(p + 2, second ? 2 : 1);
    for (const zlinkeddesign* l = model->linked; l && ok(); l = l->next) {
        if (!link_written(l)) continue;
        const int length = name_length(l->name);
        p = unit(12);
        if (!p) return;
        ws_put16(p, l->nmembers);
        ws_put16(p + 2, l->nnodes[0]);
        ws_put16(p + 4, l->nnodes[1]);
        ws_put_real(p + 6, l->value);
        ws_put16(p + 10, static_cast<uint32_t>(length));
        put_text(l->name, length);
        // Codes, texts and nodes a record lacks are written as zeros.
        if (l->nmembers > 0 && (p = unit(l->nmembers))) {
            if (l->codes) std::memcpy(p, l->codes, l->nmembers);
            else std::memset(p, 0, l->nmembers);
        }
        for (int i = 0; i < l->nmembers && ok(); i++) {
            const int t = l->texts ? name_length(l->texts[i]) : 0;
            if ((p = unit(1))) p[0] = static_cast<uint8_t>(t);
            if (t > 0) put_text(l->texts[i], t);
        }
        for (int c = 0; c < 2; c++)
            for (int i = 0; i < l->nnodes[c] && ok(); i++) {
                static const zlinkednode none{};
                linked_node_write(doc, l->nodes[c] ? l->nodes[c][i] : none, extended, second);
            }
    }
    if (ok()) part_mark(list, kind, 1);
}

// Tells whether a part of linked designs is due: not from mode 2 upwards, and otherwise when one
// of them has more than one member. fold_save_part_kinds and fold_parts_write both ask here, so
// the list of parts agrees with what is written.
bool links_kept(const zfoldmodel* model)
{
    if (sel.mode >= 2) return false;
    for (const zlinkeddesign* l = model->linked; l; l = l->next)
        if (link_written(l)) return true;
    return false;
}

// ---- Reading units

struct zpartreader {
    int file;
    // File position just after the part. A unit may end exactly on it but not beyond.
    int32_t end;
    // Stays set once a unit was missing or a count was impossible. From then on take gives null,
    // so a caller may read a few texts in a row and test only at the end.
    bool damaged;
};

void reader_begin(zpartreader* r, zwsfile* ws, int kind)
{
    r->file = ws->file;
    r->end = ws->parts.end[kind];
    r->damaged = false;
    wscursor_seek(ws->file, ws->parts.first[kind]);
}

// The next unit of n bytes, in the next block when it would cross this one;
// null (damaged) past the part's end.
const uint8_t* take(zpartreader* r, int n)
{
    // The readers copy what they need out of a unit before they take the next one, and new code
    // should do the same instead of keeping the pointer.
    if (r->damaged || !msgcode_ok()) return nullptr;
    zwscursor* c = wscursor();
    // The counterpart of the writer's block rule. With 5 bytes left in a block, a unit of 12
    // starts at the next block and the 5 are passed over. This works only if the reader asks for
    // the same unit sizes as the writer, so two units may not be joined into one.
    if (c->index + n > WS_BLOCK) wscursor_next_block();
    if (c->pos + n > r->end) {
        r->damaged = true;
        return nullptr;
    }
    const uint8_t* p = wscursor_peek(n);
    if (!p) {
        r->damaged = true;
        return nullptr;
    }
    wscursor_advance(n);
    return p;
}

// Whether a unit of n bytes still starts before the part's end.
bool more(const zpartreader* r, int n)
{
    // Works out where the next unit would start without moving the cursor. Remaining bytes of a
    // block that are too few for the unit do not count, otherwise a part ending there would seem
    // to have one more record.
    const zwscursor* c = wscursor();
    const int32_t pos = c->index + n > WS_BLOCK ? (c->block + 1) * WS_BLOCK : c->pos;
    return pos < r->end && !r->damaged;
}

// Whether count units of size bytes can still lie in the part (each block
// loses at most size - 1 bytes to units that would cross it).
bool fits(const zpartreader* r, uint64_t count, int size)
{
    // A rough bound made before memory is sized from a count; it leans to the generous side, and
    // take still tests each unit against the exact end. The limit on the count comes first and
    // keeps the products below well within 64 bits.
    if (count > count_max) return false;
    const int64_t left = static_cast<int64_t>(r->end) - wscursor()->pos;
    const int64_t per_block = WS_BLOCK / size;
    const int64_t blocks = per_block > 0 ? static_cast<int64_t>(count) / per_block : 0;
    return static_cast<int64_t>(count) * size <= left + blocks * (size - 1) + size;
}

// The buffer must have room for n + 1 bytes. On failure it holds an empty text and the reader is
// marked damaged, which the caller sees from that flag or from the next take.
void take_text(zpartreader* r, int n, char* out)
{
    out[0] = '\0';
    if (n <= 0) return;
    const uint8_t* p = take(r, n);
    if (!p) return;
    std::memcpy(out, p, static_cast<size_t>(n));
    out[n] = '\0';
}

const uint8_t* get_frame(const uint8_t* p, ztransform3d* m)
{
    float* f = &m->X.x;
    static const int order[12] = {0, 3, 6, 1, 4, 7, 2, 5, 8, 9, 10, 11};
    for (int i = 0; i < 12; i++) f[order[i]] = ws_get_real(p + 4 * i);
    return p + 48;
}

const uint8_t* get_link(const uint8_t* p, zlinkblock* b)
{
    for (int i = 0; i < 4; i++) b->v[i] = ws_get_real(p + 4 * i);
    b->w[1] = ws_get32(p + 16);
    b->w[0] = ws_get32(p + 20);
    b->w[2] = ws_get32(p + 24);
    b->w[3] = ws_get32(p + 28);
    return p + 32;
}

// Fills a face that is already linked into its source. If reading breaks off halfway, the arrays
// made so far are therefore still reached and freed by foldmodel_stored_release.
bool face_read(zpartreader* r, zfacerec* f)
{
    const uint8_t* p = take(r, 58);
    if (!p) return false;
    const uint32_t n = ws_get32(p), k = ws_get32(p + 4), m = ws_get32(p + 8);
    const uint8_t* q = get_link(p + 12, &f->link);
    for (int i = 0; i < 3; i++) f->values[i] = ws_get_real(q + 4 * i);
    f->face_number = ws_get16(q + 12);
    p = take(r, 1);
    if (!p) return false;
    const bool pairs = p[0] != 0;
    // The single tests hold each count against the same remaining bytes, so the last one adds them
    // up as 4-byte items. The sums are made in 64 bits: with m at 4,294,967,295, m + 1 in 32 bits
    // would wrap to 0 and pass.
    if (!fits(r, n, 12) || !fits(r, k, 4) || !fits(r, uint64_t{m} + 1, 4) ||
        !fits(r, uint64_t{n} * (pairs ? 2 : 1) + k + m + 1, 4)) {
        r->damaged = true;
        return false;
    }
    f->npoints = static_cast<int32_t>(n);
    f->nindex = static_cast<int32_t>(k);
    f->npolys = static_cast<int32_t>(m);
    // One element more than needed is asked for, so a count of 0 still gives an array. For the
    // pairs this matters: source_write takes null as no pairs, and a face with the flag set but no
    // points keeps its flag through a save.
    f->points = static_cast<zcoord3*>(std::calloc(n + 1, sizeof(zcoord3)));
    f->pairs = pairs ? static_cast<float*>(std::calloc(2 * n + 1, sizeof(float))) : nullptr;
    f->index = static_cast<uint32_t*>(std::calloc(k + 1, sizeof(uint32_t)));
    f->polys = static_cast<uint32_t*>(std::calloc(m + 1, sizeof(uint32_t)));
    for (uint32_t i = 0; i < n; i++) {
        if (!(p = take(r, 12))) return false;
        f->points[i] = {ws_get_real(p), ws_get_real(p + 4), ws_get_real(p + 8)};
    }
    for (uint32_t i = 0; pairs && i < n; i++) {
        if (!(p = take(r, 8))) return false;
        f->pairs[2 * i] = ws_get_real(p);
        f->pairs[2 * i + 1] = ws_get_real(p + 4);
    }
    for (uint32_t i = 0; i < k; i++) {
        if (!(p = take(r, 4))) return false;
        f->index[i] = ws_get32(p);
    }
    for (uint32_t i = 0; i <= m; i++) {
        if (!(p = take(r, 4))) return false;
        f->polys[i] = ws_get32(p);
    }
    return true;
}

bool source_read(zpartreader* r, zfoldsource* s, const zfeatures& ft)
{
    const uint8_t* p = take(r, ft.names ? 11 : 10);
    if (!p) return false;
    s->word1 = ws_get16(p);
    s->word2 = ws_get16(p + 2);
    // Only a negative stored count is taken modulo 65,536; a positive one
    // stands as it is (beyond the part it is a damaged part).
    const int32_t stored = static_cast<int32_t>(ws_get32(p + 4));
    // For example, a stored -65533 becomes 4,294,901,763, and modulo 65,536 that is 3 faces.
    const uint32_t nfaces = stored < 0 ? static_cast<uint32_t>(stored) % 65536u : static_cast<uint32_t>(stored);
    const uint32_t nedges = ws_get16(p + 8);
    if (ft.names) take_text(r, p[10], s->name);
    // 59 bytes are the least a face can take, its fixed record and the pair flag; an edge has a
    // fixed 22. Both counts are tested before a face is appended.
    if (!fits(r, nfaces, 59) || !fits(r, nedges, 22)) {
        r->damaged = true;
        return false;
    }
    for (uint32_t i = 0; i < nfaces; i++)
        if (!face_read(r, facerec_append(s))) return false;
    s->edges = static_cast<zedgerec*>(std::calloc(nedges + 1, sizeof(zedgerec)));
    s->nedges = static_cast<int32_t>(nedges);
    for (uint32_t e = 0; e < nedges; e++) {
        if (!(p = take(r, 22))) return false;
        s->edges[e].code = ws_get16(p);
        for (int i = 0; i < 5; i++) s->edges[e].v[i] = ws_get_real(p + 2 + 4 * i);
    }
    return true;
}

// A source of the versions before the fourth: one point array shared by
// faces of three point indexes, each face with a record of 26 bytes (two
// words, four values, its face number and four bytes not kept); the first
// version repeats the three points, a word and a byte with every face. Each
// face becomes a face record of its own with its three points.
bool source_read_old(zpartreader* r, zfoldsource* s, const zfeatures& ft, int version)
{
    const uint8_t* p = take(r, ft.names ? 13 : 12);
    if (!p) return false;
    s->word1 = ws_get16(p);
    const uint32_t npoints = ws_get32(p + 2), nfaces = ws_get32(p + 6), nedges = ws_get16(p + 10);
    if (ft.names) take_text(r, p[12], s->name);
    // The first 12 bytes are the three point indexes in either version; the 39 more of the first
    // version are taken with the unit and not used.
    const int face_size = version == 1 ? 51 : 12;
    if (!fits(r, npoints, 12) || !fits(r, nfaces, face_size + 26) || !fits(r, nedges, 22) ||
        !fits(r, uint64_t{npoints} * 12 + uint64_t{nfaces} * (face_size + 26) + uint64_t{nedges} * 22, 1)) {
        r->damaged = true;
        return false;
    }
    std::vector<zcoord3> points(npoints);
    for (uint32_t i = 0; i < npoints; i++) {
        if (!(p = take(r, 12))) return false;
        points[i] = {ws_get_real(p), ws_get_real(p + 4), ws_get_real(p + 8)};
    }
    // The file has the corners of all faces first and their 26-byte records after them, so the
    // corners are kept here until the second loop builds the faces.
    std::vector<uint32_t> corners(uint64_t{nfaces} * 3);
    for (uint32_t i = 0; i < nfaces; i++) {
        if (!(p = take(r, face_size))) return false;
        for (int k = 0; k < 3; k++) {
            corners[3 * i + k] = ws_get32(p + 4 * k);
            // The corners index the point array below, so a number equal to the point count or
            // above it ends the read.
            if (corners[3 * i + k] >= npoints) {
                r->damaged = true;
                return false;
            }
        }
    }
    for (uint32_t i = 0; i < nfaces; i++) {
        if (!(p = take(r, 26))) return false;
        zfacerec* f = facerec_append(s);
        f->link.w[0] = ws_get16(p);
        f->link.w[1] = ws_get16(p + 2);
        for (int k = 0; k < 4; k++) f->link.v[k] = ws_get_real(p + 4 + 4 * k);
        f->face_number = ws_get16(p + 20);
        // The face gets copies of its points, so its indexes start again at 0. Corners 7, 2, 9
        // give those three points, the index list 0, 1, 2 and one polygon that runs from 0 to 3.
        f->npoints = 3;
        f->points = static_cast<zcoord3*>(std::calloc(3, sizeof(zcoord3)));
        for (int k = 0; k < 3; k++) f->points[k] = points[corners[3 * i + k]];
        f->nindex = 3;
        f->index = static_cast<uint32_t*>(std::calloc(3, sizeof(uint32_t)));
        for (int k = 0; k < 3; k++) f->index[k] = static_cast<uint32_t>(k);
        f->npolys = 1;
        f->polys = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
        f->polys[1] = 3;
    }
    s->edges = static_cast<zedgerec*>(std::calloc(nedges + 1, sizeof(zedgerec)));
    s->nedges = static_cast<int32_t>(nedges);
    for (uint32_t e = 0; e < nedges; e++) {
        if (!(p = take(r, 22))) return false;
        s->edges[e].code = ws_get16(p);
        for (int i = 0; i < 5; i++) s->edges[e].v[i] = ws_get_real(p + 2 + 4 * i);
    }
    return true;
}

bool layer_read(zpartreader* r, zboardlayer* layer, bool second)
{
    const uint8_t* p = take(r, 9);
    if (!p) return false;
    layer->value = ws_get_real(p);
    if (second)
        layer->value2 = ws_get_real(p + 4);
    else
        layer->count = ws_get32(p + 4);
    take_text(r, p[8], layer->name);
    return !r->damaged;
}

// The bytes of a folded-design record before its names: the first version
// has neither the source number nor the link blocks, names and layers.
int design_record_size(int version, const zfeatures& ft)
{
    if (version == 1) return ft.full ? 69 : 64;
    return ft.full ? 146 : 141;
}

// Reads one design in the order design_write uses. The design joins the model before its fields
// are read, so a failure leaves a partly filled design in the chain and not a lost one. The
// sources must have been read already, since the number is looked up in their chain.
bool design_read(zpartreader* r, zdoc_tag* doc, const zfeatures& ft, int version)
{
    const uint8_t* p = take(r, design_record_size(version, ft));
    if (!p) return false;
    zfolddesign* d = folddesign_new();
    foldmodel_design_append(doc, d);
    zdesignstore* st = folddesign_store(d);
    d->caliper = ws_get_real(p);
    p += 4;
    if (ft.full) {
        d->liner_caliper = ws_get_real(p);
        st->flag = p[4];
        p += 5;
    } else {
        // Without a stored second thickness, half the caliper is used: 0.5 gives 0.25.
        d->liner_caliper = d->caliper / 2;
    }
    st->byte2 = p[0];
    const int base_index = ws_get16(p + 1);
    const int nfaces = ws_get16(p + 3);
    const int nfolds = ws_get16(p + 5);
    // A design counts its faces and folds in 16 signed bits.
    if (nfaces > INT16_MAX || nfolds > INT16_MAX) {
        r->damaged = true;
        return false;
    }
    int number = 0;
    ztransform3d frame;
    if (version == 1) {
        p = get_frame(p + 7, &frame);
        st->r1 = ws_get_real(p);
        st->byte3 = p[4];
    } else {
        number = ws_get16(p + 7);
        p = get_frame(p + 9, &frame);
        p = get_link(p, &st->link1);
        st->r1 = ws_get_real(p);
        p = get_link(p + 4, &st->link2);
        st->r2 = ws_get_real(p);
        st->r3 = ws_get_real(p + 4);
        st->byte3 = p[8];
        const int lengths[3] = {p[9], p[10], p[11]};
        for (int i = 0; i < 3; i++) take_text(r, lengths[i], st->names[i]);
    }
    // The faces are linked in one pass and kept in a table for the look-ups
    // by number below: a design may count 32767 faces, and walking the chain
    // for every face and every fold would take seconds on a damaged file.
    std::vector<zface*> faces;
    faces.reserve(static_cast<size_t>(nfaces > 0 ? nfaces : 0));
    zface** tail = &d->faces;
    while (*tail) tail = &(*tail)->next;
    for (int i = 0; i < nfaces; i++) {
        zface* f = face_new();
        f->id = i + 1;
        *tail = f;
        tail = &f->next;
        faces.push_back(f);
    }
    // The face of number n as the chain gives it: the first for n of 1 or
    // less, none past the end.
    auto face_at = [&](int n) -> zface* {
        if (n <= 1) return d->faces;
        return n <= static_cast<int>(faces.size()) ? faces[static_cast<size_t>(n - 1)] : nullptr;
    };
    d->nfaces = static_cast<int16_t>(nfaces);
    // With a base face the frame goes to that face and the number is not used. Otherwise the frame
    // is the design's own and the number counts along the sources from 1; 0 or a number past the
    // end leaves the design without a source.
    if (base_index > 0) {
        d->base_face = face_at(base_index);
        d->base_face_number = static_cast<int16_t>(base_index);
        if (d->base_face) d->base_face->frame = frame;
    } else {
        d->frame = frame;
        zfoldsource* s = doc->fold->sources;
        for (int i = 1; s && i < number; i++) s = s->next;
        st->source = number > 0 ? s : nullptr;
    }
    if (version > 1) {
        if (!(p = take(r, 19))) return false;
        std::memcpy(st->counts, p, 7);
        for (int i = 0; i < 3; i++) st->build[i] = ws_get_real(p + 7 + 4 * i);
    }
    // For the first version the counts are still the zeros of the new store, so the layer loops
    // below run zero times and no layers are looked for.
    const int nlayers = layer_count(st);
    st->layers = static_cast<zboardlayer*>(std::calloc(static_cast<size_t>(nlayers) + 1, sizeof(zboardlayer)));
    st->layers_b = static_cast<zboardlayer*>(std::calloc(static_cast<size_t>(st->counts[1]) + 1, sizeof(zboardlayer)));
    for (int i = 0; i < nlayers; i++)
        if (!layer_read(r, &st->layers[i], false)) return false;
    for (int i = 0; i < st->counts[1]; i++)
        if (!layer_read(r, &st->layers_b[i], true)) return false;
    // Fold records carry their order from the third version on.
    const int fold_size = version >= 3 ? 28 : 26;
    if (!fits(r, static_cast<uint64_t>(nfolds), fold_size)) {
        r->damaged = true;
        return false;
    }
    for (int i = 0; i < nfolds; i++) {
        if (!(p = take(r, fold_size))) return false;
        zfold* f = fold_new();
        f->design = d;
        f->end1 = {ws_get_real(p), ws_get_real(p + 4)};
        f->end2 = {ws_get_real(p + 8), ws_get_real(p + 12)};
        f->bend_angle = ws_get_real(p + 16);
        f->fold_kind = p[20];
        f->reversed = p[21];
        f->face1 = face_at(ws_get16(p + 22));
        f->face2 = face_at(ws_get16(p + 24));
        // face_at answers a number of 0 with the first face, but in a fold 0 means no face on that
        // side, so the pointer is cleared again.
        if (ws_get16(p + 22) == 0) f->face1 = nullptr;
        if (ws_get16(p + 24) == 0) f->face2 = nullptr;
        if (fold_size == 28) f->order = static_cast<int16_t>(ws_get16(p + 26));
        fold_append(f, &d->folds);
    }
    d->nfolds = static_cast<int16_t>(nfolds);
    return true;
}

// Reads count members with the given number of extra reals each; writer and reader must agree on
// that number, as it is part of the unit size. Members keep the file's design number, which fits
// the restored chain because the designs were appended in stored order.
bool linked_members_read(zpartreader* r, zlinkedmember** out, int count, int extra)
{
    if (!fits(r, static_cast<uint64_t>(count), 8 + 4 * extra)) {
        r->damaged = true;
        return false;
    }
    *out = static_cast<zlinkedmember*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(zlinkedmember)));
    for (int i = 0; i < count; i++) {
        const uint8_t* p = take(r, 8 + 4 * extra);
        if (!p) return false;
        zlinkedmember& m = (*out)[i];
        m.design = ws_get16(p);
        m.code = ws_get16(p + 2);
        m.value = ws_get_real(p + 4);
        for (int k = 0; k < extra; k++) m.extra[k] = ws_get_real(p + 8 + 4 * k);
    }
    return true;
}

bool linked_node_read(zpartreader* r, zlinkednode* n, bool extended, bool second)
{
    const uint8_t* p = take(r, extended ? 10 : 8);
    if (!p) return false;
    n->nmembers = ws_get16(p);
    if (extended) {
        n->nmembers2 = ws_get16(p + 2);
        n->npoints = ws_get16(p + 4);
        n->value = ws_get_real(p + 6);
    } else {
        n->value = ws_get_real(p + 4);
    }
    if (!linked_members_read(r, &n->members, n->nmembers, second ? 2 : 0)) return false;
    if (!extended) return true;
    if (!linked_members_read(r, &n->members2, n->nmembers2, second ? 4 : 0)) return false;
    if (!fits(r, n->npoints, 51)) {
        r->damaged = true;
        return false;
    }
    n->points = static_cast<zlinkedpoint*>(std::calloc(static_cast<size_t>(n->npoints) + 1, sizeof(zlinkedpoint)));
    for (int i = 0; i < n->npoints; i++) {
        if (!(p = take(r, 51))) return false;
        zlinkedpoint& q = n->points[i];
        q.design = ws_get16(p);
        for (int k = 0; k < 12; k++) q.v[k] = ws_get_real(p + 2 + 4 * k);
        q.flag = p[50];
    }
    return true;
}

bool linked_read(zpartreader* r, zlinkeddesign* l, bool extended, bool second)
{
    const uint8_t* p = take(r, 12);
    if (!p) return false;
    l->nmembers = ws_get16(p);
    const uint16_t nodes[2] = {static_cast<uint16_t>(ws_get16(p + 2)), static_cast<uint16_t>(ws_get16(p + 4))};
    l->value = ws_get_real(p + 6);
    const int length = ws_get16(p + 10);
    // Two bytes is the least a member needs, one for its code and one for the length of its text.
    // Both node counts are tested as one sum, before any of the tables is made.
    if (length > name_max || !fits(r, l->nmembers, 2) || !fits(r, uint64_t{nodes[0]} + nodes[1], extended ? 10 : 8)) {
        r->damaged = true;
        return false;
    }
    take_text(r, length, l->name);
    l->codes = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(l->nmembers) + 1, 1));
    l->texts = static_cast<char(*)[256]>(std::calloc(static_cast<size_t>(l->nmembers) + 1, 256));
    if (l->nmembers > 0) {
        if (!(p = take(r, l->nmembers))) return false;
        std::memcpy(l->codes, p, l->nmembers);
    }
    for (int i = 0; i < l->nmembers; i++) {
        if (!(p = take(r, 1))) return false;
        take_text(r, p[0], l->texts[i]);
    }
    for (int c = 0; c < 2; c++) {
        // The count is stored in the record only after its table exists; until then it stays in
        // the local array, so linkeddesigns_free does not find a count without nodes.
        l->nodes[c] = static_cast<zlinkednode*>(std::calloc(static_cast<size_t>(nodes[c]) + 1, sizeof(zlinkednode)));
        l->nnodes[c] = nodes[c];
        for (int i = 0; i < nodes[c]; i++)
            if (!linked_node_read(r, &l->nodes[c][i], extended, second)) return false;
    }
    return !r->damaged;
}

// Number 0 means no design and is answered here, without a look at the chain.
zfolddesign* design_numbered(zdoc_tag* doc, uint32_t n)
{
    if (n < 1) return nullptr;
    return foldmodel_design_at(doc, static_cast<int>(n));
}

zitem* line_from(const uint8_t* p)
{
    return item_new_line_xy(ws_get_real(p), ws_get_real(p + 4), ws_get_real(p + 8), ws_get_real(p + 12));
}

void line_append(zitem** chain, zitem* line)
{
    while (*chain) chain = &(*chain)->link;
    *chain = line;
}

}  // namespace

// ---- Records

zdesignstore* folddesign_store(zfolddesign* design)
{
    // Made on first use and zeroed, so a field that no record mentions reads as 0 or empty. The
    // design owns the store; designstore_free releases it.
    if (!design->store) design->store = static_cast<zdesignstore*>(std::calloc(1, sizeof(zdesignstore)));
    return design->store;
}

// Frees the layer tables and the store, and clears the caller's pointer. The source is left alone:
// it belongs to the model and several designs may share it.
void designstore_free(zdesignstore** store)
{
    if (!store || !*store) return;
    std::free((*store)->layers);
    std::free((*store)->layers_b);
    std::free(*store);
    *store = nullptr;
}

// Empties what the model holds besides the designs themselves. Design stores point to the sources
// freed here, so fold_model_restore frees the designs first. The pointers and counts are reset,
// which leaves a model that can be filled again.
void foldmodel_stored_release(zfoldmodel* model)
{
    if (!model) return;
    while (zfoldsource* s = model->sources) {
        model->sources = s->next;
        while (zfacerec* f = s->faces) {
            s->faces = f->next;
            std::free(f->points);
            std::free(f->pairs);
            std::free(f->index);
            std::free(f->polys);
            std::free(f->set);
            std::free(f);
        }
        std::free(s->edges);
        std::free(s);
    }
    wspairreclist_free(&model->pairs);
    linkeddesigns_free(model);
    while (zfoldbase* b = model->bases) {
        model->bases = b->next;
        std::free(b);
    }
    std::free(model->pos1);
    std::free(model->pos2);
    model->pos1 = model->pos2 = nullptr;
    model->npos1 = model->cap1 = model->npos2 = model->cap2 = 0;
    for (int i = 0; i < model->nglue; i++) glue_area_free(&model->glue[i]);
    std::free(model->glue);
    model->glue = nullptr;
    model->nglue = model->capglue = 0;
    box3_set_empty(model->view);
}

// Appends at the tail, since designs and records refer to sources by their place in the chain. The
// same holds for the faces of a source.
zfoldsource* foldsource_append(zfoldmodel* model)
{
    zfoldsource* s = static_cast<zfoldsource*>(std::calloc(1, sizeof(zfoldsource)));
    zfoldsource** slot = &model->sources;
    while (*slot) slot = &(*slot)->next;
    *slot = s;
    return s;
}

zfacerec* facerec_append(zfoldsource* source)
{
    zfacerec* f = static_cast<zfacerec*>(std::calloc(1, sizeof(zfacerec)));
    zfacerec** slot = &source->faces;
    while (*slot) slot = &(*slot)->next;
    *slot = f;
    source->nfaces++;
    return f;
}

zlinkeddesign* linkeddesign_append(zfoldmodel* model)
{
    zlinkeddesign* l = static_cast<zlinkeddesign*>(std::calloc(1, sizeof(zlinkeddesign)));
    zlinkeddesign** slot = &model->linked;
    while (*slot) slot = &(*slot)->next;
    *slot = l;
    return l;
}

// Frees the chain with the tables under each node and also resets the extended flag and the form,
// which describe how the freed records were laid out. A node table that was not made yet is passed
// over.
void linkeddesigns_free(zfoldmodel* model)
{
    while (zlinkeddesign* l = model->linked) {
        model->linked = l->next;
        for (int c = 0; c < 2; c++) {
            for (int i = 0; l->nodes[c] && i < l->nnodes[c]; i++) {
                std::free(l->nodes[c][i].members);
                std::free(l->nodes[c][i].members2);
                std::free(l->nodes[c][i].points);
            }
            std::free(l->nodes[c]);
        }
        std::free(l->codes);
        std::free(l->texts);
        std::free(l);
    }
    model->link_extended = 0;
    model->link_form = 0;
}

// Returns a zeroed entry at the end of the table. Growth copies the entries to a new array: the
// first call makes room for 100 and the 101st for 200. An entry pointer from an earlier call is
// therefore not valid after the next append.
zwsfoldrec* posrec_append(zwsfoldrec** list, int32_t* count, int32_t* capacity)
{
    if (*count >= *capacity) {
        zwsfoldrec* grown = static_cast<zwsfoldrec*>(std::calloc(static_cast<size_t>(*capacity + grow_step), sizeof(zwsfoldrec)));
        if (*count > 0) std::memcpy(grown, *list, static_cast<size_t>(*count) * sizeof(zwsfoldrec));
        std::free(*list);
        *list = grown;
        *capacity += grow_step;
    }
    zwsfoldrec* r = &(*list)[(*count)++];
    *r = zwsfoldrec{};
    return r;
}

// The table takes over the area; foldmodel_stored_release frees it with the others. Growth moves
// only the pointers, so a caller may go on filling the area it has appended.
void foldmodel_glue_append(zfoldmodel* model, zgluearea* area)
{
    if (model->nglue >= model->capglue) {
        zgluearea** grown = static_cast<zgluearea**>(std::calloc(static_cast<size_t>(model->capglue + grow_step), sizeof(zgluearea*)));
        if (model->nglue > 0) std::memcpy(grown, model->glue, static_cast<size_t>(model->nglue) * sizeof(zgluearea*));
        std::free(model->glue);
        model->glue = grown;
        model->capglue += grow_step;
    }
    model->glue[model->nglue++] = area;
}

int fold_file_features(int version)
{
    const int v = static_cast<uint16_t>(version);
    // Versions from 4000 to 8999 are a group of their own with the fixed result 1, which
    // features_of takes as having everything. By the formula below, 7000 would give 300 and so
    // nothing.
    if (v >= 4000 && v < 9000) return 1;
    return v / 10 - 400;
}

// ---- Save

int facepoints_count(zdoc_tag* doc)
{
    // The count covers the faces with a point set in the sources of the model; at 0 the save has
    // no point set part.
    if (!doc || !doc->fold) return 0;
    int n = 0;
    for (const zfoldsource* s = doc->fold->sources; s; s = s->next)
        for (const zfacerec* f = s->faces; f; f = f->next)
            if (f->nset > 0) n++;
    return n;
}

bool face_numbers_out_of_sequence(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return false;
    for (const zfoldsource* s = doc->fold->sources; s; s = s->next) {
        // The count starts again at 1 for each source, and faces numbered 0 are passed over.
        // Numbers 1, 0, 2 are in sequence; 1, 3 are not, and neither is a source that starts at 2.
        int expect = 1;
        for (const zfacerec* f = s->faces; f; f = f->next) {
            if (f->face_number == 0) continue;
            if (f->face_number != expect) return true;
            expect++;
        }
    }
    return false;
}

bool design_written(const zfolddesign* design)
{
    // A design with neither a source nor faces has nothing to store and is left out even when all
    // designs are asked for.
    const bool has = (design->store && design->store->source) || design->faces;
    return has && (sel.all || design_is_base(design));
}

// First step of a save. It clears the old selection, checks the names, decides whether only bases
// are written and lists the written designs. When a check fails it sets a message code and returns
// with that list empty, and the part writers stop at ok().
void fold_bases_prepare(zdoc_tag* doc, int fold_mode)
{
    sel.mode = fold_mode;
    sel.written.clear();
    sel.npairs = 0;
    if (!doc || !doc->fold) return;
    zfoldmodel* model = doc->fold;
    // Names the file holds by a length byte.
    for (const zfolddesign* d = model->designs; d; d = d->next) {
        const zdesignstore* st = d->store;
        if (!st) continue;
        bool too_long = false;
        for (int i = 0; i < 3; i++) too_long = too_long || std::strlen(st->names[i]) > static_cast<size_t>(name_max);
        for (int i = 0; i < layer_count(st); i++) too_long = too_long || std::strlen(st->layers[i].name) > static_cast<size_t>(name_max);
        for (int i = 0; i < st->counts[1]; i++) too_long = too_long || std::strlen(st->layers_b[i].name) > static_cast<size_t>(name_max);
        if (too_long) {
            msgcode_set("UITBUF");
            return;
        }
    }
    for (const zlinkeddesign* l = model->linked; l; l = l->next) {
        bool too_long = std::strlen(l->name) > static_cast<size_t>(name_max);
        // The bound of 256 keeps the length test inside the text's own array; a result of 256
        // means there was no terminator.
        for (int i = 0; i < l->nmembers; i++) too_long = too_long || strnlen(l->texts[i], 256) > static_cast<size_t>(name_max);
        if (too_long) {
            msgcode_set("UITBUF");
            return;
        }
    }
    for (const zfoldsource* s = model->sources; s; s = s->next)
        if (std::strlen(s->name) > static_cast<size_t>(name_max - source_frame_body)) {
            msgcode_set("UITBUF");
            return;
        }
    int nbases = 0, ndesigns = 0;
    for (const zfolddesign* d = model->designs; d; d = d->next) {
        ndesigns++;
        if (design_is_base(d)) nbases++;
    }
    // In mode 2 with three designs of which one is a base, only that one is written. With no base,
    // or with three, there is nothing to choose between and the designs are written as in the
    // other modes.
    sel.all = fold_mode != 2 || nbases == 0 || nbases == ndesigns;
    if (fold_mode == 2) {
        // Each non-base design whose source is met first is paired with the
        // last base made from that source.
        std::vector<const void*> met;
        for (zfolddesign* d = model->designs; d; d = d->next) {
            if (design_is_base(d)) continue;
            const void* key = design_source_key(d);
            bool seen = false;
            for (const void* k : met) seen = seen || k == key;
            if (seen) continue;
            met.push_back(key);
            zfolddesign* base = nullptr;
            // The search goes on to the end of the chain, so a later base with the same key
            // replaces an earlier one.
            for (zfolddesign* b = model->designs; b; b = b->next)
                if (design_is_base(b) && design_source_key(b) == key) base = b;
            if (!base) continue;
            if (sel.npairs == pairs_max) {
                msgcode_set("UILSPA");
                return;
            }
            sel.pair_design[sel.npairs] = d;
            sel.pair_base[sel.npairs] = base;
            sel.npairs++;
        }
        var_define(doc, "FOLD.NBASES");
        // With five designs of which two are bases, FOLD.NBASES becomes 2 and FOLDA.NBASES 5. With
        // no base both become 5, as then the designs themselves are written.
        var_set_int(doc, "FOLD.NBASES", nbases > 0 ? nbases : ndesigns);
        var_define(doc, "FOLDA.");
        var_define(doc, "FOLDA.NBASES");
        var_set_int(doc, "FOLDA.NBASES", ndesigns);
    }
    // This has to come last, because design_written asks sel.all. The order of the chain is kept
    // and gives the stored numbers.
    for (zfolddesign* d = model->designs; d; d = d->next)
        if (design_written(d)) sel.written.push_back(d);
}

int fold_save_part_kinds(zdoc_tag* doc, int16_t* kinds, bool* format_1100)
{
    *format_1100 = face_numbers_out_of_sequence(doc);
    int n = 0;
    // The kinds are listed in the order and on the conditions that fold_parts_write uses; a change
    // in one needs the same change in the other. The array must have room for four entries.
    kinds[n++] = WSPART_FOLD4;
    if (doc->fold && links_kept(doc->fold)) kinds[n++] = doc->fold->link_extended ? WSPART_FOLD_LINKS2 : WSPART_FOLD_LINKS;
    kinds[n++] = WSPART_FOLD_POS;
    if (facepoints_count(doc) > 0) kinds[n++] = WSPART_FOLD_POINTS;
    return n;
}

void fold_parts_write(zdoc_tag* doc, zwsfile* ws, zplacedlist* list)
{
    if (!doc || !doc->fold) return;
    // The order of the parts is fixed here. ok() is asked between them so that no further part is
    // begun after a failure.
    fold_model_write(doc, ws, list);
    if (ok() && links_kept(doc->fold)) fold_links_write(doc, ws, list);
    if (ok()) fold_positions_write(doc, list);
    if (ok() && facepoints_count(doc) > 0) facepoints_write(doc, list);
}

// ---- Restore

int fold_model_restore(zdoc_tag* doc, zwsfile* ws)
{
    zfoldmodel* model = doc->fold;
    // Designs go before the stored records, because their stores point to sources that the second
    // call frees. A restore thus starts from an empty model, also when the document already had
    // one.
    folddesignlist_free(&model->designs, 0);
    model->ndesigns = 0;
    foldmodel_stored_release(model);
    int kind = 0;
    // Takes the highest kind that has any bytes, so the newest form wins when a file has several.
    // The kinds must be consecutive numbers, as the version is derived from the distance to the
    // first.
    for (int k = WSPART_FOLD4; k >= WSPART_FOLD1 && kind == 0; k--)
        if (ws->parts.end[k] > ws->parts.first[k]) kind = k;
    // With no bytes in any of the parts, a first part that has a start still means an empty fold
    // model and gives 0, while -1 means there is none. Further down, -2 stands for a sub-version
    // not known here and -3 for a damaged part.
    if (kind == 0) return ws->parts.first[WSPART_FOLD1] != 0 ? 0 : -1;
    const int version = kind - WSPART_FOLD1 + 1;
    const zfeatures ft = features_of(ws->version);
    // The first version has no header: no sources, pairs or base records,
    // and its designs run to the part's end.
    const bool counts = ft.counts && version > 1;
    zpartreader r{};
    reader_begin(&r, ws, kind);
    int nsources = 0, npairs = 0;
    uint32_t ndesigns = 0;
    int nbases = 0;
    const uint8_t* p = nullptr;
    if (version > 1) {
        p = take(&r, ft.full ? 12 : ft.counts ? 10 : 4);
        if (!p) return -3;
        nsources = ws_get16(p);
        npairs = ws_get16(p + 2);
        if (ft.counts) {
            ndesigns = ws_get32(p + 4);
            nbases = ws_get16(p + 8);
        }
        if (ft.full && ws_get16(p + 10) > 1) return -2;
    }
    for (int i = 0; i < nsources; i++) {
        zfoldsource* s = foldsource_append(model);
        // Sources must come before the designs, which look them up by number. The fourth version
        // has its own reader; the earlier ones share source_read_old.
        if (!(version == 4 ? source_read(&r, s, ft) : source_read_old(&r, s, ft, version))) return -3;
    }
    for (int i = 0; i < npairs; i++) {
        if (!(p = take(&r, 4))) return -3;
        zwspairrec* pr = wspairrec_new();
        pr->first = ws_get16(p);
        pr->second = ws_get16(p + 2);
        zwspairrec** slot = &model->pairs;
        while (*slot) slot = &(*slot)->next;
        *slot = pr;
    }
    const int design_size = design_record_size(version, ft);
    if (counts && !fits(&r, ndesigns, design_size)) return -3;
    uint32_t read = 0;
    // With a count the loop reads that many designs; without one it goes on while another record
    // would still start before the part's end.
    while (counts ? read < ndesigns : more(&r, design_size)) {
        if (!design_read(&r, doc, ft, version)) return -3;
        read++;
    }
    foldmodel_count_designs(doc);
    if (counts) {
        if (!fits(&r, static_cast<uint64_t>(nbases), 66)) return -3;
        zfoldbase** slot = &model->bases;
        for (int i = 0; i < nbases; i++) {
            if (!(p = take(&r, 66))) return -3;
            zfoldbase* b = static_cast<zfoldbase*>(std::calloc(1, sizeof(zfoldbase)));
            for (int k = 0; k < 14; k++) b->v[k] = ws_get_real(p + 4 * k);
            b->word = ws_get16(p + 56);
            std::memcpy(b->bytes, p + 58, 8);
            *slot = b;
            slot = &b->next;
        }
        if (!(p = take(&r, 24))) return -3;
        for (int i = 0; i < 6; i++) model->view[i] = ws_get_real(p + 4 * i);
    }
    return counts ? static_cast<int>(ndesigns) : static_cast<int>(read);
}

int fold_links_restore(zdoc_tag* doc, zwsfile* ws)
{
    // The plain part is taken if it has any bytes, otherwise the extended one. The kind is what
    // tells the node layout apart, so it is also kept in the model, and a later save writes the
    // same kind again.
    int kind = ws->parts.end[WSPART_FOLD_LINKS] > ws->parts.first[WSPART_FOLD_LINKS] ? WSPART_FOLD_LINKS : WSPART_FOLD_LINKS2;
    if (ws->parts.end[kind] <= ws->parts.first[kind]) return 0;
    zfoldmodel* model = doc->fold;
    const zfeatures ft = features_of(ws->version);
    zpartreader r{};
    reader_begin(&r, ws, kind);
    const uint8_t* p = take(&r, ft.full ? 4 : 2);
    if (!p) return -3;
    const int n = ws_get16(p);
    // Files without a form word have the first form, without extra reals. A form above 2 gives -2,
    // as its unit sizes are unknown here.
    const int form = ft.full ? ws_get16(p + 2) : 1;
    if (form > 2) return -2;
    model->link_extended = kind == WSPART_FOLD_LINKS2;
    model->link_form = static_cast<uint8_t>(form);
    if (!fits(&r, static_cast<uint64_t>(n), 12)) return -3;
    for (int i = 0; i < n; i++)
        if (!linked_read(&r, linkeddesign_append(model), model->link_extended != 0, form == 2)) return -3;
    return n;
}

// Runs after the model part, since the records refer to designs, bases and sources by number.
// Three pointers carry state from one record to the next: the base that gets the next name, the
// last glue area and the last design with an outline.
int fold_positions_restore(zdoc_tag* doc, zwsfile* ws)
{
    int kind = ws->parts.end[WSPART_FOLD_POS2] > ws->parts.first[WSPART_FOLD_POS2] ? WSPART_FOLD_POS2 : WSPART_FOLD_POS;
    if (ws->parts.end[kind] <= ws->parts.first[kind]) return 0;
    zfoldmodel* model = doc->fold;
    zpartreader r{};
    reader_begin(&r, ws, kind);
    zfoldbase* next_base = model->bases;
    zgluearea* glue = nullptr;
    zfolddesign* selected = nullptr;
    while (more(&r, 2)) {
        const uint8_t* h = take(&r, 2);
        if (!h) return -3;
        const int tag = h[0], length = h[1];
        const uint8_t* p = length > 0 ? take(&r, length) : h;
        if (!p) return -3;
        // Tests for a minimum length only. A longer body is accepted and its extra bytes are
        // ignored, because take has already moved past the whole body.
        auto need = [&](int n) { return length >= n; };
        switch (tag) {
        case 100:
            if (next_base) {
                std::memcpy(next_base->name, p, static_cast<size_t>(length));
                next_base->name[length] = '\0';
                next_base = next_base->next;
            }
            break;
        case 101: case 107: case 115: case 119: case 112: case 102: {
            const int n = tag == 101 || tag == 107 || tag == 119 ? 10 : tag == 115 ? 14 : tag == 112 ? 22 : 4;
            if (!need(n)) return -3;
            zwsfoldrec* rec = posrec_append(&model->pos1, &model->npos1, &model->cap1);
            rec->tag = static_cast<uint8_t>(tag);
            rec->design = static_cast<int32_t>(ws_get32(p));
            rec->has_value = 1;
            if (tag != 102) rec->index = ws_get16(p + 4);
            // The number of reals after the index, in line with the lengths above: tag 112 has 6 +
            // 4 * 4 = 22 bytes, tag 115 has 6 + 2 * 4 = 14, and tag 102 has only its design
            // number.
            const int values = tag == 112 ? 4 : tag == 115 ? 2 : tag == 102 ? 0 : 1;
            for (int i = 0; i < values; i++) rec->v[i] = ws_get_real(p + 6 + 4 * i);
            break;
        }
        case 103: {
            if (!need(32)) return -3;
            zfolddesign* d = design_numbered(doc, ws_get32(p));
            // The area is made even when its design is not found, so that the outline lines that
            // follow go to it and not to the area before.
            glue = glue_area_new();
            glue->design = d;
            glue->face = d ? folddesign_face_at(d, ws_get16(p + 4)) : nullptr;
            if (ws_get16(p + 4) == 0) glue->face = nullptr;
            glue->kind = static_cast<int16_t>(ws_get16(p + 6));
            glue->state = static_cast<int16_t>(ws_get16(p + 8));
            glue->side = static_cast<int16_t>(ws_get16(p + 10));
            glue->stored_word = ws_get16(p + 12);
            glue->stored_value = ws_get32(p + 14);
            glue->interior_point = {ws_get_real(p + 18), ws_get_real(p + 22)};
            glue->stored_real = ws_get_real(p + 26);
            // The name is what is left of the body after its 32 fixed bytes, cut so that the
            // terminator still fits the array.
            const int n = length - 32 < static_cast<int>(sizeof glue->name) - 1 ? length - 32 : static_cast<int>(sizeof glue->name) - 1;
            std::memcpy(glue->name, p + 32, static_cast<size_t>(n));
            glue->name[n] = '\0';
            foldmodel_glue_append(model, glue);
            break;
        }
        case 104:
            if (!need(16)) return -3;
            if (glue) line_append(&glue->outline, line_from(p));
            break;
        case 116:
            if (!need(8)) return -3;
            // If the design is not found the selection becomes null, and the outline lines after
            // it are dropped instead of joining an earlier design.
            selected = design_numbered(doc, ws_get32(p));
            if (selected) {
                folddesign_store(selected)->value116 = ws_get32(p + 4);
                selected->store->has116 = 1;
                // The old outline is freed, so a second record for the same design replaces its
                // lines and does not add to them.
                itemlist_free(&selected->outline);
            }
            break;
        case 117:
            if (!need(16)) return -3;
            if (selected) line_append(&selected->outline, line_from(p));
            break;
        case 105: case 108: {
            if (!need(8)) return -3;
            zfolddesign* d = design_numbered(doc, ws_get32(p));
            if (d && tag == 105) folddesign_store(d)->value105 = ws_get32(p + 4);
            if (d && tag == 108) folddesign_store(d)->real108 = ws_get_real(p + 4);
            break;
        }
        case 106: {
            if (!need(14)) return -3;
            zfoldbase* b = model->bases;
            for (int i = 1; b && i < ws_get16(p); i++) b = b->next;
            // Number 0 leaves the walk at the first base, so it is excluded here; a number past
            // the end has already made the pointer null.
            if (b && ws_get16(p) > 0) {
                b->placed = 1;
                for (int i = 0; i < 3; i++) b->place[i] = ws_get_real(p + 2 + 4 * i);
            }
            break;
        }
        case 109: case 110: {
            if (!need(24)) return -3;
            zwsfoldrec* rec = posrec_append(&model->pos2, &model->npos2, &model->cap2);
            rec->tag = static_cast<uint8_t>(tag);
            rec->design = static_cast<int32_t>(ws_get32(p));
            rec->has_value = 1;
            rec->index = ws_get16(p + 4);
            rec->word = ws_get16(p + 6);
            for (int i = 0; i < 4; i++) rec->v[i] = ws_get_real(p + 8 + 4 * i);
            break;
        }
        case 111: case 113: case 114: {
            if (!need(tag == 111 ? 6 : tag == 113 ? 14 : 4)) return -3;
            zfolddesign* d = design_numbered(doc, ws_get32(p));
            if (!d) break;
            zdesignstore* st = folddesign_store(d);
            if (tag == 111) st->word111 = ws_get16(p + 4);
            if (tag == 114) st->flag114 = 1;
            if (tag == 113) {
                for (int i = 0; i < 3; i++) st->w113[i] = ws_get16(p + 4 + 2 * i);
                st->r113 = ws_get_real(p + 10);
            }
            break;
        }
        case 118: {
            if (!need(source_frame_body)) return -3;
            zfoldsource* s = model->sources;
            for (uint32_t i = 1; s && i < ws_get32(p); i++) s = s->next;
            if (s && ws_get32(p) > 0) {
                get_frame(p + 4, &s->frame);
                s->has_frame = 1;
                // The length was tested to be at least 52, so this is not negative. The name
                // replaces the one from the model part, and it also gives a name to sources whose
                // file version has none there.
                std::memcpy(s->name, p + source_frame_body, static_cast<size_t>(length - source_frame_body));
                s->name[length - source_frame_body] = '\0';
            }
            break;
        }
        default:
            break;   // passed over with its length
        }
    }
    return 1;
}

int facepoints_restore(zdoc_tag* doc, zwsfile* ws)
{
    zfoldmodel* model = doc->fold;
    if (!model->sources || ws->parts.end[WSPART_FOLD_POINTS] <= ws->parts.first[WSPART_FOLD_POINTS]) return 0;
    zpartreader r{};
    reader_begin(&r, ws, WSPART_FOLD_POINTS);
    while (more(&r, 10)) {
        const uint8_t* p = take(&r, 10);
        if (!p) return -3;
        const int i = ws_get16(p);
        const uint32_t j = ws_get32(p + 2), c = ws_get32(p + 6);
        if (!fits(&r, c, 12)) return -3;
        zfoldsource* s = model->sources;
        // The walks count from 1, so 0 would stop at the first source or face; the tests on i and
        // j turn 0 into none.
        for (int k = 1; s && k < i; k++) s = s->next;
        zfacerec* f = s && i > 0 ? s->faces : nullptr;
        for (uint32_t k = 1; f && k < j; k++) f = f->next;
        if (j == 0) f = nullptr;
        zcoord3* pts = static_cast<zcoord3*>(std::calloc(c + 1, sizeof(zcoord3)));
        // The points are read even when no face matches, because the next record starts after
        // them. The array is then given back.
        for (uint32_t k = 0; k < c; k++) {
            if (!(p = take(&r, 12))) {
                std::free(pts);
                return -3;
            }
            pts[k] = {ws_get_real(p), ws_get_real(p + 4), ws_get_real(p + 8)};
        }
        if (f) {
            // A face named twice keeps the later set.
            std::free(f->set);
            f->set = pts;
            f->nset = static_cast<int32_t>(c);
        } else {
            std::free(pts);
        }
    }
    return 0;
}

int fold_parts_restore(zdoc_tag* doc, zwsfile* ws)
{
    if (!doc->fold) foldmodel_new(doc);
    // The model comes first, as the later parts refer to it by number. Codes -2 and -3 are passed
    // on to the caller; -1 means the file has no fold model, which is no error but leaves the
    // document kind as it was.
    const int model = fold_model_restore(doc, ws);
    if (model == -2 || model == -3) return model;
    if (model < 0) return 0;
    doc->kind = DOC_MANUFACTURING;
    const int links = fold_links_restore(doc, ws);
    if (links == -2 || links == -3) return links;
    if (fold_positions_restore(doc, ws) == -3) return -3;
    if (facepoints_restore(doc, ws) == -3) return -3;
    return 0;
}

// Fits a design section to the numbering of the saved file. True keeps the section, renamed where
// needed; false leaves it out because its design is not written. It depends on the selection made
// by fold_bases_prepare.
bool fold_design_section_map(zdoc_tag* doc, const zitemtree* node, zitem* section)
{
    if (!doc || !doc->fold || !node || !node->header) return true;
    // Only the design sections directly under "UNFOLDED" of the root, and
    // only when the model has more than one design. A model of one design
    // (or none yet, as a new 3D workspace) keeps its design sections as they
    // are, where the mode-2 rule would drop the section of a design without
    // source or faces: the copy would lose the only design's geometry.
    // The base substitution of the pair table is not made here: a pair's
    // first design is a non-base, which mode 2 writes only when no design is
    // a base, and then no pair is recorded, so it never applies.
    const zitemtree* parent = node->header->parent;
    if (!parent || !parent->header || parent->header->parent != doc->root ||
        !field_equal(parent->header->name, "UNFOLDED  ", SECTION_NAME_LEN))
        return true;
    const int ndesigns = foldmodel_count_designs(doc);
    if (ndesigns < 2) return true;
    const char* name = node->header->name;
    // Only names made of D, digits and trailing blanks are design sections. Names such as D12A are
    // kept unchanged.
    if (name[0] != 'D' || name[1] < '0' || name[1] > '9') return true;
    int n = 0, i = 1;
    for (; i < SECTION_NAME_LEN && name[i] >= '0' && name[i] <= '9'; i++) n = n * 10 + (name[i] - '0');
    for (; i < SECTION_NAME_LEN; i++)
        if (name[i] != ' ') return true;
    const int b = n >= 1 && n <= ndesigns ? design_stored_number(foldmodel_design_at(doc, n)) : 0;
    if (b == 0) return false;
    zsectitem* si = item_as_section(section);
    char text[16];
    std::snprintf(text, sizeof text, "D%d", b);
    field_set(si->name, SECTION_NAME_LEN, text);
    si->line = static_cast<int16_t>(b * (si->line / n));
    return true;
}

// This asks for the model's links member, which is separate from the linked chain that the linked
// designs part writes.
bool fold_copy_refused(zdoc_tag* doc) { return doc && doc->fold && doc->fold->links; }

// Connects the fold parts to the workspace file code, which reaches them through this table.
// Within a save, save_prepare has to be called before part_kinds, write and section_map, because
// those read the selection it makes.
void fold_parts_hooks_install()
{
    ws_fold_hooks.save_prepare = fold_bases_prepare;
    ws_fold_hooks.part_kinds = fold_save_part_kinds;
    ws_fold_hooks.write = fold_parts_write;
    ws_fold_hooks.restore = fold_parts_restore;
    ws_fold_hooks.section_map = fold_design_section_map;
    ws_fold_hooks.copy_refused = fold_copy_refused;
    ws_fold_hooks.sections_create = fold3d_sections_create;
}
