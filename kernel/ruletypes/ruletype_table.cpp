// The in-memory rule-type and font tables of a document, their free lists,
// and the release of the loaded fonts. The rule-type table is built from the
// records TYPES.TP%d.: each definition becomes an entry with its kind, its
// numbers and its pattern unit; a code that is not found rebuilds it.

#include "kernel/ruletypes/ruletype_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/ruletypes/ruletype_names.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/core/run_mode.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/pattern_units.h"
#include "kernel/ruletypes/types_group.h"

namespace {
// Builds a document's rule-type table from its TYPES. variables and recycles the entries of that
// table and of the font table. The two free lists are shared by all documents: freeing a table
// puts its entries there, and new entries are taken from there first. A build takes one entry for
// each record with a code, tries the plain cut-and-gap reading and, if that declines, lets the
// special keywords decide the kind. A reload frees both tables before building them again, and the
// land check works on the finished table, building it when there is none.
zruletype* ruletype_free_list = nullptr;
zfontentry* font_free_list = nullptr;
constexpr ztransform_tag identity_xform{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// Returns the document's entries with their pattern units to the free list.
void ruletype_list_free(zdoc_tag* doc)
{
    zruletype* r = doc->ruletypes;
    while (r) {
        zruletype* next = r->next;
        // The pattern must go now: an entry is reset when it is handed out again, and the pointer
        // to its items would be lost.
        itemlist_free(&r->pattern);
        r->next = ruletype_free_list;
        ruletype_free_list = r;
        r = next;
    }
    doc->ruletypes = nullptr;
}
}  // namespace

zruletype* ruletype_entry_new()
{
    zruletype* r = ruletype_free_list;
    if (r) ruletype_free_list = r->next;
    else r = new zruletype;
    *r = zruletype{};
    return r;
}

zfontentry* font_entry_new()
{
    zfontentry* f = font_free_list;
    if (f) font_free_list = f->next;
    else f = new zfontentry;
    *f = zfontentry{};
    return f;
}

// The table goes in front of the free list whole, so its entries are handed
// out again first, in their table order.
zfontentry* font_list_free(zfontentry* list)
{
    if (!list) return nullptr;
    zfontentry* last = list;
    for (;;) {
        // The entry only lets go of the font data here. Releasing the data itself is a separate
        // step, glyph_cache_free.
        last->data = nullptr;
        if (!last->next) break;
        last = last->next;
    }
    last->next = font_free_list;
    font_free_list = list;
    return nullptr;
}

void ruletypes_table_free(zdoc_tag* doc)
{
    if (!doc) return;
    ruletype_list_free(doc);
    doc->font_table = font_list_free(doc->font_table);
}

void ruletype_pools_release()
{
    // Deletes only what lies on the free lists. Entries still in a document's table are not
    // reached, so ruletypes_table_free has to come first for them.
    while (ruletype_free_list) {
        zruletype* r = ruletype_free_list;
        ruletype_free_list = r->next;
        delete r;
    }
    while (font_free_list) {
        zfontentry* f = font_free_list;
        font_free_list = f->next;
        delete f;
    }
}

void glyph_cache_free()
{
    font_data_release_all();
}

// ---- Building the table from the TYPES. variables

namespace {

// The members a definition is read from, packed once.
struct zrtkeys {
    // rtkeys fills these members by position and they share one type, so a new key must go to the
    // same place in both lists; a swap would compile and read the wrong variable.
    int32_t tcode, gentp, rotary, name, rulht, cut, gaptp, lanend, burntp, gap, land, land2, slot;
    int32_t zipper, base, run, width, blend, offset, run2, width2;
    int32_t wave, zigzag, srule, sperf, eperf, scalop, tackbr;
    int32_t sidbev, teartp, edgebd, color;
    int32_t vnotch, hnotch, recomp, vangle, vside;
    int32_t mperf, wname;
    int32_t nickw, pcut, slen, cutlen, tackl, tackr;
    int32_t ntype;
};

const zrtkeys& rtkeys()
{
    static const zrtkeys k = {
        types_key("TCODE"), types_key("GENTP"), types_key("ROTARY"), types_key("NAME$"),
        types_key("RULHT"), types_key("CUT"), types_key("GAPTP"), types_key("LANEND"),
        types_key("BURNTP"), types_key("GAP"), types_key("LAND"), types_key("LAND2"),
        types_key("SLOT"),
        types_key("ZIPPER"), types_key("BASE"), types_key("RUN"), types_key("WIDTH"),
        types_key("BLEND"), types_key("OFFSET"), types_key("RUN2"), types_key("WIDTH2"),
        types_key("WAVE"), types_key("ZIGZAG"), types_key("SRULE"), types_key("SPERF"),
        types_key("EPERF"), types_key("SCALOP"), types_key("TACKBR"),
        types_key("SIDBEV"), types_key("TEARTP"), types_key("EDGEBD"), types_key("COLOR"),
        types_key("VNOTCH"), types_key("HNOTCH"), types_key("RECOMP"), types_key("VANGLE"),
        types_key("VSIDE"),
        types_key("MPERF"), types_key("WNAME$"),
        types_key("NICKW"), types_key("PCUT"), types_key("SLEN"), types_key("CUTLEN"),
        types_key("TACKL"), types_key("TACKR"),
        types_key("NTYPE"),
    };
    return k;
}

// A definition being read: its record and the entry it fills.
struct zrtread {
    zdoc_tag* doc;
    zvarindex* rec;
    zruletype* e;
    bool has(int32_t key) const { return types_member_slot(rec, key) != 0; }
    bool get(int32_t key, float* v) const { return types_member_real(doc, rec, key, v); }
    float real(int32_t key) const
    {
        // A failed read is not reported here, so real and whole suit optional members, with 0 as
        // the starting value. Where absence matters, use has or get.
        float v = 0.0f;
        types_member_real(doc, rec, key, &v);
        return v;
    }
    int16_t whole(int32_t key) const { return ruletype_whole(real(key)); }
};

// The plain path: true when the definition is done with it, false when the
// special keywords decide.
bool build_plain(const zrtread& r, int index)
{
    // Returning false does not undo anything: what was read so far, such as the rotary flag, the
    // name and the rule height, stays in the entry for build_special. Missing GENTP, NAME$, RULHT
    // or CUT leads there.
    const zrtkeys& k = rtkeys();
    zruletype* e = r.e;
    if (!r.has(k.gentp))
        return false;
    e->rotary = r.whole(k.rotary);
    char name[RULETYPE_NAME_LEN + 1];
    bool has_name = types_member_string(r.doc, r.rec, k.name, name, sizeof name);
    std::memcpy(e->name.data(), name, sizeof name);
    if (!has_name)
        return false;
    if (!r.get(k.rulht, &e->rule_height))
        return false;
    if (!r.get(k.cut, &e->p1.real))
        return false;
    // A 4 here is a stored 15, since the caller swaps the two. With a real cut length it becomes 7
    // in the entry and in the document's variable too, so building the table can change the
    // document; without one the special keywords decide.
    if (e->gentp == 4) {
        if (!(e->p1.real > geom_tol))
            return false;
        e->gentp = 7;
        char part[16];
        std::snprintf(part, sizeof part, "TP%d.", index);
        zvarname gentp = types_name(part, "GENTP");
        var_set_real_packed(r.doc, &gentp, true, 7.0f);
        msgcode_clear();
    }
    e->p3.half[0] = r.whole(k.gaptp);
    e->p3.half[1] = r.whole(k.lanend);
    e->burn_type = r.whole(k.burntp);
    bool has_gap = r.get(k.gap, &e->p2.real);
    bool has_land = false;
    if (has_gap) {
        has_land = r.get(k.land, &e->land);
        r.get(k.land2, &e->p4.real);
    }
    if (has_gap && has_land) {
        e->period = e->p1.real + e->p2.real;
        if (!ruletype_pattern_build(r.doc, r.rec, e))
            e->kind = RTK_INCOMPLETE;
    } else {
        // Still the plain path: the definition has a cut but lacks its gap or land, so it is kept
        // as incomplete and the special keywords are not tried.
        e->kind = RTK_INCOMPLETE;
    }
    r.get(k.slot, &e->slot);
    return true;
}


// The special path: zippers, the kinds named by a keyword, composites and
// plain user types.
void build_special(const zrtread& r)
{
    const zrtkeys& k = rtkeys();
    zruletype* e = r.e;
    e->kind = RTK_ZIPPER;
    r.get(k.slot, &e->slot);
    float v = 0.0f;
    if (r.get(k.zipper, &v)) {
        e->period = v;
        // These five are required and leave the entry incomplete when absent, while the blend,
        // offset, second run and second width below may be missing. A zipper returns from here
        // without a pattern being built.
        if (!(r.has(k.base) && r.has(k.run) && r.has(k.land) && r.has(k.width) && r.has(k.burntp))) {
            e->kind = RTK_INCOMPLETE;
            return;
        }
        // What p1 to p5 hold depends on the kind: base and run here, cut and gap for a plain rule.
        // Check the kind before reading them.
        e->p1.real = r.real(k.base);
        e->p2.real = r.real(k.run);
        e->land = r.real(k.land);
        e->width = r.real(k.width);
        e->burn_type = r.whole(k.burntp);
        e->blend = r.real(k.blend);
        e->p3.real = r.real(k.offset);
        e->p4.real = r.real(k.run2);
        e->p5.real = r.real(k.width2);
        return;
    }
    static const struct { int32_t zrtkeys::*key; int32_t kind; } keyword_kinds[] = {
        {&zrtkeys::wave, RTK_WAVE},     {&zrtkeys::zigzag, RTK_ZIGZAG}, {&zrtkeys::srule, RTK_SRULE},
        {&zrtkeys::sperf, RTK_SPERF},   {&zrtkeys::eperf, RTK_EPERF},   {&zrtkeys::scalop, RTK_SCALLOP},
        {&zrtkeys::tackbr, RTK_TACK_BRIDGE},
    };
    static const struct { int32_t zrtkeys::*key; int32_t kind; } hundred_kinds[] = {
        {&zrtkeys::sidbev, RTK_SIDE_BEVEL}, {&zrtkeys::teartp, RTK_TEAR_TAPE}, {&zrtkeys::edgebd, RTK_EDGE_BAND},
    };
    bool decided = false;
    // The first keyword found wins, so the order of the table decides for a definition that has
    // several. The keyword's value becomes the period.
    for (const auto& kk : keyword_kinds) {
        if (r.get(k.*kk.key, &v)) {
            e->kind = kk.kind;
            e->period = v;
            decided = true;
            break;
        }
    }
    for (size_t i = 0; !decided && i < sizeof hundred_kinds / sizeof hundred_kinds[0]; ++i) {
        // For these kinds only the presence of the keyword counts; its value is not read, and
        // period and pattern length are fixed at 100.
        if (!r.has(k.*hundred_kinds[i].key))
            continue;
        e->kind = hundred_kinds[i].kind;
        e->width = r.real(k.width);
        e->period = 100.0f;
        e->pattern_length = 100.0f;
        if (e->kind != RTK_SIDE_BEVEL)
            e->p2.whole = ruletype_whole_int(r.real(k.color));
        decided = true;
    }
    if (!decided && (r.has(k.vnotch) || r.has(k.hnotch) || r.has(k.recomp))) {
        e->kind = RTK_NOTCH;
        if (!r.has(k.vnotch)) {
            if (r.has(k.hnotch)) {
                e->p2.half[0] = 1;
            } else {
                e->p1.real = r.real(k.recomp);
                e->kind = RTK_RECOMP;
            }
        }
        e->p1.real = r.real(k.vangle);
        // The angle is kept as a magnitude with its sign as a flag: -30 is stored as 30 with the
        // flag set.
        if (e->p1.real < 0.0f) {
            e->p1.real = -e->p1.real;
            e->p2.half[1] = 1;
        }
        e->p3.half[0] = r.real(k.vside) > 0.5f ? 1 : 0;
        e->period = 100.0f;
        e->pattern_length = 100.0f;
        decided = true;
    }
    if (!decided) {
        char wname[8];
        bool has_mperf = r.get(k.mperf, &v);
        bool has_wname = types_member_string(r.doc, r.rec, k.wname, wname, sizeof wname);
        e->period = v;
        // A composite needs both members. The short buffer is enough because only the presence of
        // WNAME$ is used here.
        e->kind = has_mperf && has_wname ? RTK_COMPOSITE : RTK_USER;
    }
    // Width, burn type and period. Plain user types and notches have no width
    // of their own but keep their burn type, which their slot width needs.
    if (e->kind == RTK_USER || e->kind == RTK_NOTCH || e->kind == RTK_RECOMP) {
        e->width = 0.0f;
    } else if (!r.get(k.width, &e->width)) {
        // Side bevels, tear tapes and edge bands have read a missing width as 0 above; this is
        // where its absence is noticed.
        e->kind = RTK_INCOMPLETE;
        return;
    }
    e->burn_type = e->kind == RTK_TACK_BRIDGE ? 0 : r.whole(k.burntp);
    // Stays false for a tack bridge, which has no pattern, and for the kinds below whose SLEN or
    // CUTLEN is missing. Those keep their kind and simply have no pattern; only a build that was
    // tried and failed makes the entry incomplete.
    bool build = false;
    switch (e->kind) {
    case RTK_SIDE_BEVEL:
    case RTK_USER:
    case RTK_NOTCH:
    case RTK_RECOMP:
    case RTK_COMPOSITE:
    case RTK_SCALLOP:
        build = true;
        if (e->kind == RTK_SCALLOP)
            e->blend = r.real(k.blend);
        break;
    case RTK_WAVE:
        e->p4.real = r.real(k.nickw);
        e->p5.half[0] = r.real(k.pcut) > 0.0f ? 1 : 0;
        build = true;
        break;
    case RTK_ZIGZAG:
        e->blend = r.real(k.blend);
        e->p4.real = r.real(k.nickw);
        build = true;
        break;
    case RTK_TACK_BRIDGE:
        e->p1.real = r.real(k.tackl);
        e->p2.real = r.real(k.tackr);
        break;
    case RTK_SRULE:
        build = r.get(k.slen, &e->p3.real);
        break;
    case RTK_SPERF:
    case RTK_EPERF:
    case RTK_TEAR_TAPE:
    case RTK_EDGE_BAND:
        if (r.get(k.cutlen, &e->p1.real)) {
            if (e->kind != RTK_SPERF)
                e->p2.real = r.real(k.offset);
            build = true;
        }
        break;
    default:
        break;
    }
    if (build && !ruletype_pattern_build(r.doc, r.rec, e)) {
        itemlist_free(&e->pattern);
        e->kind = RTK_INCOMPLETE;
    }
}

}  // namespace

int16_t ruletype_whole(float value)
{
    // Rounds by adding a half and cutting: 2.4 gives 2 and 2.5 gives 3. The tests are negated so
    // that a value that is not a number meets the first one and gives 32767 instead of reaching
    // the cast.
    double r = static_cast<double>(value) + 0.5;
    if (!(r < 32767.0))
        return 32767;
    if (!(r > -32768.0))
        return -32768;
    // The integer part, not the floor: -1 gives int(-0.5) = 0.
    return static_cast<int16_t>(std::trunc(r));
}

int rule_type_table_build(zdoc_tag* doc)
{
    if (doc == nullptr)
        return 0;
    // Old entries go back to the free list and may be handed out again below, so pointers into the
    // previous table must not be kept across a build.
    ruletype_list_free(doc);
    zvarindex* types = types_group_find(doc);
    float ntype = 0.0f;
    if (!types_member_real(doc, types, rtkeys().ntype, &ntype) || !(ntype >= 1.0f))
        return 0;
    // The count comes from a variable, so it is capped before it drives the loop. The result is
    // the last number tried, not the number of entries: records that are missing or have no TCODE
    // are skipped but counted.
    int n = ntype < 100000.0f ? static_cast<int>(ntype) : 100000;
    int last = 0;
    for (int i = 1; i <= n; ++i) {
        last = i;
        char part[16];
        std::snprintf(part, sizeof part, "TP%d.", i);
        zvarslot slot = types_member_slot(types, types_key(part));
        if (slot == 0)
            continue;
        zrtread r{doc, var_slot_get(doc, slot).index, nullptr};
        float tcode = 0.0f;
        if (!r.get(rtkeys().tcode, &tcode))
            continue;
        zruletype* e = ruletype_entry_new();
        // Each entry goes in front, so the table runs from the highest record number to the
        // lowest, and a walk from its head meets the later of two definitions with one code first.
        e->next = doc->ruletypes;
        doc->ruletypes = e;
        r.e = e;
        e->kind = RTK_PLAIN;
        // 41.7 gives code 41. A value outside 0 to 99, or one that is not a number, gets the code
        // for none, which also keeps the cast in range.
        float whole_part = std::trunc(tcode);
        e->code = whole_part >= 0.0f && whole_part <= 99.0f ? static_cast<int16_t>(whole_part)
                                                             : RULETYPE_CODE_NONE;
        e->gentp = r.whole(rtkeys().gentp);
        if (e->gentp == 4)
            e->gentp = 15;
        else if (e->gentp == 15)
            e->gentp = 4;
        if (!build_plain(r, i))
            build_special(r);
    }
    msgcode_clear();
    return last;
}

void ruletypes_reload(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    ruletypes_table_free(doc);
    rule_type_table_build(doc);
    font_table_reload(doc);
    ruletype_names_unique(doc);
    msgcode_clear();
    int mode = kernel_run_mode();
    if (mode == 0 || mode == 3)
        ui_noop();
}

bool ruletypes_land_check(zdoc_tag* doc, char* name)
{
    // The name buffer must hold RULETYPE_NAME_LEN + 1 characters, as the whole name field is
    // copied on a hit. It stays empty when the result is false.
    name[0] = '\0';
    if (doc == nullptr || doc->root == nullptr)
        return false;
    if (doc->ruletypes == nullptr)
        rule_type_table_build(doc);
    for (const zruletype* e = doc->ruletypes; e != nullptr; e = e->next) {
        // Leaves plain rules with a land that LANEND does not already keep at the ends.
        if (e->kind != RTK_PLAIN || e->p3.half[1] != 0 || !(e->land > 0.0f))
            continue;
        const double cut = e->p1.real;
        const double gap = e->p2.real;
        const double land = e->land;
        if (!(cut + gap > 0.0))
            continue;
        bool hit = false;
        zscandata* scan = nullptr;
        scan_start_section(doc, doc->root, nullptr, geom_tol, identity_xform, &scan);
        while (scan != nullptr && !hit) {
            zitem* item = nullptr;
            if (scan_next(&scan, &item) == nullptr || item == nullptr)
                break;
            if (item->kind == TSECTION || item->kind == TNULL) {
                item_free(&item);
                continue;
            }
            if (item->kind != TLINE || item->type != e->code)
                continue;
            const double length = item_as_line(item)->seg.length;
            // Cuts that fit between the two end lands, with 0.005 of slack. For cut 6, gap 2, land
            // 1 and length 15.996: trunc(8.001 / 8) + 1 = 2 cuts, and each end keeps (15.996 - 16
            // + 2) / 2 = 0.998, short of 1 by less than 0.005, a hit. Length 16 leaves exactly 1
            // and is none.
            const double n = std::trunc((length - 2.0 * land - cut + 0.005) / (cut + gap)) + 1.0;
            const double end = (length - n * (cut + gap) + gap) / 2.0;
            hit = end < land && land <= end + 0.005;
        }
        // A hit leaves the loop with the scan still open, so it is ended here; scan_next gets the
        // pointer's address and may have cleared it.
        if (scan != nullptr)
            scan_end(&scan);
        msgcode_clear();
        if (hit) {
            std::memcpy(name, e->name.data(), e->name.size());
            return true;
        }
    }
    return false;
}

// The integer part of a stored whole number (COLOR is a signed 32-bit
// value, truncated). A value beyond an int is held at its nearer end and one
// that is not a number reads as 0: converting such a value as it stands is
// undefined, and a variable may hold any number.
int32_t ruletype_whole_int(float value)
{
    // Cuts where ruletype_whole rounds: 2.7 gives 2 here and 3 there.
    const double v = std::trunc(static_cast<double>(value));
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
