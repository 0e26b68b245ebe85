// DXF tables, attributes and fonts: the table readers, the shared entity
// fields, the attribute list that numbers every layer, line type and colour
// combination, and the font list with its codes.

#include "kernel/readers/dxf_tables.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/geom/xform.h"
#include "kernel/readers/dxf_blocks.h"
#include "kernel/readers/dxf_texts.h"

// Reads the layer, line-type, text-style and dimension-style tables of a DXF drawing into linked
// lists, then resolves the look of entities against them. The table readers run first, since
// attribute mapping looks layers up by name. Mapping turns a layer, line type and colour into the
// position of a text entry in the attribute list, appends an entry when the combination is new,
// and leaves its results in the shared state dxfrs. Two file-level indexes hold raw pointers into
// the lists, so they are dropped on a state reset and when layers are freed. Fonts are also
// numbered by list position.
zdxfreadstate dxfrs{};
int64_t dxf_item_limit = 20000000;

namespace {

// Fills exactly six characters and writes no terminating NUL: a code is a fixed field, and a blank
// first character means no error so far.
void set_error(char* code6)
{
    std::memcpy(code6, "ERROR!", 6);
}

// INT32_MIN has no positive counterpart in 32 bits and negating it is undefined, so it becomes
// INT32_MAX.
int32_t abs32(int32_t v)
{
    return v == INT32_MIN ? INT32_MAX : std::abs(v);
}

// Attribute entries by their layer, line type and colour, for the list being
// built: entry texts are matched as they read back, so the index gives the
// same first match as a walk of the list.
struct attr_index {
    // The head tells which list the index describes, and the tail shows whether that list has
    // grown behind its back. The count equals the 1-based position of the last entry.
    const zitem* head = nullptr;
    zitem* tail = nullptr;
    int count = 0;
    std::unordered_map<std::string, int> by_key;
};
attr_index attrs_seen;

// The separator keeps neighbouring fields apart: layer "A" with line type "BC" must not give the
// same key as layer "AB" with line type "C".
std::string attr_key(const char* layer, const char* ltype, int32_t colour)
{
    std::string k(layer);
    k += '\x01';
    k += ltype;
    k += '\x01';
    k += std::to_string(colour);
    return k;
}

// The key an entry text matches: its two fields without trailing blanks and
// the integer from its 67th character on; false when no integer is there.
bool entry_key(const zitem* entry, std::string* key)
{
    // At most 79 characters are fetched, which leaves room for the NUL written at text[len].
    char text[80];
    int16_t len = 0;
    textblk_get_max(item_as_text(entry)->text, text, 79, &len);
    text[len] = '\0';
    char layer[40] = "";
    char ltype[40] = "";
    if (len > 0)
        std::snprintf(layer, sizeof layer, "%.*s", len < 33 ? len : 33, text);
    // The second field starts at offset 33 and may be cut by the end of the text: a length of 40
    // leaves 7 characters for it.
    if (len > 33)
        std::snprintf(ltype, sizeof ltype, "%.*s", len - 33 < 33 ? len - 33 : 33, text + 33);
    dxf_trim_blanks(layer);
    dxf_trim_blanks(ltype);
    if (len <= 66)
        return false;
    const char* end = nullptr;
    int v = 0;
    // Offset 66 is the last column of the 34-wide line-type field, so after a name of up to 33
    // characters the scan starts on a blank, just before the colour.
    if (!text_to_int(text + 66, &end, &v))
        return false;
    *key = attr_key(layer, ltype, v);
    return true;
}

// Keeps the index when the head is the same and the remembered tail is still the last item;
// otherwise it is rebuilt by a walk of the list. The cost of a walk is thus paid only when the
// list was changed or swapped elsewhere.
void attr_index_sync(zitem* head)
{
    if (attrs_seen.head == head && (head == nullptr || attrs_seen.tail != nullptr) &&
        (attrs_seen.tail == nullptr || attrs_seen.tail->link == nullptr))
        return;
    attrs_seen = attr_index{};
    attrs_seen.head = head;
    for (zitem* it = head; it != nullptr; it = it->link) {
        // Entries without a readable key are counted too, because the numbers handed out are list
        // positions. Of two entries with equal keys, emplace keeps the first.
        ++attrs_seen.count;
        std::string k;
        if (entry_key(it, &k))
            attrs_seen.by_key.emplace(k, attrs_seen.count);
        attrs_seen.tail = it;
    }
}

// Layer names by the tables record, rebuilt when the layer list grew.
struct layer_index {
    const zdxftables* tables = nullptr;
    const zdxflayer* head = nullptr;
    const zdxflayer* tail = nullptr;
    std::unordered_map<std::string, zdxflayer*> by_name;
};
layer_index layers_seen;

// Appends in constant time. A null *current means the list is empty: the record then replaces
// *head without freeing anything, so an old list must be released first. The list owns the record
// from here on.
template <class T>
T* append_new(T** head, T** current, T* rec)
{
    if (*current == nullptr)
        *head = rec;
    else
        (*current)->next = rec;
    *current = rec;
    return rec;
}

// Leaves *head null, so a second call does nothing. The successor is read before the delete, since
// the record is gone afterwards.
template <class T>
void list_free(T** head)
{
    while (*head != nullptr) {
        T* n = (*head)->next;
        delete *head;
        *head = n;
    }
}

} // namespace

// Call this before a new drawing is read. The indexes must go as well: they compare list
// addresses, and a new list may be allocated where an old one stood.
void dxf_state_reset()
{
    // The hide setting is the one value that survives the clearing; attr_map_named uses it to
    // decide whether layers that are off hide their entities.
    int32_t hide = dxfrs.hide_off;
    std::memset(&dxfrs, 0, sizeof dxfrs);
    dxfrs.hide_off = hide;
    dxfrs.unit = 1.0f;
    dxfrs.paper = xform_identity;
    dxfrs.paper.a = dxfrs.paper.d = 1.0f;
    dxfrs.blocks_at = -1;
    attrs_seen = attr_index{};
    layers_seen = layer_index{};
}

// Builds a name unique within one read from the letters and a running number: after a reset, "PL"
// gives "PL1", then any next call gets number 2. The counter stops at INT32_MAX instead of
// overflowing. The caller's buffer must hold the letters and up to ten digits.
void dxf_section_name(const char* letters, char* name)
{
    std::strcpy(name, letters);
    if (dxfrs.sections < INT32_MAX)
        ++dxfrs.sections;
    dxf_int_append(name, dxfrs.sections);
}

// Sets what holds when a group is absent: line type and colour taken from the layer (256 stands
// for that) and an extrusion along positive Z.
void dxf_entity_init(zdxfentity* e)
{
    std::memset(e, 0, sizeof *e);
    std::strcpy(e->ltype, "BYLAYER");
    e->colour = 256;
    e->extrusion[2] = 1.0f;
}

// Stores the fields shared by entity kinds and ignores other codes, so a caller can pass it every
// pair. Lengths are scaled as they are read, so dxfrs.unit must be set before: with a unit of
// 25.4, a group 38 of 2 is stored as 50.8. The extrusion is a direction and stays unscaled.
void dxf_entity_common(zdxfentity* e, const zdxfpair* p)
{
    switch (p->code) {
    case 6: dxf_text_copy(e->ltype, p->text, DXF_NAME_BUF); break;
    case 8: dxf_text_copy(e->layer, p->text, DXF_NAME_BUF); break;
    case 38: e->elevation = p->real * dxfrs.unit; break;
    case 39: e->thickness = p->real * dxfrs.unit; break;
    case 62: e->colour = abs32(p->integer); break;
    case 67: e->paper = p->integer; break;
    case 210: e->extrusion[0] = p->real; break;
    case 220: e->extrusion[1] = p->real; break;
    case 230: e->extrusion[2] = p->real; break;
    default: break;
    }
}

// ---- Records ----

zdxfdimstyle* dxf_dimstyle_new(char* code6)
{
    zdxfdimstyle* s = new (std::nothrow) zdxfdimstyle;
    if (s == nullptr) {
        set_error(code6);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    // Values for groups a style leaves out. An index is the group code less the base in the
    // field's name: f41[0] is group 41, f140[3] group 143, i170[1] group 171, and i270[1], [3] and
    // [4] are groups 271, 273 and 274.
    s->f41[0] = 0.18f;
    s->f140[3] = 25.4f;
    s->i170[1] = 2;
    s->i270[1] = 4;
    s->i270[3] = 2;
    s->i270[4] = 2;
    return s;
}

zdxflayer* dxf_layer_new(char* code6)
{
    return dxf_layer_copy(nullptr, code6);
}

// With a null layer the record is all zeros, which is how dxf_layer_new makes a blank one. The
// caller owns the result until it links it into a list.
zdxflayer* dxf_layer_copy(const zdxflayer* layer, char* code6)
{
    zdxflayer* l = new (std::nothrow) zdxflayer;
    if (l == nullptr) {
        set_error(code6);
        return nullptr;
    }
    if (layer != nullptr)
        *l = *layer;
    else
        std::memset(l, 0, sizeof *l);
    // The copied link would chain the new record to the source's successors, so it is cleared.
    l->next = nullptr;
    return l;
}

zdxfstyle* dxf_style_new(char* code6)
{
    zdxfstyle* s = new (std::nothrow) zdxfstyle;
    if (s == nullptr) {
        set_error(code6);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    return s;
}

// Maps ranges of group codes to array slots by subtracting the first code of the range: group 44
// goes to f41[3], group 147 to f140[7]. Codes outside the ranges are ignored.
void dxf_dimstyle_set(zdxfdimstyle* s, const zdxfpair* p)
{
    int c = p->code;
    if (c == 2)
        dxf_text_copy(s->name, p->text, DXF_NAME_BUF);
    else if (c == 70)
        s->flags = p->integer;
    else if (c >= 3 && c <= 7)
        dxf_text_copy(s->texts[c - 3], p->text, DXF_NAME_BUF);
    else if (c == 40)
        s->scale = p->real;
    else if (c >= 41 && c <= 48)
        s->f41[c - 41] = p->real;
    else if (c >= 140 && c <= 147)
        s->f140[c - 140] = p->real;
    else if (c >= 71 && c <= 78)
        s->i71[c - 71] = p->integer;
    else if (c >= 170 && c <= 178)
        s->i170[c - 170] = p->integer;
    else if (c >= 270 && c <= 275)
        s->i270[c - 270] = p->integer;
}

// ---- Table readers ----

namespace {

// Reads up to the first entry of a table: true at a pair 0/entry, false at
// ENDTAB or (with "ERROR!") at the end of the input.
bool table_first_entry(iostat* ch, const char* entry, char* code6)
{
    zdxfpair p;
    for (;;) {
        int r = dxf_pair_read(ch, &p);
        if (r < 0) {
            set_error(code6);
            return false;
        }
        if (r == 0 && std::strcmp(p.text, entry) == 0)
            return true;
        // ENDTAB before any entry is an empty table, not an error; table_read then returns before
        // freeing, so a list from an earlier table of the kind stays.
        if (r == 0 && std::strcmp(p.text, "ENDTAB") == 0)
            return false;
    }
}

// Reads the entries of a table into records made by make and filled by store.
// A second table of a kind starts its list anew.
template <class T, class Make, class Store>
void table_read(iostat* ch, const char* entry, char* code6, T** head, Make make, Store store)
{
    if (!table_first_entry(ch, entry, code6))
        return;
    list_free(head);
    T* cur = nullptr;
    T* rec = make(code6);
    if (rec == nullptr)
        return;
    append_new(head, &cur, rec);
    zdxfpair p;
    for (;;) {
        int r = dxf_pair_read(ch, &p);
        // Input that ends inside a table sets the error, but the records read so far stay in the
        // list for dxf_tables_free to release.
        if (r < 0) {
            set_error(code6);
            return;
        }
        if (dxf_code_kind(p.code) == DXF_VALUE_TEXT && std::strcmp(p.text, "ENDTAB") == 0)
            return;
        if (r == 0) {
            if (std::strcmp(p.text, entry) == 0) {
                rec = make(code6);
                if (rec == nullptr)
                    return;
                append_new(head, &cur, rec);
            }
            continue;
        }
        store(cur, &p);
    }
}

zdxfltype* ltype_new(char* code6)
{
    zdxfltype* t = new (std::nothrow) zdxfltype;
    if (t == nullptr) {
        set_error(code6);
        return nullptr;
    }
    std::memset(t, 0, sizeof *t);
    return t;
}

} // namespace

void dxf_dimstyle_table_read(iostat* ch, char* code6, zdxftables* tables)
{
    table_read(ch, "DIMSTYLE", code6, &tables->dimstyles, dxf_dimstyle_new,
               [](zdxfdimstyle* s, const zdxfpair* p) { dxf_dimstyle_set(s, p); });
}

void dxf_layer_table_read(iostat* ch, char* code6, zdxftables* tables)
{
    table_read(ch, "LAYER", code6, &tables->layers, dxf_layer_new, [](zdxflayer* l, const zdxfpair* p) {
        switch (p->code) {
        case 2: dxf_text_copy(l->name, p->text, DXF_NAME_BUF); break;
        case 70: l->flags = p->integer; break;
        case 62:
            // The sign carries the on/off state: -3 stores colour 3 and marks the layer off.
            l->colour = abs32(p->integer);
            l->off = p->integer < 0 ? 1 : 0;
            break;
        case 6: dxf_text_copy(l->ltype, p->text, DXF_NAME_BUF); break;
        default: break;
        }
    });
    // Bit 1 of the flags also turns a layer off. This waits until the table is read, because a
    // colour pair that follows the flags would set the mark back to 0.
    for (zdxflayer* l = tables->layers; l != nullptr; l = l->next)
        if ((l->flags & 1) != 0)
            l->off = 1;
    // The earlier layers may have been freed by the read, so the index must not keep pointers to
    // them.
    layers_seen = layer_index{};
}

void dxf_ltype_table_read(iostat* ch, char* code6, zdxftables* tables)
{
    table_read(ch, "LTYPE", code6, &tables->ltypes, ltype_new, [](zdxfltype* t, const zdxfpair* p) {
        if (p->code == 2)
            dxf_text_copy(t->name, p->text, DXF_NAME_BUF);
        else if (p->code == 70)
            t->flags = p->integer;
    });
}

void dxf_style_table_read(iostat* ch, char* code6, zdxftables* tables)
{
    table_read(ch, "STYLE", code6, &tables->styles, dxf_style_new, [](zdxfstyle* s, const zdxfpair* p) {
        switch (p->code) {
        case 2: dxf_text_copy(s->name, p->text, DXF_NAME_BUF); break;
        case 70: s->flags = p->integer; break;
        case 40: s->height = p->real; break;
        case 41: s->width = p->real; break;
        case 50: s->oblique = p->real; break;
        case 71: s->generation = p->integer; break;
        case 42: s->last_height = p->real; break;
        case 3: dxf_text_copy(s->font, p->text, DXF_NAME_BUF); break;
        case 4: dxf_text_copy(s->bigfont, p->text, DXF_NAME_BUF); break;
        default: break;
        }
    });
}

void dxf_tables_read(iostat* ch, char* code6, zdxftables* tables)
{
    char name[DXF_LINE_BUF];
    // The first error ends the loop, since code6 is no longer blank. Tables with other names are
    // passed over.
    while (code6[0] == ' ' && dxf_next_table(ch, name, code6)) {
        if (std::strcmp(name, "ENDSEC") == 0)
            break;
        if (std::strcmp(name, "DIMSTYLE") == 0)
            dxf_dimstyle_table_read(ch, code6, tables);
        else if (std::strcmp(name, "LAYER") == 0)
            dxf_layer_table_read(ch, code6, tables);
        else if (std::strcmp(name, "LTYPE") == 0)
            dxf_ltype_table_read(ch, code6, tables);
        else if (std::strcmp(name, "STYLE") == 0)
            dxf_style_table_read(ch, code6, tables);
    }
    // Guarantees a default dimension style even for a drawing without such a table, unless the
    // allocation fails, which sets the error.
    if (tables->dimstyles == nullptr)
        tables->dimstyles = dxf_dimstyle_new(code6);
}

// The first style is the fallback for an unknown name, so *out is null only when no default could
// be allocated. The walk does not stop at a match: of several later styles with the same name, the
// last one wins.
void dxf_dimstyle_find(const char* name, zdxftables* tables, zdxfdimstyle** out, char* code6)
{
    if (tables->dimstyles == nullptr)
        tables->dimstyles = dxf_dimstyle_new(code6);
    zdxfdimstyle* found = tables->dimstyles;
    if (found != nullptr)
        for (zdxfdimstyle* s = found->next; s != nullptr; s = s->next)
            if (std::strcmp(s->name, name) == 0)
                found = s;
    *out = found;
}

// Looks the name up in an index that is rebuilt when the tables record, the list head or the tail
// has changed. Of layers with the same name the first is found, and an unknown name gives null.
// The pointer stays valid until the layer table is read again or freed.
zdxflayer* dxf_layer_find(const char* name, zdxftables* tables)
{
    layer_index& ix = layers_seen;
    const zdxflayer* tail = tables->layers;
    if (ix.tables == tables && ix.head == tables->layers && ix.tail != nullptr && ix.tail->next == nullptr) {
        // index current
    } else {
        ix = layer_index{};
        ix.tables = tables;
        ix.head = tables->layers;
        for (zdxflayer* l = tables->layers; l != nullptr; l = l->next) {
            ix.by_name.emplace(l->name, l);
            tail = l;
        }
        ix.tail = tail;
    }
    auto f = ix.by_name.find(name);
    return f == ix.by_name.end() ? nullptr : f->second;
}

// ---- Attribute mapping ----

namespace {

void attr_map_named(zdxfentity* e, zdxftables* tables, zitem** attrs, char* code6)
{
    if (e->paper == 1) {
        // Paper-space entities get a layer of their own, so "WALLS" becomes "psWALLS". On first
        // use the layer's record is copied under the new name and appended. The entity's layer is
        // renamed in place while its paper mark stays, so mapping the same record twice would
        // prefix it twice.
        char ps[DXF_NAME_BUF];
        std::snprintf(ps, sizeof ps, "ps%.509s", e->layer);
        if (dxf_layer_find(ps, tables) == nullptr) {
            zdxflayer* l = dxf_layer_copy(dxf_layer_find(e->layer, tables), code6);
            if (l == nullptr)
                return;
            dxf_text_copy(l->name, ps, DXF_NAME_BUF);
            zdxflayer** at = &tables->layers;
            while (*at != nullptr)
                at = &(*at)->next;
            *at = l;
            layers_seen = layer_index{};
        }
        dxf_text_copy(e->layer, ps, DXF_NAME_BUF);
    }
    e->hidden = 0;
    const zdxflayer* layer = dxf_layer_find(e->layer, tables);
    if (layer != nullptr && dxfrs.hide_off != 0)
        e->hidden = layer->off;
    // BYLAYER takes the layer's line type, or CONTINUOUS when the layer is unknown; BYBLOCK takes
    // the one held in dxfrs for the current block.
    const char* lt = e->ltype;
    if (std::strcmp(lt, "BYLAYER") == 0)
        lt = layer != nullptr ? layer->ltype : "CONTINUOUS";
    else if (std::strcmp(lt, "BYBLOCK") == 0)
        lt = dxfrs.byblock_ltype;
    int32_t colour = e->colour;
    // Colour 256 follows the layer and 0 the block: an entity with 256 on a layer of colour 3 gets
    // 3, and on an unknown layer 7.
    if (colour == 256)
        colour = layer != nullptr ? layer->colour : 7;
    else if (colour == 0)
        colour = dxfrs.byblock_colour;
    dxf_text_copy(dxfrs.ltype, lt, DXF_NAME_BUF);
    dxfrs.colour = colour;

    attr_index_sync(*attrs);
    // An entry keeps the first 33 characters of the layer and line-type
    // names: the entities of a longer name meet in one entry.
    char lay_cut[34];
    char lt_cut[34];
    std::snprintf(lay_cut, sizeof lay_cut, "%.33s", e->layer);
    std::snprintf(lt_cut, sizeof lt_cut, "%.33s", dxfrs.ltype);
    // entry_key trims the fields it reads back, so the search key needs the same cut and trim to
    // match.
    dxf_trim_blanks(lay_cut);
    dxf_trim_blanks(lt_cut);
    const std::string key = attr_key(lay_cut, lt_cut, colour);
    auto f = attrs_seen.by_key.find(key);
    if (f != attrs_seen.by_key.end()) {
        dxfrs.ruletype = static_cast<int16_t>(f->second);
    } else {
        char text[DXF_NAME_BUF + 80];
        char field[DXF_NAME_BUF + 40];
        // The entry is laid out in fixed columns: layer in 33, line type in 34, colour
        // right-aligned in 3. Layer "0", CONTINUOUS and colour 7 give 70 characters, with the 7 in
        // the last one.
        std::snprintf(field, sizeof field, "%.33s", e->layer);
        dxf_field_pad(field, 33);
        std::strcpy(text, field);
        std::snprintf(field, sizeof field, "%.34s", dxfrs.ltype);
        dxf_field_pad(field, 34);
        std::strcat(text, field);
        char num[16];
        std::snprintf(num, sizeof num, "%3d", static_cast<int>(colour));
        num[3] = '\0';
        std::strcat(text, num);
        zitem* entry = dxf_text_item_new(text);
        if (entry == nullptr) {
            set_error(code6);
            return;
        }
        // An entry made for a hidden entity gets type 0 but stays in the list, so the numbers of
        // later entries do not shift.
        if (e->hidden != 0)
            entry->type = 0;
        if (attrs_seen.tail == nullptr)
            *attrs = entry;
        else
            attrs_seen.tail->link = entry;
        // Updating the index along with the list lets the next attr_index_sync accept it without a
        // new walk.
        attrs_seen.head = *attrs;
        attrs_seen.tail = entry;
        ++attrs_seen.count;
        // The key is taken from the stored text, not from the search key, so that it equals what a
        // rebuild of the index would produce.
        std::string k;
        if (entry_key(entry, &k))
            attrs_seen.by_key.emplace(k, attrs_seen.count);
        dxfrs.ruletype = static_cast<int16_t>(attrs_seen.count > 32767 ? 32767 : attrs_seen.count);
    }
    dxfrs.stroke = 2;
}

} // namespace

void dxf_attr_map(zdxfentity* entity, zdxftables* tables, zitem** attrs, char* code6)
{
    // Saved before the mapping, so the copy still has the layer name without the "ps" prefix and
    // the unresolved line type and colour.
    dxfrs.last = *entity;
    dxfrs.last_mapped = true;
    attr_map_named(entity, tables, attrs, code6);
}

void dxf_block_attr_map(const zdxfentity* header, zdxftables* tables, zitem** attrs, char* code6)
{
    // Works on a copy: the header keeps its layer name and dxfrs.last is not touched. The results
    // reach the caller through dxfrs and the attribute list.
    zdxfentity copy = *header;
    attr_map_named(&copy, tables, attrs, code6);
}

// Either argument may be null to skip its part. The tables record itself is not deleted, only its
// lists.
void dxf_tables_free(zdxftables* tables, zdxfblock** blocks)
{
    if (tables != nullptr) {
        list_free(&tables->dimstyles);
        list_free(&tables->layers);
        list_free(&tables->ltypes);
        list_free(&tables->styles);
    }
    layers_seen = layer_index{};
    if (blocks != nullptr)
        dxf_blocks_free(blocks);
}

// ---- Fonts ----

void dxf_font_list_init(zitem** fonts)
{
    *fonts = nullptr;
    // The order fixes the codes dxf_font_code gives: Helvetica is 41, which is also its fallback,
    // and Courier is 42.
    dxf_font_add(fonts, "Helvetica");
    dxf_font_add(fonts, "Courier");
}

// Adds a name once and always at the end, so codes already given out stay valid. Without memory
// for the item the name is left out silently, and dxf_font_code then answers 41 for it.
void dxf_font_add(zitem** fonts, const char* name)
{
    int n = static_cast<int>(std::strlen(name));
    zitem** at = fonts;
    char buf[DXF_NAME_BUF];
    for (; *at != nullptr; at = &(*at)->link) {
        const zplottext* t = item_as_text(*at);
        // Comparing lengths first avoids copying out texts that cannot match.
        if (textblk_length(t->text) != n)
            continue;
        int16_t len = 0;
        textblk_get_max(t->text, buf, DXF_NAME_BUF - 1, &len);
        if (len == n && std::memcmp(buf, name, static_cast<size_t>(n)) == 0)
            return;
    }
    zitem* it = nullptr;
    if (item_new(&it, TPLOTTEXT) == nullptr)
        return;
    textblk_new(name, n, &item_as_text(it)->text);
    *at = it;
}

// The code is 40 plus the 1-based position in the list, so the third font has code 43. Names must
// therefore be added before their codes are asked for.
void dxf_font_code(const char* name, const zitem* fonts, int* code)
{
    int n = static_cast<int>(std::strlen(name));
    char buf[DXF_NAME_BUF];
    int pos = 1;
    for (const zitem* it = fonts; it != nullptr; it = it->link, ++pos) {
        int16_t len = 0;
        textblk_get_max(item_as_text(it)->text, buf, DXF_NAME_BUF - 1, &len);
        if (len == n && std::memcmp(buf, name, static_cast<size_t>(n)) == 0) {
            *code = 40 + pos;
            return;
        }
    }
    *code = 41;
}

// The comparison is exact and case-sensitive: "txt" gives Courier with factors 1.1 and 1.0, while
// "TXT" falls through to Courier with 1.0 and 1.0. The longest name has 21 characters, so psname
// needs at least 22 bytes.
void dxf_font_map(const char* file, char* psname, float* hf, float* ef)
{
    struct row {
        const char* file;
        const char* ps;
        float h;
        float e;
    };
    static constexpr row table[] = {
        {"romans.shx", "Helvetica", 1.0f, 1.32f},         {"sas_____.pfb", "Helvetica", 0.75f, 0.96f},
        {"romand.shx", "Helvetica-Bold", 1.0f, 1.26f},    {"sasb____.pfb", "Helvetica-Bold", 0.75f, 0.95f},
        {"romant.shx", "Times-Bold", 1.0f, 1.5f},         {"romb____.pfb", "Times-Bold", 0.75f, 0.95f},
        {"italict.shx", "Times-BoldItalic", 1.0f, 1.59f}, {"romanc.shx", "Times-Roman", 1.0f, 1.56f},
        {"rom_____.pfb", "Times-Roman", 0.8f, 0.88f},     {"eur_____.pfb", "Times-Roman", 0.8f, 0.88f},
        {"par_____.pfb", "Times-Roman", 0.8f, 0.88f},     {"suf_____.pfb", "Times-Roman", 0.8f, 0.88f},
        {"italicc.shx", "Times-Italic", 1.0f, 1.6f},      {"romi____.pfb", "Times-Italic", 0.8f, 0.88f},
        {"euro____.pfb", "Times-Italic", 0.8f, 0.9f},     {"saso____.pfb", "Helvetica-Oblique", 0.75f, 0.96f},
        {"sasbo___.pfb", "Helvetica-BoldOblique", 0.75f, 0.94f},
        {"txt", "Courier", 1.1f, 1.0f},                   {"monotxt.shx", "Courier", 1.1f, 1.02f},
    };
    for (const row& r : table)
        if (std::strcmp(file, r.file) == 0) {
            std::strcpy(psname, r.ps);
            *hf = r.h;
            *ef = r.e;
            return;
        }
    std::strcpy(psname, "Courier");
    *hf = 1.0f;
    *ef = 1.0f;
}

void dxf_style_fonts_map(zitem** fonts, const zdxftables* tables)
{
    for (const zdxfstyle* s = tables->styles; s != nullptr; s = s->next) {
        char ps[64];
        float hf, ef;
        // Only the name is used here; the two factors are dropped.
        dxf_font_map(s->font, ps, &hf, &ef);
        dxf_font_add(fonts, ps);
    }
}

// The first style with the name wins. An unknown style yields "txt", which dxf_font_map turns into
// Courier. The file buffer must be as large as the style's font field, because the copy is not
// bounded.
void dxf_style_font_file(const char* style, char* file, const zdxftables* tables)
{
    for (const zdxfstyle* s = tables->styles; s != nullptr; s = s->next)
        if (std::strcmp(s->name, style) == 0) {
            std::strcpy(file, s->font);
            return;
        }
    std::strcpy(file, "txt");
}
