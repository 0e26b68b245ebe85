// CFF2 die files: parameter file, block search, item records and calls.

#include "kernel/readers/cff2_read.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr float DEG = 0.01745329f;
constexpr int AUX_VALUE_LIMIT = 3275;
constexpr int HEADER_TOKEN_LEN = 9;

bool begins(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool agree(const char* a, const char* b)
{
    size_t n = std::min(std::strlen(a), std::strlen(b));
    return std::strncmp(a, b, n) == 0;
}

// What a call of a block that is not in the file counts as: it is dropped.
constexpr const char* CFF2_MISSING_CALL = "call of a missing block";

// v rounded half up to 16 bits (floor of v + 0.5); false when it does not
// fit. Cutting v + 0.5 toward zero instead would read a negative type or aux
// such as -1 as 0, another attribute than the file's.
bool to_int16(float v, int16_t* out) { return real_round_to_short(v, out); }

// The number strtod reads at p (end: the end of the line), with the end of
// its text in *next. std::from_chars reads the plain decimal forms, correctly
// rounded as strtod does; what it does not take (leading blanks, a plus sign,
// hexadecimal, values out of range) goes to strtod itself.
double number_at(const char* p, const char* end, const char** next)
{
    double v = 0.0;
    if (*p != ' ' && *p != '\t' && *p != '+') {
        auto [stop, ec] = std::from_chars(p, end, v);
        if (ec == std::errc() && *stop != 'x' && *stop != 'X') {
            *next = stop;
            return v;
        }
    }
    char* stop = nullptr;
    v = std::strtod(p, &stop);
    *next = stop;
    return v;
}

// Reads count numbers after the record letters; false unless all parse and
// lie within file_real_max (one that does not is counted).
bool numbers(const char* text, int count, float* out)
{
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (int i = 0; i < count; ++i) {
        if (*p != ',')
            return false;
        ++p;
        const char* stop = nullptr;
        double v = number_at(p, end, &stop);
        if (stop == p)
            return false;
        if (!real_in_file_range(v)) {
            file_values_refused_note();   // a number past any drawing: the record is passed over
            return false;
        }
        out[i] = static_cast<float>(v);
        p = stop;
        while (*p == ' ' || *p == '\t')
            ++p;
    }
    return true;
}

bool units_line(const char* line, zcff2reader* r)
{
    if (line[0] != 'U' || line[2] != '\0' || (line[1] != 'I' && line[1] != 'M'))
        return false;
    r->units = line[1] == 'I' ? 25.4f : 1.0f;
    return true;
}

int16_t mapped_type(const zcff2reader* r, int16_t type, int16_t aux)
{
    int16_t code = type;
    for (const zauxentry* e = r->aux; e != nullptr; e = e->next)
        if (e->type == type && e->aux == aux)
            code = e->code;   // the last entry of the file wins
    return code;
}

void bridges(zitem* it, int n, float width, float units)
{
    float w = width * units;
    if (n <= 0 || w < 0.005f)
        return;
    zbridgework work{};
    work.kind = 1;
    work.count = static_cast<int16_t>(n > bridge_max ? bridge_max : n);
    work.width = w;
    item_bridge_pattern_set(&work, it);
}

// A line (arc false) or arc record; null when skipped, "UILSPA" when the table is full.
zitem* segment_record(const char* line, zcff2reader* r, zimpattrtable* table, bool arc)
{
    float v[12];
    if (!numbers(line + 1, arc ? 12 : 9, v))
        return nullptr;
    // A type, aux, pointage or bridge count out of its field's range skips
    // the record as a malformed one, and is counted.
    int16_t type = 0, aux = 0, pointage = 0;
    int bridge_count = 0;
    if (!to_int16(v[1], &type) || !to_int16(v[2], &aux) || !real_to_short(v[0], &pointage) ||
        !real_to_int(v[arc ? 10 : 7] + 0.5f, &bridge_count)) {
        file_values_refused_note();
        return nullptr;
    }
    int index = impattr_index(table, type, aux, v[0]);
    if (index <= 0)
        return nullptr;
    const float u = r->units;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = static_cast<int16_t>(index);
    it->type = mapped_type(r, type, aux);
    it->pointage = pointage;
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = zcoord_tag{v[3] * u, v[4] * u};
    g.end = zcoord_tag{v[5] * u, v[6] * u};
    if (arc) {
        g.centre = zcoord_tag{v[7] * u, v[8] * u};
        g.sweep = v[9] > 0.0f ? 1.0f : -1.0f;
        g.radius = std::fabs(point_dist(g.start.x, g.start.y, g.centre.x, g.centre.y));
    } else {
        g.radius = -1.0f;
    }
    seg_recompute(&g);
    bridges(it, bridge_count, v[arc ? 11 : 8], u);
    return it;
}

// A text record; text is the line after it.
zitem* text_record(zdoc_tag* doc, const char* line, const char* text, const zcff2reader* r)
{
    float v[8];
    if (!numbers(line + 1, 8, v))
        return nullptr;
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    int16_t font_code = 0;
    zfontdata* font = font_current_data(doc, &font_code);
    it->seq = 0;
    it->font = font_code;
    it->just = 6;
    const float u = r->units;
    // pointage, type, aux (not used), x, y, angle, height, width
    t->size = v[6] * u;
    t->angle = v[5] * DEG;
    const float c = std::cos(t->angle), s = std::sin(t->angle);
    t->pos = zcoord_tag{v[3] * u - 0.5f * t->size * c + 0.45f * t->size * s,
                        v[4] * u - 0.5f * t->size * s - 0.45f * t->size * c};
    t->expansion = v[6] > 0.005f ? v[7] / v[6] : 1.0f;
    int len = static_cast<int>(std::strlen(text));
    textblk_new(text, len, &t->text);
    text_measure(font, 0.0f, text, len, &t->size, &t->width, &t->height);
    return it;
}

zitem* call_record(const char* line, const zcff2reader* r)
{
    if (line[1] != ',')
        return nullptr;
    const char* name = line + 2;
    size_t n = std::strcspn(name, ",");
    float v[5];
    if (n == 0 || n >= section_path_len || !numbers(name + n, 5, v))
        return nullptr;
    zitem* it = item_new_section();
    it->line = 0;
    zsectitem* s = item_as_section(it);
    s->include = 1;
    std::memcpy(s->path, name, n);
    s->path[n] = '\0';
    const float a = v[2] * DEG;
    ztransform_tag rot{0.0f, 0.0f, std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
    ztransform_tag scale{0.0f, 0.0f, v[3], 0.0f, 0.0f, v[4]};
    if (r->order == 0)
        xform_compose(rot, scale, &s->placement);
    else
        xform_compose(scale, rot, &s->placement);
    s->placement.tx = v[0] * r->units;
    s->placement.ty = v[1] * r->units;
    return it;
}

// A corner record; false when it does not read (the corner is then cleared).
bool corner(const char* line, zcff2reader* r, bool lower)
{
    float v[2];
    const bool ok = numbers(line + 2, 2, v);
    if (lower) {
        r->llx = ok ? v[0] * r->units : 1e10f;
        if (ok)
            r->lly = v[1] * r->units;
    } else {
        r->urx = ok ? v[0] * r->units : -1e10f;
        if (ok)
            r->ury = v[1] * r->units;
    }
    return ok;
}

// Reads the digits of an AUX line: code, type, aux; a field is set only when
// its number is accepted.
void aux_line(const char* line, zcff2reader* r)
{
    int16_t fields[3] = {0, 0, 0};
    int field = 0;
    const char* p = line;
    while (*p != '\0' && field < 3) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        int value = 0;
        bool accepted = true;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            if (value > AUX_VALUE_LIMIT)
                accepted = false;
            else
                value = value * 10 + (*p - '0');
        }
        if (accepted)
            fields[field] = static_cast<int16_t>(value);
        ++field;
    }
    auto* e = new zauxentry{fields[0], fields[1], fields[2], nullptr};
    zauxentry** tail = &r->aux;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = e;
}

void header_line(const char* line, zcff2reader* r)
{
    char token[HEADER_TOKEN_LEN + 1];
    const char* p = line;
    for (int i = 0; i < 7; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            return;
        size_t n = std::strcspn(p, " \t");
        size_t keep = n > HEADER_TOKEN_LEN ? HEADER_TOKEN_LEN : n;
        std::memcpy(token, p, keep);
        token[keep] = '\0';
        p += n;
        if (i == 6)
        {
            // An order out of range reads as none, as a token without digits does.
            const char* end = nullptr;
            int order = 0;
            r->order = text_to_int(token, &end, &order) ? order : 0;
        }
    }
}

}  // namespace

int impattr_index(zimpattrtable* table, int type, int aux, float pointage)
{
    int p = 0;
    if (!real_to_int(pointage + 0.5f, &p))
        return 0;   // no attribute for a pointage out of range
    for (int i = 0; i < table->cff2_count; ++i) {
        const int32_t* e = table->cff2_entries[i];
        if (e[0] == type && e[1] == aux && e[2] == p)
            return i + 1;
    }
    if (table->cff2_count >= CFF2_ATTR_MAX) {
        msgcode_set("UILSPA");
        return 0;
    }
    int32_t* e = table->cff2_entries[table->cff2_count];
    e[0] = type;
    e[1] = aux;
    e[2] = p;
    e[3] = 0;
    return ++table->cff2_count;
}

void cff2_parfile_read(const char* name, zcff2reader* reader)
{
    msgcode_clear();
    reader->order = 0;
    if (name == nullptr || name[0] == '\0')
        return;
    iostat* channel = nullptr;
    if (!reader_channel_open(name, nullptr, &channel))
        return;
    zcff2reader pass{};
    pass.channel = channel;
    std::vector<char> buffer(CFF2_LINE_MAX);
    char* line = buffer.data();
    bool header = false, in_aux = false;
    while (cff2_read_line(&pass, line)) {
        if (in_aux) {
            if (std::strcmp(line, "END") == 0)
                break;
            if (line[0] != '\0')
                aux_line(line, reader);
            continue;
        }
        if (!header && line[0] != '\0') {
            header = true;
            header_line(line, reader);
        }
        if (std::strcmp(line, "AUX") == 0)
            in_aux = true;
    }
    cff2_close(&pass);
}

bool cff2_find_sub(zcff2reader* reader, const char* name)
{
    if (name == nullptr)
        return false;
    std::vector<char> buffer(CFF2_LINE_MAX);
    char* line = buffer.data();
    bool in_main = false;
    bool have_near = false;           // a block agreeing over the shorter length was met
    float near_units = reader->units;
    std::deque<std::string> after_near;
    std::string near_block;
    while (cff2_read_line(reader, line)) {
        if (have_near)
            after_near.emplace_back(line);
        if (begins(line, "SUB,")) {
            const char* candidate = line + 4;
            if (candidate[0] == '\0')
                continue;
            if (std::strcmp(candidate, name) == 0 || name[0] == '\0') {
                reader->block = line;
                return true;
            }
            if (!have_near && agree(candidate, name)) {
                have_near = true;
                near_units = reader->units;
                near_block = line;
            }
        } else if (begins(line, "MAIN")) {
            in_main = true;
        } else if (begins(line, "END")) {
            in_main = false;
        } else if (in_main && line[0] == 'U' && line[1] == 'I' && line[2] == '\0') {
            reader->units = 25.4f;
        }
    }
    if (!have_near)
        return false;
    // No block of exactly that name: read on from the first that agrees.
    reader->units = near_units;
    reader->block = near_block;
    for (auto it = after_near.rbegin(); it != after_near.rend(); ++it)
        reader->replay.push_front(std::move(*it));
    return true;
}

bool cff2_find_main(zcff2reader* reader)
{
    std::vector<char> buffer(CFF2_LINE_MAX);
    while (cff2_read_line(reader, buffer.data()))
        if (begins(buffer.data(), "MAIN")) {
            reader->block = "MAIN";
            return true;
        }
    return false;
}

namespace {

// The records of the current block up to its "END" as a chain of items;
// next() gives the following line of the block or null at the end of the file.
// What the records of one block pass over, counted in the import's record
// when the block's reading ends, unless the import has read that block before.
struct block_skips {
    std::vector<std::pair<const char*, int64_t>> kinds;
    void note(const char* kind)
    {
        for (auto& k : kinds)
            if (k.first == kind) {
                ++k.second;
                return;
            }
        kinds.emplace_back(kind, 1);
    }
    void count(const zdoc_tag* doc, const std::string& block) const
    {
        if (kinds.empty() || !import_skips_first_read(("CFF2 " + std::string(doc != nullptr ? doc->name : "") +
                                                       "\n" + block).c_str()))
            return;
        for (const auto& k : kinds)
            import_skip_count(k.first, k.second);
    }
};

// The records of the current block up to its "END" as a chain of items;
// next() gives the following line of the block or null at the end of the file.
// Records that give nothing are counted by their letters (a value out of range
// as that), and lines that start no record as unknown.
template <typename Next>
zitem* block_records(zdoc_tag* doc, zcff2reader* reader, zimpattrtable* table, const std::string& block,
                     Next&& next)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    block_skips skips;
    while (msgcode_ok()) {
        const char* line = next();
        if (line == nullptr)
            break;
        zitem* it = nullptr;
        const char* kind = nullptr;   // the record that should have given an item
        const int64_t refused_before = file_values_refused();
        switch (line[0]) {
        case 'A':
            it = segment_record(line, reader, table, true);
            kind = "unreadable A record";
            break;
        case 'C':
            it = call_record(line, reader);
            kind = "unreadable C record";
            break;
        case 'T': {
            // The text is the next line of the file.
            const char* text = next();
            if (text != nullptr)
                it = text_record(doc, line, text, reader);
            kind = "unreadable T record";
            break;
        }
        case 'L':
            if (line[1] == 'L') {
                if (!corner(line, reader, true))
                    kind = "unreadable LL record";
            } else {
                it = segment_record(line, reader, table, false);
                kind = "unreadable L record";
            }
            break;
        case 'U':
            if (line[1] == 'R') {
                if (!corner(line, reader, false))
                    kind = "unreadable UR record";
            } else if (!units_line(line, reader)) {
                skips.note("unknown record");
            }
            break;
        case 'E':
            if (begins(line, "END")) {
                skips.count(doc, block);
                return head;
            }
            skips.note("unknown record");
            break;
        case '\0':
            break;
        default:
            skips.note("unknown record");
            break;
        }
        if (it == nullptr) {
            if (kind != nullptr && msgcode_ok() && file_values_refused() == refused_before)
                skips.note(kind);
            continue;
        }
        if (++table->cff2_items > CFF2_ITEMS_MAX) {
            itemlist_free(&it);
            msgcode_set("UILSPA");
            break;
        }
        it->link = nullptr;
        if (tail != nullptr)
            tail->link = it;
        else
            head = it;
        tail = it;
    }
    skips.count(doc, block);
    return head;
}

}  // namespace

zitem* cff2_read_items(zdoc_tag* doc, zcff2reader* reader, zimpattrtable* table)
{
    // Two buffers in turn: a text record's line stays whole while its text is read.
    std::vector<char> buffer(2 * CFF2_LINE_MAX);
    int turn = 0;
    return block_records(doc, reader, table, reader->block, [&]() -> const char* {
        char* line = buffer.data() + (turn ^= 1) * CFF2_LINE_MAX;
        return cff2_read_line(reader, line) ? line : nullptr;
    });
}

namespace {

// The document's file after its header, read once for a resolution: the
// lines end to end, each ended by a zero, and the "SUB," blocks in file order
// with the units a block search would have reached at each.
struct cff2_filelines {
    // The text in pieces of a fixed size, so that a large file is neither
    // moved while it grows nor taken from fresh pages on every restore.
    static constexpr size_t PIECE = 1 << 20;
    std::vector<std::unique_ptr<char[]>> pieces;
    size_t piece_used = PIECE;
    std::vector<const char*> starts;   // each line, zero-ended
    struct block {
        const char* name;
        size_t first;   // the line after the block's header
        float units;
        int calls;      // whether it holds call records (-1: not looked at yet)
    };
    std::vector<block> blocks;
    std::unordered_map<std::string_view, size_t> exact;   // name -> its first block
    zcff2reader reader{};                                   // AUX table and order of the parameter file
    bool readable = false;
    int64_t bytes = 0;                                      // the size of the text read
};

// Reads the file and the parameter file; false, with the code of the
// failure, when either cannot be read (every call is then dropped).
bool filelines_read(zdoc_tag* doc, const iofnptrs* source, const char* par, cff2_filelines* f)
{
    zcff2reader r{};
    cff2_open(doc->name, source, &r);
    if (!msgcode_ok())
        return false;
    std::vector<char> buffer(CFF2_LINE_MAX);
    char* line = buffer.data();
    bool in_main = false;
    float units = r.units;
    while (cff2_read_line(&r, line)) {
        size_t n = std::strlen(line) + 1;
        if (f->piece_used + n > cff2_filelines::PIECE) {
            f->pieces.emplace_back(new char[cff2_filelines::PIECE]);
            f->piece_used = 0;
        }
        char* at = f->pieces.back().get() + f->piece_used;
        std::memcpy(at, line, n);
        f->piece_used += n;
        f->bytes += static_cast<int64_t>(n);
        f->starts.push_back(at);
        // The units as the block search keeps them: an inch line of the main
        // block holds for the blocks after it.
        if (begins(line, "SUB,")) {
            if (line[4] != '\0')
                f->blocks.push_back({at + 4, f->starts.size(), units, -1});
        } else if (begins(line, "MAIN")) {
            in_main = true;
        } else if (begins(line, "END")) {
            in_main = false;
        } else if (in_main && line[0] == 'U' && line[1] == 'I' && line[2] == '\0') {
            units = 25.4f;
        }
    }
    zmsgcode keep = zstate->msgcode;
    msgcode_clear();
    cff2_close(&r);
    if (!code_blank(keep))
        zstate->msgcode = keep;
    if (!msgcode_ok())
        return false;
    for (size_t i = 0; i < f->blocks.size(); ++i)
        f->exact.emplace(std::string_view(f->blocks[i].name), i);
    f->reader.aux = nullptr;
    cff2_parfile_read(par, &f->reader);
    return msgcode_ok();
}

// The block a search for name finds: one of exactly that name, else the first
// whose name agrees with it over the shorter length (the first block for an
// empty name); null when none.
cff2_filelines::block* filelines_find(cff2_filelines& f, const char* name)
{
    if (name[0] == '\0')
        return f.blocks.empty() ? nullptr : &f.blocks.front();
    auto hit = f.exact.find(std::string_view(name));
    if (hit != f.exact.end())
        return &f.blocks[hit->second];
    for (cff2_filelines::block& b : f.blocks)
        if (agree(b.name, name))
            return &b;
    return nullptr;
}

// The items of a block read from memory, with the units of its search and the
// parameter file's AUX table and order.
zitem* filelines_block_items(zdoc_tag* doc, cff2_filelines* f, const cff2_filelines::block& b,
                             zimpattrtable* table)
{
    zcff2reader& r = f->reader;
    r.units = b.units;
    r.llx = 1e10f;
    r.urx = -1e10f;
    size_t next = b.first;
    return block_records(doc, &r, table, std::string("SUB,") + b.name, [&]() -> const char* {
        return next < f->starts.size() ? f->starts[next++] : nullptr;
    });
}

// Whether the block's records hold a call, read as the records are read (the
// line after a text record is its text); kept per block.
bool filelines_block_calls(const cff2_filelines& f, cff2_filelines::block* b)
{
    if (b->calls < 0) {
        b->calls = 0;
        for (size_t i = b->first; i < f.starts.size(); ++i) {
            const char* line = f.starts[i];
            if (line[0] == 'T') {
                ++i;
            } else if (line[0] == 'C' && line[1] == ',') {
                b->calls = 1;
                break;
            } else if (begins(line, "END")) {
                break;
            }
        }
    }
    return b->calls > 0;
}

// The parameter file of a resolution: parname, else "CFF2PAR" unless parflag.
const char* par_name(const char* parname, bool parflag)
{
    return parname != nullptr && parname[0] != '\0' ? parname : (parflag ? "" : "CFF2PAR");
}

bool is_call(const zitem* it)
{
    return it->kind == TSECTION && item_as_section(it)->include;
}

}  // namespace

zitem* cff2_resolve_calls(zdoc_tag* doc, zitem* items, const iofnptrs* source, const char* parname,
                          bool parflag, zimpattrtable* table)
{
    // The file is read once and each block parsed once; a call takes a copy
    // of its block's items, placed. In the last pass (no block it calls holds
    // a call) the last call of a block takes the block's own items.
    cff2_filelines file;
    bool loaded = false;
    zmsgcode load_code{};   // the failure of reading the file, met again by every block read
    auto load = [&]() {
        if (loaded)
            return;
        loaded = true;
        file.readable = filelines_read(doc, source, par_name(parname, parflag), &file);
        load_code = zstate->msgcode;
        msgcode_clear();
    };
    std::unordered_map<std::string, zitem*> blocks;
    std::unordered_map<std::string, int> uses;   // calls of each name left in this pass
    std::unordered_set<std::string> missing;     // names of no block of the file
    std::vector<char> name(io_path_max);
    bool full = false;   // the item limit was met: remaining calls are dropped
    // Calls multiply a block's items pass by pass (a block calling itself
    // three times makes 3^10 copies): no file makes more items than a fixed
    // number per byte of its text, whatever its calls.
    bool calls = false;
    for (const zitem* it = items; it != nullptr && !calls; it = it->link)
        calls = is_call(it);
    for (int pass = 0; pass < CFF2_CALL_PASSES && calls; ++pass) {
        load();
        const int64_t limit = std::min(CFF2_ITEMS_MAX, CFF2_ITEMS_PER_BYTE * std::max<int64_t>(file.bytes, 1));
        bool last = file.readable;
        uses.clear();
        for (const zitem* it = items; it != nullptr; it = it->link) {
            if (!is_call(it))
                continue;
            strfilename(item_as_section(it)->path, 0, name.data());
            ++uses[name.data()];
            if (last) {
                cff2_filelines::block* b = filelines_find(file, name.data());
                last = b == nullptr || !filelines_block_calls(file, b);
            }
        }
        calls = false;   // whether the new chain holds calls for another pass
        zitem* head = nullptr;
        zitem* tail = nullptr;
        auto append = [&](zitem* it) {
            it->link = nullptr;
            if (tail != nullptr)
                tail->link = it;
            else
                head = it;
            tail = it;
        };
        // Placements multiply through the passes: an item they carry out of
        // the range of a float is dropped and counted.
        auto append_placed = [&](zitem* it) {
            it->link = nullptr;
            if (item_geometry_finite(it)) {
                append(it);
            } else {
                item_free(&it);
                file_values_refused_note();
            }
        };
        for (zitem* it = items; it != nullptr;) {
            zitem* call = it;
            it = it->link;
            if (!is_call(call)) {
                append(call);
                continue;
            }
            call->link = nullptr;
            if (full) {
                itemlist_free(&call);
                continue;
            }
            msgcode_clear();
            strfilename(item_as_section(call)->path, 0, name.data());
            auto found = blocks.find(name.data());
            if (found == blocks.end()) {
                const cff2_filelines::block* b = file.readable ? filelines_find(file, name.data()) : nullptr;
                if (!file.readable)
                    zstate->msgcode = load_code;
                zitem* read = b != nullptr ? filelines_block_items(doc, &file, *b, table) : nullptr;
                if (msgcode_is("UILSPA")) {
                    full = true;
                    itemlist_free(&read);
                    itemlist_free(&call);
                    continue;
                }
                found = blocks.emplace(name.data(), read).first;
                if (b == nullptr)
                    missing.insert(name.data());
            }
            if (missing.count(name.data()) != 0)
                import_skip_count(CFF2_MISSING_CALL);
            const ztransform_tag placement = item_as_section(call)->placement;
            if (last && --uses[name.data()] == 0) {
                // The block's last call in the last pass: its own items are placed.
                zitem* b = found->second;
                found->second = nullptr;
                while (b != nullptr) {
                    if (++table->cff2_items > limit) {
                        full = true;
                        found->second = b;   // freed with the others
                        break;
                    }
                    zitem* next = b->link;
                    xform_apply_item(&placement, b);
                    calls = calls || is_call(b);
                    append_placed(b);
                    b = next;
                }
            } else {
                for (const zitem* b = found->second; b != nullptr; b = b->link) {
                    if (++table->cff2_items > limit) {
                        full = true;
                        break;
                    }
                    zitem* copy = item_copy(b);
                    xform_apply_item(&placement, copy);
                    calls = calls || is_call(copy);
                    append_placed(copy);
                }
            }
            itemlist_free(&call);
        }
        items = head;
    }
    for (auto& b : blocks)
        itemlist_free(&b.second);
    auxlist_free(&file.reader.aux);
    // A call whose block is missing or unreadable is dropped without stopping
    // the restore, wherever it stands in the chain; only the item limit reports.
    msgcode_clear();
    if (full)
        msgcode_set("UILSPA");
    return items;
}

namespace {

zitemtree* group_section(zitemtree* parent, const char* name, int line, int sclass)
{
    zitemtree* n = itemtree_node_new();
    section_name_insert(n, name, line, parent);
    n->header->sclass = static_cast<int16_t>(sclass);
    return n;
}

void root_set(zdoc_tag* doc, zitemtree* root)
{
    if (doc->root != nullptr && doc->root != root)
        itemtree_free(&doc->root);
    doc->root = root;
}

const char* parfile_name(const char* parname, bool parflag)
{
    if (parflag || (parname != nullptr && parname[0] != '\0'))
        return parname != nullptr ? parname : "";
    return "CFF2PAR";
}

// One pass: open, parameter file, block search, items; the block's state is
// left in reader (channel closed, AUX freed).
zitem* read_block(zdoc_tag* doc, const iofnptrs* source, const char* parname, bool parflag, const char* name,
                  zimpattrtable* table, zcff2reader* r, bool* found, bool* searched = nullptr)
{
    *found = false;
    msgcode_clear();
    cff2_open(doc->name, source, r);
    if (!msgcode_ok())
        return nullptr;
    r->aux = nullptr;
    cff2_parfile_read(parfile_name(parname, parflag), r);
    zitem* items = nullptr;
    if (msgcode_ok()) {
        *found = name != nullptr ? cff2_find_sub(r, name) : cff2_find_main(r);
        if (searched != nullptr)
            *searched = true;
        if (*found)
            items = cff2_read_items(doc, r, table);
    }
    zmsgcode keep = zstate->msgcode;
    msgcode_clear();
    cff2_close(r);
    if (!code_blank(keep))
        zstate->msgcode = keep;
    auxlist_free(&r->aux);
    return items;
}

}  // namespace

zitemtree* cff2_sections_build(zdoc_tag* doc, zitem* items, bool with_sd)
{
    zitemtree* root = section_node_new("");
    zitemtree* parent = root;
    if (with_sd)
        parent = group_section(group_section(root, "S", 100, 0), "D", 100, 0);
    zitem* remaining = items;
    for (int n = 1; remaining != nullptr; ++n) {
        const bool lines = remaining->kind == TLINE;
        const int g = remaining->line;
        auto member = [&](const zitem* it) { return lines ? it->kind == TLINE && it->line == g : it->kind != TLINE; };
        int count = 0;
        for (const zitem* it = remaining; it != nullptr; it = it->link)
            count += member(it) ? 1 : 0;
        char name[16];
        std::snprintf(name, sizeof name, "D%d", n);
        zitemtree* section = group_section(parent, name, 100 * n, lines ? 900 + g : 1000);
        int16_t step = 0;
        line_step_choose(100, 29900, count, 0, &step);
        if (step <= 0)
            step = 1;   // too many items: numbered on, the limit's code stays set
        int line = 0;
        zitem* rest = nullptr;
        for (zitem* it = remaining; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            if (member(it)) {
                line += step;
                it->line = static_cast<int16_t>(line > 32767 ? 32767 : line);
                itemtree_insert_item(doc, &it, section);
            } else {
                it->link = rest;   // the rest in reverse order
                rest = it;
            }
            it = next;
        }
        remaining = rest;
    }
    root_set(doc, root);
    return root;
}

void cff2_read_sub(zdoc_tag* doc, const iofnptrs* source, const char* parname, const char* name, bool parflag,
                   zimpattrtable* table, bool with_sd, bool resolve)
{
    zcff2reader r{};
    bool found = false;
    zitem* items = read_block(doc, source, parname, parflag, name != nullptr ? name : "", table, &r, &found);
    if (!msgcode_ok()) {
        itemlist_free(&items);
        return;
    }
    if (!found) {
        msgcode_set("UIFEOF");
        return;
    }
    if (resolve && items != nullptr)
        items = cff2_resolve_calls(doc, items, source, parname, parflag, table);
    if (msgcode_is("UILSPA")) {
        itemlist_free(&items);   // refused whole: the document keeps what it held
        return;
    }
    zmsgcode keep = zstate->msgcode;
    cff2_sections_build(doc, items, with_sd);
    if (!code_blank(keep))
        zstate->msgcode = keep;
    doc->import_kind = CFF2_IMPORT_KIND;
}

void cff2_read_main(zdoc_tag* doc, const iofnptrs* source, const char* parname, bool parflag,
                    zimpattrtable* table, bool resolve, zitem** items)
{
    *items = nullptr;
    zcff2reader r{};
    bool found = false;
    bool searched = false;
    zitem* chain = read_block(doc, source, parname, parflag, nullptr, table, &r, &found, &searched);
    if (searched)
        doc->import_kind = CFF2_IMPORT_KIND;
    if (!msgcode_ok()) {
        itemlist_free(&chain);
        return;
    }
    if (found && r.llx < 1e10f && r.urx > -1e10f) {
        doc->in_use = 1;
        var_define(doc, "SSIZE.");
        var_set_real(doc, "SSIZE.MINX", r.llx);
        var_set_real(doc, "SSIZE.MINY", r.lly);
        var_set_real(doc, "SSIZE.MAXX", r.urx);
        var_set_real(doc, "SSIZE.MAXY", r.ury);
    }
    if (chain == nullptr || !resolve) {
        *items = chain;
        return;
    }
    chain = cff2_resolve_calls(doc, chain, source, parname, parflag, table);
    if (msgcode_is("UILSPA")) {
        itemlist_free(&chain);   // refused whole: the document keeps what it held
        return;
    }
    zmsgcode keep = zstate->msgcode;
    *items = chain;
    cff2_sections_build(doc, chain, true);
    if (!code_blank(keep))
        zstate->msgcode = keep;
}

void cff2_layout_build(zdoc_tag* doc, zitem* items, int count, const zoneuplist* list, const char* const* names)
{
    int calls = 0;
    for (const zitem* it = items; it != nullptr; it = it->link)
        calls += it->kind == TSECTION && item_as_section(it)->include ? 1 : 0;
    zitemtree* root = section_node_new("");
    zitemtree* l1 = group_section(root, "L1", 100, 0);
    int16_t step = 0;
    line_step_choose(100, 29900, calls + 1, 0, &step);
    if (step <= 0)
        step = 1;
    int line = step;
    int placed = 0;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    char text[64];
    for (zitem* it : itemlist_unlink_to_vector(items)) {
        if (it->kind != TSECTION || !item_as_section(it)->include) {
            itemlist_append_tail(it, &head, &tail);
            continue;
        }
        zsectitem* s = item_as_section(it);
        int i = 0;
        const zoneupentry* e = list != nullptr ? list->first : nullptr;
        for (; e != nullptr && i < count; e = e->next, ++i)
            if (std::strcmp(e->name, s->path) == 0)
                break;
        if (e == nullptr || i >= count) {
            itemlist_free(&it);   // a call of no one-up block
            import_skip_count(CFF2_MISSING_CALL);
            continue;
        }
        std::snprintf(s->path, sizeof s->path, "%s", names[i]);
        float n = 0.0f;
        std::snprintf(text, sizeof text, "LAY.FIL%d.NG1", i + 1);
        var_get_real(doc, text, &n);
        msgcode_clear();
        var_set_real(doc, text, n + 1.0f);
        std::snprintf(text, sizeof text, "LAY.FIL%d.NS1", i + 1);
        var_set_real(doc, text, n + 1.0f);
        it->line = static_cast<int16_t>(line > 32767 ? 32767 : line);
        it->sclass = 1;
        std::snprintf(text, sizeof text, "N%d", ++placed);
        std::memset(s->name, ' ', sizeof s->name);
        std::memcpy(s->name, text, std::min(std::strlen(text), sizeof s->name));
        itemtree_insert_item(doc, &it, l1);
        line += step;
    }
    if (head != nullptr) {
        var_define(doc, "OLAY.");
        var_define(doc, "OLAY.SHT1.");
        var_set_real(doc, "OLAY.SHT1.N", 1.0f);
        var_define(doc, "OLAY.SHT2.");
        var_set_real(doc, "OLAY.SHT2.N", 0.0f);
        var_define(doc, "OLAY.SHT3.");
        var_set_real(doc, "OLAY.SHT3.N", 0.0f);
        int n = 0;
        auto overlay = [&](int sclass, const char* title) {
            ++n;
            char name[32];
            layout_overlay_section_name(n, name);
            zitemtree* o = group_section(root, name, 100 * (n + 1), sclass);
            std::snprintf(text, sizeof text, "OLAY.SHT1.O%d.", n);
            var_define(doc, text);
            std::snprintf(text, sizeof text, "OLAY.SHT1.O%d.NAME$", n);
            var_set_string(doc, text, title);
            std::snprintf(text, sizeof text, "OLAY.SHT1.O%d.ON", n);
            var_set_real(doc, text, 1.0f);
            return group_section(o, "U1", 100, 0);
        };
        // Texts and unresolved calls share the first overlay.
        int others = 0;
        for (const zitem* it = head; it != nullptr; it = it->link)
            others += it->kind != TLINE ? 1 : 0;
        if (others > 0) {
            zitemtree* u1 = overlay(0, "TEXT");
            int16_t s = 0;
            line_step_choose(100, 29900, others + 1, 0, &s);
            if (s <= 0)
                s = 1;
            int l = s;
            zitem* lines = nullptr;
            zitem* lines_tail = nullptr;
            for (zitem* it : itemlist_unlink_to_vector(head)) {
                if (it->kind == TLINE) {
                    itemlist_append_tail(it, &lines, &lines_tail);
                    continue;
                }
                it->line = static_cast<int16_t>(l > 32767 ? 32767 : l);
                itemtree_insert_item(doc, &it, u1);
                l += s;
            }
            head = lines;
        }
        while (head != nullptr) {
            const int g = head->line;
            int m = 0;
            for (const zitem* it = head; it != nullptr; it = it->link)
                m += it->line == g ? 1 : 0;
            char title[48];
            std::snprintf(title, sizeof title, "POINTAGE %d TYPE %d", head->pointage, head->type);
            zitemtree* u1 = overlay(900 + g, title);
            int16_t s = 0;
            line_step_choose(100, 29900, m + 1, 0, &s);
            if (s <= 0)
                s = 1;
            int l = std::max<int>(s, 2);
            zitem* rest = nullptr;
            zitem* rest_tail = nullptr;
            for (zitem* it : itemlist_unlink_to_vector(head)) {
                if (it->line == g && l <= 29900) {
                    it->line = static_cast<int16_t>(l);
                    itemtree_insert_item(doc, &it, u1);
                    l += s;
                } else {
                    itemlist_append_tail(it, &rest, &rest_tail);
                }
            }
            head = rest;
        }
        var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(n));
    }
    root_set(doc, root);
}
