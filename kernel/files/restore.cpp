// Workspace restore: the reading state that the attribute records of a
// workspace stream build up, the item records that take it, the section tree
// built from the section table, images read from the image part, the bridge
// pattern tables and the named variables. Every count, length and position
// read from the file is checked before it sizes, indexes or positions
// anything; a file that does not hold together gives "UIFWSP".

#include "kernel/files/restore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/files/record_stream.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/files/block_access.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/bridge_ends.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/core/roman8.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int LINE_STEP = 100;
constexpr int LINE_MAX = 32767;
constexpr int SUBTYPE_MAX = 100;
constexpr int BRIDGE_AUTO = -100;
constexpr int PATTERN_ENTRY_HEAD = 12;
constexpr int PATTERN_BRIDGES_MAX = 300;
constexpr float PATTERN_TOTAL_MAX = 10000.0f;
constexpr float PATTERN_VALUE_MAX = 1.0e6f;
constexpr float EXTENT_LIMIT = 1.0e11f;     // the empty box
constexpr int VAR_TEXT_MAX = 4095;
constexpr int VAR_DEPTH_MAX = VARNAME_PARTS;
constexpr int PACKED_EXPANSION = 64;   // PackBits makes at most 128 bytes of 2
constexpr int IMAGE_FORMAT_PALETTE_COUNT = 1005;
constexpr int IMAGE_FORMAT_IN_PART = 1003;

enum : uint8_t {
    R_DIFF_BRIS = 208, R_TYPE2 = 209, R_DIM_HEAD = 210, R_FILEWIN_LAYERS = 211, R_EXT_IMAGE = 213,
    R_DIM_SUFFIX = 214, R_DIM_ROUND = 215, R_SUBTYPE = 216, R_BRIDGES = 217, R_CIMAGE = 218,
    R_REPORT_WINDOW = 219, R_REPORT_FILE = 220, R_CALC_TEXT = 221, R_DESC_TEXT = 222, R_LONG_TEXT = 224,
    R_DIM_TEXT = 225, R_CONLINE_CW = 226, R_ARROW_SET = 227, R_ARROW = 228, R_CLASS = 229,
    R_DEF_BRIDGES = 230, R_STROKE = 231, R_RULE = 232, R_POINTAGE = 233, R_BRIDGE_COUNT = 234, R_LINE = 235,
    R_CLASS_WORD = 236, R_TEXT_SIZE = 237, R_TEXT_SLANT = 238, R_TEXT_ANGLE = 239, R_VALUE = 240,
    R_BRIDGE_WIDTH = 241, R_TEXT_EXTRA = 242, R_MOVE = 243, R_LINE_TO = 244, R_ARC_TO = 246, R_IMAGE = 247,
    R_ARROW_PLAIN = 248, R_CONLINE = 249, R_CONCIRCLE = 250, R_BEZIER = 251, R_MASK = 252, R_PLACED = 253,
    R_TEXT = 254, R_DIMENSION = 255,
};

// The reading state of the file being restored.
struct zwsread {
    zwsfile* ws;
    // Attributes taken by the item records.
    int rule_type;
    int subtype;
    int pointage;
    int bridge_setting;      // -100 automatic
    float bridge_width;
    int single_ref;          // bridge reference of 217: 0..9 a bridge byte, 10 + i a table entry
    int diff_ref;            // 1-based entry of the per-width table, 0 none
    float text_size;
    float text_slant;
    float text_angle;
    float text_fourth;
    float text_expansion;
    zcoord_tag cp;
    int sclass;
    int stroke;
    float stroke_width;
    int dim[5];
    int arrow_head;
    int arrow_value;
    int report_file;
    uint32_t filewin_layers;
    int calc_len;
    int desc_len;
    char calc[WS_CALC_TEXT_MAX];
    char desc[WS_DESC_TEXT_MAX];
    // Line numbering.
    int line;
    int prev_line;
    // Position in the stream and section nesting.
    int32_t rec_start;       // start of the current record; the stream end when none is left
    int32_t stream_end;
    int depth;
    int32_t end_pos[WS_SECTION_DEPTH_MAX + 2];
    int32_t sect_pos;        // the next section-table entry
    int32_t sect_end;
    int32_t next_start;      // where the next section's records begin; -1 none
    int text_depth;          // depth at which the first text was seen; 0 none
    // Shared bridge patterns, each table entry holding one use.
    int single_count;
    int diff_count;
    zbridgepattern* single[RESTORE_SINGLE_PATTERNS];
    zbridgepattern* diff[RESTORE_DIFF_PATTERNS];
    // Images read in this restore, by their number in the file, with the
    // file name of each external one (empty for the others).
    std::vector<zpicture*> pictures;
    std::vector<std::string> picture_names;
};

zwsread* rd_ptr = nullptr;

zwsread& rd()
{
    if (rd_ptr == nullptr)
        rd_ptr = new zwsread();
    return *rd_ptr;
}

const uint8_t* page_of(int file, int32_t block)
{
    int slot = 0;
    block_cache_get(file, block, &slot);
    if (!msgcode_ok())
        return nullptr;
    return icode_page(slot);
}

void damaged()
{
    if (msgcode_ok())
        msgcode_set("UIFWSP");
}

// True when the file holds the byte at pos (its block can be read); sets the
// cache's code ("UIFEOF") otherwise.
bool file_holds(int file, int64_t pos)
{
    if (pos < WS_BLOCK || pos > INT32_MAX) {
        damaged();
        return false;
    }
    return page_of(file, static_cast<int32_t>(pos / WS_BLOCK)) != nullptr;
}

// Position of the next record of `size` bytes at or after pos: records
// never cross a block, and a zero byte where one should begin sends the
// reader to the next block. -1 when none lies before end.
int32_t entry_align(int file, int32_t pos, int32_t end, int size)
{
    while (pos < end && msgcode_ok()) {
        if (pos % WS_BLOCK + size > WS_BLOCK) {
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
            continue;
        }
        const uint8_t* page = page_of(file, pos / WS_BLOCK);
        if (page == nullptr)
            return -1;
        if (page[pos % WS_BLOCK] == 0) {
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
            continue;
        }
        return pos + size <= end ? pos : -1;
    }
    return -1;
}

// Reads n bytes of a byte stream that runs across blocks from *pos on.
bool stream_read(int file, int32_t* pos, int32_t end, uint8_t* out, int32_t n)
{
    if (n < 0 || static_cast<int64_t>(*pos) + n > end) {
        damaged();
        return false;
    }
    while (n > 0) {
        int index = *pos % WS_BLOCK;
        int chunk = WS_BLOCK - index < n ? WS_BLOCK - index : n;
        const uint8_t* page = page_of(file, *pos / WS_BLOCK);
        if (page == nullptr)
            return false;
        if (out != nullptr) {
            std::memcpy(out, page + index, static_cast<size_t>(chunk));
            out += chunk;
        }
        *pos += chunk;
        n -= chunk;
    }
    return true;
}

bool stream_read16(int file, int32_t* pos, int32_t end, int32_t* value)
{
    uint8_t b[2];
    if (!stream_read(file, pos, end, b, 2))
        return false;
    *value = ws_get16(b);
    return true;
}

// ---- Reading state

void attributes_section_reset(zwsread& r)
{
    r.sclass = 0;
    r.stroke_width = 0.0f;
    r.text_fourth = 0.0f;
    r.text_expansion = 1.0f;
    for (int& d : r.dim)
        d = 0;
    r.arrow_head = 0;
    r.arrow_value = 0;
    r.report_file = 0;
    r.filewin_layers = 0;
    r.subtype = 0;
    r.calc_len = 0;
    r.desc_len = 0;
}

void tables_clear(zwsread& r, int kind)
{
    if (kind == 1) {
        for (int i = 0; i < r.single_count; ++i)
            bridge_pattern_unref(r.single[i]);
        r.single_count = 0;
    } else {
        for (int i = 0; i < r.diff_count; ++i)
            bridge_pattern_unref(r.diff[i]);
        r.diff_count = 0;
    }
}

void state_reset(zwsread& r, zwsfile* ws)
{
    r.ws = ws;
    r.rule_type = 0;
    r.pointage = 0;
    r.bridge_setting = 0;
    r.bridge_width = 0.0f;
    r.single_ref = -1;
    r.diff_ref = 0;
    r.text_size = 0.0f;
    r.text_slant = 0.0f;
    r.text_angle = 0.0f;
    r.cp = {0.0f, 0.0f};
    r.stroke = 0;
    attributes_section_reset(r);
    r.line = LINE_STEP;
    r.prev_line = 0;
    r.depth = 0;
    r.text_depth = 0;
    r.pictures.clear();
    r.picture_names.clear();
}

// The position of the current record, or the stream's end when the stream is used up.
void record_pos_note(zwsread& r)
{
    r.rec_start = r.ws->rec.code == 0 ? r.stream_end : wscursor()->record_start;
}

// The number of reals the decoded record carries.
int reals_of(const zwsrecord& rec)
{
    switch (rec.form) {
    case 3: return rec.code == R_DIM_TEXT || rec.code == R_FILEWIN_LAYERS ? 0 : 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8:
    case 9:
    case 11: return 6;
    case 10: return 8;
    case 12: return rec.code == R_DIMENSION ? 13 : rec.code == R_TEXT || rec.code == R_LONG_TEXT || rec.code == R_EXT_IMAGE ? 2 : 0;
    case 13:
    case 14: return 15;
    default: return 0;
    }
}

// Geometry and settings of a sound file are finite and of a size a drawing can have.
bool reals_sound(const zwsrecord& rec)
{
    int n = reals_of(rec);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(rec.r[static_cast<size_t>(i)]) || std::fabs(rec.r[static_cast<size_t>(i)]) > WS_REAL_LIMIT)
            return false;
    return true;
}

void record_next(zwsread& r)
{
    if (r.rec_start >= r.stream_end) {
        r.ws->rec.code = 0;
        r.rec_start = r.stream_end;
        return;
    }
    record_read(r.ws);
    if (!msgcode_ok())
        return;
    if (r.ws->rec.code != 0 && !reals_sound(r.ws->rec)) {
        damaged();
        return;
    }
    record_pos_note(r);
}

// The section-table entry at r.sect_pos: start of its records; -1 when none is left.
int32_t entry_start(zwsread& r)
{
    int32_t pos = entry_align(r.ws->file, r.sect_pos, r.sect_end, WS_SECTION_RECORD);
    if (pos < 0)
        return -1;
    r.sect_pos = pos;
    const uint8_t* page = page_of(r.ws->file, pos / WS_BLOCK);
    if (page == nullptr)
        return -1;
    return static_cast<int32_t>(ws_get32(page + pos % WS_BLOCK + 27));
}

// ---- Items

void item_number(zwsread& r, zitem* it)
{
    it->line = static_cast<int16_t>(r.line);
    r.prev_line = r.line;
    r.line += LINE_STEP;
    if (r.line > LINE_MAX)
        r.line = LINE_MAX;
}

void item_common(zwsread& r, zitem* it)
{
    item_number(r, it);
    it->type = static_cast<int16_t>(r.rule_type);
}

zbridgepattern* single_pattern(zwsread& r, int ref)
{
    int i = ref - 10;
    return i >= 0 && i < r.single_count ? r.single[i] : nullptr;
}

// The byte that a line's bridge pattern sets (the pattern's kind, 4 for a
// bridge reference of 4, else 0) is the line's bridge re-layout mode
// (relayout), not its subtype: the subtype comes from the "Subtype" record
// and is written back from the item, so setting it here would change the
// subtype of every bridged line at each save and restore.
void line_bridges(zdoc_tag* doc, zwsread& r, zlineitem* line)
{
    if (r.single_ref < 0) {
        int setting = r.bridge_setting;
        // The writer of the older formats codes a count equal to the standard
        // count of the fixed table as "default"; the same table gives it back,
        // not the document's automatic-bridge table, whose limits differ.
        if (setting == BRIDGE_AUTO)
            setting = r.ws->aix || doc == nullptr
                          ? 0
                          : bridge_count_standard(line->seg.length, line->seg.radius >= 0.0f);
        if (setting != 0) {
            zbridgework w{};
            if (setting == 255 || setting == -1) {
                w.kind = 4;
            } else {
                w.kind = 1;
                w.count = static_cast<int16_t>(setting);
                if (setting >= 1)
                    w.width = r.bridge_width;
                if (setting > 251)
                    bridge_end_gaps_restore(line, &w);
            }
            if (w.count > bridge_max)
                w.count = bridge_max;
            item_bridge_pattern_set(&w, line);
        }
    }
    zbridgepattern* pat = line->bridges;
    if (r.single_ref >= 10) {
        pat = single_pattern(r, r.single_ref);
        line->relayout = pat != nullptr ? static_cast<uint8_t>(pat->kind) : 0;
    } else if (r.single_ref >= 0) {
        line->relayout = static_cast<uint8_t>(r.single_ref == 4 ? 4 : 0);
    }
    // The per-width pattern replaces whatever the line got above, also the
    // pattern of a bridge count: the older save modes write it (208) without
    // a bridge reference (217).
    zbridgepattern* diff = r.diff_ref >= 1 && r.diff_ref <= r.diff_count ? r.diff[r.diff_ref - 1] : nullptr;
    if (diff != nullptr) {
        if (r.single_ref < 0)
            item_bridge_pattern_set(nullptr, line);
        pat = diff;
        line->relayout = static_cast<uint8_t>(diff->kind);
    }
    if (r.single_ref < 0 && diff == nullptr)
        return;   // the bridge count's pattern is set and counted already
    if (pat != nullptr)
        bridge_pattern_ref(pat);
    line->bridges = pat;
}

zitem* line_make(zdoc_tag* doc, zwsread& r, bool arc)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zlineitem* l = item_as_line(it);
    item_common(r, it);
    l->subtype = static_cast<uint8_t>(r.subtype > SUBTYPE_MAX ? SUBTYPE_MAX : r.subtype);
    l->pointage = static_cast<int16_t>(r.pointage);
    zgeomline_tag& s = l->seg;
    s.start = r.cp;
    if (arc) {
        double cx = rec.r[0], cy = rec.r[1];
        double radius = std::hypot(r.cp.x - cx, r.cp.y - cy);
        double sweep = rec.r[2];
        s.centre = {rec.r[0], rec.r[1]};
        s.radius = static_cast<float>(radius);
        s.sweep = rec.r[2];
        s.end = ws_arc_end(r.cp, rec.r[0], rec.r[1], rec.r[2]);
        s.length = static_cast<float>(std::fabs(sweep) * radius);
    } else {
        s.end = {rec.r[0], rec.r[1]};
        s.radius = -1.0f;
        s.centre = {0.0f, 0.0f};
        s.sweep = 0.0f;
        s.length = static_cast<float>(std::hypot(static_cast<double>(s.end.x) - s.start.x,
                                                 static_cast<double>(s.end.y) - s.start.y));
    }
    line_bridges(doc, r, l);
    r.cp = s.end;
    return it;
}

zitem* bezier_make(zwsread& r)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* b = item_as_bezier(it);
    item_common(r, it);
    b->subtype = static_cast<uint8_t>(r.subtype);
    b->start = {rec.r[0], rec.r[1]};
    b->control1 = {rec.r[2], rec.r[3]};
    b->control2 = {rec.r[4], rec.r[5]};
    b->end = {rec.r[6], rec.r[7]};
    if (r.ws->format >= 1001) {
        b->pointage = static_cast<int16_t>(r.pointage);
        r.cp = b->end;
    } else {
        b->pointage = 0;
    }
    return it;
}

void text_convert(zwsread& r, char* text, int n)
{
    if (r.ws->format <= WS_FORMAT_OLD_TEXT)
        charset_roman8_to_ansi(text, n, text);
}

zitem* text_make(zwsread& r)
{
    zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    item_common(r, it);
    t->just = rec.b[0];
    t->pos = {rec.r[0], rec.r[1]};
    t->size = r.text_size;
    t->angle = r.text_angle;
    t->slant = r.text_slant;
    t->font_ref = r.text_fourth;
    t->expansion = r.text_expansion;
    t->spare = static_cast<int16_t>(r.report_file);
    int n = rec.text_len < 0 ? 0 : rec.text_len > WS_TEXT_MAX ? WS_TEXT_MAX : rec.text_len;
    text_convert(r, rec.text.data(), n);
    textblk_new(rec.text.data(), n, &t->text);
    if (r.calc_len > 0)
        textblk_new(r.calc, r.calc_len, &t->text2);
    if (r.desc_len > 0)
        textblk_new(r.desc, r.desc_len, &t->text3);
    // The document's fonts come with its variables, which are read after the
    // sections: the built-in font measures here, and the texts are measured
    // anew in their fonts once the file is closed.
    plottext_measure_font(nullptr, t);
    return it;
}

// Builds the display text of a restored dimension and measures it into the
// text's width and height. A value that does not fit beside a long text is
// left out of the display, as the layout leaves it, without failing the
// restore. The built-in font measures here; restored_dimensions_measure
// measures again in the dimension's font once the file is closed.
void dimension_measure(zdimitem* d)
{
    char display[DIM_DISPLAY_MAX];
    int16_t n = 0;
    dim_text_expand(d, display, &n);
    if (msgcode_is("UITBUF"))
        msgcode_clear();
    text_measure(nullptr, 0.0f, display, n, &d->place.size, &d->place.width, &d->place.height);
}

// Measures the display texts of the dimensions below the node in their fonts.
void dimensions_measure_below(zdoc_tag* doc, zitemtree* n, bool* changed)
{
    while (n != nullptr && n->kind != TREE_PLACED) {
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr && item_is_dimension(n->item)) {
                zdimitem* d = item_as_dim(n->item);
                zfontdata* font = d->type > 0 ? font_get_by_code(doc, d->type) : nullptr;
                msgcode_clear();   // a font that cannot be read keeps the built-in measure
                if (font != nullptr) {
                    char display[DIM_DISPLAY_MAX];
                    int16_t len = 0;
                    dim_text_expand(d, display, &len);
                    msgcode_clear();
                    float w = 0.0f, h = 0.0f;
                    text_measure(font, 0.0f, display, len, &d->place.size, &w, &h);
                    if (w != d->place.width || h != d->place.height) {
                        d->place.width = w;
                        d->place.height = h;
                        *changed = true;
                    }
                }
            }
            return;
        }
        dimensions_measure_below(doc, n->left, changed);
        n = n->right;
    }
}

zitem* dimension_make(zwsread& r)
{
    zwsrecord& rec = r.ws->rec;
    int n = rec.b[0];
    if (n > 3) {
        damaged();
        return nullptr;
    }
    zitem* it = nullptr;
    item_new(&it, static_cast<zitemtype>(TDISTANCE + n));
    zdimitem* d = item_as_dim(it);
    item_common(r, it);
    d->dim_kind = TDISTANCE + n;
    d->place.pos = {rec.r[0], rec.r[1]};
    d->place.size = r.text_size;
    d->place.angle = r.text_angle;
    d->place.slant = r.text_slant;
    d->p1 = {rec.r[2], rec.r[3]};
    d->p2 = {rec.r[4], rec.r[5]};
    d->p3 = {rec.r[6], rec.r[7]};
    d->p4 = {rec.r[8], rec.r[9]};
    d->length1 = rec.r[10];
    d->length2 = rec.r[11];
    d->value = rec.r[12];
    d->numfmt = rec.u16[0];
    d->length3 = r.ws->format >= 1007 ? r.stroke_width : 0.0f;
    d->head_type = static_cast<int16_t>(r.arrow_value);
    d->head_size = static_cast<int16_t>(r.arrow_head);
    d->numfmt2 = static_cast<uint16_t>(r.dim[0]);
    d->unit_type = static_cast<int16_t>(r.dim[1]);
    d->postype = static_cast<int16_t>(r.dim[2]);
    d->rounding = static_cast<int16_t>(r.dim[3]);
    d->suffix_mode = static_cast<int16_t>(r.dim[4]);
    int len = rec.text_len < 0 ? 0 : rec.text_len > dim_text_max ? dim_text_max : rec.text_len;
    text_convert(r, rec.text.data(), len);
    std::memcpy(d->text, rec.text.data(), static_cast<size_t>(len));
    d->text_len = static_cast<int16_t>(len);
    dimension_measure(d);
    return it;
}

zitem* arrow_make(zwsread& r, bool sweep)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* a = item_as_arrow(it);
    item_common(r, it);
    a->start = {rec.r[0], rec.r[1]};
    a->end = {rec.r[2], rec.r[3]};
    a->sweep = sweep ? rec.r[4] : 0.0f;
    a->head_size = r.text_size;
    a->size2 = r.ws->format >= 1007 ? r.stroke_width : 0.0f;
    a->flags = r.arrow_value;
    return it;
}

zitem* conline_make(zwsread& r, int mode)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    zconline* k = item_as_conline(it);
    item_common(r, it);
    k->mode = static_cast<int16_t>(mode);
    k->point = {rec.r[0], rec.r[1]};
    k->vector = {rec.r[2], rec.r[3]};
    return it;
}

zitem* mask_make(zwsread& r)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TMASK);
    zmaskitem* m = item_as_mask(it);
    item_common(r, it);
    m->origin = {rec.r[0], rec.r[1]};
    m->direction = {rec.r[2], rec.r[3]};
    m->length1 = rec.r[4];
    m->length2 = rec.r[5];
    return it;
}

zitem* filewin_make(zwsread& r)
{
    const zwsrecord& rec = r.ws->rec;
    zitem* it = nullptr;
    item_new(&it, TFILEWIN);
    zfilewinitem* f = item_as_filewin(it);
    item_common(r, it);
    f->file_number = rec.b[0];
    f->position = rec.b[1];
    f->scale = rec.r[0];
    f->orientation = rec.b[2];
    f->pointage = rec.b[3];
    f->value1 = rec.r[1];
    uint32_t bits = rec.u32;
    std::memcpy(&f->value2, &bits, 4);
    f->side = static_cast<int8_t>(rec.b[4]);
    f->window = {rec.r[2], rec.r[3], rec.r[4], rec.r[5]};
    f->layers = r.filewin_layers;
    r.filewin_layers = 0;
    if (f->pointage == 5 && r.calc_len > 0)
        textblk_new(r.calc, r.calc_len, &f->name);
    return it;
}

// ---- Images

// Reads the pixel data of a new raster from the image part (or, for old
// files, from behind the record). kind: the storage kind of the data.
void image_data_read(zwsread& r, zimage* img, int kind, uint32_t size)
{
    zwsfile* ws = r.ws;
    zwscursor* c = wscursor();
    int32_t back = c->pos;
    int32_t back_start = c->record_start;
    int32_t pos = ws->format >= IMAGE_FORMAT_IN_PART ? ws->image_pos : back;
    int32_t end = ws->format >= IMAGE_FORMAT_IN_PART ? ws->parts.end[WSPART_IMAGES] : r.stream_end;
    int file = ws->file;
    if (kind >= 2) {
        // A 4-byte unit that never crosses a block, then the stored block.
        if (pos % WS_BLOCK + 4 > WS_BLOCK)
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
        pos += 4;
        int64_t rows = static_cast<int64_t>(img->stride) * img->height;
        if (static_cast<int64_t>(pos) + size > end || (kind == IMGDATA_PACKED && rows > int64_t{size} * PACKED_EXPANSION + img->stride) ||
            !file_holds(file, static_cast<int64_t>(pos) + size - (size > 0 ? 1 : 0))) {
            damaged();
        } else {
            auto* data = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
            if (data == nullptr) {
                msgcode_set("UILSPA");
            } else if (stream_read(file, &pos, end, data, static_cast<int32_t>(size))) {
                if (kind == IMGDATA_PACKED) {
                    if (!image_unpack(img, data, static_cast<int32_t>(size)))
                        damaged();
                    img->data_kind = IMGDATA_NONE;
                } else {
                    img->data = data;
                    img->data_size = static_cast<int32_t>(size);
                    img->data_kind = static_cast<int16_t>(kind);
                    data = nullptr;
                }
                img->data_loaded = 1;
            }
            std::free(data);
        }
    } else {
        // Row by row: a 16-bit length and the bytes of each row. Colour rows
        // (pixel format 4) of inversion value 0 are stored inverted: they are
        // turned back here and the value becomes 2, so that the rows are not
        // inverted again.
        const bool inverted = img->pixel_format == IMGFMT_RAW && img->colour_mode == 0;
        if (!file_holds(file, static_cast<int64_t>(pos) + 2 * static_cast<int64_t>(img->height) - 1) ||
            static_cast<int64_t>(pos) + 2 * static_cast<int64_t>(img->height) > end)
            damaged();
        std::vector<uint8_t> row(static_cast<size_t>(img->stride));
        for (int32_t y = 0; y < img->height && msgcode_ok(); ++y) {
            if (zstate->interrupt) {
                msgcode_set("ZZSTOP");
                break;
            }
            int32_t len = 0;
            if (!stream_read16(file, &pos, end, &len))
                break;
            int32_t keep = len < img->stride ? len : img->stride;
            if (!stream_read(file, &pos, end, row.data(), keep) || !stream_read(file, &pos, end, nullptr, len - keep))
                break;
            if (inverted)
                for (int32_t i = 0; i < keep; ++i)
                    row[static_cast<size_t>(i)] = static_cast<uint8_t>(~row[static_cast<size_t>(i)]);
            image_row_put(img, y, row.data(), keep);
        }
        if (inverted)
            img->colour_mode = 2;
        if (msgcode_ok() && kind == 0 && (img->pixel_format == IMGFMT_TABLE5 || img->pixel_format == IMGFMT_TABLE6)) {
            int32_t count = 0;
            if (ws->format < IMAGE_FORMAT_PALETTE_COUNT)
                count = img->bits <= 4 ? 16 : 256;
            else
                stream_read16(file, &pos, end, &count);
            if (msgcode_ok() && count > 0) {
                if (static_cast<int64_t>(pos) + 6 * count > end) {
                    damaged();
                } else {
                    image_colour_table_give(&img->colours);
                    image_colour_table_take(&img->colours, count);
                    if (img->colours == nullptr)
                        msgcode_set("UILSPA");
                    else
                        stream_read(file, &pos, end, img->colours->entries, 6 * count);
                }
            }
        }
        img->data_loaded = 1;
    }
    if (ws->format >= IMAGE_FORMAT_IN_PART) {
        ws->image_pos = pos;
        wscursor_seek(file, back);
        c->record_start = back_start;
    } else {
        wscursor_seek(file, pos);
        c->record_start = back_start;
    }
}

// Whether a picture read before, img of file name img_name, is the picture of
// the record: same size, bits, colour kind, stored form and file name.
bool same_picture_kind(const zimage* img, const std::string& img_name, const zwsrecord& rec, bool stored,
                       const char* name, int name_len)
{
    if (img == nullptr || name_len == 0)
        return false;
    return img->width == rec.u16[0] && img->height == rec.u16[1] && img->bits == (rec.u16[2] & 0xFF) &&
           img->colour_mode == rec.b[0] && (img->data != nullptr) == stored &&
           img_name.size() == static_cast<size_t>(name_len) &&
           std::memcmp(img_name.data(), name, static_cast<size_t>(name_len)) == 0;
}

zitem* image_make(zwsread& r)
{
    zwsfile* ws = r.ws;
    const zwsrecord rec = ws->rec;
    bool stored = rec.code == R_CIMAGE;
    zitem* it = nullptr;
    item_new(&it, TIMAGE);
    zimageitem* im = item_as_image(it);
    item_common(r, it);
    im->placement = {rec.r[4], rec.r[5], rec.r[0], rec.r[1], rec.r[2], rec.r[3]};
    im->pixels = {static_cast<float>(rec.u16[0]), static_cast<float>(rec.u16[1])};
    im->dpi = {static_cast<float>(rec.u16[3]), static_cast<float>(rec.u16[3])};
    im->corners_set = rec.b[1];
    if (im->corners_set != 0) {
        for (int i = 0; i < 4; ++i)
            im->corners[i] = {rec.r[6 + 2 * i], rec.r[7 + 2 * i]};
    } else {
        image_set_size_from_dpi(im);
    }
    // The pending external-image settings.
    int name_len = static_cast<int>(std::strlen(ws->image_name.data()));
    bool external = ws->image_flag != 0;
    if (name_len > 0)
        textblk_new(ws->image_name.data(), name_len, &im->text);
    // An image already read: by its number, or an external picture of the same file.
    int number = rec.u16[4];
    zpicture* pic = nullptr;
    if (number >= 1 && number <= static_cast<int>(r.pictures.size()))
        pic = r.pictures[static_cast<size_t>(number - 1)];
    // The name compared is that of the earlier picture's file: compared with
    // the record's own name, every external picture of the same size shared
    // the first one, whatever file it named. Only external pictures (named
    // by a file) are shared by their properties: two stored pictures of one
    // size without a name would share one picture and show the wrong pixels.
    // And only pictures of this file: a picture of a design read earlier
    // belongs to that document and goes when it is freed.
    for (size_t i = 0; pic == nullptr && i < r.pictures.size(); ++i) {
        zpicture* p = r.pictures[i];
        if (p != nullptr && p->raster != nullptr && p->raster->external &&
            same_picture_kind(p->raster, r.picture_names[i], rec, stored, ws->image_name.data(), name_len))
            pic = p;
    }
    if (pic == nullptr) {
        int32_t bits = rec.u16[2] & 0xFF;
        int64_t stride = (static_cast<int64_t>(rec.u16[0]) * (bits > 0 ? bits : 1) + 7) / 8;
        if (external && stride * rec.u16[1] > RESTORE_EXTERNAL_RASTER_MAX) {
            msgcode_set("UILSPA");
            item_free(&it);
            return nullptr;
        }
        if (!external && !stored && ws->format >= IMAGE_FORMAT_IN_PART &&
            !file_holds(ws->file, static_cast<int64_t>(ws->image_pos) + 2 * static_cast<int64_t>(rec.u16[1]) - 1)) {
            item_free(&it);
            return nullptr;
        }
        if (stored && !external &&
            (rec.b[2] == IMGDATA_PACKED && stride * rec.u16[1] > int64_t{rec.u32} * PACKED_EXPANSION + stride)) {
            damaged();
            item_free(&it);
            return nullptr;
        }
        // Stored data must lie in the image part of the file before its raster is made.
        if (stored && !external && ws->format >= IMAGE_FORMAT_IN_PART) {
            int64_t first = ws->image_pos % WS_BLOCK + 4 > WS_BLOCK ? (ws->image_pos / WS_BLOCK + 1) * WS_BLOCK : ws->image_pos;
            first += 4;
            int64_t end = first + rec.u32;
            if (end > ws->parts.end[WSPART_IMAGES] || (rec.u32 > 0 && !file_holds(ws->file, end - 1))) {
                damaged();
                item_free(&it);
                return nullptr;
            }
        }
        zimage* img = image_raster_new(rec.u16[0], rec.u16[1], rec.u16[2], rec.u16[3], rec.b[0]);
        if (img == nullptr) {
            damaged();
            item_free(&it);
            return nullptr;
        }
        img->scale = rec.r[14] == 0.0f ? 1.0f : rec.r[14];
        img->external = external ? 1 : 0;
        if (ws->image3d_set)
            for (int i = 0; i < 4; ++i)
                img->box3d[i] = ws->image3d[static_cast<size_t>(i == 1 ? 2 : i == 2 ? 1 : i)];
        else
            img->box3d[0] = img->box3d[1] = 0.0f, img->box3d[2] = im->pixels.x, img->box3d[3] = im->pixels.y;
        pic = picture_new();
        pic->raster = img;
        if (!external)
            image_data_read(r, img, stored ? rec.b[2] : 0, rec.u32);
        r.pictures.push_back(pic);
        r.picture_names.emplace_back(external ? ws->image_name.data() : "");
        img->number = static_cast<int32_t>(r.pictures.size());
        if (!msgcode_ok()) {
            im->picture = pic;
            picture_use(im);
            picture_release(im);
            r.pictures.back() = nullptr;
            im->picture = nullptr;
            item_free(&it);
            return nullptr;
        }
    }
    if (rec.r[14] == 0.0f && im->corners_set == 0)
        image_set_size_from_dpi(im);
    im->picture = pic;
    ws->image_flag = 0;
    ws->image_name[0] = '\0';
    ws->image3d_set = false;
    return it;
}

// ---- Sections

void include_name(zwsread& r, int n, char* out)
{
    zwsfile* ws = r.ws;
    out[0] = '\0';
    int kind = ws->embedded_designs ? WSPART_INCLUDE_NAMES : WSPART_INCLUDES;
    int32_t pos = ws->parts.first[kind];
    int32_t end = ws->parts.end[kind];
    for (int k = 1; k <= n && msgcode_ok(); ++k) {
        if (ws->embedded_designs) {
            pos = entry_align(ws->file, pos, end, 1);
            if (pos < 0)
                break;
            const uint8_t* page = page_of(ws->file, pos / WS_BLOCK);
            if (page == nullptr)
                return;
            int index = pos % WS_BLOCK;
            const void* z = std::memchr(page + index, 0, static_cast<size_t>(WS_BLOCK - index));
            int len = z == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(z) - (page + index));
            if (len < 0 || len > WS_NAME_MAX) {
                damaged();
                return;
            }
            if (k == n) {
                std::memcpy(out, page + index, static_cast<size_t>(len + 1));
                return;
            }
            pos += len + 1;
        } else {
            pos = entry_align(ws->file, pos, end, WS_INCLUDE_RECORD);
            if (pos < 0)
                break;
            if (k == n) {
                const uint8_t* page = page_of(ws->file, pos / WS_BLOCK);
                if (page == nullptr)
                    return;
                char name19[20];
                std::memcpy(name19, page + pos % WS_BLOCK + 1, 19);
                name19[19] = '\0';
                char path[io_path_max] = {0};
                conv19charfile(name19, path);
                std::strncpy(out, path, WS_NAME_MAX);
                out[WS_NAME_MAX] = '\0';
                return;
            }
            pos += WS_INCLUDE_RECORD;
        }
    }
    damaged();
}

}  // namespace

// ---- Lists and state

void embedlist_init(zembedlist* list, const char* file)
{
    list->file.fill('\0');
    if (file != nullptr)
        std::strncpy(list->file.data(), file, WS_NAME_MAX);
    list->dir.name.fill('\0');
    list->dir.count = 0;
    list->dir.capacity = 0;
    list->dir.entries = nullptr;
}

void embedlist_free(zembedlist* list)
{
    wsdir_free(&list->dir);
}

int restore_reader_prepare(zwsfile* ws, zembedlist* list)
{
    zwsread& r = rd();
    if (wsfile_begin(ws, list != nullptr ? &list->dir : nullptr) == 0)
        return 0;
    // Includes are read by name whenever the workspace has its include-names
    // part, the placed designs stored in a layout's file as much as the main
    // workspace: a placed design that places another names it only there.
    if (msgcode_ok())
        ws->embedded_designs = ws->parts.first[WSPART_INCLUDE_NAMES] >= WS_BLOCK;
    state_reset(r, ws);
    if (!msgcode_ok())
        return 1;
    r.stream_end = ws->parts.end[WSPART_STREAM];
    r.sect_pos = ws->parts.first[WSPART_SECTIONS];
    r.sect_end = ws->parts.end[WSPART_SECTIONS];
    if (ws->rec.code != 0 && !reals_sound(ws->rec))
        damaged();
    record_pos_note(r);
    r.next_start = entry_start(r);
    return 1;
}

void restore_tables_release()
{
    if (rd_ptr == nullptr)
        return;
    tables_clear(*rd_ptr, 1);
    tables_clear(*rd_ptr, 2);
    rd_ptr->pictures.clear();
    rd_ptr->picture_names.clear();
    rd_ptr->ws = nullptr;
}

int16_t restore_line_current()
{
    return static_cast<int16_t>(rd().line);
}

int16_t restore_line_previous()
{
    return static_cast<int16_t>(rd().prev_line);
}

zcoord_tag restore_current_point()
{
    return rd().cp;
}

int16_t section_stroke_of(int value, int version)
{
    if (version > 11399 || value < 21)
        return static_cast<int16_t>(value);
    return static_cast<int16_t>(value % 10 + 10);
}

// ---- Attribute records

void attribute_record_apply(zwsfile* ws)
{
    zwsread& r = rd();
    zwsrecord& rec = ws->rec;
    switch (rec.code) {
    case R_DIFF_BRIS: r.diff_ref = rec.u16[0]; break;
    case R_TYPE2: r.rule_type = static_cast<int16_t>(rec.u16[0]); break;
    case R_RULE: r.rule_type = rec.b[0]; break;
    case R_DIM_HEAD: r.arrow_head = rec.b[0]; break;
    case R_FILEWIN_LAYERS: r.filewin_layers = rec.u32; break;
    case R_DIM_SUFFIX: r.dim[4] = rec.b[0]; break;
    case R_DIM_ROUND: r.dim[3] = rec.b[0]; break;
    case R_SUBTYPE: r.subtype = rec.b[0]; break;
    case R_BRIDGES: r.single_ref = rec.u16[0]; break;
    case R_REPORT_FILE: r.report_file = rec.b[0]; break;
    case R_CALC_TEXT:
    case R_DESC_TEXT: {
        bool calc = rec.code == R_CALC_TEXT;
        int n = rec.length < 3 ? 0 : rec.text_len;
        char* buf = calc ? r.calc : r.desc;
        int cap = calc ? WS_CALC_TEXT_MAX - 1 : WS_DESC_TEXT_MAX - 1;
        if (n > cap)
            n = cap;
        std::memcpy(buf, rec.text.data(), static_cast<size_t>(n));
        if (calc && rec.length == 255) {
            // Continued by long-text records, kept within the text's buffer.
            static char more[WS_TEXT_MAX + 1];
            int m = 0;
            long_text_read(ws, more, &m);
            if (n + m > cap)
                m = cap - n;
            std::memcpy(buf + n, more, static_cast<size_t>(m));
            n += m;
        }
        text_convert(r, buf, n);
        (calc ? r.calc_len : r.desc_len) = n;
        break;
    }
    case R_DIM_TEXT:
        r.dim[0] = rec.u16[0];
        r.dim[1] = rec.b[0];
        r.dim[2] = rec.b[1];
        break;
    case R_ARROW_SET: r.arrow_value = rec.b[0]; break;
    case R_CLASS: r.sclass = rec.b[0]; break;
    case R_CLASS_WORD: r.sclass = static_cast<int16_t>(rec.u16[0]); break;
    case R_DEF_BRIDGES: r.bridge_setting = BRIDGE_AUTO; break;
    case R_STROKE: r.stroke = section_stroke_of(rec.b[0], static_cast<uint16_t>(ws->version)); break;
    case R_POINTAGE: r.pointage = rec.b[0]; break;
    case R_BRIDGE_COUNT: r.bridge_setting = rec.b[0] == 255 ? -1 : rec.b[0]; break;
    case R_LINE: {
        // The writer numbers an item whose line does not increase with the
        // last number plus 1, which can pass the largest line a design holds:
        // such numbers stay at that largest line, so the file still opens.
        int value = rec.u16[0];
        r.line = value <= r.prev_line ? r.prev_line + 1 : value;
        if (r.line > LINE_MAX)
            r.line = LINE_MAX;
        break;
    }
    case R_TEXT_SIZE: r.text_size = rec.r[0]; break;
    case R_TEXT_SLANT: r.text_slant = rec.r[0]; break;
    case R_TEXT_ANGLE: r.text_angle = rec.r[0]; break;
    case R_VALUE: r.stroke_width = rec.r[0]; break;
    case R_BRIDGE_WIDTH: r.bridge_width = rec.r[0]; break;
    case R_TEXT_EXTRA:
        r.text_fourth = rec.r[0];
        r.text_expansion = rec.r[1];
        break;
    case R_MOVE: r.cp = {rec.r[0], rec.r[1]}; break;
    default: break;
    }
}

bool item_record_decode(zdoc_tag* doc, zitem** out, zwsfile* ws)
{
    zwsread& r = rd();
    *out = nullptr;
    switch (ws->rec.code) {
    case R_LINE_TO: *out = line_make(doc, r, false); break;
    case R_ARC_TO: *out = line_make(doc, r, true); break;
    case R_BEZIER: *out = bezier_make(r); break;
    case R_MASK: *out = mask_make(r); break;
    case R_CONLINE: *out = conline_make(r, 0); break;
    case R_CONCIRCLE: *out = conline_make(r, 1); break;
    case R_CONLINE_CW: *out = conline_make(r, 2); break;
    case R_ARROW: *out = arrow_make(r, true); break;
    case R_ARROW_PLAIN: *out = arrow_make(r, false); break;
    case R_TEXT:
    case R_LONG_TEXT: *out = text_make(r); break;
    case R_DIMENSION: *out = dimension_make(r); break;
    case R_REPORT_WINDOW: *out = filewin_make(r); break;
    case R_CIMAGE:
    case R_IMAGE: *out = image_make(r); break;
    default: attribute_record_apply(ws); break;
    }
    return *out != nullptr;
}

// ---- Sections

void section_entry_read(zitem* section, zwsfile* ws)
{
    zwsread& r = rd();
    zsectitem* s = item_as_section(section);
    int32_t pos = entry_align(ws->file, r.sect_pos, r.sect_end, WS_SECTION_RECORD);
    if (pos < 0) {
        damaged();
        return;
    }
    if (r.depth >= WS_SECTION_DEPTH_MAX) {
        msgcode_set("SECERR");
        return;
    }
    const uint8_t* page = page_of(ws->file, pos / WS_BLOCK);
    if (page == nullptr)
        return;
    const uint8_t* e = page + pos % WS_BLOCK;
    ++r.depth;
    r.end_pos[r.depth] = static_cast<int32_t>(ws_get32(e + 31));
    std::memcpy(s->name, e + 1, section_name_len);
    s->extent = {ws_get_real(e + 11), ws_get_real(e + 15), ws_get_real(e + 19), ws_get_real(e + 23)};
    for (float v : {s->extent.xmin, s->extent.xmax, s->extent.ymin, s->extent.ymax})
        if (!std::isfinite(v) || std::fabs(v) > EXTENT_LIMIT) {
            damaged();
            return;
        }
    s->line = static_cast<int16_t>(r.line);
    s->sclass = static_cast<int16_t>(r.sclass);
    s->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    r.sect_pos = pos + WS_SECTION_RECORD;
    r.next_start = entry_start(r);
    if (!msgcode_ok())
        return;
    if (ws->rec.code == R_PLACED && r.rec_start < r.stream_end) {
        const zwsrecord& rec = ws->rec;
        s->include = 1;
        s->placement = {rec.r[0], rec.r[1], rec.r[2], rec.r[3], rec.r[4], rec.r[5]};
        char name[WS_NAME_MAX + 1];
        include_name(r, rec.b[0], name);
        if (!msgcode_ok())
            return;
        std::memset(s->path, 0, section_path_len);
        std::strncpy(s->path, name, section_path_len - 1);
        record_next(r);
    } else {
        // The width is stored only for strokes whose last digit is not 0.
        s->stroke = static_cast<int16_t>(r.stroke);
        s->stroke_width = r.stroke % 10 != 0 ? r.stroke_width : 0.0f;
    }
    // The section stroke is reset with the other section attributes, though
    // the reset list of the format leaves it out: the writer emits the
    // stroke record only for a section whose stroke is not 0, so a stroke
    // kept past its section would be given to every later section without one.
    r.stroke = 0;
    attributes_section_reset(r);
    r.prev_line = 0;
}

void item_read_next(zdoc_tag* doc, zitem** out, zwsfile* ws)
{
    zwsread& r = rd();
    *out = nullptr;
    if (zstate->interrupt) {
        msgcode_set("ZZSTOP");
        return;
    }
    while (msgcode_ok()) {
        bool at_end = r.rec_start >= r.stream_end;
        bool section_due = r.next_start >= 0 && r.rec_start >= r.next_start;
        // A section that begins inside (or at the end of) the open one is
        // nested in it; the open one ends first otherwise.
        if (section_due && (r.depth == 0 || r.next_start <= r.end_pos[r.depth])) {
            *out = item_new_section();
            section_entry_read(*out, ws);
            if (!msgcode_ok())
                item_free(out);
            return;
        }
        if (r.depth > 0 && (at_end || r.rec_start >= r.end_pos[r.depth])) {
            item_new(out, TNULL);
            --r.depth;
            r.prev_line = 0;
            return;
        }
        if (at_end)
            return;
        bool done = item_record_decode(doc, out, ws);
        if (!msgcode_ok()) {
            item_free(out);
            return;
        }
        record_next(r);
        if (!msgcode_ok()) {
            item_free(out);
            return;
        }
        if (done)
            return;
    }
}

zitemtree* section_tree_restore(zdoc_tag* doc, zwsfile* ws, bool* texts)
{
    zwsread& r = rd();
    *texts = false;
    zitem* it = nullptr;
    item_read_next(doc, &it, ws);
    if (it == nullptr || it->kind != TSECTION) {
        item_free(&it);
        damaged();
        return nullptr;
    }
    int base = r.depth - 1;
    zitemtree* root = itemtree_node_for_item(doc, &it);
    zitemtree* current = root;
    r.text_depth = 0;
    while (msgcode_ok() && r.depth > base) {
        item_read_next(doc, &it, ws);
        if (it == nullptr)
            break;
        if (it->kind == TNULL) {
            item_free(&it);
            if (r.text_depth > 0 && r.text_depth >= r.depth + 1) {
                current->extent = {extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
                if (r.depth < r.text_depth)
                    r.text_depth = 0;
            }
            if (current != root && current->header != nullptr && current->header->parent != nullptr)
                current = current->header->parent;
            continue;
        }
        if (it->kind == TSECTION) {
            if (section_find_line(current, it->line) != nullptr) {
                int last = line_last(current);
                it->line = static_cast<int16_t>(last < LINE_MAX ? last + 1 : LINE_MAX);
            }
            zitemtree* node = itemtree_insert_item(doc, &it, current);
            if (node == nullptr) {
                damaged();
                break;
            }
            if (node->header != nullptr)
                node->header->parent = current;
            current = node;
            continue;
        }
        if (it->kind == TPLOTTEXT && r.text_depth == 0) {
            r.text_depth = r.depth;
            *texts = true;
        }
        if (itemtree_insert_item(doc, &it, current) == nullptr) {
            item_free(&it);
            damaged();
        }
    }
    item_free(&it);
    if (!msgcode_ok()) {
        // A stream cut short included: the file is damaged.
        itemtree_free(&root);
        return nullptr;
    }
    return root;
}

// ---- Bridge patterns

int bridge_patterns_restore(zembedlist* list, zwsfile* ws, int kind)
{
    (void)list;
    zwsread& r = rd();
    r.ws = ws;
    tables_clear(r, kind);
    int part = kind == 1 ? WSPART_PATTERNS : WSPART_WIDTH_PATTERNS;
    int32_t first = ws->parts.first[part];
    int32_t end = ws->parts.end[part];
    if (first == 0 && end == 0)
        return -1;
    if (end <= first)
        return 0;
    int result = 1;
    int32_t pos = first;
    int cap = kind == 1 ? RESTORE_SINGLE_PATTERNS : RESTORE_DIFF_PATTERNS;
    while (msgcode_ok()) {
        pos = entry_align(ws->file, pos, end, PATTERN_ENTRY_HEAD);
        if (pos < 0)
            break;
        const uint8_t* page = page_of(ws->file, pos / WS_BLOCK);
        if (page == nullptr)
            break;
        const uint8_t* e = page + pos % WS_BLOCK;
        zbridgework w{};
        w.kind = e[0];
        w.side = e[1];
        int count = e[2];
        int lengths = e[3] >> 1;
        w.flip = static_cast<int16_t>(e[3] & 1);
        float total = ws_get_real(e + 4);
        w.width2 = ws_get_real(e + 8);
        int v = lengths + (w.kind == 3 ? count : w.kind == 2 ? 1 : 0);
        int stored = kind == 2 ? 2 * v : v;
        if (pos % WS_BLOCK + PATTERN_ENTRY_HEAD + 4 * stored > WS_BLOCK || pos + PATTERN_ENTRY_HEAD + 4 * stored > end) {
            damaged();
            break;
        }
        const uint8_t* vals = e + PATTERN_ENTRY_HEAD;
        auto val = [&](int i) { return ws_get_real(vals + 4 * i); };
        // Positions and widths along a rule: finite and of a size a rule can have.
        bool sane = std::isfinite(w.width2) && std::fabs(w.width2) <= PATTERN_VALUE_MAX;
        for (int i = 0; i < stored && sane; ++i)
            sane = std::isfinite(val(i)) && std::fabs(val(i)) <= PATTERN_VALUE_MAX;
        if (!sane) {
            damaged();
            break;
        }
        if (lengths > RESTORE_PATTERN_LENGTHS_MAX) {
            w.value_count = 0;
            w.width2 = 0.0f;
            result = 10;
        } else {
            w.value_count = static_cast<int16_t>(lengths);
            for (int i = 0; i < lengths; ++i)
                w.values[i] = val(i);
        }
        if (count > PATTERN_BRIDGES_MAX) {
            count = 0;
            total = 0.0f;
            result = 11;
        }
        w.count = static_cast<int16_t>(count);
        int nb = w.kind == 3 ? count : w.kind == 2 ? 1 : 0;
        for (int i = 0; i < nb && i < bridge_max; ++i)
            w.pos[i] = val(lengths + i);
        // The total length is checked after the two repairs above as well,
        // not only when neither applied: an entry with too many lengths and
        // a damaged total would otherwise keep a total no rule can have.
        if (total < 0.0f || total > PATTERN_TOTAL_MAX || std::isnan(total)) {
            total = count > 0 ? 1.0f : 0.0f;
            w.kind = 1;
            result = 12;
        }
        w.width = total;
        if (w.kind < 1 || w.kind > 4)
            w.kind = 1;
        zbridgepattern* pat = nullptr;
        if (kind == 2) {
            w.per_width = 1;
            for (int i = 0; i < w.value_count; ++i)
                w.value_widths[i] = val(v + i);
            for (int i = 0; i < nb && i < bridge_max; ++i)
                w.widths[i] = val(v + lengths + i);
            pat = bridge_pattern_intern(&w, nullptr);
        } else {
            pat = item_bridge_pattern_set(&w, nullptr);
        }
        int& n = kind == 1 ? r.single_count : r.diff_count;
        if (n >= cap) {
            msgcode_set("UILSPA");
            break;
        }
        bridge_pattern_ref(pat);
        (kind == 1 ? r.single : r.diff)[n++] = pat;
        pos += PATTERN_ENTRY_HEAD + 4 * stored;
    }
    return result;
}

// ---- Variables

namespace {

struct varlevel {
    zvarindex** head;      // index the members go into
    zvarindex* tail;       // its last block
    int32_t left;          // records still to come at this level
};

void index_tail(zvarindex* head, zvarindex** tail)
{
    *tail = head;
    while (*tail != nullptr && (*tail)->next != nullptr)
        *tail = (*tail)->next;
}

}  // namespace

void variables_restore(zdoc_tag* doc, zwsfile* ws, zembedlist* list)
{
    if (wsfile_seek_section(ws, list != nullptr && list->dir.name[0] != '\0' ? &list->dir : nullptr) == 0)
        return;
    varlevel levels[VAR_DEPTH_MAX + 1];
    int depth = 0;
    levels[0].head = &doc->vars.root;
    index_tail(doc->vars.root, &levels[0].tail);
    levels[0].left = -1;
    uint32_t text_key = 0;
    zvarslot text_slot = 0;
    int text_len = 0;
    static char text[VAR_TEXT_MAX + 1 + 256];
    while (msgcode_ok()) {
        uint32_t key = 0;
        if (wsfile_next_record(&key, ws) == 0)
            break;
        // Name words are packed names: positive 32-bit values.
        if (key > static_cast<uint32_t>(INT32_MAX)) {
            damaged();
            break;
        }
        int32_t kind = varname_part_kind(static_cast<int32_t>(key));
        varlevel& lv = levels[depth];
        if (kind == VARKIND_STRING && key == text_key && text_slot != 0) {
            char part[256];
            int n = 0;
            wsfile_read_text(ws, part, &n);
            if (!msgcode_ok())
                break;
            if (text_len + n > VAR_TEXT_MAX) {
                msgcode_set("UITBUF");
                break;
            }
            std::memcpy(text + text_len, part, static_cast<size_t>(n));
            text_len += n;
            var_slot_set_string(doc, text_slot, text, text_len);
        } else {
            text_key = 0;
            text_slot = 0;
            zvarslot slot = 0;
            if (depth == 0) {
                zvarstore& vs = doc->vars;
                if (vs.plain_counter >= VARSLOT_TOP_LAST) {
                    msgcode_set("UIVNUM");
                    break;
                }
                slot = static_cast<zvarslot>(vs.plain_counter + 1);
                var_slot_page_ensure(doc, slot);
                if (!msgcode_ok())
                    break;
                vs.plain_counter = slot;
            } else {
                var_slot_alloc(doc, &slot);
                if (!msgcode_ok())
                    break;
                var_slot_page_ensure(doc, slot);
                if (!msgcode_ok())
                    break;
            }
            int pos = lv.tail != nullptr ? lv.tail->count + 1 : 1;
            varindex_append(static_cast<int32_t>(key), lv.head, &lv.tail, pos, slot);
            zvarcell cell{};
            cell.raw = 0;
            if (kind == VARKIND_STRING) {
                int n = 0;
                wsfile_read_text(ws, text, &n);
                if (!msgcode_ok())
                    break;
                text_len = n;
                var_slot_set(doc, slot, cell);
                var_slot_set_string(doc, slot, text, n);
                text_key = key;
                text_slot = slot;
            } else if (kind == VARKIND_RECORD) {
                int16_t members = 0;
                wsfile_read_short(ws, &members);
                if (!msgcode_ok())
                    break;
                var_slot_set(doc, slot, cell);
                if (static_cast<uint16_t>(members) > 0) {
                    if (depth >= VAR_DEPTH_MAX) {
                        damaged();
                        break;
                    }
                    if (lv.left > 0)
                        --lv.left;
                    zvarcell* c = var_slot_cell(doc, slot);
                    ++depth;
                    levels[depth].head = &c->index;
                    levels[depth].tail = nullptr;
                    levels[depth].left = static_cast<uint16_t>(members);
                    continue;
                }
            } else {
                int32_t bits = 0;
                wsfile_read_long(ws, &bits);
                if (!msgcode_ok())
                    break;
                std::memcpy(&cell.real, &bits, 4);
                var_slot_set(doc, slot, cell);
            }
        }
        if (levels[depth].left > 0)
            --levels[depth].left;
        // A record's own record was counted when its level opened.
        while (depth > 0 && levels[depth].left == 0)
            --depth;
    }
    // A record whose members have not all come when the part ends has a
    // damaged count (the writer counts exactly the records it writes after
    // it): read as it stands, every variable after it went into that record
    // and the file opened without a word. It is refused like any other
    // damaged record; what was read before it is left as the restore leaves
    // the rest of a damaged file.
    if (msgcode_ok() && depth > 0)
        damaged();
    if (msgcode_ok())
        varindex_sort(doc->vars.root);
}

void varindex_sort(zvarindex* head)
{
    varindex_hash_drop(head);  // keys move between blocks; a later search rebuilds it
    std::vector<std::pair<int32_t, zvarslot>> keys;
    for (zvarindex* b = head; b != nullptr; b = b->next)
        for (int i = 0; i < b->count; ++i)
            keys.emplace_back(b->keys[i], b->slots[i]);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::pair<int32_t, zvarslot>& a, const std::pair<int32_t, zvarslot>& b) {
                         return a.first < b.first;
                     });
    size_t k = 0;
    for (zvarindex* b = head; b != nullptr; b = b->next)
        for (int i = 0; i < b->count; ++i, ++k) {
            b->keys[i] = keys[k].first;
            b->slots[i] = keys[k].second;
        }
}

// ---- One stored section

// The records before the section are read with the reader as it is, and the
// reader is not prepared again for the section: preparing resets the current
// values to the section defaults, and the writer writes a value (a rule type,
// a pointage, a bridge width) only when it changes, so the section's items
// would lose every value set before the section. The section's range is kept
// by ending the stream at its end instead. The bridge patterns stay held by
// the reader's tables while the dropped items go.
void section_seek_path(zdoc_tag* doc, const char* path, zwsfile* ws, zembedlist* list)
{
    (void)list;
    zwsread& r = rd();
    // The components, blank-padded to 10 characters.
    char parts[WS_SECTION_DEPTH_MAX][section_name_len];
    int count = 0;
    const char* p = path;
    while (*p == ':')
        ++p;
    while (*p != '\0' && count < WS_SECTION_DEPTH_MAX) {
        const char* q = std::strchr(p, ':');
        size_t n = q != nullptr ? static_cast<size_t>(q - p) : std::strlen(p);
        if (n == 0 || n > static_cast<size_t>(section_name_len)) {
            msgcode_set("USNNOT");
            return;
        }
        std::memset(parts[count], ' ', section_name_len);
        for (size_t i = 0; i < n; ++i)
            parts[count][i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[i])));
        ++count;
        p = q != nullptr ? q + 1 : p + n;
    }
    if (count == 0) {
        msgcode_set("USNNOT");
        return;
    }
    // Find the entry: one component per depth below the root's entry.
    int32_t pos = r.sect_pos;
    int32_t index = 0, found = -1, found_end = 0;
    int matched = 0;
    while (msgcode_ok()) {
        pos = entry_align(ws->file, pos, r.sect_end, WS_SECTION_RECORD);
        if (pos < 0)
            break;
        const uint8_t* page = page_of(ws->file, pos / WS_BLOCK);
        if (page == nullptr)
            return;
        const uint8_t* e = page + pos % WS_BLOCK;
        int depth = e[0] - 1;   // 0 for the root's entry
        if (depth >= 1) {
            if (depth <= matched)
                matched = depth - 1;
            if (depth == matched + 1 && std::memcmp(e + 1, parts[matched], section_name_len) == 0) {
                matched = depth;
                if (matched == count) {
                    found = index;
                    found_end = static_cast<int32_t>(ws_get32(e + 31));
                    break;
                }
            }
        }
        pos += WS_SECTION_RECORD;
        ++index;
    }
    if (!msgcode_ok())
        return;
    if (found < 0) {
        msgcode_set("USNNOT");
        return;
    }
    // Read and drop everything before the section (so that images are numbered).
    int32_t consumed = 0;
    while (msgcode_ok() && consumed < found) {
        zitem* it = nullptr;
        item_read_next(doc, &it, ws);
        if (it == nullptr)
            break;
        if (it->kind == TSECTION)
            ++consumed;
        item_free(&it);
    }
    if (!msgcode_ok())
        return;
    if (consumed != found) {
        msgcode_set("USNNOT");
        return;
    }
    // Items of the enclosing sections up to the section's start are dropped too.
    while (msgcode_ok() && !(r.next_start >= 0 && r.rec_start >= r.next_start) && r.rec_start < r.stream_end) {
        zitem* it = nullptr;
        item_record_decode(doc, &it, ws);
        item_free(&it);
        if (msgcode_ok())
            record_next(r);
    }
    if (!msgcode_ok())
        return;
    // The section's entry comes next; the stream ends with it.
    r.depth = 0;
    if (found_end > 0 && found_end < r.stream_end)
        r.stream_end = found_end;
}

bool restored_dimensions_measure(zdoc_tag* doc)
{
    bool changed = false;
    if (doc != nullptr)
        dimensions_measure_below(doc, doc->root, &changed);
    return changed;
}

bool workspace_file_variables_read(zdoc_tag* scratch, const char* file, bool search)
{
    zwsfile* ws = nullptr;
    wsfile_open(file, search, nullptr, nullptr, &ws, 0);
    if (!msgcode_ok() || ws == nullptr) {
        if (ws != nullptr)
            wsfile_close(&ws);
        return false;
    }
    variables_restore(scratch, ws, nullptr);
    bool ok = msgcode_ok();
    wsfile_close(&ws);
    return ok && msgcode_ok();
}
