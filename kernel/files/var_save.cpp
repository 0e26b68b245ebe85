// Named variables on save: the depth-first walk of the variable index that
// writes part 14, the value records, the code-page variable, the old-style
// tack settings and the tack-bridge rule types that older releases expect.

#include "kernel/files/var_save.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/lang/command_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "platform/win/codepage.h"

namespace {

constexpr float TACK_TOL = 0.005f;
constexpr float TACK_DISTANCE_MM = 254.0f;
constexpr float TACK_WIDTH_MM = 1.190625f;
constexpr int TACK_TYPE_DEFAULT = 3;
constexpr int USER_TYPE_FIRST = 41;
constexpr int USER_TYPE_LAST = 79;
constexpr int TCODE_MIN = 40;
constexpr int TYPE_ENTRIES_MAX = 30000;

// Walk state: what is left out and the buffer of one text value.
struct walk {
    zdoc_tag* doc;
    zwsfile* ws;
    zplacedlist* list;
    uint32_t skip_top;     // a top-level key left out, 0 none
    uint32_t skip_member;  // a member key of the TUNE record left out, 0 none
};

int text_records(int length)
{
    return length <= VAR_TEXT_RECORD_MAX ? 1 : (length - 256) / VAR_TEXT_RECORD_MAX + 2;
}

int text_length_of(zdoc_tag* doc, zvarslot slot)
{
    int len = textblk_length(var_slot_get(doc, slot).text);
    return len > 4095 ? 4095 : len;
}

uint8_t* value_reserve(zwsfile* ws, zplacedlist* list, int n)
{
    uint8_t* p = wsout_reserve(n);
    if (p != nullptr && !ws->var_started) {
        ws->var_started = true;
        part_mark(list, WSPART_VARIABLES, 0);
    }
    return p;
}

// Members of an index counted as records, with the member key left out.
int32_t index_records(zdoc_tag* doc, zvarindex* index, uint32_t skip)
{
    int32_t members = 0, records = 0;
    for (zvarindex* b = index; b != nullptr; b = b->next)
        for (int i = 0; i < b->count; ++i) {
            if (static_cast<uint32_t>(b->keys[i]) == skip)
                continue;
            ++members;
            records += varname_part_kind(b->keys[i]) == VARKIND_STRING ? text_records(text_length_of(doc, b->slots[i])) : 1;
        }
    (void)members;
    return records;
}

void variable_write(walk& w, uint32_t key, zvarslot slot, bool tune_record);

void index_write(walk& w, zvarindex* index, uint32_t skip)
{
    for (zvarindex* b = index; b != nullptr && msgcode_ok(); b = b->next)
        for (int i = 0; i < b->count && msgcode_ok(); ++i) {
            uint32_t key = static_cast<uint32_t>(b->keys[i]);
            if (key != skip)
                variable_write(w, key, b->slots[i], false);
        }
}

void variable_write(walk& w, uint32_t key, zvarslot slot, bool tune_record)
{
    zvarcell cell = var_slot_get(w.doc, slot);
    switch (varname_part_kind(static_cast<int32_t>(key))) {
    case VARKIND_STRING: {
        static char text[4096];
        int32_t n = 0;
        textblk_get_len(cell.text, text, &n);
        if (n > 4095)
            n = 4095;
        int at = 0;
        do {
            int k = n - at > VAR_TEXT_RECORD_MAX ? VAR_TEXT_RECORD_MAX : n - at;
            value_write_text(w.ws, w.list, key, text + at, k);
            at += k;
        } while (at < n && msgcode_ok());
        break;
    }
    case VARKIND_RECORD: {
        uint32_t skip = tune_record ? w.skip_member : 0;
        int32_t records = index_records(w.doc, cell.index, skip);
        if (records > 65535) {
            msgcode_set("UILSPA");
            return;
        }
        value_write_short(w.ws, w.list, key, static_cast<uint16_t>(records));
        index_write(w, cell.index, skip);
        break;
    }
    default:
        value_write_real(w.ws, w.list, key, cell.real);
        break;
    }
}

bool tune_given()
{
    static int tune = -1;
    if (tune < 0)
        tune = keyword_find_cstr("TUNE");
    return tune >= 0 && tune < KW_COUNT && zstate->zoptset.test(static_cast<size_t>(tune));
}

// The old-style tack settings of a save in modes 1 to 3 are the document's
// only for the time of the save. What they touch is noted as they are made:
// a name the save made goes again afterwards, a real of the same name that
// the document held already gets its value back. Deleting the fixed list of
// names instead would leave the records the save made on the way ("FSTR.",
// "FSTR.WOOD.", "SEP.DEF." and the like) in the document, and would delete
// a variable of one of those names that the document held before the save,
// with its value.
struct tack_note {
    std::string name;
    bool made;   // not there before the save
    float old;   // the value of a real that was there
};
std::vector<tack_note> tack_notes;
bool tack_noting = false;   // tack_vars_add at work
bool tack_added = false;    // tack_vars_add made the settings; not yet taken back

void tack_note_name(zdoc_tag* doc, const char* name)
{
    if (!tack_noting)
        return;
    for (const tack_note& n : tack_notes)
        if (n.name == name)
            return;
    zmsgcode kept = zstate->msgcode;
    tack_note note{name, !var_exists(doc, name), 0.0f};
    size_t len = std::strlen(name);
    if (!note.made && len > 0 && name[len - 1] != '.' && var_get_real(doc, name, &note.old) != 1)
        note.old = 0.0f;
    zstate->msgcode = kept;
    tack_notes.push_back(note);
}

// Makes every record of the dotted list exist, e.g. "FSTR.WOOD.".
void records_define(zdoc_tag* doc, const char* name)
{
    char part[64];
    size_t n = std::strlen(name);
    for (size_t i = 0; i < n && i < sizeof part - 1; ++i) {
        if (name[i] != '.')
            continue;
        std::memcpy(part, name, i + 1);
        part[i + 1] = '\0';
        tack_note_name(doc, part);
        var_define(doc, part);
        msgcode_clear();
    }
}

void real_set(zdoc_tag* doc, const char* name, float value)
{
    records_define(doc, name);
    tack_note_name(doc, name);
    var_set_real(doc, name, value);
    msgcode_clear();
}

float real_or(zdoc_tag* doc, const char* name, float fallback)
{
    float v = 0.0f;
    zmsgcode kept = zstate->msgcode;
    bool have = var_exists(doc, name) && var_get_real(doc, name, &v) == 1;
    zstate->msgcode = kept;
    return have ? v : fallback;
}

// A tack type as the variable holds it. Only types up to 4 have bridges of
// their own widths; a number far beyond (or below) any type, which no int
// holds, is taken within +-1000 first, where it has the same bridge as the
// number itself, rather than converted as it stands (undefined, a crash of
// the save).
int tack_type_of(zdoc_tag* doc, const char* name)
{
    float type = real_or(doc, name, static_cast<float>(TACK_TYPE_DEFAULT));
    return static_cast<int>(std::fmin(std::fmax(type, -1000.0f), 1000.0f));
}

void tack_record_set(zdoc_tag* doc, const char* record, float w, float b, bool left)
{
    char name[64];
    const char* fields[4] = {"TWID", "BWID", "ROFF", "LOFF"};
    const float values[4] = {w, b, w, left ? w : 0.0f};
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "%s%s", record, fields[i]);
        real_set(doc, name, values[i]);
    }
}

}  // namespace

uint32_t varname_key(const char* name)
{
    int32_t key = 0;
    zmsgcode kept = zstate->msgcode;
    varname_part_pack_text(name, static_cast<int>(std::strlen(name)), &key);
    zstate->msgcode = kept;
    return static_cast<uint32_t>(key < 0 ? -key : key);
}

void value_write_real(zwsfile* ws, zplacedlist* list, uint32_t key, float value)
{
    uint8_t* p = value_reserve(ws, list, 8);
    if (p == nullptr)
        return;
    ws_put32(p, key);
    // Like every real of the file: a magnitude below 1e-10 is stored as 0.
    ws_put_real(p + 4, value);
}

void value_write_short(zwsfile* ws, zplacedlist* list, uint32_t key, uint16_t value)
{
    uint8_t* p = value_reserve(ws, list, 6);
    if (p == nullptr)
        return;
    ws_put32(p, key);
    ws_put16(p + 4, value);
}

void value_write_text(zwsfile* ws, zplacedlist* list, uint32_t key, const char* text, int length)
{
    if (length < 0 || length > VAR_TEXT_RECORD_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    uint8_t* p = value_reserve(ws, list, 5 + length);
    if (p == nullptr)
        return;
    ws_put32(p, key);
    p[4] = static_cast<uint8_t>(length);
    std::memcpy(p + 5, text, static_cast<size_t>(length));
}

// The record count written for a record counts every extra record of a long
// text among its members, at every level, not only for the members of a
// top-level record. The reader (variables_restore) counts each record it reads,
// continuations included, to close a level; a nested record counted by its
// members alone would close before its last members, which would then be
// restored into its parent (a long text in "R.S." put "R.S.C" at the top
// level). So the level is not used.
void record_members_count(zdoc_tag* doc, zvarindex* index, int level, int32_t* members, int32_t* records)
{
    (void)level;
    *members = 0;
    for (zvarindex* b = index; b != nullptr; b = b->next)
        *members += b->count;
    *records = index_records(doc, index, 0);
}

void variables_write(zdoc_tag* doc, zwsfile* ws, int name_count, zplacedlist* list)
{
    walk w{doc, ws, list, 0, 0};
    // TUNE is looked at first: with it only the tuning record is written,
    // whatever names the save was given.
    if (tune_given()) {
        w.skip_member = varname_key("NITEMS");
        for (zvarindex* b = doc->vars.root; b != nullptr; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (static_cast<uint32_t>(b->keys[i]) == VARKEY_TUNE_RECORD)
                    variable_write(w, VARKEY_TUNE_RECORD, b->slots[i], true);
        return;
    }
    // Older releases do not know the record "BRIF." without its first limit:
    // in save modes 1 to 3 it is left out, named with the save or not.
    if (ws->save_mode >= 1 && ws->save_mode <= 3 && !var_exists(doc, "BRIF.LLIM0"))
        w.skip_top = varname_key("BRIF.");
    if (name_count > 0) {
        zvarindex* block = nullptr;
        int pos = 0;
        zvarslot slot = 0;
        const zvarname& name = zstate->stmt_names[1];
        var_lookup(doc, &name, false, &block, &pos, &slot);
        if (!msgcode_ok() || slot == 0)
            return;
        int32_t key = name.keys[static_cast<size_t>(name.count - 1)];
        uint32_t word = static_cast<uint32_t>(key < 0 ? -key : key);
        if (name.count == 1 && word == w.skip_top)
            return;
        variable_write(w, word, slot, false);
        return;
    }
    index_write(w, doc->vars.root, w.skip_top);
}

void codepage_store(zdoc_tag* doc)
{
    var_define(doc, "TYPES.");
    msgcode_clear();
    var_define(doc, "TYPES.NTYPE");
    msgcode_clear();
    doc->in_use = 1;
    real_set(doc, "TYPES.CODEPG", static_cast<float>(GetACP()));
}

void overlays_on_store(zdoc_tag* doc)
{
    constexpr int OVERLAY_FIRST = 100;
    constexpr int OVERLAY_LAST = 10100;
    static char text[4096];
    int len = 0;
    text[0] = '\0';
    zview_tag* view = current_view_get();
    zitem* probe = item_new_section();
    zsectitem* s = item_as_section(probe);
    for (int line = OVERLAY_FIRST; doc->root != nullptr && line <= OVERLAY_LAST; ++line) {
        zitemtree* node = section_find_line(doc->root, line);
        if (node == nullptr || node->header == nullptr)
            continue;
        s->line = static_cast<int16_t>(line);
        s->sclass = node->header->sclass;
        std::memcpy(s->name, node->header->name, section_name_len);
        if (view != nullptr && !item_filter_match(doc, view->filter, probe))
            continue;
        char number[16];
        int n = std::snprintf(number, sizeof number, len == 0 ? "%d" : " %d", line / 100);
        if (n <= 0 || len + n >= static_cast<int>(sizeof text))
            break;
        std::memcpy(text + len, number, static_cast<size_t>(n) + 1);
        len += n;
    }
    item_free(&probe);
    records_define(doc, "STATE.");
    var_set_string(doc, "STATE.OVSON$", text);
    msgcode_clear();
}

void tack_vars_add(zdoc_tag* doc)
{
    tack_notes.clear();
    tack_added = false;
    if (!var_exists(doc, "TACK."))
        return;
    tack_noting = true;
    tack_added = true;
    float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    float die = real_or(doc, "TACK.DIE.TKDIS", TACK_DISTANCE_MM / unit);
    float ind = real_or(doc, "TACK.STRIP.INTR.TKDIS", TACK_DISTANCE_MM / unit);
    float outd = real_or(doc, "TACK.STRIP.EXTR.TKDIS", TACK_DISTANCE_MM / unit);
    real_set(doc, "DIE.TKDIS", die);
    real_set(doc, "FSTR.TACK.IND", ind);
    real_set(doc, "FSTR.TACK.OUTD", outd);
    records_define(doc, "FSTR.WOOD.");
    real_set(doc, "FSTR.WOOD.TKDIS", outd);
    real_set(doc, "MSTRP.TKDIS", outd);
    real_set(doc, "SEP.DEF.TACKOT", outd);

    float w = real_or(doc, "TACK.DIE.TWID", TACK_WIDTH_MM / unit);
    float s = real_or(doc, "TACK.DIE.SIDE", 0.0f);
    int type = tack_type_of(doc, "TACK.DIE.TYPE");
    tack_record_set(doc, "DIE.TAK.", w, bridge_gap_width(type, w), s != 0.0f);

    w = real_or(doc, "TACK.STRIP.INTR.TWID", TACK_WIDTH_MM / unit);
    s = real_or(doc, "TACK.STRIP.INTR.SIDE", 0.0f);
    type = tack_type_of(doc, "TACK.STRIP.INTR.TYPE");
    float b = bridge_gap_width(type, w);
    for (const char* r : {"MSTRP.TAK.", "OTHER.TAK.", "FSTR.TAK.", "SEP.DEF.TACK."})
        records_define(doc, r);
    for (const char* r : {"MSTRP.TAK.", "FSTR.TAK.", "OTHER.TAK.", "SEP.DEF.TACK."})
        tack_record_set(doc, r, w, b, s != 0.0f);
    tack_noting = false;
}

// After a save's tack_vars_add: takes back what it did, in reverse order:
// the names it made are deleted (members before their records), the reals it
// overwrote get their values back. Called without one (the upgrade of an
// older workspace, whose old-style settings were turned into "TACK."): the
// old-style settings are deleted.
void tack_vars_remove(zdoc_tag* doc)
{
    zmsgcode kept = zstate->msgcode;
    if (!tack_added) {
        for (const char* name : {"DIE.TAK.", "FSTR.TAK.", "MSTRP.TAK.", "SEP.DEF.TACK.", "OTHER.TAK.", "DIE.TKDIS",
                                 "MSTRP.TKDIS", "SEP.DEF.TACKOT", "FSTR.TACK.IND", "FSTR.TACK.OUTD", "FSTR.WOOD.TKDIS"})
            var_delete(doc, name);
        zstate->msgcode = kept;
        return;
    }
    for (auto n = tack_notes.rbegin(); n != tack_notes.rend(); ++n) {
        if (n->made) {
            if (var_exists(doc, n->name.c_str()))
                var_delete(doc, n->name.c_str());
        } else if (n->name.back() != '.') {
            var_set_real(doc, n->name.c_str(), n->old);
        }
        msgcode_clear();
    }
    tack_notes.clear();
    tack_noting = false;
    tack_added = false;
    zstate->msgcode = kept;
}

int tack_bridge_type_find(zdoc_tag* doc, const zbridgework* work, zwsfile* ws, const zlineitem* line)
{
    if (line->type >= USER_TYPE_FIRST && line->type <= USER_TYPE_LAST)
        return line->type;
    int tack = work->side;
    int type = tack % 10;
    int tens = (tack / 10) % 10;
    float w = work->width;
    float t = bridge_gap_width(type, w);
    float width = w, left = w, right = w;
    if (type == 0) {
        left = 0.0f;
        right = 0.0f;
    } else if (tens == 1) {
        width = -w;
        left = 0.0f;
    } else if (tens == 2) {
        left = 0.0f;
    }
    char name[64];
    int largest = TCODE_MIN;
    int n = 1;
    for (; n <= TYPE_ENTRIES_MAX; ++n) {
        std::snprintf(name, sizeof name, "TYPES.TP%d.GENTP", n);
        if (!var_exists(doc, name))
            break;
        char base[32];
        std::snprintf(base, sizeof base, "TYPES.TP%d.", n);
        auto field = [&](const char* f) {
            char full[64];
            std::snprintf(full, sizeof full, "%s%s", base, f);
            return real_or(doc, full, -1e30f);
        };
        // The numbers are compared as they are stored: a TCODE that no rule
        // type of a line holds (far beyond an int, or missing) is neither
        // counted nor given, rather than converted to an int as it stands.
        float code = field("TCODE");
        bool usable = code >= static_cast<float>(INT16_MIN) && code <= static_cast<float>(INT16_MAX);
        int tcode = usable ? static_cast<int>(code) : 0;
        if (usable && tcode > largest)
            largest = tcode;
        if (usable && field("GENTP") == static_cast<float>(line->type) &&
            std::fabs(field("WIDTH") - width) <= TACK_TOL && std::fabs(field("TACKBR") - t) <= TACK_TOL &&
            std::fabs(field("TACKL") - left) <= TACK_TOL && std::fabs(field("TACKR") - right) <= TACK_TOL)
            return tcode;
    }
    if (n > TYPE_ENTRIES_MAX || largest >= INT16_MAX) {
        msgcode_set("UILSPA");
        return line->type;
    }
    int tcode = largest + 1;
    char base[32];
    std::snprintf(base, sizeof base, "TYPES.TP%d.", n);
    records_define(doc, base);
    auto set = [&](const char* f, float v) {
        char full[64];
        std::snprintf(full, sizeof full, "%s%s", base, f);
        real_set(doc, full, v);
    };
    set("GENTP", static_cast<float>(line->type));
    set("WIDTH", width);
    set("TACKBR", t);
    set("TACKL", left);
    set("TACKR", right);
    set("TCODE", static_cast<float>(tcode));
    char text[32];
    std::snprintf(text, sizeof text, "Tack bridge %d", tcode);
    std::snprintf(name, sizeof name, "%sNAME$", base);
    var_set_string(doc, name, text);
    msgcode_clear();
    real_set(doc, "TYPES.NTYPE", static_cast<float>(n));
    if (ws->tack_types_last == 0)
        ws->tack_types_before = n - 1;
    ws->tack_types_last = n;
    return tcode;
}

void tack_bridge_types_remove(zdoc_tag* doc, zwsfile* ws)
{
    if (ws->tack_types_last == 0)
        return;
    char name[32];
    for (int n = ws->tack_types_before + 1; n <= ws->tack_types_last; ++n) {
        std::snprintf(name, sizeof name, "TYPES.TP%d.", n);
        var_delete(doc, name);
    }
    real_set(doc, "TYPES.NTYPE", static_cast<float>(ws->tack_types_before));
    ws->tack_types_last = 0;
    ws->tack_types_before = 0;
}
