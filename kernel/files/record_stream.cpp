// The record stream of a workspace file: the emitter of one record, the item
// writers (a setting record only when its value changed since the last one
// written in the section, a line-number record only when the number is not
// the previous one plus 100), section includes with the section and include
// tables, long texts, the bridge-pattern tables, and the reader that decodes
// one record at the read cursor.

#include "kernel/files/record_stream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kernel/files/embedded.h"
#include "kernel/files/fs_services.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/zstate.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/bridge_split.h"
#include "kernel/ruletypes/bridge_end_code.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/files/var_save.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The message-code test of the hot paths, without a call.
inline bool ok()
{
    return zstate->msgcode[0] == ' ';
}

constexpr float PEN_TOL = 0.005f;          // positions along a line this close are the same
constexpr float ARROW_SWEEP_TOL = 1e-5f;   // a sweep this small is a straight shaft
constexpr float BOX_TOL = 0.005f;
constexpr int TEXT_SHORT = 132;            // texts up to this long are short texts
constexpr int TEXT_OLD_CUT = 131;          // longest text of a 254 record; save mode 1 cuts to it
constexpr int LONG_TEXT_FIRST = 244;       // text bytes of a full 224
constexpr int LONG_TEXT_CHUNK = 253;       // text bytes of a full 223
constexpr int SHORT_RECORD_TEXT = 252;     // longest text of one 221 or 222
constexpr int SECTIONS_PER_BLOCK = WS_BLOCK / WS_SECTION_RECORD;
constexpr int INCLUDES_PER_BLOCK = WS_BLOCK / WS_INCLUDE_RECORD;
constexpr int PATTERN_ENTRY_HEAD = 12;

enum : uint8_t {
    R_DIFF_BRIS = 208, R_TYPE2 = 209, R_DIM_HEAD = 210, R_FILEWIN_LAYERS = 211, R_EXT3D = 212,
    R_EXT_IMAGE = 213, R_DIM_SUFFIX = 214, R_DIM_ROUND = 215, R_SUBTYPE = 216, R_BRIDGES = 217,
    R_CIMAGE = 218, R_REPORT_WINDOW = 219, R_REPORT_FILE = 220, R_CALC_TEXT = 221, R_DESC_TEXT = 222,
    R_LONG_CONT = 223, R_LONG_TEXT = 224, R_DIM_TEXT = 225, R_CONLINE_CW = 226, R_ARROW_SET = 227,
    R_ARROW = 228, R_CLASS = 229, R_DEF_BRIDGES = 230, R_STROKE = 231, R_RULE = 232, R_POINTAGE = 233,
    R_BRIDGE_COUNT = 234, R_LINE = 235, R_CLASS_WORD = 236, R_TEXT_SIZE = 237, R_TEXT_THIRD = 238,
    R_TEXT_ANGLE = 239, R_VALUE = 240, R_BRIDGE_WIDTH = 241, R_TEXT_EXTRA = 242, R_MOVE = 243,
    R_LINE_TO = 244, R_ARC_TO = 246, R_IMAGE = 247, R_ARROW_PLAIN = 248, R_CONLINE = 249,
    R_CONCIRCLE = 250, R_BEZIER = 251, R_MASK = 252, R_PLACED = 253, R_TEXT = 254, R_DIMENSION = 255,
};

constexpr int form_lengths[15] = {1, 2, 3, 5, 9, 13, 17, 21, 25, 26, 25, 34, 0, 73, 78};

bool mode0_or_from(const zwsfile* ws, int from)
{
    return ws->save_mode == 0 || ws->save_mode >= from;
}

bool old_mode(const zwsfile* ws)
{
    return ws->save_mode >= 1 && ws->save_mode <= 3;
}

// ---- Emitting

// A real of a record: one beyond what the reader takes refuses the save.
void put_real(uint8_t*& p, float v)
{
    if (!(std::fabs(v) <= WS_REAL_LIMIT) && ok())
        msgcode_set("UILSIZ");
    ws_put_real(p, v);
    p += 4;
}

// A bound of a section-table box, which may be the empty box.
void put_box_real(uint8_t*& p, float v)
{
    ws_put_real(p, v);
    p += 4;
}

void put_reals(uint8_t*& p, const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        put_real(p, v[i]);
}

void emit_code(uint8_t code)
{
    uint8_t* p = wsout_reserve(1);
    if (p != nullptr)
        p[0] = code;
}

void emit_byte(uint8_t code, int v)
{
    uint8_t* p = wsout_reserve(2);
    if (p == nullptr)
        return;
    p[0] = code;
    p[1] = static_cast<uint8_t>(v);
}

void emit_u16(uint8_t code, int v)
{
    uint8_t* p = wsout_reserve(3);
    if (p == nullptr)
        return;
    p[0] = code;
    ws_put16(p + 1, static_cast<uint32_t>(v));
}

void emit_reals(uint8_t code, const float* v, int n)
{
    uint8_t* p = wsout_reserve(1 + 4 * n);
    if (p == nullptr)
        return;
    *p++ = code;
    put_reals(p, v, n);
}

void emit_real(uint8_t code, float v)
{
    emit_reals(code, &v, 1);
}

// A record of the form 12 kinds without extra operands: length, text.
void emit_text(uint8_t code, const char* text, int n)
{
    uint8_t* p = wsout_reserve(2 + n);
    if (p == nullptr)
        return;
    p[0] = code;
    p[1] = static_cast<uint8_t>(2 + n);
    std::memcpy(p + 2, text, static_cast<size_t>(n));
}

bool text_equal(const char* a, int an, const char* b, int bn)
{
    return an == bn && std::memcmp(a, b, static_cast<size_t>(an)) == 0;
}

// ---- Temporary tables

uint8_t* temp_record(int file, int32_t number, int size, int per_block)
{
    int slot = 0;
    block_cache_get(file, 1 + (number - 1) / per_block, &slot);
    if (!ok())
        return nullptr;
    zstate->blockfiles.slots[slot].dirty = 1;
    return icode_page(slot) + ((number - 1) % per_block) * size;
}

void open_temp(const char* stem, uint8_t* code_out)
{
    char path[io_path_max];
    if (!temp_file_create(stem, path)) {
        msgcode_set("UIFWRT");
        return;
    }
    int code = 0;
    filecode_open(path, "", FOPEN_BLOCK, CFILEWRITE, &code);
    if (code == 0) {
        pasunlink(path);
        if (ok())
            msgcode_set("UIFWRT");
        return;
    }
    *code_out = static_cast<uint8_t>(code);
}

void close_temp(uint8_t* code)
{
    if (*code == 0)
        return;
    char path[FILECODE_NAME_LEN];
    std::memcpy(path, zstate->blockfiles.files[*code].name.data(), FILECODE_NAME_LEN);
    path[FILECODE_NAME_LEN - 1] = '\0';
    filecode_discard(*code);
    if (path[0] != '\0')
        pasunlink(path);   // never written back: the file made for it is still there
    *code = 0;
}

// ---- Settings written on change

void rule_type_write(int type, zwsfile* ws)
{
    if (type == ws->cur.rule_type)
        return;
    ws->cur.rule_type = type;
    // A negative code (TYPe takes a signed value) does not fit the byte: it
    // goes as a code above 255 does, with its 16 bits after a substitute,
    // which the reader takes back as the signed code. Written as a byte it
    // came back as 256 plus the code.
    if (type >= 0 && type <= 255) {
        emit_byte(R_RULE, type);
        return;
    }
    int substitute = type > 272 ? type : type == 262 ? 10 : type == 256 ? 13 : 0;
    emit_byte(R_RULE, substitute);
    emit_u16(R_TYPE2, type);
}

void byte_on_change(uint8_t code, int value, int32_t* current)
{
    if (value == *current)
        return;
    *current = value;
    emit_byte(code, value);
}

void real_on_change(uint8_t code, float value, float* current)
{
    if (value == *current)
        return;
    *current = value;
    emit_real(code, value);
}

// A move record unless the start is exactly where a reader's pen stands. A
// start that is merely close to the pen (within the 0.005 the older writers
// allowed) still gets its record: leaving it out would close a gap of the
// design, or open one, when the file is read back.
void pen_move(const zcoord_tag& start, zwsfile* ws)
{
    const zcoord_tag at{ws_stored_real(start.x), ws_stored_real(start.y)};
    if (at.x == ws->cur.pen.x && at.y == ws->cur.pen.y)
        return;
    float v[2] = {start.x, start.y};
    emit_reals(R_MOVE, v, 2);
    ws->cur.pen = at;
}

// Index (from 0) of an interned pattern in a writer table, appended when new; -1 when full.
int32_t pattern_index(zbridgepattern* pat, zbridgepattern** table, int32_t* count, int32_t max)
{
    for (int32_t i = *count - 1; i >= 0; --i)
        if (table[i] == pat)
            return i;
    if (*count >= max)
        return -1;
    // The table holds a use: a piece or scan copy may free its line before the table is written.
    bridge_pattern_ref(pat);
    table[*count] = pat;
    return (*count)++;
}

// The same for the main table through the descriptor's hash of pattern records.
int32_t main_pattern_index(zbridgepattern* pat, zwsfile* ws)
{
    uint64_t h = reinterpret_cast<uintptr_t>(pat) >> 4;
    h = (h * 0x9E3779B97F4A7C15ULL) >> 50;  // 14 bits
    for (size_t probe = 0; probe < ws->pattern_hash.size(); ++probe) {
        int32_t& slot = ws->pattern_hash[(h + probe) & (ws->pattern_hash.size() - 1)];
        if (slot == 0) {
            if (ws->pattern_count >= WS_PATTERNS_MAX)
                return -1;
            bridge_pattern_ref(pat);
            ws->patterns[static_cast<size_t>(ws->pattern_count)] = pat;
            slot = ++ws->pattern_count;
            return slot - 1;
        }
        if (ws->patterns[static_cast<size_t>(slot - 1)] == pat)
            return slot - 1;
    }
    return -1;
}

void current_bridges_write(const zlineitem* line, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    if (c.bridge_state != 0) {
        emit_byte(R_BRIDGE_COUNT, 0);
        c.bridge_state = 0;
    }
    zbridgepattern* pat = line->bridges;
    // Without a pattern in the table the reference is the line's own bridge
    // byte (its re-layout mode, 4 for corner bridges, which have no pattern);
    // only 0 to 9 can be stored, a larger value reads as a table entry.
    int32_t ref = line->relayout <= 9 ? line->relayout : 0;
    int32_t width_ref = 0;
    if (pat != nullptr) {
        int32_t i = main_pattern_index(pat, ws);
        if (i >= 0) {
            ref = 10 + i;
            if (pat->per_width) {
                int32_t j = pattern_index(pat, ws->width_patterns.data(), &ws->width_pattern_count,
                                          WS_WIDTH_PATTERNS_MAX);
                if (j < 0) {
                    // Its widths would be lost: the save is refused.
                    msgcode_set("UILSPA");
                    return;
                }
                width_ref = j + 1;
            }
        }
    }
    if (ref != c.bridge_ref) {
        c.bridge_ref = ref;
        emit_u16(R_BRIDGES, ref);
    }
    if (width_ref != c.width_ref) {
        c.width_ref = width_ref;
        emit_u16(R_DIFF_BRIS, width_ref);
    }
}

// Save modes 1 to 3: the bridge count of the line, with bridges at its ends
// coded as 252 to 254 and cut off its geometry.
int old_bridge_count(const zlineitem* line, zgeomline_tag* seg)
{
    const zbridgepattern* pat = line->bridges;
    // Corner bridges (bridge byte 4) have no pattern: they go out as 255.
    if (line->relayout == 4 || (pat != nullptr && pat->kind == 4))
        return -1;
    if (pat == nullptr)
        return 0;
    // Only a line whose bridge byte is 3 (bridges laid out again at their
    // explicit positions) has its end bridges coded and cut off; another line
    // with the same pattern keeps its geometry and its plain count.
    if (line->relayout == 3 && pat->kind == 3 && (pat->count == 1 || pat->count == 2)) {
        static zbridgework w;
        bridge_pattern_of_item(line, &w);
        int16_t count = w.count;
        bridge_end_gaps_trim(&w, seg, &count);
        return count;
    }
    return pat->count;
}

void old_bridges_write(const zlineitem* line, int count, const zgeomline_tag& seg, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    if (count == bridge_count_standard(seg.length, seg.radius >= 0.0f)) {
        // A reader gives a "default bridges" line the count of its length and
        // the current bridge width, so the line's own width goes out first
        // (on change, as for any bridged line): 230 alone would reopen with
        // the width of an earlier line, or with none.
        if (count > 0 && line->bridges != nullptr)
            real_on_change(R_BRIDGE_WIDTH, line->bridges->width, &c.bridge_width);
        if (c.bridge_state != -100) {
            emit_code(R_DEF_BRIDGES);
            c.bridge_state = -100;
        }
        return;
    }
    byte_on_change(R_BRIDGE_COUNT, count == -1 ? 255 : count, &c.bridge_state);
    if (count > 0 && line->bridges != nullptr)
        real_on_change(R_BRIDGE_WIDTH, line->bridges->width, &c.bridge_width);
}

void line_write(const zlineitem* line, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    zgeomline_tag seg = line->seg;
    int old_count = old_mode(ws) ? old_bridge_count(line, &seg) : 0;
    if (mode0_or_from(ws, 4))
        byte_on_change(R_SUBTYPE, line->subtype, &c.subtype);
    byte_on_change(R_POINTAGE, line->pointage, &c.pointage);
    pen_move(seg.start, ws);
    if (old_mode(ws))
        old_bridges_write(line, old_count, seg, ws);
    else
        current_bridges_write(line, ws);
    if (!ok())
        return;
    if (seg.radius >= 0.0f) {
        float v[3] = {seg.centre.x, seg.centre.y, seg.sweep};
        emit_reals(R_ARC_TO, v, 3);
        // The record holds no end point: the pen goes where a reader puts it.
        c.pen = ws_arc_end(c.pen, ws_stored_real(v[0]), ws_stored_real(v[1]), ws_stored_real(v[2]));
    } else {
        float v[2] = {seg.end.x, seg.end.y};
        emit_reals(R_LINE_TO, v, 2);
        c.pen = {ws_stored_real(v[0]), ws_stored_real(v[1])};
    }
}

void section_table_append(const zsectitem* s, zwsfile* ws)
{
    if (ws->include_depth >= WS_SECTION_DEPTH_MAX) {
        msgcode_set("SECERR");
        return;
    }
    if (ws->section_file == 0) {
        msgcode_set("UIFWRT");
        return;
    }
    int32_t number = ws->section_count + 1;
    uint8_t* p = temp_record(ws->section_file, number, WS_SECTION_RECORD, SECTIONS_PER_BLOCK);
    if (p == nullptr)
        return;
    ws->section_count = number;
    ws->include_depth = static_cast<int16_t>(ws->include_depth + 1);
    ws->section_stack[ws->include_depth] = number;
    p[0] = static_cast<uint8_t>(ws->include_depth);
    std::memcpy(p + 1, s->name, section_name_len);
    uint8_t* r = p + 11;
    put_box_real(r, s->extent.xmin);
    put_box_real(r, s->extent.xmax);
    put_box_real(r, s->extent.ymin);
    put_box_real(r, s->extent.ymax);
    ws_put32(p + 27, static_cast<uint32_t>(wsout_end_pos()));
    ws_put32(p + 31, 0);
}

// The 1-based include number of a placed design's file, appended when new.
int include_number(const zsectitem* s, zwsfile* ws)
{
    char key[WS_NAME_MAX + 1] = {0};
    if (ws->embedded_designs) {
        std::strncpy(key, s->path, WS_NAME_MAX);
    } else {
        make19charfile(s->path, key, zstate->msgcode.data());
        if (!ok())
            return 0;
        key[19] = '\0';
    }
    for (int i = 0; i < ws->include_count; ++i)
        if (std::strcmp(ws->includes[i].data(), key) == 0)
            return i + 1;
    if (ws->include_count >= WS_INCLUDES_MAX) {
        msgcode_set("UILSPA");
        return 0;
    }
    if (ws->include_file == 0) {
        msgcode_set("UIFWRT");
        return 0;
    }
    int number = ws->include_count + 1;
    if (ws->embedded_designs) {
        int len = static_cast<int>(std::strlen(key));
        int32_t pos = ws->include_file_pos < WS_BLOCK ? WS_BLOCK : ws->include_file_pos;
        if (pos % WS_BLOCK + len + 1 > WS_BLOCK)
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
        int slot = 0;
        block_cache_get(ws->include_file, pos / WS_BLOCK, &slot);
        if (!ok())
            return 0;
        zstate->blockfiles.slots[slot].dirty = 1;
        std::memcpy(icode_page(slot) + pos % WS_BLOCK, key, static_cast<size_t>(len + 1));
        ws->include_file_pos = pos + len + 1;
    } else {
        uint8_t* p = temp_record(ws->include_file, number, WS_INCLUDE_RECORD, INCLUDES_PER_BLOCK);
        if (p == nullptr)
            return 0;
        p[0] = static_cast<uint8_t>(number);
        std::memcpy(p + 1, key, 19);
    }
    std::strcpy(ws->includes[ws->include_count].data(), key);
    ws->include_count = static_cast<int16_t>(number);
    return number;
}

// list: the placed designs written into the same file, whose part table
// (that of the design being written) receives the item part's position.
void section_write(const zsectitem* s, zplacedlist* list, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    if (ws->include_depth == 0) {
        // The root section begins the item part.
        int32_t saved = wsout_record_pos();
        wsout_set_record_pos(wsout_end_pos());
        part_mark(list, WSPART_STREAM, 0);
        wsout_set_record_pos(saved);
    }
    if (c.width_ref != 0) {
        emit_u16(R_DIFF_BRIS, 0);
        c.width_ref = 0;
    }
    if (s->sclass >= 1 && s->sclass <= 255)
        emit_byte(R_CLASS, s->sclass);
    else if (s->sclass > 255)
        emit_u16(R_CLASS_WORD, s->sclass);
    if (!s->include && s->stroke > 0) {
        emit_byte(R_STROKE, s->stroke);
        if (s->stroke % 10 != 0) {
            emit_real(R_VALUE, s->stroke_width);
            c.value = s->stroke_width;
        }
    }
    if (!ok())
        return;
    section_table_append(s, ws);
    if (!ok())
        return;
    wsvalues_reset(&c);
    if (s->include) {
        int n = include_number(s, ws);
        if (n == 0)
            return;
        uint8_t* p = wsout_reserve(26);
        if (p == nullptr)
            return;
        p[0] = R_PLACED;
        p[1] = static_cast<uint8_t>(n);
        uint8_t* r = p + 2;
        const ztransform_tag& t = s->placement;
        const float v[6] = {t.tx, t.ty, t.a, t.b, t.c, t.d};
        put_reals(r, v, 6);
    }
}

void section_end(zplacedlist* list, zwsfile* ws)
{
    if (ws->include_depth < 1) {
        msgcode_set("SECERR");
        return;
    }
    int32_t number = ws->section_stack[ws->include_depth];
    uint8_t* p = temp_record(ws->section_file, number, WS_SECTION_RECORD, SECTIONS_PER_BLOCK);
    if (p == nullptr)
        return;
    ws_put32(p + 31, static_cast<uint32_t>(wsout_end_pos()));
    ws->include_depth = static_cast<int16_t>(ws->include_depth - 1);
    ws->cur.last_line = -100;
    if (ws->include_depth != 0)
        return;
    // The item tree is complete.
    part_mark(list, WSPART_STREAM, 1);
    part_copy_records(list, ws->section_file, WSPART_SECTIONS, WS_SECTION_RECORD, ws->section_count);
    if (ws->embedded_designs)
        part_copy_names(list, ws->include_file, ws->include_count);
    else
        part_copy_records(list, ws->include_file, WSPART_INCLUDES, WS_INCLUDE_RECORD, ws->include_count);
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    wsfile_temp_files_close(ws);
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

// long_form: a long text of a save mode that has the 224 record, which goes
// as a 224 whatever its length once its lines are cut.
void text_body_write(const char* text, int n, const zplottext* t, bool long_form)
{
    uint8_t code = n <= TEXT_OLD_CUT && !long_form ? R_TEXT : R_LONG_TEXT;
    int first = n;
    int len = 11 + n;
    if (code == R_LONG_TEXT && len >= 255) {
        first = LONG_TEXT_FIRST;
        len = 255;
    }
    uint8_t* p = wsout_reserve(len);
    if (p == nullptr)
        return;
    p[0] = code;
    p[1] = static_cast<uint8_t>(len);
    uint8_t* r = p + 2;
    put_real(r, t->pos.x);
    put_real(r, t->pos.y);
    *r++ = static_cast<uint8_t>(t->just);
    std::memcpy(r, text, static_cast<size_t>(first));
    if (len == 255)
        long_text_write(text, n, first);
}

// Save mode 2: every line of a long text cut to 131 bytes, joined with "{nl}".
int text_cut_lines(const char* in, int n, char* out)
{
    int o = 0, col = 0;
    for (int i = 0; i < n && o < WS_TEXT_MAX;) {
        bool nl = i + 4 <= n && in[i] == '{' && (in[i + 1] | 0x20) == 'n' && (in[i + 2] | 0x20) == 'l' &&
                  in[i + 3] == '}';
        if (nl) {
            if (o + 4 > WS_TEXT_MAX)
                break;
            std::memcpy(out + o, "{nl}", 4);
            o += 4;
            i += 4;
            col = 0;
            continue;
        }
        if (col < TEXT_OLD_CUT)
            out[o++] = in[i];
        ++col;
        ++i;
    }
    return o;
}

void text_write(const zplottext* t, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    real_on_change(R_TEXT_SIZE, t->size, &c.text_size);
    real_on_change(R_TEXT_ANGLE, t->angle, &c.text_angle);
    real_on_change(R_TEXT_THIRD, t->slant, &c.text_third);
    float extra[2] = {static_cast<float>(t->font_ref), t->expansion};
    if (extra[0] != c.text_extra[0] || extra[1] != c.text_extra[1]) {
        c.text_extra[0] = extra[0];
        c.text_extra[1] = extra[1];
        emit_reals(R_TEXT_EXTRA, extra, 2);
    }
    if (mode0_or_from(ws, 3)) {
        byte_on_change(R_REPORT_FILE, t->spare, &c.report_file);
        text_record_write(t->text2, R_CALC_TEXT, ws);
        text_record_write(t->text3, R_DESC_TEXT, ws);
    }
    static char text[textblk_max + 1];
    static char cut[WS_TEXT_MAX + 1];
    int32_t n = 0;
    textblk_get_len(t->text, text, &n);
    if (n > WS_TEXT_MAX)
        n = WS_TEXT_MAX;
    const char* body = text;
    // In save mode 2 a text longer than 132 bytes is a long text: its lines
    // are cut to 131 bytes and it goes as a 224, even when what is left of a
    // single line is short enough for a 254.
    const bool long_form = n > TEXT_SHORT && ws->save_mode != 1;
    // A 254 record holds at most 131 bytes. A text of 132 bytes would be cut
    // to 131 there and lose its last byte at every save: where the mode has
    // the 224 record (modes 0 and 2 on) it goes as a 224 whole; save mode 1
    // has none and cuts it.
    if (n == TEXT_SHORT && ws->save_mode == 1)
        n = TEXT_OLD_CUT;
    if (n > TEXT_SHORT) {
        if (ws->save_mode == 1) {
            n = TEXT_OLD_CUT;
        } else if (ws->save_mode == 2) {
            n = text_cut_lines(text, n, cut);
            body = cut;
        }
    }
    text_body_write(body, n, t, long_form);
}

// The "value" record (240) of a dimension carries its shaft width, as it
// carries an arrow's shaft width and a section's stroke width; the measured
// value goes in the 255 record, as the real after the ten of the geometry
// (the dimension's slot where other items keep their pointage). Writing the
// measured value in both places would leave the shaft width nowhere, and a
// dimension read back would lose it; the reader takes 240 as the shaft width.
void dimension_write(const zdimitem* d, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    real_on_change(R_TEXT_SIZE, d->place.size, &c.text_size);
    real_on_change(R_TEXT_ANGLE, d->place.angle, &c.text_angle);
    real_on_change(R_TEXT_THIRD, d->place.slant, &c.text_third);
    if (c.text_extra[0] != 0.0f || c.text_extra[1] != 1.0f) {
        c.text_extra[0] = 0.0f;
        c.text_extra[1] = 1.0f;
        emit_reals(R_TEXT_EXTRA, c.text_extra, 2);
    }
    real_on_change(R_VALUE, d->length3, &c.value);
    byte_on_change(R_ARROW_SET, d->head_type, &c.arrow_setting);
    if (ws->save_mode == 0 || ws->save_mode >= 8)
        byte_on_change(R_DIM_HEAD, d->head_size == 5 ? 0 : d->head_size, &c.dim_head);
    if (ws->save_mode != 1) {
        int first = d->unit_type > 2 ? d->numfmt2 : 0;
        if (first != c.dim_text[0] || d->unit_type != c.dim_text[1] || d->postype != c.dim_text[2]) {
            c.dim_text[0] = first;
            c.dim_text[1] = d->unit_type;
            c.dim_text[2] = d->postype;
            uint8_t* p = wsout_reserve(5);
            if (p != nullptr) {
                p[0] = R_DIM_TEXT;
                ws_put16(p + 1, static_cast<uint32_t>(first));
                p[3] = static_cast<uint8_t>(d->unit_type);
                p[4] = static_cast<uint8_t>(d->postype);
            }
        }
    }
    if (mode0_or_from(ws, 4))
        byte_on_change(R_DIM_ROUND, d->rounding, &c.dim_round);
    if (mode0_or_from(ws, 5))
        byte_on_change(R_DIM_SUFFIX, d->suffix_mode, &c.dim_suffix);
    int n = d->text_len < 0 ? 0 : d->text_len > dim_text_max ? dim_text_max : d->text_len;
    uint8_t* p = wsout_reserve(57 + n);
    if (p == nullptr)
        return;
    p[0] = R_DIMENSION;
    p[1] = static_cast<uint8_t>(57 + n);
    uint8_t* r = p + 2;
    put_real(r, d->place.pos.x);
    put_real(r, d->place.pos.y);
    *r++ = static_cast<uint8_t>(d->dim_kind - 5);
    const float geo[11] = {d->p1.x, d->p1.y, d->p2.x, d->p2.y, d->p3.x, d->p3.y,
                           d->p4.x, d->p4.y, d->length1, d->length2, d->value};
    put_reals(r, geo, 11);
    ws_put16(r, d->numfmt);
    r += 2;
    std::memcpy(r, d->text, static_cast<size_t>(n));
}

void arrow_write(const zarrowitem* a, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    real_on_change(R_TEXT_SIZE, a->head_size, &c.text_size);
    real_on_change(R_VALUE, a->size2, &c.value);
    byte_on_change(R_ARROW_SET, a->flags, &c.arrow_setting);
    if (std::fabs(a->sweep) <= ARROW_SWEEP_TOL) {
        const float v[4] = {a->start.x, a->start.y, a->end.x, a->end.y};
        emit_reals(R_ARROW_PLAIN, v, 4);
    } else {
        const float v[5] = {a->start.x, a->start.y, a->end.x, a->end.y, a->sweep};
        emit_reals(R_ARROW, v, 5);
    }
}

void conline_write(const zconline* k, zwsfile* ws)
{
    uint8_t code = k->mode == 0 ? R_CONLINE : (k->mode == 1 || ws->save_mode == 1) ? R_CONCIRCLE : R_CONLINE_CW;
    const float v[4] = {k->point.x, k->point.y, k->vector.x, k->vector.y};
    emit_reals(code, v, 4);
}

void mask_write(const zmaskitem* m)
{
    const float v[6] = {m->origin.x, m->origin.y, m->direction.x, m->direction.y, m->length1, m->length2};
    emit_reals(R_MASK, v, 6);
}

void bezier_write(const zbezier* b, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    byte_on_change(R_POINTAGE, b->pointage, &c.pointage);
    if (mode0_or_from(ws, 4))
        byte_on_change(R_SUBTYPE, b->subtype, &c.subtype);
    pen_move(b->start, ws);
    const float v[6] = {b->control1.x, b->control1.y, b->control2.x, b->control2.y, b->end.x, b->end.y};
    emit_reals(R_BEZIER, v, 6);
    c.pen = {ws_stored_real(v[4]), ws_stored_real(v[5])};
}

void image_write(const zimageitem* item, zwsfile* ws)
{
    zimage* img = image_of_item(item);
    bool current_form = mode0_or_from(ws, 3);
    // A picture held in a file of its own stores no pixels where the 213
    // record tells the reader so (save mode 0 or 5 and above): the reader
    // takes no data for it, and stored data would shift every later picture.
    // Modes 3 and 4 write no 213 record, so the reader takes the picture for
    // a stored one: there its pixels are stored like any other's, or the
    // file could not be read back.
    const bool held_elsewhere = img != nullptr && img->external && image_held_elsewhere_in_file(ws->save_mode);
    if (img != nullptr && current_form && !held_elsewhere && !image_prepare_store(img)) {
        msgcode_set("UILSPA");
        return;
    }
    if (img != nullptr && img->number == 0)
        img->number = ++ws->image_count;
    char name[WS_NAME_MAX + 1];
    int32_t name_len = 0;
    if (item->text != nullptr && textblk_length(item->text) <= WS_NAME_MAX)
        textblk_get_len(item->text, name, &name_len);
    bool external = img != nullptr && (img->external || name_len > 0);
    if (external && mode0_or_from(ws, 5)) {
        int n = name_len > 244 ? 244 : name_len;
        uint8_t* p = wsout_reserve(11 + n);
        if (p == nullptr)
            return;
        p[0] = R_EXT_IMAGE;
        p[1] = static_cast<uint8_t>(11 + n);
        p[2] = img->external;
        uint8_t* r = p + 3;
        put_real(r, item->pixels.x);
        put_real(r, item->pixels.y);
        std::memcpy(r, name, static_cast<size_t>(n));
        const float box[4] = {0.0f, 0.0f, item->pixels.x, item->pixels.y};
        bool differs = false;
        for (int i = 0; i < 4; ++i)
            differs = differs || std::fabs(img->box3d[i] - box[i]) > BOX_TOL;
        if (differs)
            emit_reals(R_EXT3D, img->box3d, 4);
    }
    bool stored = img != nullptr && current_form && !held_elsewhere && img->data != nullptr;
    uint8_t* p = wsout_reserve(stored ? 78 : 73);
    if (p == nullptr)
        return;
    p[0] = stored ? R_CIMAGE : R_IMAGE;
    uint8_t* r = p + 1;
    const ztransform_tag& t = item->placement;
    const float place[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    put_reals(r, place, 6);
    const int32_t depth = img != nullptr ? (img->bits | (img->pixel_format >= IMGFMT_TABLE5 ? img->pixel_format << 8 : 0)) : 0;
    ws_put16(r, static_cast<uint32_t>(std::lround(item->pixels.x)));
    ws_put16(r + 2, static_cast<uint32_t>(std::lround(item->pixels.y)));
    ws_put16(r + 4, static_cast<uint32_t>(depth));
    ws_put16(r + 6, static_cast<uint32_t>(std::lround(item->dpi.x)));
    r += 8;
    *r++ = static_cast<uint8_t>(img != nullptr ? img->colour_mode : 0);
    *r++ = item->corners_set;
    for (int i = 0; i < 4; ++i) {
        put_real(r, item->corners[i].x);
        put_real(r, item->corners[i].y);
    }
    put_real(r, img != nullptr ? img->scale : 1.0f);
    ws_put16(r, static_cast<uint32_t>(img != nullptr ? img->number : 0));
    r += 2;
    if (stored) {
        *r++ = static_cast<uint8_t>(img->data_kind);
        ws_put32(r, static_cast<uint32_t>(img->data_size));
    }
}

void filewin_write(const zfilewinitem* f, zwsfile* ws)
{
    bool texts = mode0_or_from(ws, 4);
    if (f->layers != 0 && mode0_or_from(ws, 6)) {
        uint8_t* l = wsout_reserve(5);
        if (l == nullptr)
            return;
        l[0] = R_FILEWIN_LAYERS;
        ws_put32(l + 1, f->layers);
    }
    if (texts)
        text_record_write(f->name, R_CALC_TEXT, ws);
    uint8_t* p = wsout_reserve(34);
    if (p == nullptr)
        return;
    p[0] = R_REPORT_WINDOW;
    p[1] = static_cast<uint8_t>(f->file_number);
    p[2] = static_cast<uint8_t>(f->position);
    uint8_t* r = p + 3;
    put_real(r, f->scale);
    *r++ = static_cast<uint8_t>(f->orientation);
    *r++ = static_cast<uint8_t>(f->pointage);
    put_real(r, f->value1);
    *r++ = static_cast<uint8_t>(static_cast<int8_t>(f->side));
    uint32_t bits = 0;
    std::memcpy(&bits, &f->value2, 4);
    ws_put32(r, bits);
    r += 4;
    const float win[4] = {f->window.x0, f->window.y0, f->window.x1, f->window.y1};
    put_reals(r, win, 4);
    if (texts)
        text_record_write(nullptr, R_CALC_TEXT, ws);
}

// ---- Reading

// Minimum lengths of the records whose second byte gives their length.
int variable_min_length(int code)
{
    switch (code) {
    case R_EXT_IMAGE:
    case R_LONG_TEXT:
    case R_TEXT: return 11;
    case R_DIMENSION: return 57;
    default: return 2;
    }
}

bool variable_length(int code)
{
    return code == R_EXT_IMAGE || (code >= R_CALC_TEXT && code <= R_LONG_TEXT) || code == R_TEXT ||
           code == R_DIMENSION;
}

int fixed_form(int length)
{
    switch (length) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 5: return 3;
    case 9: return 4;
    case 13: return 5;
    case 17: return 6;
    case 21: return 7;
    case 25: return 8;
    case 26: return 9;
    case 34: return 11;
    default: return -1;
    }
}

float get_real(const uint8_t*& p)
{
    float v = ws_get_real(p);
    p += 4;
    return v;
}

// A record that runs past the end of the item part is damage (a written
// record ends there at the latest): read on, it would take the records after
// it, or bytes of other parts, as its operands, and the items it swallowed
// would be lost without a word.
bool past_stream_end(zwsfile* ws, int length)
{
    int32_t end = ws->parts.end[WSPART_STREAM];
    if (end > 0 && wscursor()->pos + length > end) {
        msgcode_set("UIFWSP");
        return true;
    }
    return false;
}

// Skips zero bytes up to the next record; false at the end of the stream part.
bool skip_to_record(zwsfile* ws)
{
    zwscursor* c = wscursor();
    int32_t end = ws->parts.end[WSPART_STREAM];
    while (ok()) {
        if (end > 0 && c->pos >= end)
            return false;
        const uint8_t* p = wscursor_peek(1);
        if (p == nullptr)
            return false;
        if (*p != 0)
            return true;
        wscursor_next_block();
    }
    return false;
}

void image_record_decode(zwsfile* ws, const uint8_t* p, int length)
{
    zwsrecord& rec = ws->rec;
    const uint8_t* q = p + 1;
    for (int i = 0; i < 6; ++i)
        rec.r[i] = get_real(q);
    for (int i = 0; i < 4; ++i) {
        rec.u16[i] = ws_get16(q);
        q += 2;
    }
    rec.b[0] = *q++;
    rec.b[1] = length > 35 ? *q : 0;
    q++;
    for (int i = 6; i < 15; ++i)
        rec.r[i] = 0.0f;
    rec.r[14] = 1.0f;
    rec.u16[4] = 0;
    rec.b[2] = 0;
    rec.u32 = 0;
    if (length <= 35)
        return;
    const uint8_t* reals = q;
    if (rec.b[1] >= 1)
        for (int i = 6; i < 14; ++i)
            rec.r[i] = ws_get_real(reals + 4 * (i - 6));
    rec.r[14] = ws_get_real(reals + 32);
    q = reals + 36;
    if (ws->format > 1002)
        rec.u16[4] = ws_get16(q);
    if (rec.code == R_CIMAGE) {
        rec.b[2] = p[73];
        rec.u32 = ws_get32(p + 74);
    }
}

void variable_record_decode(zwsfile* ws, const uint8_t* p, int length)
{
    zwsrecord& rec = ws->rec;
    rec.form = 12;
    const uint8_t* q = p + 2;
    int text_at = 2;
    switch (rec.code) {
    case R_EXT_IMAGE:
        rec.b[0] = *q++;
        rec.r[0] = get_real(q);
        rec.r[1] = get_real(q);
        text_at = 11;
        break;
    case R_LONG_TEXT:
    case R_TEXT:
        rec.r[0] = get_real(q);
        rec.r[1] = get_real(q);
        rec.b[0] = *q++;
        text_at = 11;
        break;
    case R_DIMENSION:
        rec.r[0] = get_real(q);
        rec.r[1] = get_real(q);
        rec.b[0] = *q++;
        for (int i = 2; i < 13; ++i)
            rec.r[i] = get_real(q);
        rec.u16[0] = ws_get16(q);
        text_at = 57;
        break;
    default:
        break;
    }
    rec.text_len = static_cast<int16_t>(length - text_at);
    std::memcpy(rec.text.data(), p + text_at, static_cast<size_t>(rec.text_len));
    rec.text[rec.text_len] = '\0';
    if (rec.code == R_EXT_IMAGE) {
        ws->image_flag = rec.b[0];
        ws->image_width = rec.r[0];
        ws->image_height = rec.r[1];
        std::memcpy(ws->image_name.data(), rec.text.data(), static_cast<size_t>(rec.text_len) + 1);
    }
}

void fixed_record_decode(zwsfile* ws, const uint8_t* p, int length)
{
    zwsrecord& rec = ws->rec;
    rec.form = static_cast<uint8_t>(fixed_form(length));
    const uint8_t* q = p + 1;
    switch (rec.form) {
    case 0:
        break;
    case 1:
        rec.b[0] = *q;
        break;
    case 2:
        rec.u16[0] = ws_get16(q);
        break;
    case 3:
        if (rec.code == R_DIM_TEXT) {
            rec.u16[0] = ws_get16(q);
            rec.b[0] = q[2];
            rec.b[1] = q[3];
        } else if (rec.code == R_FILEWIN_LAYERS) {
            rec.u32 = ws_get32(q);
        } else {
            rec.r[0] = ws_get_real(q);
        }
        break;
    case 9:
        rec.b[0] = *q++;
        for (int i = 0; i < 6; ++i)
            rec.r[i] = get_real(q);
        break;
    case 11:
        rec.b[0] = q[0];
        rec.b[1] = q[1];
        q += 2;
        rec.r[0] = get_real(q);
        rec.b[2] = q[0];
        rec.b[3] = q[1];
        q += 2;
        rec.r[1] = get_real(q);
        rec.b[4] = *q++;
        rec.u32 = ws_get32(q);
        q += 4;
        for (int i = 2; i < 6; ++i)
            rec.r[i] = get_real(q);
        break;
    default:
        for (int i = 0; i < (length - 1) / 4; ++i)
            rec.r[i] = get_real(q);
        break;
    }
}

// The pen position that the stream's geometry records leave behind.
void pen_follow(zwsfile* ws)
{
    zwsrecord& rec = ws->rec;
    zcoord_tag& pen = ws->cur.pen;
    switch (rec.code) {
    case R_MOVE:
    case R_LINE_TO:
        pen = {rec.r[0], rec.r[1]};
        break;
    case R_ARC_TO:
        pen = ws_arc_end(pen, rec.r[0], rec.r[1], rec.r[2]);
        break;
    default:
        break;
    }
}

// One gap of a line's pattern in the merged order of both lists.
struct gap_entry {
    float pos;
    float width;
    uint8_t nick;
};

// A piece of the line from distance d0 to d1 carrying the gaps that fall in it.
zlineitem* line_piece(const zlineitem* line, int type, float d0, float d1, const gap_entry* gaps, int n,
                      const zbridgework& whole)
{
    zlineitem* piece = item_as_line(item_copy(line));
    if (piece == nullptr)
        return nullptr;
    piece->type = static_cast<int16_t>(type);
    if (piece->bridges != nullptr)
        bridge_pattern_unref(piece->bridges);
    piece->bridges = nullptr;
    zgeomline_tag& seg = piece->seg;
    seg_point_at(&line->seg, d0, &seg.start);
    seg_point_at(&line->seg, d1, &seg.end);
    seg.length = d1 - d0;
    if (line->seg.radius >= 0.0f && line->seg.length > 0.0f)
        seg.sweep = line->seg.sweep * (d1 - d0) / line->seg.length;
    static zbridgework w;
    w = zbridgework{};
    w.kind = 3;
    w.side = whole.side;
    w.flip = whole.flip;
    w.width = whole.width;
    w.width2 = whole.width2;
    for (int i = 0; i < n; ++i) {
        if (gaps[i].pos < d0 || gaps[i].pos >= d1)
            continue;
        if (gaps[i].nick) {
            w.values[w.value_count] = gaps[i].pos - d0;
            w.width2 = gaps[i].width;
            ++w.value_count;
        } else {
            w.pos[w.count] = gaps[i].pos - d0;
            w.width = gaps[i].width;
            ++w.count;
        }
    }
    if (w.count > 0 || w.value_count > 0)
        bridge_pattern_intern(&w, piece);
    return piece;
}

// Save mode 4 and above: the line cut where the width of the next gap of a
// list differs from the previous one's; each piece carries its gaps. The cut
// lies halfway between that gap and the gap just before it in the merged
// order (of either list), not the previous gap of its own list: a nick or
// bridge of the other list between the two would otherwise be cut through
// and its piece ends would fall inside a gap.
zitem* line_width_pieces(const zlineitem* line, int type, const zbridgework& work)
{
    static gap_entry gaps[bridge_max + nick_max];
    int n = 0;
    for (int i = 0; i < work.count && i < bridge_max; ++i)
        gaps[n++] = {work.pos[i], work.per_width ? work.widths[i] : work.width, 0};
    for (int i = 0; i < work.value_count && i < nick_max; ++i)
        gaps[n++] = {work.values[i], work.per_width ? work.value_widths[i] : work.width2, 1};
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && gaps[j].pos < gaps[j - 1].pos; --j)
            std::swap(gaps[j], gaps[j - 1]);
    static float cuts[bridge_max + nick_max + 2];
    int ncuts = 0;
    cuts[ncuts++] = 0.0f;
    float last_width[2] = {-1.0f, -1.0f};
    for (int i = 0; i < n; ++i) {
        float& lw = last_width[gaps[i].nick];
        if (lw >= 0.0f && std::fabs(gaps[i].width - lw) > PEN_TOL && i > 0)
            cuts[ncuts++] = (gaps[i - 1].pos + gaps[i].pos) / 2.0f;
        lw = gaps[i].width;
    }
    cuts[ncuts++] = line->seg.length;
    zitem* out = nullptr;
    zitem** tail = &out;
    for (int k = 0; k + 1 < ncuts; ++k) {
        zlineitem* p = line_piece(line, type, cuts[k], cuts[k + 1], gaps, n, work);
        if (p == nullptr) {
            itemlist_free(&out);
            return nullptr;
        }
        *tail = p;
        tail = &p->link;
    }
    return out;
}

// Save modes other than 0: a line whose gaps have widths of their own is cut
// into pieces whose gaps have one width each (save modes 1 to 3: plain pieces
// and evenly bridged cells, the only form their readers know); one piece is
// written as a line, several as a section "B<line>" holding them. Lines with
// tack bridges take a tack-bridge rule type.
void line_item_write(zdoc_tag* doc, zplacedlist* list, const zlineitem* line, zwsfile* ws)
{
    if (ws->save_mode == 0 || line->bridges == nullptr || !line->bridges->per_width) {
        line_write(line, ws);
        return;
    }
    static zbridgework work;
    bridge_pattern_of_item(line, &work);
    if (work.kind == 1 || work.kind == 2)
        bridge_pattern_distribute(line->seg.length, &work);
    int type = line->type;
    int cls = rule_type_class(type);
    bool tack = work.count > 0 && (work.side != 0 || (cls >= 2 && cls <= 4));
    if (tack && doc != nullptr)
        type = tack_bridge_type_find(doc, &work, ws, line);
    if (!ok())
        return;
    zitem* pieces = nullptr;
    if (old_mode(ws)) {
        // Join on: neighbouring cells of one width become one; end check on:
        // a rule bridged only at its ends stays whole for the end-gap codes.
        pieces = bridge_cells_split(line, type, true, true);
        for (zitem* it = pieces; it != nullptr; it = it->link)
            it->type = static_cast<int16_t>(type);
    } else {
        pieces = line_width_pieces(line, type, work);
    }
    if (pieces == nullptr) {
        msgcode_set("UILSPA");
        return;
    }
    if (pieces->link == nullptr) {
        rule_type_write(type, ws);
        line_write(item_as_line(pieces), ws);
        item_free(&pieces);
        return;
    }
    zitem* sect_item = item_new_section();
    zsectitem* sect = item_as_section(sect_item);
    char name[16];
    std::snprintf(name, sizeof name, "B%d", line->line);
    std::memset(sect->name, ' ', section_name_len);
    std::memcpy(sect->name, name, std::strlen(name) < section_name_len ? std::strlen(name) : section_name_len);
    sect->sclass = static_cast<int16_t>(tack ? 0 : 1000);
    seg_extent(&line->seg, &sect->extent);
    section_write(sect, list, ws);
    item_free(&sect_item);
    int k = 0;
    for (zitem* p = pieces; p != nullptr && ok(); p = p->link) {
        p->line = static_cast<int16_t>(100 * (++k));
        item_write(doc, list, p, ws);
    }
    itemlist_free(&pieces);
    if (ok())
        section_end(list, ws);
}

}  // namespace

// ---- Temporary files

float ws_stored_real(float v)
{
    return std::fabs(v) < 1e-10f ? 0.0f : v;
}

zcoord_tag ws_arc_end(const zcoord_tag& pen, float cx, float cy, float sweep)
{
    const double x = cx, y = cy;
    const double radius = std::hypot(pen.x - x, pen.y - y);
    const double a = std::atan2(pen.y - y, pen.x - x) + sweep;
    return {static_cast<float>(x + radius * std::cos(a)), static_cast<float>(y + radius * std::sin(a))};
}

void wsfile_temp_files_open(zwsfile* ws)
{
    open_temp("SECT", &ws->section_file);
    if (ok())
        open_temp("INC", &ws->include_file);
    ws->include_file_pos = WS_BLOCK;
}

void wsfile_temp_files_close(zwsfile* ws)
{
    close_temp(&ws->section_file);
    close_temp(&ws->include_file);
}

void wsfile_patterns_release(zwsfile* ws)
{
    for (int32_t i = 0; i < ws->pattern_count; ++i)
        bridge_pattern_unref(ws->patterns[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < ws->width_pattern_count; ++i)
        bridge_pattern_unref(ws->width_patterns[static_cast<size_t>(i)]);
    ws->pattern_count = 0;
    ws->width_pattern_count = 0;
    ws->pattern_hash.fill(0);
}

// ---- Emitter

void emit_icode_record(const zwsrecord* rec)
{
    int len = rec->form <= 14 ? form_lengths[rec->form] : 0;
    int text_at = 2;
    if (rec->form == 12) {
        text_at = rec->code == R_DIMENSION                               ? 57
                  : rec->code == R_EXT_IMAGE || rec->code == R_TEXT ||
                            rec->code == R_LONG_TEXT                     ? 11
                                                                         : 2;
        len = text_at + rec->text_len;
    }
    if (len < 1 || len > 255 || rec->text_len < 0) {
        msgcode_set("UITBUF");
        return;
    }
    uint8_t* p = wsout_reserve(len);
    if (p == nullptr)
        return;
    p[0] = rec->code;
    uint8_t* q = p + 1;
    switch (rec->form) {
    case 0:
        break;
    case 1:
        *q = rec->b[0];
        break;
    case 2:
        ws_put16(q, rec->u16[0]);
        break;
    case 3:
        if (rec->code == R_DIM_TEXT) {
            ws_put16(q, rec->u16[0]);
            q[2] = rec->b[0];
            q[3] = rec->b[1];
        } else if (rec->code == R_FILEWIN_LAYERS) {
            ws_put32(q, rec->u32);
        } else {
            ws_put_real(q, rec->r[0]);
        }
        break;
    case 9:
        *q++ = rec->b[0];
        put_reals(q, rec->r.data(), 6);
        break;
    case 10:
        put_reals(q, rec->r.data() + 2, 6);
        break;
    case 11:
        *q++ = rec->b[0];
        *q++ = rec->b[1];
        put_real(q, rec->r[0]);
        *q++ = rec->b[2];
        *q++ = rec->b[3];
        put_real(q, rec->r[1]);
        *q++ = rec->b[4];
        ws_put32(q, rec->u32);
        q += 4;
        put_reals(q, rec->r.data() + 2, 4);
        break;
    case 12:
        *q++ = static_cast<uint8_t>(len);
        if (rec->code == R_EXT_IMAGE) {
            *q++ = rec->b[0];
            put_reals(q, rec->r.data(), 2);
        } else if (rec->code == R_TEXT || rec->code == R_LONG_TEXT) {
            put_reals(q, rec->r.data(), 2);
            *q++ = rec->b[0];
        } else if (rec->code == R_DIMENSION) {
            put_reals(q, rec->r.data(), 2);
            *q++ = rec->b[0];
            put_reals(q, rec->r.data() + 2, 11);
            ws_put16(q, rec->u16[0]);
            q += 2;
        }
        std::memcpy(q, rec->text.data(), static_cast<size_t>(rec->text_len));
        break;
    case 13:
    case 14:
        put_reals(q, rec->r.data(), 6);
        for (int i = 0; i < 4; ++i, q += 2)
            ws_put16(q, rec->u16[i]);
        *q++ = rec->b[0];
        *q++ = rec->b[1];
        put_reals(q, rec->r.data() + 6, 9);
        ws_put16(q, rec->u16[4]);
        q += 2;
        if (rec->form == 14) {
            *q++ = rec->b[2];
            ws_put32(q, rec->u32);
        }
        break;
    default:
        put_reals(q, rec->r.data(), (len - 1) / 4);
        break;
    }
}

// ---- Items

void item_write(zdoc_tag* doc, zplacedlist* list, const zitem* item, zwsfile* ws)
{
    if (ws == nullptr || !ws->open || !ws->writing || item == nullptr || !ok())
        return;
    if (item->kind == TNULL) {
        section_end(list, ws);
        return;
    }
    if (item->kind == TFILEWIN && old_mode(ws) && item->pointage > 4)
        return;
    zwsvalues& c = ws->cur;
    int line = item->line;
    if (line != c.last_line + 100) {
        if (line <= c.last_line) {
            int32_t run_mode = kernel_run_mode();
            if ((run_mode == 0 || run_mode == 3) && code_blank(zstate->deferred_code))
                code_set(zstate->deferred_code, "UILEXT");
            line = c.last_line + 1;
        }
        emit_u16(R_LINE, line);
    }
    c.last_line = line;
    if (item->kind != TSECTION)
        rule_type_write(item->type, ws);
    switch (item->kind) {
    case TLINE: line_item_write(doc, list, item_as_line(item), ws); break;
    case TSECTION: section_write(item_as_section(item), list, ws); break;
    case TPLOTTEXT: text_write(item_as_text(item), ws); break;
    case TARROW: arrow_write(item_as_arrow(item), ws); break;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: dimension_write(item_as_dim(item), ws); break;
    case TCONLINE: conline_write(item_as_conline(item), ws); break;
    case TMASK: mask_write(item_as_mask(item)); break;
    case TBEZIER: bezier_write(item_as_bezier(item), ws); break;
    case TIMAGE: image_write(item_as_image(item), ws); break;
    case TFILEWIN: filewin_write(item_as_filewin(item), ws); break;
    default: break;
    }
}

void long_text_write(const char* text, int total, int written)
{
    for (;;) {
        int n = total - written;
        if (n > LONG_TEXT_CHUNK)
            n = LONG_TEXT_CHUNK;
        emit_text(R_LONG_CONT, text + written, n);
        written += n;
        if (n < LONG_TEXT_CHUNK || !ok())
            return;
    }
}

void text_record_write(const ztextstrblk_tag* text, int code, zwsfile* ws)
{
    zwsvalues& c = ws->cur;
    char* current = code == R_CALC_TEXT ? c.calc.data() : c.desc.data();
    int16_t* current_len = code == R_CALC_TEXT ? &c.calc_len : &c.desc_len;
    static char buf[textblk_max + 1];
    int32_t n = 0;
    textblk_get_len(text, buf, &n);
    if (n > WS_CALC_TEXT_MAX - 1)
        n = WS_CALC_TEXT_MAX - 1;
    if (code == R_DESC_TEXT && n > SHORT_RECORD_TEXT)
        n = SHORT_RECORD_TEXT;
    if (text_equal(buf, n, current, *current_len))
        return;
    std::memcpy(current, buf, static_cast<size_t>(n));
    *current_len = static_cast<int16_t>(n);
    if (n <= SHORT_RECORD_TEXT) {
        emit_text(static_cast<uint8_t>(code), buf, n);
        return;
    }
    emit_text(static_cast<uint8_t>(code), buf, LONG_TEXT_CHUNK);
    long_text_write(buf, n, LONG_TEXT_CHUNK);
}

void bridge_tables_write(zplacedlist* list, zwsfile* ws, int table)
{
    int kind = table == 1 ? WSPART_PATTERNS : WSPART_WIDTH_PATTERNS;
    zbridgepattern* const* pats = table == 1 ? ws->patterns.data() : ws->width_patterns.data();
    int32_t count = table == 1 ? ws->pattern_count : ws->width_pattern_count;
    int32_t saved = wsout_record_pos();
    wsout_set_record_pos(wsout_end_pos());
    part_mark(list, kind, 0);
    wsout_set_record_pos(saved);
    for (int32_t i = 0; i < count && ok(); ++i) {
        const zbridgepattern* pat = pats[i];
        int stored = pat->kind == 3 ? pat->count : pat->kind == 2 ? (pat->count > 0 ? 1 : 0) : 0;
        int v = pat->value_count + (pat->kind == 3 ? pat->count : pat->kind == 2 ? 1 : 0);
        int have = pat->value_count + stored;
        int total = table == 2 ? 2 * v : v;
        if (PATTERN_ENTRY_HEAD + 4 * total > WS_BLOCK) {
            msgcode_set("UITBUF");
            return;
        }
        uint8_t* p = wsout_reserve(PATTERN_ENTRY_HEAD + 4 * total);
        if (p == nullptr)
            return;
        if (i == 0)
            part_mark(list, kind, 0);
        p[0] = static_cast<uint8_t>(pat->kind == 0 ? 1 : pat->kind);
        p[1] = static_cast<uint8_t>(pat->side);
        p[2] = static_cast<uint8_t>(pat->count);
        p[3] = static_cast<uint8_t>(pat->flip + 2 * pat->value_count);
        uint8_t* r = p + 4;
        put_real(r, pat->width);
        put_real(r, pat->width2);
        for (int half = 0; half < (table == 2 ? 2 : 1); ++half) {
            const float* vals = pat->vals + (half == 1 && pat->per_width ? have : 0);
            for (int k = 0; k < v; ++k)
                put_real(r, k < have && (half == 0 || pat->per_width) ? vals[k] : 0.0f);
        }
    }
    if (ok())
        part_mark(list, kind, 1);
}

// ---- Reader

void record_read(zwsfile* ws)
{
    zwsrecord& rec = ws->rec;
    rec.code = 0;
    rec.form = 0;
    rec.text_len = 0;
    rec.text[0] = '\0';
    if (!skip_to_record(ws))
        return;
    zwscursor* c = wscursor();
    c->record_start = c->pos;
    const uint8_t* p = wscursor_peek(1);
    if (p == nullptr)
        return;
    int code = p[0];
    int length = 0;
    if (code < R_DIFF_BRIS || code == 245) {
        record_unknown_skip(ws, c->block, c->index, &length);
        if (length > 0 && ok()) {
            if (past_stream_end(ws, length) || wscursor_peek(length) == nullptr)
                return;
            rec.code = static_cast<uint8_t>(code);
            rec.length = static_cast<int16_t>(length);
            wscursor_advance(length);
        }
        return;
    }
    if (variable_length(code)) {
        if (c->index + 2 > WS_BLOCK) {
            msgcode_set("UIFWSP");
            return;
        }
        p = wscursor_peek(2);
        if (p == nullptr)
            return;
        length = p[1];
        if (length < variable_min_length(code)) {
            msgcode_set("UIFWSP");
            return;
        }
    } else if (code == R_IMAGE || code == R_CIMAGE) {
        length = ws->format < 1002 ? 35 : code == R_IMAGE ? (ws->format == 1002 ? 71 : 73) : 78;
    } else if (code == R_BEZIER && ws->format < 1001) {
        length = 33;
    } else {
        // The record-length table of the runtime (cursor page is a cache page).
        length = icode_record_length(true, c->slot, c->index + 1);
    }
    if (length < 1) {
        record_unknown_skip(ws, c->block, c->index, &length);
        if (length <= 0 || !ok())
            return;
    }
    if (past_stream_end(ws, length))
        return;
    p = wscursor_peek(length);
    if (p == nullptr)
        return;
    rec.code = static_cast<uint8_t>(code);
    rec.length = static_cast<int16_t>(length);
    if (code == R_IMAGE || code == R_CIMAGE) {
        rec.form = code == R_IMAGE ? 13 : 14;
        image_record_decode(ws, p, length);
    } else if (code == R_BEZIER) {
        rec.form = 10;
        const uint8_t* q = p + 1;
        if (length == 33) {
            for (int i = 0; i < 8; ++i)
                rec.r[i] = get_real(q);
        } else {
            rec.r[0] = ws->cur.pen.x;
            rec.r[1] = ws->cur.pen.y;
            for (int i = 2; i < 8; ++i)
                rec.r[i] = get_real(q);
            ws->cur.pen = {rec.r[6], rec.r[7]};
        }
    } else if (variable_length(code)) {
        variable_record_decode(ws, p, length);
    } else {
        fixed_record_decode(ws, p, length);
        if (code == R_EXT3D) {
            ws->image3d = {rec.r[0], rec.r[2], rec.r[1], rec.r[3]};
            ws->image3d_set = true;
        }
        pen_follow(ws);
    }
    wscursor_advance(length);
    if (code == R_LONG_TEXT && length == 255) {
        int n = rec.text_len;
        long_text_read(ws, rec.text.data(), &n);
        rec.text_len = static_cast<int16_t>(n);
        rec.text[n] = '\0';
    }
}

void long_text_read(zwsfile* ws, char* text, int* length)
{
    int n = *length;
    while (ok() && skip_to_record(ws)) {
        const uint8_t* p = wscursor_peek(2);
        if (p == nullptr || p[0] != R_LONG_CONT)
            break;
        int len = p[1];
        if (len < 2) {
            msgcode_set("UIFWSP");
            break;
        }
        if (past_stream_end(ws, len))
            break;
        p = wscursor_peek(len);
        if (p == nullptr)
            break;
        int k = len - 2;
        if (n + k > WS_TEXT_MAX)
            k = WS_TEXT_MAX - n;
        if (k > 0) {
            std::memcpy(text + n, p + 2, static_cast<size_t>(k));
            n += k;
        }
        wscursor_advance(len);
        if (len < 255)
            break;
    }
    *length = n;
}

void record_unknown_skip(zwsfile* ws, int32_t block, int index, int* length)
{
    *length = 0;
    int file = ws->file;
    const uint8_t* page = nullptr;
    int slot = 0;
    block_cache_get(file, block, &slot);
    if (!ok())
        return;
    int code = icode_page(slot)[index];
    int second = index + 1 < WS_BLOCK ? icode_page(slot)[index + 1] : -1;
    // The file's own record-name table (header kind 19).
    block_cache_get(file, 1, &slot);
    if (!ok())
        return;
    page = icode_page(slot);
    int32_t first = static_cast<int32_t>(ws_get32(page + 26));
    int32_t end = static_cast<int32_t>(ws_get32(page + 30));
    bool found = false;
    int table_length = 0;
    char name[32] = {0};
    if (ws_get16(page + 24) == WSPART_HEADER_NAMES && first >= WS_BLOCK && end > first && end - first <= WS_BLOCK &&
        first / WS_BLOCK == (end - 1) / WS_BLOCK) {
        block_cache_get(file, first / WS_BLOCK, &slot);
        if (!ok())
            return;
        const uint8_t* t = icode_page(slot) + first % WS_BLOCK;
        int size = end - first;
        int at = 2;
        while (at + 2 < size && t[at] != 0) {
            const void* z = std::memchr(t + at + 2, 0, static_cast<size_t>(size - at - 2));
            if (z == nullptr)
                break;
            int nlen = static_cast<int>(static_cast<const uint8_t*>(z) - (t + at + 2));
            if (t[at] == code) {
                found = true;
                table_length = t[at + 1];
                int keep = nlen < 31 ? nlen : 31;
                std::memcpy(name, t + at + 2, static_cast<size_t>(keep));
                break;
            }
            at += 3 + nlen;
        }
    }
    if (!found) {
        ws->unknown_code = static_cast<uint8_t>(code);
        msgcode_set("NICODW");
        return;
    }
    int len = table_length != 0 ? table_length : second;
    if (len < 1 || (table_length == 0 && len < 2) || index + len > WS_BLOCK) {
        msgcode_set("UIFWSP");
        return;
    }
    *length = len;
    for (int i = 0; i < ws->unknown_count; ++i) {
        if (ws->unknown[i].code == code) {
            ++ws->unknown[i].count;
            return;
        }
    }
    if (ws->unknown_count < WS_UNKNOWN_MAX) {
        zwsunknown& u = ws->unknown[ws->unknown_count++];
        u.code = static_cast<uint8_t>(code);
        std::memcpy(u.name.data(), name, sizeof name);
        u.count = 1;
        if (code_blank(zstate->deferred_code))
            code_set(zstate->deferred_code, "NICODW");
    }
}
