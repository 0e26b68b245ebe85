// DXF blocks and inserts: the BLOCKS section read in two readings (the
// blocks as they are and their "[DIM]" copies), each in sweeps that fill the
// blocks whose content could not be read yet, and INSERT entities turned
// into includes, exploded copies or the name of a missing block.

#include "kernel/readers/dxf_blocks.h"
#include "kernel/core/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/xform.h"
#include "kernel/readers/dxf_texts.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr double DEG = 3.14159265358979323846 / 180.0;

bool blank6(const char* code6)
{
    return std::memcmp(code6, "      ", 6) == 0;
}

// Block names of one list, first record of a name, rebuilt when the list changed.
struct block_index {
    const zdxfblock* head = nullptr;
    const zdxfblock* tail = nullptr;
    std::unordered_map<std::string, zdxfblock*> by_name;
};
block_index blocks_seen;

// The record appended last, so that a long list is not walked for each header.
struct last_added {
    zdxfblock** list = nullptr;
    zdxfblock* tail = nullptr;
};
last_added added;

// The entities of blocks that take their layer (those on layer 0), line type
// or colour (BYBLOCK) from the INSERT that places the block: each distinct
// header once, and for each block the positions of the items made from such
// entities in its item list with the header they came from.
struct inherit_index {
    std::vector<zdxfentity> headers;
    std::unordered_map<std::string, uint32_t> by_key;
    std::unordered_map<const zdxfblock*, std::vector<std::pair<int64_t, uint32_t>>> marks;
    // The answers of inherit_retype by block and INSERT attributes, so that a
    // block placed many times is mapped once for each kind of INSERT.
    std::unordered_map<std::string, std::pair<bool, std::vector<int16_t>>> retyped;
};
inherit_index inherits;

// What the blocks pass over, counted for the import only for the blocks
// that the model space places (directly or through other blocks): an unused
// block or a dimension's block adds nothing. Each block keeps the count of
// its last (complete) reading and the blocks its INSERTs place.
struct skip_tally {
    const zdxfblock* reading = nullptr;   // the block whose content is being read
    std::unordered_map<const zdxfblock*, std::vector<std::pair<std::string, int64_t>>> counts;
    std::unordered_map<const zdxfblock*, std::vector<const zdxfblock*>> places;
    std::vector<const zdxfblock*> model;  // the blocks the model space places
};
skip_tally tallies;

// Marks the block being read for the time of one reading of its content.
struct block_reading {
    explicit block_reading(const zdxfblock* b)
    {
        tallies.counts.erase(b);
        tallies.places.erase(b);
        tallies.reading = b;
    }
    ~block_reading() { tallies.reading = nullptr; }
    block_reading(const block_reading&) = delete;
    block_reading& operator=(const block_reading&) = delete;
};

bool header_inherits(const zdxfentity& h)
{
    return std::strcmp(h.layer, "0") == 0 || h.colour == 0 || std::strcmp(h.ltype, "BYBLOCK") == 0;
}

uint32_t inherit_header_id(const zdxfentity& h)
{
    std::string key = h.layer;
    key += '\x01';
    key += h.ltype;
    key += '\x01';
    key += std::to_string(h.colour);
    auto f = inherits.by_key.find(key);
    if (f != inherits.by_key.end())
        return f->second;
    inherits.headers.push_back(h);
    const uint32_t id = static_cast<uint32_t>(inherits.headers.size() - 1);
    inherits.by_key.emplace(key, id);
    return id;
}

// Notes the items of chain, which start at position at of block b's list,
// that the entity mapped last made, when that entity inherits from its INSERT.
void inherit_note(const zdxfblock* b, int64_t at, const zitem* chain)
{
    if (!dxfrs.last_mapped || !header_inherits(dxfrs.last))
        return;
    const int16_t rule = dxfrs.ruletype;
    uint32_t id = 0;
    bool have = false;
    for (const zitem* it = chain; it != nullptr; it = it->link, ++at) {
        if (it->kind == TSECTION || it->kind == TNULL || it->type != rule)
            continue;
        if (!have) {
            id = inherit_header_id(dxfrs.last);
            inherits.retyped.clear();
        }
        have = true;
        inherits.marks[b].emplace_back(at, id);
    }
}

// The rule types that the inheriting items of block b take under an INSERT
// on the given layer with the given effective line type and colour, one for
// each mark; true when one of them differs from the item's own.
bool inherit_retype(const zdxfblock* b, const char* layer, const char* ltype, int32_t colour,
                    zdxftables* tables, zitem** attrs, char* code6, std::vector<int16_t>* types)
{
    auto f = inherits.marks.find(b);
    if (f == inherits.marks.end() || tables == nullptr || attrs == nullptr)
        return false;
    char ptr[32];
    std::snprintf(ptr, sizeof ptr, "%p", static_cast<const void*>(b));
    std::string key = ptr;
    key += '\x01';
    key += layer;
    key += '\x01';
    key += ltype;
    key += '\x01';
    key += std::to_string(colour);
    auto cached = inherits.retyped.find(key);
    if (cached != inherits.retyped.end()) {
        *types = cached->second.second;
        return cached->second.first;
    }
    // The mapping sets the current attributes; those of the INSERT stay.
    const int16_t rule = dxfrs.ruletype;
    const int16_t stroke = dxfrs.stroke;
    const int32_t cur_colour = dxfrs.colour;
    const int32_t by_colour = dxfrs.byblock_colour;
    std::string cur_ltype = dxfrs.ltype;
    std::string by_ltype = dxfrs.byblock_ltype;
    dxf_text_copy(dxfrs.byblock_ltype, ltype, DXF_NAME_BUF);
    dxfrs.byblock_colour = colour;
    std::unordered_map<uint32_t, int16_t> done;
    std::vector<std::pair<int64_t, uint32_t>>& marks = f->second;
    for (const auto& m : marks) {
        auto d = done.find(m.second);
        if (d == done.end()) {
            zdxfentity e = inherits.headers[m.second];
            if (std::strcmp(e.layer, "0") == 0)
                dxf_text_copy(e.layer, layer, DXF_NAME_BUF);
            dxf_block_attr_map(&e, tables, attrs, code6);
            d = done.emplace(m.second, dxfrs.ruletype).first;
        }
        types->push_back(d->second);
    }
    dxfrs.ruletype = rule;
    dxfrs.stroke = stroke;
    dxfrs.colour = cur_colour;
    dxfrs.byblock_colour = by_colour;
    dxf_text_copy(dxfrs.ltype, cur_ltype.c_str(), DXF_NAME_BUF);
    dxf_text_copy(dxfrs.byblock_ltype, by_ltype.c_str(), DXF_NAME_BUF);
    // Compare with the items as the block holds them.
    size_t k = 0;
    int64_t at = 0;
    bool differs = false;
    for (const zitem* it = b->items; it != nullptr && k < marks.size(); it = it->link, ++at)
        if (marks[k].first == at)
            differs |= it->type != (*types)[k++];
    inherits.retyped.emplace(key, std::make_pair(differs, *types));
    return differs;
}

// Puts the input back to the start of the BLOCKS section (after 2/BLOCKS).
bool blocks_rewind(iostat* ch)
{
    if (dxfrs.blocks_at >= 0) {
        ioseek(ch, dxfrs.blocks_at);
        return true;
    }
    ioseek(ch, 0);
    char name[DXF_LINE_BUF];
    while (dxf_next_section(ch, name))
        if (std::strcmp(name, "BLOCKS") == 0)
            return true;
    return false;
}

void items_append(zdxfblock* b, zitem* chain)
{
    if (chain == nullptr)
        return;
    if (b->tail == nullptr)
        b->items = chain;
    else
        b->tail->link = chain;
    zitem* t = chain;
    while (t->link != nullptr)
        t = t->link;
    b->tail = t;
}

// Reads the content of one block; the channel stands after its 0/BLOCK pair.
// False when an INSERT in it gave nothing (its items are then dropped).
bool block_content_read(iostat* ch, zdxfcontext* cx, zdxfblock* b)
{
    block_reading reading(b);
    dxf_block_attr_map(&b->h, cx->tables, cx->attrs, cx->code6);
    dxf_text_copy(dxfrs.byblock_ltype, dxfrs.ltype, DXF_NAME_BUF);
    dxfrs.byblock_colour = dxfrs.colour;
    ztransform_tag move{-b->base[0], -b->base[1], 1.0f, 0.0f, 0.0f, 1.0f};
    int64_t count = itemlist_count(b->items);
    char name[DXF_LINE_BUF];
    if (!dxf_skip_to_entity(ch, name, cx->code6))
        return true;
    if (std::strcmp(name, "ENDBLK") == 0) {
        char sname[32];
        dxf_section_name("SC", sname);
        zitem* sec = nullptr;
        if (dxf_section_open(&sec, sname, 1000) == nullptr) {
            std::memcpy(cx->code6, "ERROR!", 6);
            return true;
        }
        items_append(b, sec);
        return true;
    }
    while (blank6(cx->code6) && std::strcmp(name, "ENDBLK") != 0) {
        if (zstate != nullptr && zstate->interrupt != 0) {
            std::memcpy(cx->code6, "ZZSTOP", 6);
            return true;
        }
        cx->insert_failed = false;
        dxfrs.last_mapped = false;
        const bool nested = std::strcmp(name, "INSERT") == 0;
        zitem* chain = dxf_entity_dispatch(ch, name, cx);
        if (cx->insert_failed) {
            itemlist_free(&chain);
            itemlist_free(&b->items);
            b->tail = nullptr;
            inherits.marks.erase(b);
            inherits.retyped.clear();
            return false;
        }
        if (chain != nullptr) {
            itemlist_transform(&move, chain);
            if (!nested)
                inherit_note(b, count, chain);
            count += itemlist_count(chain);
            items_append(b, chain);
        }
    }
    return true;
}

} // namespace

zdxfblock* dxf_block_find(const char* name, zdxfblock* blocks)
{
    block_index& ix = blocks_seen;
    if (!(ix.head == blocks && (blocks == nullptr || (ix.tail != nullptr && ix.tail->next == nullptr)))) {
        ix = block_index{};
        ix.head = blocks;
        for (zdxfblock* b = blocks; b != nullptr; b = b->next) {
            ix.by_name.emplace(b->name, b);
            ix.tail = b;
        }
    }
    auto f = ix.by_name.find(name);
    return f == ix.by_name.end() ? nullptr : f->second;
}

void dxf_blocks_free(zdxfblock** blocks)
{
    while (*blocks != nullptr) {
        zdxfblock* n = (*blocks)->next;
        itemlist_free(&(*blocks)->items);
        delete *blocks;
        *blocks = n;
    }
    blocks_seen = block_index{};
    added = last_added{};
    inherits = inherit_index{};
    tallies = skip_tally{};
}

bool dxf_block_skip_note(const char* kind)
{
    if (tallies.reading == nullptr)
        return false;
    auto& list = tallies.counts[tallies.reading];
    for (auto& k : list)
        if (k.first == kind) {
            ++k.second;
            return true;
        }
    list.emplace_back(kind, 1);
    return true;
}

void dxf_block_skips_flush()
{
    std::vector<const zdxfblock*> todo = tallies.model;
    std::unordered_map<const zdxfblock*, bool> seen;
    while (!todo.empty()) {
        const zdxfblock* b = todo.back();
        todo.pop_back();
        if (seen[b])
            continue;
        seen[b] = true;
        auto c = tallies.counts.find(b);
        if (c != tallies.counts.end())
            for (const auto& k : c->second)
                import_skip_count(k.first.c_str(), k.second);
        auto p = tallies.places.find(b);
        if (p != tallies.places.end())
            todo.insert(todo.end(), p->second.begin(), p->second.end());
    }
    tallies = skip_tally{};
}

bool dxf_items_have_content(const zitem* list)
{
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind == TNULL)
            continue;
        if (it->kind == TSECTION && item_as_section(it)->path[0] == '\0')
            continue;
        return true;
    }
    return false;
}

void dxf_block_header_read(iostat* ch, zdxfblock* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    const float u = dxfrs.unit;
    bool bad = false;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 2: dxf_text_copy(r->name, p.text, DXF_NAME_BUF); return true;
        case 3: dxf_text_copy(r->name2, p.text, DXF_NAME_BUF); return false;
        case 70: r->flags = p.integer; return true;
        case 10: r->base[0] = p.real * u; return true;
        case 20: r->base[1] = p.real * u; return true;
        case 30: r->base[2] = p.real * u; return false;
        case 1: dxf_text_copy(r->xref, p.text, DXF_NAME_BUF); return false;
        default: return false;
        }
    });
    *valid = n == 4 && !bad && blank6(cx->code6);
    if (*valid)
        dxf_block_attr_map(&r->h, cx->tables, cx->attrs, cx->code6);
}

void dxf_block_add(const zdxfblock* header, char* code6, zdxfblock** list, int reading)
{
    zdxfblock* b = new (std::nothrow) zdxfblock;
    if (b == nullptr) {
        std::memcpy(code6, "ERROR!", 6);
        return;
    }
    *b = *header;
    b->items = b->tail = nullptr;
    b->use = 0;
    b->next = nullptr;
    if (reading == 1)
        std::snprintf(b->name, sizeof b->name, "%.506s[DIM]", header->name);
    zdxfblock** at = list;
    if (added.list == list && added.tail != nullptr && *list != nullptr && added.tail->next == nullptr)
        at = &added.tail->next;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = b;
    added.list = list;
    added.tail = b;
    blocks_seen = block_index{};
}

bool dxf_block_headers_read(iostat* ch, zdxfcontext* cx, int reading, zdxfblock** list)
{
    char name[DXF_LINE_BUF];
    bool taken = false;
    int32_t ordinal = 0;
    if (!dxf_skip_to_entity(ch, name, cx->code6))
        return false;
    while (blank6(cx->code6) && std::strcmp(name, "ENDSEC") != 0) {
        if (std::strcmp(name, "BLOCK") != 0) {
            dxf_skip_to_entity(ch, name, cx->code6);
            continue;
        }
        zdxfblock header;
        bool valid = false;
        const int64_t at = iotell(ch);
        dxf_block_header_read(ch, &header, name, &valid, cx);
        if (valid) {
            header.ordinal = ordinal;
            header.at = at;
            dxf_block_add(&header, cx->code6, list, reading);
            taken = true;
        }
        ++ordinal;
    }
    return taken;
}

void dxf_blocks_pass(iostat* ch, zdxfcontext* cx, int reading, zdxfblock** list)
{
    if (!dxf_block_headers_read(ch, cx, reading, list) || !blank6(cx->code6))
        return;
    zdxfcontext bx = *cx;
    bx.blocks = list;
    bx.in_block = true;
    bx.reading = reading;
    bx.tuning = 0;
    for (int sweep = 0; sweep < DXF_BLOCK_SWEEPS; ++sweep) {
        // Each reading of a block counts anew (dxf_block_skip_note); the
        // "[DIM]" copies count nothing.
        bx.count_skips = cx->count_skips && reading == 0;
        if (!blocks_rewind(ch)) {
            std::memcpy(cx->code6, "ERROR!", 6);
            return;
        }
        bool incomplete = false;
        int32_t passed = -1;
        for (zdxfblock* b = *list; b != nullptr && blank6(cx->code6); b = b->next) {
            if (b->items != nullptr)
                continue;
            // A block whose header position is known is reached at once.
            if (b->at >= 0 && b->ordinal > passed) {
                ioseek(ch, b->at);
                passed = b->ordinal;
            }
            while (passed < b->ordinal && blank6(cx->code6)) {
                if (!dxf_skip_to_block(ch, cx->code6))
                    return;
                ++passed;
            }
            if (!block_content_read(ch, &bx, b))
                incomplete = true;
        }
        if (!blank6(cx->code6) || !incomplete)
            return;
    }
}

void dxf_blocks_read(iostat* ch, zdxfcontext* cx)
{
    dxfrs.blocks_at = iotell(ch);
    dxf_blocks_pass(ch, cx, 0, cx->blocks);
    if (*cx->blocks == nullptr || !blank6(cx->code6))
        return;
    if (!blocks_rewind(ch)) {
        std::memcpy(cx->code6, "ERROR!", 6);
        return;
    }
    zdxfblock* second = nullptr;
    dxf_blocks_pass(ch, cx, 1, &second);
    zdxfblock** at = cx->blocks;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = second;
    blocks_seen = block_index{};
}

void dxf_insert_read(iostat* ch, zdxfinsert* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    r->scale[0] = r->scale[1] = r->scale[2] = 1.0f;
    r->columns = r->rows = 1;
    const float u = dxfrs.unit;
    bool bad = false;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 66: r->follow = p.integer; return false;
        case 2:
            if (cx->reading == 1 && cx->in_block)
                std::snprintf(r->block, sizeof r->block, "%.506s[DIM]", p.text);
            else
                dxf_text_copy(r->block, p.text, DXF_NAME_BUF);
            return true;
        case 10: r->insert[0] = p.real * u; return true;
        case 20: r->insert[1] = p.real * u; return true;
        case 30: r->insert[2] = p.real * u; return false;
        case 41: r->scale[0] = p.real; return false;
        case 42: r->scale[1] = p.real; return false;
        case 43: r->scale[2] = p.real; return false;
        case 50: r->rotation = p.real; return false;
        case 70: r->columns = p.integer; return false;
        case 71: r->rows = p.integer; return false;
        case 44: r->spacing[0] = p.real * u; return false;
        case 45: r->spacing[1] = p.real * u; return false;
        default: return false;
        }
    });
    *valid = dxf_entity_accept(&r->h, n == 3 && !bad, cx);
}

void dxf_insert_to_item(const zdxfinsert* r, zitem** out, zdxfblock* blocks, char* code6, zdxftables* tables,
                        zitem** attrs)
{
    *out = nullptr;
    // The INSERT's own line type and colour, as its mapping made them.
    const std::string insert_ltype = dxfrs.ltype;
    const int32_t insert_colour = dxfrs.colour;
    zdxfblock* b = dxf_block_find(r->block, blocks);
    const double rot = r->rotation * DEG;
    ztransform_tag t;
    t.a = static_cast<float>(r->scale[0] * std::cos(rot));
    t.b = static_cast<float>(-r->scale[1] * std::sin(rot));
    t.c = static_cast<float>(r->scale[0] * std::sin(rot));
    t.d = static_cast<float>(r->scale[1] * std::cos(rot));
    t.tx = r->insert[0];
    t.ty = r->insert[1];
    if (r->h.extrusion[2] != 1.0f) {
        ztransform_tag plane;
        dxf_arbitrary_axis(r->h.extrusion, &plane);
        xform_compose(t, plane, &t);
    }
    zxformmap map;
    xformmap_init(&t, &map);
    int mode = map.mode;
    if (mode == 1 && map.sigma1 - std::fabs(map.sigma2) <= 1e-4f)
        mode = 0;
    if (b != nullptr) {
        if (tallies.reading != nullptr)
            tallies.places[tallies.reading].push_back(b);
        else
            tallies.model.push_back(b);
    }
    if (b == nullptr) {
        // The text naming the missing block is an item of the INSERT like any
        // other: it takes the INSERT's rule type (its attribute), not the fixed
        // code of a new text, so the import files it with the INSERT's layer.
        zitem* it = dxf_text_item_new(r->block);
        if (it != nullptr) {
            item_as_text(it)->pos = zcoord_tag{r->insert[0], r->insert[1]};
            it->type = dxfrs.ruletype;
        }
        *out = it;
        return;
    }
    std::vector<int16_t> retype;
    const bool inherit = b->items != nullptr && inherit_retype(b, r->h.layer, insert_ltype.c_str(), insert_colour,
                                                               tables, attrs, code6, &retype);
    if (mode != 0 || inherit) {
        if (b->items == nullptr) {
            zcoord_tag p{r->insert[0], r->insert[1]};
            dxf_segment_new(out, p, p, 0.0f, 0, 0);
            return;
        }
        int64_t count = itemlist_count(b->items);
        if (dxfrs.items + count > dxf_item_limit) {
            std::memcpy(code6, "UILSPA", 6);
            return;
        }
        char name[32];
        dxf_section_name("BR", name);
        zitem* sec = nullptr;
        if (dxf_section_open(&sec, name, 1000) == nullptr)
            return;
        zitem* copy = nullptr;
        if (inherit) {
            const std::vector<std::pair<int64_t, uint32_t>>& marks = inherits.marks[b];
            zitem* tail = nullptr;
            size_t k = 0;
            int64_t at = 0;
            for (const zitem* it = b->items; it != nullptr; it = it->link, ++at) {
                zitem* c = item_copy(it);
                const bool marked = k < marks.size() && marks[k].first == at;
                if (c != nullptr) {
                    if (marked)
                        c->type = retype[k];
                    itemlist_append_tail(c, &copy, &tail);
                }
                if (marked)
                    ++k;
            }
        } else {
            copy = itemlist_copy(b->items);
        }
        if (copy != nullptr) {
            zitem* last = copy;
            while (last->link != nullptr)
                last = last->link;
            last->link = sec->link;
            sec->link = copy;
        }
        itemlist_xform_split_arcs(&map, &sec);
        *out = sec;
        return;
    }
    char name[32];
    dxf_section_name("INC", name);
    zitem* sec = nullptr;
    if (dxf_section_open(&sec, name, 0) == nullptr)
        return;
    zitem* end = sec->link;
    item_free(&end);
    sec->link = nullptr;
    zsectitem* s = item_as_section(sec);
    s->include = 1;
    char clean[DXF_NAME_BUF];
    dxf_name_clean(r->block, clean);
    text_format(s->path, sizeof s->path, "%s", clean);
    s->placement = t;
    if (b->use < INT32_MAX)
        ++b->use;
    *out = sec;
}
