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
    dxf_block_attr_map(&b->h, cx->tables, cx->attrs, cx->code6);
    dxf_text_copy(dxfrs.byblock_ltype, dxfrs.ltype, DXF_NAME_BUF);
    dxfrs.byblock_colour = dxfrs.colour;
    ztransform_tag move{-b->base[0], -b->base[1], 1.0f, 0.0f, 0.0f, 1.0f};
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
        zitem* chain = dxf_entity_dispatch(ch, name, cx);
        if (cx->insert_failed) {
            itemlist_free(&chain);
            itemlist_free(&b->items);
            b->tail = nullptr;
            return false;
        }
        if (chain != nullptr) {
            itemlist_transform(&move, chain);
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
        bx.count_skips = cx->count_skips && reading == 0 && sweep == 0;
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

void dxf_insert_to_item(const zdxfinsert* r, zitem** out, zdxfblock* blocks, char* code6)
{
    *out = nullptr;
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
    if (b == nullptr) {
        zitem* it = dxf_text_item_new(r->block);
        if (it != nullptr)
            item_as_text(it)->pos = zcoord_tag{r->insert[0], r->insert[1]};
        *out = it;
        return;
    }
    if (mode != 0) {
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
        zitem* copy = itemlist_copy(b->items);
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
