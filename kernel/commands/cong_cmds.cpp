// Congruent-section commands and tacks: option reading for the congruent
// engine of the contour code, and the record variables CONGSEC writes.

#include "kernel/commands/cong_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/congruent.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/point.h"
#include "kernel/output/tacks.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CHECK = 35;
constexpr int KW_GAP = 121;
constexpr int KW_LEFT = 148;
constexpr int KW_NEGATE = 170;
constexpr int KW_RIGHT = 218;
constexpr int KW_ROTATE = 220;
constexpr int KW_STEP = 240;
constexpr int KW_TACKTYPE = 250;
constexpr int KW_WIDTH = 285;
constexpr int KW_POSITIONAL = 290;

constexpr float kBeginTolerance = 0.005f;
// In millimetres; CONGSEC uses it unless GAP is given.
constexpr float kCongsecTolerance = 0.0254f;
// Radians per degree: dividing an angle of 1.570796 by it gives 90.
constexpr float kDegree = 0.01745329f;

// name + one more part; false when the name has no room or the part does not pack.
bool name_with_part(const zvarname& base, const char* part, zvarname* out)
{
    *out = base;
    // The new key goes into slot base.count, so the count must stay below VARNAME_PARTS; an empty
    // base has nothing to extend.
    if (base.count <= 0 || base.count >= VARNAME_PARTS) return false;
    int32_t key = 0;
    varname_part_pack_text(part, static_cast<int>(std::strlen(part)), &key);
    // The packing error is dropped because the callers report UITBUF for any false result.
    if (!msgcode_ok()) {
        msgcode_clear();
        return false;
    }
    // A base of one part gets the key in keys[1] and a count of 2; the kind then follows the new
    // last part.
    out->keys[base.count] = key;
    out->count = static_cast<int16_t>(base.count + 1);
    out->kind = varname_part_kind(key);
    return true;
}

// Defines a record member; an existing one is kept.
bool define_record(zdoc_tag* doc, const zvarname& base, const char* part, zvarname* out)
{
    if (!name_with_part(base, part, out)) {
        msgcode_set("UITBUF");
        return false;
    }
    var_define_packed(doc, out);
    if (msgcode_is("UIVDEF")) msgcode_clear();
    return msgcode_ok();
}

// Failure shows only in the message code, which the loops of congsec_write_vars test before going
// on.
void set_real(zdoc_tag* doc, const zvarname& base, const char* part, float value)
{
    zvarname n{};
    if (!name_with_part(base, part, &n)) {
        msgcode_set("UITBUF");
        return;
    }
    var_set_real_packed(doc, &n, true, value);
}

// The length is passed separately because a section name is cut by length, not by a terminator.
void set_text(zdoc_tag* doc, const zvarname& base, const char* part, const char* text, int len)
{
    zvarname n{};
    if (!name_with_part(base, part, &n)) {
        msgcode_set("UITBUF");
        return;
    }
    var_set_string_packed(doc, &n, true, text, len);
}

}  // namespace

// Walks the copies that cong_begin left in the document. The list is given duplicates, so the
// design items stay where they are; entries without an item are skipped.
void cong_highlight_copies(zdoc_tag* doc)
{
    if (!doc) return;
    for (const zcongcopy* c = doc->congruent.copies; c; c = c->next)
        for (const zrefitem* r = c->items; r; r = r->next)
            if (r->item) displist_add_items(item_copy(r->item));
}

void cmd_begincong(zdoc_tag* doc)
{
    zcongopts opts{};
    opts.negate = opt_given(KW_NEGATE) ? 1 : 0;
    // NEGate switches rotation on as well, so mirrored counterparts are also found when they are
    // turned.
    opts.rotate = (opt_given(KW_ROTATE) || opts.negate) ? 1 : 0;
    opts.match_level = opt_given(KW_CHECK) ? 1 : 0;
    opts.xneg = 0;
    opts.tolerance = kBeginTolerance;
    zitemref section{};
    // An error here does not return at once: the later steps are skipped by their message checks,
    // and control still reaches the cleanup at the end.
    opt_get_section(false, &section);
    filter_init(&seldata_global);
    zrefset* refs = nullptr;
    if (msgcode_ok()) opt_item_filter_level(doc, 0);
    if (msgcode_ok()) {
        zview_tag* view = current_view_get();
        // The item references are resolved against the current view's section if it has one,
        // otherwise against the section from the options.
        const zitemref* base = (view && view->cur.section) ? &view->cur : &section;
        int next = 0;
        refs = opt_get_item_refs(KW_POSITIONAL, 0, base, &next);
    }
    if (msgcode_ok() && doc) {
        cong_begin(doc, &opts, &section, &seldata_global, refs);
        if (msgcode_ok()) cong_highlight_copies(doc);
    }
    // Runs on every path; refs is still null when the references were never read.
    itemref_set_free(&refs);
    filter_reset(&seldata_global);
}

void cmd_endcong(zdoc_tag* doc)
{
    if (!doc) return;
    // Must come before the state is freed, since the replay needs the tracked copies. It brings
    // edits made to the master since the last update into its counterparts.
    cong_propagate(doc, nullptr);
    cong_state_free(doc);
}

void congsec_write_vars(zdoc_tag* doc, const zvarname* v, const zconggroup* groups)
{
    // Clearing first removes members of an earlier, longer result, so a rerun with fewer groups
    // leaves no stale C entries.
    var_record_clear(doc, v);
    if (!msgcode_ok()) return;
    const float unit = (doc && doc->unit > 0) ? doc->unit : 1.0f;
    int i = 0;
    for (const zconggroup* g = groups; g && msgcode_ok(); g = g->next) {
        ++i;
        char part[16];
        // Group 2 gives the part "C2.", so its size ends up in V.C2.N.
        std::snprintf(part, sizeof part, "C%d.", i);
        zvarname ci{};
        if (!define_record(doc, *v, part, &ci)) return;
        set_real(doc, ci, "N", static_cast<float>(g->count));
        int j = 0;
        for (const zcongmember* m = g->members; m && msgcode_ok(); m = m->next) {
            ++j;
            if (!m->section || !m->section->header) continue;
            std::snprintf(part, sizeof part, "I%d.", j);
            zvarname ij{};
            if (!define_record(doc, ci, part, &ij)) return;
            const ztransform_tag& t = m->xform;
            // The sign of the determinant tells a mirrored placement from a plain one. Multiplying
            // the first column by it takes the x mirror out before the angle is measured: a = -1,
            // d = 1, b = c = 0 gives s = -1 and the vector (1, 0), hence ROTATE 0 with NEG X.
            const float s = (double(t.a) * t.d - double(t.b) * t.c) > 0 ? 1.0f : -1.0f;
            float length = 0, angle = 0;
            vec_polar(double(t.a) * s, double(t.c) * s, &length, &angle);
            // The shift is written in document units: 50 mm in an inch document becomes about
            // 1.97.
            set_real(doc, ij, "BYX", t.tx / unit);
            set_real(doc, ij, "BYY", t.ty / unit);
            set_real(doc, ij, "ROTATE", angle_norm_pi(angle) / kDegree);
            const char* name = m->section->header->name;
            // The stored name is padded with blanks to a fixed width; trimming leaves n = 2 for
            // "S1" and 0 for an all-blank name.
            int n = SECTION_NAME_LEN;
            while (n > 0 && name[n - 1] == ' ') --n;
            set_text(doc, ij, "SEC$", name, n);
            // NEG$ is written in both cases, so a macro can read it without testing whether it
            // exists.
            if (s < 0) set_text(doc, ij, "NEG$", "NEG X", 5);
            else set_text(doc, ij, "NEG$", "", 0);
        }
    }
    // Written last and only without an error, so V.N is present only for a complete record; no
    // groups give 0.
    if (msgcode_ok()) set_real(doc, *v, "N", static_cast<float>(i));
}

void cmd_congsec(zdoc_tag* doc)
{
    zitemref section{};
    opt_get_section(false, &section);
    if (!msgcode_ok()) return;
    zcongopts opts{};
    opts.rotate = opt_given(KW_ROTATE) ? 1 : 0;
    // ROTate controls both flags, while xneg stays on, so without it copies mirrored in x are
    // grouped but turned ones are not.
    opts.negate = opts.rotate;
    opts.match_level = 0;
    opts.xneg = 1;
    opts.tolerance = kCongsecTolerance;
    if (opt_given(KW_GAP)) {
        const float unit = (doc && doc->unit > 0) ? doc->unit : 1.0f;
        // GAP replaces the default tolerance and is scaled by the unit: 0.1 in an inch document is
        // 2.54 mm.
        opts.tolerance = opt_get_length(KW_GAP, unit);
        if (!msgcode_ok()) return;
    }
    zconggroup* groups = nullptr;
    congsec_find_groups(&section, &opts, &groups);
    // Statement names are used from index 1. Without one the groups are still searched for, but
    // nothing is written.
    if (msgcode_ok() && zstate->stmt_name_count >= 1) {
        congsec_write_vars(doc, &zstate->stmt_names[1], groups);
    }
    // Reached after a failed search or write too, so the list is released either way.
    conggroup_list_free(&groups, false);
}

void cmd_tack(zdoc_tag* doc)
{
    zitemref section{};
    opt_get_section(true, &section);
    if (!msgcode_ok()) return;
    const float unit = (doc && doc->unit > 0) ? doc->unit : 1.0f;
    // Missing options are reported as UIDMIS before any value is read; bad values give UIDVAL
    // further down.
    if (!opt_given(KW_STEP) || opt_value_count(KW_STEP) < 1 || !opt_given(KW_WIDTH)) {
        msgcode_set("UIDMIS");
        return;
    }
    // optval returns the plain number, so the unit is applied here, whereas opt_get_length is
    // handed the unit.
    const float step = optval(opt_first_value(KW_STEP)) * unit;
    const float width = opt_get_length(KW_WIDTH, unit);
    if (!msgcode_ok()) return;
    const int16_t type = opt_given(KW_TACKTYPE) ? opt_get_int(KW_TACKTYPE) : 0;
    if (!msgcode_ok()) return;
    // 1 is left, 2 is right and 0 neither; LEFt wins when both are given.
    const int16_t side = opt_given(KW_LEFT) ? 1 : (opt_given(KW_RIGHT) ? 2 : 0);
    // Written as a negation so that a NaN step is refused along with zero and negative ones; a
    // width of 0 is accepted.
    if (!(step > 0.0f) || width < 0.0f) {
        msgcode_set("UIDVAL");
        return;
    }
    ztackparams params{type, side, width, step};
    tack_auto_place(&section, &params);
}
