// Layout variables: loading into the layout record and writing back.

#include "kernel/layout/layout_vars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kernel/files/fs_services.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {
// Moves a document's layout settings between its named variables (the "LAY.", "LAYP.", "LAYMQ."
// and "CCEN." families) and its zlayout record. layout_vars_load prepares the record, matches the
// saved design entries and order lines with the present designs and items, and then reads
// assignments, quantities and cost centres through the two index arrays of that match before it
// computes the layout. layout_vars_write goes the other way and numbers everything afresh in
// record order. The remaining entry points load the sheet parameters or edit the variables
// directly, as for a rename or a mirrored layout. A missing variable is an ordinary case: the
// helpers clear the message code and a default takes its place.
constexpr int VAR_TEXT_MAX = 4096;

// Reads a real; false (and the code cleared) when it does not exist.
bool real_get(zdoc_tag* doc, const char* name, float* value)
{
    if (var_get_real(doc, name, value)) return true;
    msgcode_clear();
    return false;
}

// Puts the fallback back after a failed read, so nothing that the read may have left in v is
// returned.
float real_or(zdoc_tag* doc, const char* name, float fallback)
{
    float v = fallback;
    if (!real_get(doc, name, &v)) v = fallback;
    return v;
}

// Whole numbers are kept as reals in the variables; the cast cuts towards zero, so 2.9 gives 2.
int32_t int_or(zdoc_tag* doc, const char* name, int32_t fallback)
{
    float v = 0.0f;
    if (!real_get(doc, name, &v)) return fallback;
    return static_cast<int32_t>(v);
}
}  // namespace

// Sets the run-dependent flag when the upper-cased text names one of the
// run-dependent macros.
void ratetext_scan(const char* text, zratetext* rate)
{
    // The marks must be in upper case, because the search runs on the folded copy of the text.
    static const char* const marks[] = {"#RUN", "#NUP", "#MKRT", "#SHTSIZE", "RULELEN"};
    char up[VAR_TEXT_MAX + 1];
    size_t n = std::strlen(text);
    // Only the first 4096 characters are searched; a mark that starts later does not set the flag.
    if (n > VAR_TEXT_MAX) n = VAR_TEXT_MAX;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        // Folds a to z only and leaves other bytes alone, so the result does not depend on the
        // locale.
        up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    up[n] = '\0';
    // Cleared before the search, so that scanning a changed text can also take the flag away
    // again.
    rate->run_dependent = 0;
    for (const char* m : marks)
        if (std::strstr(up, m)) rate->run_dependent = 1;
}

// Returns 1 only when both sheet limits, both die costs and the board cost exist. On 0 the fields
// read so far stay in the record, but layout_sheet_derive has not run, so the derived sheet fields
// are still those of an earlier call.
int layout_sheet_params_load(zdoc_tag* doc)
{
    msgcode_clear();
    zlayout* l = layout_get(doc);
    if (!l) return 0;
    float w = 0.0f;
    float h = 0.0f;
    if (!real_get(doc, "LAYP.SHT.MAXW", &w)) {
        l->max_height = 0.0f;
        l->run = 0;
        return 0;
    }
    if (!real_get(doc, "LAYP.SHT.MAXH", &h)) {
        l->run = 0;
        return 0;
    }
    // Stored only once both limits have been read, so a missing height leaves the earlier pair in
    // the record.
    l->max_width = w;
    l->max_height = h;
    l->min_width = real_or(doc, "LAYP.SHT.MINW", 0.0f);
    l->min_height = real_or(doc, "LAYP.SHT.MINH", 0.0f);
    l->overrun_width = real_or(doc, "LAYP.SHT.ORUNW", 0.0f);
    l->overrun_height = real_or(doc, "LAYP.SHT.ORUNH", 0.0f);
    l->use_overrun_width = int_or(doc, "LAYP.SHT.IUSEW", 0);
    l->use_overrun_height = int_or(doc, "LAYP.SHT.IUSEH", 0);
    // Only the four margins are multiplied by the document's unit; the sheet sizes and overruns
    // are taken as they are stored.
    float unit = doc->unit;
    l->margin_left = real_or(doc, "LAY.SHT1.LEFT", 0.0f) * unit;
    l->margin_bottom = real_or(doc, "LAY.SHT1.BOTTOM", 0.0f) * unit;
    l->margin_right = real_or(doc, "LAY.SHT1.RIGHT", 0.0f) * unit;
    l->margin_top = real_or(doc, "LAY.SHT1.TOP", 0.0f) * unit;
    l->run = int_or(doc, "LAY.RUN", 0);
    l->alignment = int_or(doc, "LAYP.ALIGN", 0);
    bool die_m = real_get(doc, "LAYP.DIE.CMM", &l->die_cost_m);
    // The square-metre cost is read only beside a metre cost.
    bool die_sqm = die_m && real_get(doc, "LAYP.DIE.CSQM", &l->die_cost_sqm);
    char text[VAR_TEXT_MAX + 1] = "";
    if (!var_get_string(doc, "LAYP.DIE.EXP$", text)) text[0] = '\0';
    msgcode_clear();
    textblk_set(&l->die_expression.text, text, static_cast<int>(std::strlen(text)));
    l->die_expression.value = 0.0f;
    // Set by hand rather than by ratetext_scan, so this expression counts as run-dependent
    // whatever its text says.
    l->die_expression.run_dependent = 1;
    // Tested only here, after the expression has been stored, so that the die expression is up to
    // date even when a cost is missing.
    if (!die_m || !die_sqm) return 0;
    if (!real_get(doc, "LAYP.BRDC", &l->board_cost)) return 0;
    layout_sheet_derive(l);
    return 1;
}

// Translates the sheet from width and height into the across and along directions of the layout.
// For limits of 100 by 70, no overrun, margins left 2, right 3, top 1 and bottom 1, alignment 1
// gives a usable 95 by 68, and alignment 2 gives 68 by 95. It reads only fields of the record, so
// it must run again whenever one of them changes.
void layout_sheet_derive(zlayout* l)
{
    int a = l->alignment;
    // Grain direction goes by odd or even alignment, while the turn of the sheet below goes by 1
    // against 2 and up, so the two vary independently over 1 to 4.
    l->grain_across = (a == 1 || a == 3) ? 1 : 0;
    float w;
    float h;
    // Zero, the value used when the alignment variable is missing, also lands in this unturned
    // case.
    if (a <= 1) {
        l->margin_across_start = l->margin_left;
        l->margin_across_end = l->margin_right;
        l->margin_along_start = l->margin_bottom;
        l->margin_along_end = l->margin_top;
        w = l->max_width;
        h = l->max_height;
        if (l->use_overrun_width) w = l->overrun_width + l->max_width;
        if (l->use_overrun_height) h = l->overrun_height + l->max_height;
        l->minimum_width = l->min_width;
        l->minimum_length = l->min_height;
        l->orientation = 1;
    } else {
        // In the turned case the sheet's height runs across, so top and bottom become the across
        // margins, left and right the along margins, and the limits, overruns and minimum sizes
        // change places with them. All of these must be swapped together or the usable size mixes
        // two directions.
        l->margin_across_start = l->margin_top;
        l->margin_across_end = l->margin_bottom;
        l->margin_along_start = l->margin_left;
        l->margin_along_end = l->margin_right;
        w = l->max_height + (l->use_overrun_height ? l->overrun_height : 0.0f);
        h = l->max_width + (l->use_overrun_width ? l->overrun_width : 0.0f);
        l->minimum_width = l->min_height;
        l->minimum_length = l->min_width;
        l->orientation = 3;
    }
    l->sheet_width = w;
    l->sheet_length = h;
    // Margins come off after the overrun has been added, so an overrun enlarges the usable size as
    // well as the sheet.
    l->usable_width = w - l->margin_across_start - l->margin_across_end;
    l->usable_length = h - l->margin_along_start - l->margin_along_end;
    l->sheet_area = w * h;
}

namespace {
bool rget(zdoc_tag* doc, const char* name, float* v)
{
    if (var_get_real(doc, name, v)) return true;
    msgcode_clear();
    return false;
}

float rget_or(zdoc_tag* doc, const char* name, float fallback)
{
    float v = fallback;
    return rget(doc, name, &v) ? v : fallback;
}

// Cuts towards zero like the cast it uses, so a stored 0.9 reads as 0, which the on/off settings
// take as off.
int32_t iget_or(zdoc_tag* doc, const char* name, int32_t fallback)
{
    float v = 0.0f;
    return rget(doc, name, &v) ? static_cast<int32_t>(v) : fallback;
}

// A text variable into buf (4097 bytes); false (empty) when missing.
bool sget(zdoc_tag* doc, const char* name, char* buf)
{
    buf[0] = '\0';
    if (var_get_string(doc, name, buf)) return true;
    // Emptied a second time, so that a failed read cannot leave part of a text for callers that
    // ignore the result.
    buf[0] = '\0';
    msgcode_clear();
    return false;
}

// The code is cleared on both outcomes, since a record that is not there is an answer here and not
// an error.
bool record_exists(zdoc_tag* doc, const char* name)
{
    bool ok = var_get_record(doc, name) != nullptr;
    msgcode_clear();
    return ok;
}

// Reports nothing to the caller: whatever var_define answers, the code is cleared and the writer
// carries on.
void define(zdoc_tag* doc, const char* name)
{
    var_define(doc, name);
    msgcode_clear();
}

void put_real(zdoc_tag* doc, const char* name, float v)
{
    var_set_real(doc, name, v);
    msgcode_clear();
}

void put_text(zdoc_tag* doc, const char* name, const char* text)
{
    var_set_string(doc, name, text);
    msgcode_clear();
}

// Copies at most cap - 1 bytes and terminates.
void copy_cut(char* dst, const char* src, size_t cap)
{
    size_t n = std::strlen(src);
    if (n > cap - 1) n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Keeps a count from the variables within a fixed array: with a maximum of 10, -3 becomes 0 and 12
// becomes 10.
int clamp_count(int n, int max) { return n < 0 ? 0 : (n > max ? max : n); }

// The caller takes over the new centre and has to link it into a chain that gets released.
zcostcentre* centre_copy_new(const zcostcentre* src)
{
    zcostcentre* c = zcostcentre_new();
    costcentre_copy(src, c);
    return c;
}

// Sub-records 1..count-1 behind a per-design or per-item centre.
void centre_subs_from(zcostcentre* head, const zcostcentre* tmpl, int count)
{
    zcostcentre* last = head;
    // Starts at 1 because the head itself stands for index 0. A count of 3 adds two copies,
    // numbered 1 and 2; a count of 0 or 1 adds none.
    for (int n = 1; n < count; ++n) {
        zcostcentre* s = centre_copy_new(tmpl);
        s->sub_index = n;
        last->sub = s;
        last = s;
    }
}

// Names are compared exactly, and the first template of that name wins.
zcostcentre* template_named(zlayout* l, const char* name)
{
    for (zcostcentre* t = l->templates; t; t = t->next)
        if (std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// A design or item without a record of its own takes the settings of the
// template of its centre's name: rate texts, "USED" and the value. Type,
// name, short name and description stay those the variables gave the
// centre, since the template may have been kept when the centre had another
// type or short name.
void centre_take_template(const zcostcentre* t, zcostcentre* s)
{
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        // The old text is released before the pointer is overwritten, otherwise its block would be
        // lost.
        textblk_free(&s->rates[r].text);
        s->rates[r].text = textblk_copy(t->rates[r].text);
        s->rates[r].value = t->rates[r].value;
        s->rates[r].run_dependent = t->rates[r].run_dependent;
    }
    s->used = t->used;
    // A centre without a short name has no value variable, so it gets 0 here just as it does in
    // costcentre_value_load.
    s->value = s->short_name[0] ? t->value : 0.0f;
}

// Reads the centres 1..n; false when a record or a type is missing or wrong.
bool centres_read(zdoc_tag* doc, zlayout* l, int n, const int* design_entries, const int* item_lines)
{
    // Each centre is linked at the end as soon as its names are read, which keeps the order of the
    // numbers C1, C2 and so on. After a false return the centres linked so far are still in the
    // record, and the caller has to release them.
    zcostcentre** tail = &l->centres;
    char name[64];
    char text[4097];
    for (int c = 1; c <= n; ++c) {
        std::snprintf(name, sizeof name, "CCEN.C%d.", c);
        if (!record_exists(doc, name)) return false;
        std::snprintf(name, sizeof name, "CCEN.C%d.TYPE", c);
        int type = iget_or(doc, name, 0);
        if (type < 1 || type > 5) return false;
        // Ends the reading with success at the first centre of this kind, so later centres are not
        // read either, even those of types 1 to 3. layout_vars_load sets this bit before it gets
        // here.
        if (type >= CENTRE_PER_DESIGN && !(l->costing_flags & 1)) return true;
        zcostcentre* centre = zcostcentre_new();
        centre->type = type;
        std::snprintf(name, sizeof name, "CCEN.C%d.PVARN$", c);
        sget(doc, name, text);
        // A longer text is left out altogether instead of being cut, since the short name forms
        // part of a variable name and a shortened one would point at a different variable.
        if (std::strlen(text) <= 6) copy_cut(centre->short_name, text, COSTCENTRE_SHORT_LEN);
        std::snprintf(name, sizeof name, "CCEN.C%d.PVARD$", c);
        if (sget(doc, name, text) && text[0]) textblk_new(text, static_cast<int>(std::strlen(text)), &centre->description);
        std::snprintf(name, sizeof name, "CCEN.C%d.NAME$", c);
        sget(doc, name, text);
        copy_cut(centre->name, text, COSTCENTRE_NAME_LEN);
        *tail = centre;
        tail = &centre->next;
        // Types 1 to 3 have one set of rates for the whole layout, kept directly under the
        // centre's own record. The index passed for the value plays no part for them.
        if (type <= 3) {
            std::snprintf(name, sizeof name, "CCEN.C%d.", c);
            costcentre_rates_load(doc, name, centre, false);
            costcentre_value_load(doc, 0, centre);
            continue;
        }
        int count = type == CENTRE_PER_DESIGN ? l->design_count : l->item_count;
        // These arrays come from layout_assign_match: position k is the present design or item,
        // and the content is its saved number minus one, or -1 when none was found.
        const int* entries = type == CENTRE_PER_DESIGN ? design_entries : item_lines;
        zcostcentre* last = nullptr;
        for (int k = 0; k < count; ++k) {
            // The centre itself serves as the record for index 0 and the others hang behind it
            // through sub, so three designs give the centre and two sub-records.
            zcostcentre* s = k == 0 ? centre : zcostcentre_new();
            if (k > 0) {
                s->type = type;
                std::memcpy(s->name, centre->name, COSTCENTRE_NAME_LEN);
                std::memcpy(s->short_name, centre->short_name, COSTCENTRE_SHORT_LEN);
                last->sub = s;
            }
            s->sub_index = k;
            last = s;
            // Reads by saved number, not by present position. If entries[0] is 2, the first design
            // takes its rates from "CCEN.C1.D3." for centre 1, and its value from the "D3"
            // variables.
            if (entries[k] >= 0) {
                std::snprintf(name, sizeof name, "CCEN.C%d.%c%d.", c, type == CENTRE_PER_DESIGN ? 'D' : 'I',
                              entries[k] + 1);
                // One missing record rejects the whole set of centres, so layout_vars_load never
                // works with a set that is only partly read.
                if (!record_exists(doc, name)) return false;
                costcentre_rates_load(doc, name, s, type == CENTRE_PER_DESIGN);
                costcentre_value_load(doc, entries[k] + 1, s);
            } else if (const zcostcentre* t = template_named(l, centre->name)) {
                centre_take_template(t, s);
            }
        }
    }
    return true;
}
}  // namespace

// Without variables, bleeds are off and gutters are on.
void layout_bleed_flags_load(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    float v = 0.0f;
    l->use_bleeds = rget(doc, "LAY.USEBLD", &v) ? static_cast<int32_t>(v) : 0;
    l->use_gutters = iget_or(doc, "LAY.USEGUT", 1);
    // Must run before layout_assign_load, which hands these default bleeds to each pair without a
    // saved value.
    if (!l->use_gutters) {
        l->default_bleed_x = 0.0f;
        l->default_bleed_y = 0.0f;
    }
}

// Options that are missing keep what the record already holds, so the caller decides their
// defaults by setting the fields beforehand. The number of quantities is at least 1, and the
// number of inks falls back to 0.
void layout_quantities_load(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    int n = iget_or(doc, "LAYP.NQUANT", 1);
    l->quantity_count = clamp_count(n < 1 ? 1 : n, LAYOUT_QUANTITIES_MAX);
    l->one_layout = iget_or(doc, "LAYP.NUPOPT", l->one_layout);
    l->optimise_max = iget_or(doc, "LAYP.OPTMAX", l->optimise_max);
    l->colour_count = iget_or(doc, "LAYP.NCOLOR", l->colour_count);
    l->ink_count = clamp_count(iget_or(doc, "LAYP.INK.NINKS", 0), LAYOUT_INKS_MAX);
    l->ink_weight = rget_or(doc, "LAYP.INK.INKWTP", l->ink_weight);
    char name[64];
    char text[4097];
    for (int i = 1; i <= l->ink_count; ++i) {
        // Variables count inks from 1 and the array from 0.
        zlayink& k = l->inks[i - 1];
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.NAME$", i);
        sget(doc, name, text);
        copy_cut(k.name, text, LAYINK_NAME_LEN);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.COST", i);
        k.cost = rget_or(doc, name, 0.0f);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.COVER", i);
        k.coverage = rget_or(doc, name, 0.0f);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.INKWTP", i);
        // An ink without a weight of its own takes the common one, which is why that is read
        // before the loop.
        k.ink_weight = rget_or(doc, name, l->ink_weight);
    }
}

// Finds, for each present design and item, the saved entry that describes it, so that settings
// follow a design when the order changes. Returns 1 when the order lines and the items do not pair
// up and 0 when they do; a design without an entry does not by itself count as a mismatch. The
// arrays need room for design_count and item_count numbers.
int layout_assign_match(zdoc_tag* doc, int* designs, int* items)
{
    zlayout* l = layout_get(doc);
    for (int d = 0; d < l->design_count; ++d) designs[d] = -1;
    for (int i = 0; i < l->item_count; ++i) items[i] = -1;
    char name[64];
    char text[4097];
    int entries = iget_or(doc, "LAYP.N1UPS", 0);
    for (int n = 1; n <= entries && n <= L1_LINE_LIMIT; ++n) {
        std::snprintf(name, sizeof name, "LAYP.AROT.FN%d$", n);
        if (!sget(doc, name, text)) continue;
        // The search does not stop at a hit: designs of the same name share an entry, and a later
        // entry of that name replaces an earlier one.
        for (int d = 0; d < l->design_count; ++d)
            if (l->designs[d]->doc && std::strcmp(l->designs[d]->doc->name, text) == 0) designs[d] = n - 1;
    }
    int lines = iget_or(doc, "LAYP.NITEMS", 0);
    for (int n = 1; n <= lines && n <= L1_LINE_LIMIT; ++n) {
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.FN$", n);
        if (!sget(doc, name, text)) continue;
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ID", n);
        int id = iget_or(doc, name, 0);
        for (int i = 0; i < l->item_count; ++i) {
            zlayitem* it = l->items[i];
            if (!it->design || !it->design->doc || !str_equal_nocase(it->design->doc->name, text)) continue;
            // A line without an ID, or with one below 1, fits an item whose id is 0 or 1;
            // otherwise the ids must be equal. A line with ID 2 therefore only fits item 2 of that
            // design.
            bool same = id < 1 ? it->id < 2 : it->id == id;
            if (same) items[i] = n - 1;
        }
    }
    // Different counts are a mismatch even if every item found its line: with three lines and two
    // items, one line is left over and belongs to nothing.
    if (lines != l->item_count) return 1;
    for (int i = 0; i < l->item_count; ++i)
        if (items[i] < 0) return 1;
    return 0;
}

// Needs the arrays of layout_assign_match for the same designs and items, and the record's default
// overruns and bleeds already set, because entries marked -1 are filled from those.
void layout_assign_load(zdoc_tag* doc, const int* designs, const int* items)
{
    zlayout* l = layout_get(doc);
    char name[64];
    for (int d = 0; d < l->design_count; ++d) {
        // Rotation is allowed unless a saved value of zero or less forbids it.
        int rot = 1;
        if (designs[d] >= 0) {
            std::snprintf(name, sizeof name, "LAYP.AROT.D%d", designs[d] + 1);
            rot = iget_or(doc, name, 1) > 0 ? 1 : 0;
        }
        l->designs[d]->rotation_allowed = static_cast<uint8_t>(rot);
    }
    for (int i = 0; i < l->item_count; ++i) {
        zlayitem* it = l->items[i];
        int n = items[i] + 1;
        // An item without a saved line is switched on with an order of 0, so its target below
        // comes out as 0 until a quantity is entered.
        if (n <= 0) {
            it->on = 1;
            it->previous = 0;
            it->order = 0;
            it->overrun = l->default_overrun;
            it->max_overrun = l->default_max_overrun;
        } else {
            std::snprintf(name, sizeof name, "LAYP.ORD.I%d.PREV", n);
            it->previous = iget_or(doc, name, 0);
            std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ON", n);
            it->on = iget_or(doc, name, 1) > 0 ? 1 : 0;
            std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ORD", n);
            it->order = iget_or(doc, name, 0);
            std::snprintf(name, sizeof name, "LAYP.ORD.I%d.OVPC", n);
            it->overrun = rget_or(doc, name, 0.0f);
            std::snprintf(name, sizeof name, "LAYP.ORD.I%d.MAXOV", n);
            // The maximum is never below the overrun itself: an overrun of 5 with a stored maximum
            // of 2 gives 5.
            it->max_overrun = std::max(rget_or(doc, name, 0.0f), it->overrun);
        }
        // The overrun is a percentage of the order: 1000 ordered with 5 percent gives a target of
        // 1050. An item that is switched off, or whose target is below the tolerance, gets 0.
        float target = (1.0f + it->overrun / 100.0f) * static_cast<float>(it->order);
        it->target = (it->on && target >= LAYOUT_TOLERANCE) ? target : 0.0f;
        // Production figures belong to an earlier calculation and would not fit the targets just
        // set.
        it->produced = it->produced_before_waste = it->usable = 0.0f;
        it->excess = 0;
        for (int m = 0; m < l->item_count; ++m) {
            int k = items[m] + 1;
            if (n <= 0 && k <= 0) {
                it->pair[m] = 1;
                it->bleed_x[m] = l->default_bleed_x;
                it->bleed_y[m] = l->default_bleed_y;
                continue;
            }
            // A pair setting is stored under two line numbers, so as soon as one of the items has
            // no line there is no variable to read, and the pair gets the flag 1 and the default
            // bleeds.
            if (n <= 0 || k <= 0) {
                it->pair[m] = 1;
                it->bleed_x[m] = l->default_bleed_x;
                it->bleed_y[m] = l->default_bleed_y;
                continue;
            }
            std::snprintf(name, sizeof name, "LAYP.AP.I%d.A%d", n, k);
            it->pair[m] = iget_or(doc, name, 1) > 0 ? 1 : 0;
            std::snprintf(name, sizeof name, "LAYP.BLD.I%d.BX%d", n, k);
            it->bleed_x[m] = rget_or(doc, name, l->default_bleed_x);
            std::snprintf(name, sizeof name, "LAYP.BLD.I%d.BY%d", n, k);
            it->bleed_y[m] = rget_or(doc, name, l->default_bleed_y);
        }
    }
}

// Replaces one rate text by the variable whose name is the record prefix followed by the rate
// name. A missing or empty variable ends as a rate without text, with value 0 and not
// run-dependent.
void ratetext_load(zdoc_tag* doc, const char* record, const char* name, zratetext* rate)
{
    char var[96];
    std::snprintf(var, sizeof var, "%s%s", record, name);
    char text[4097];
    sget(doc, var, text);
    // Limits the text to 4095 characters; a shorter one ends at its own terminator and is not
    // affected.
    text[4095] = '\0';
    textblk_free(&rate->text);
    if (text[0]) textblk_new(text, static_cast<int>(std::strlen(text)), &rate->text);
    // The old value belonged to the old text, so it is dropped until the rate is worked out again.
    rate->value = 0.0f;
    ratetext_scan(text, rate);
}

// The three further rates are read only when the caller asks for them, as centres_read does for
// centres per design; otherwise they stay untouched in the centre. costcentre_rates_write applies
// the same choice and has to stay in step.
void costcentre_rates_load(zdoc_tag* doc, const char* record, zcostcentre* c, bool further)
{
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        bool is_further = r == RATE_MKRTA || r == RATE_MKRCA || r == RATE_MKRSA;
        if (is_further && !further) continue;
        ratetext_load(doc, record, costcentre_rate_names[r], &c->rates[r]);
    }
    char var[96];
    std::snprintf(var, sizeof var, "%sUSED", record);
    // A centre whose variable is missing counts as used.
    c->used = static_cast<int32_t>(rget_or(doc, var, 1.0f));
}

// The value is kept outside the centre's own numbered record, under its short name. For short name
// "ABC" that is "CCEN.ABC" for types 1 to 3, and "CCEN.D2.ABC" for index 2 of a centre per design.
// Centres of the same kind and short name therefore share one value.
void costcentre_value_load(zdoc_tag* doc, int index, zcostcentre* c)
{
    if (!c->short_name[0]) {
        c->value = 0.0f;
        return;
    }
    char var[64];
    if (c->type <= 3) std::snprintf(var, sizeof var, "CCEN.%s", c->short_name);
    else std::snprintf(var, sizeof var, "CCEN.%c%d.%s", c->type == CENTRE_PER_DESIGN ? 'D' : 'I', index, c->short_name);
    c->value = rget_or(doc, var, 0.0f);
}

// Rebuilds the layouts for several quantities from the "LAYMQ." variables. Returns 0 when fewer
// than two quantities are stored or when a separate layout is incomplete; the record's list of
// layouts is then the one it had before.
int layout_quantity_layouts_load(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    int n = iget_or(doc, "LAYMQ.NQUANT", 0);
    if (n <= 1) return 0;
    n = clamp_count(n, LAYOUT_QUANTITIES_MAX);
    l->quantity_count = n;
    int shown = iget_or(doc, "LAYMQ.ILAY", 1);
    char name[64];
    zlayquantity* head = nullptr;
    zlayquantity** tail = &head;
    // One layout serves all quantities here, so only the order and run differ between them. Sheet
    // size comes from the record, and no positions are read.
    if (l->one_layout == 1) {
        for (int q = 1; q <= n; ++q) {
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.ORD", q);
            l->orders[q - 1] = iget_or(doc, name, 0);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.RUN", q);
            l->runs[q - 1] = iget_or(doc, name, 0);
            l->run_fixed[q - 1] = 1;
        }
        // A shown quantity outside the range is replaced by the first: with three quantities, 5
        // becomes 1. This picks the quantity whose run and number up the shared layout takes.
        int s = shown < 1 || shown > n ? 1 : shown;
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.NUP", s);
        int nup = iget_or(doc, name, 0);
        if (nup > LAYQ_POSITIONS_MAX || nup < 0) nup = 0;
        zlayquantity* q = zlayquantity_new(doc, nup, l->runs[s - 1], l->sheet_width, l->sheet_length);
        q->run_fixed = 1;
        head = q;
    } else {
        for (int q = 1; q <= n; ++q) {
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.NUP", q);
            int nup = iget_or(doc, name, 0);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.RUN", q);
            int run = iget_or(doc, name, 0);
            // A number up above the 300 positions counts as none.
            if (nup < 1 || nup > LAYQ_POSITIONS_MAX || run < 1) {
                // The new chain is still separate from the record, so giving up only means
                // releasing it.
                layquantity_chain_release(&head);
                return 0;
            }
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.ORD", q);
            l->orders[q - 1] = iget_or(doc, name, 0);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.SIZEX", q);
            float w = rget_or(doc, name, 0.0f);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.SIZEY", q);
            float h = rget_or(doc, name, 0.0f);
            zlayquantity* lq = zlayquantity_new(doc, nup, run, w, h);
            // Saved runs are marked as fixed, both in the layout and in the record's array for the
            // quantity.
            lq->run_fixed = 1;
            l->runs[q - 1] = run;
            l->run_fixed[q - 1] = 1;
            for (int k = 1; k <= nup; ++k) {
                zlayqposition& p = lq->positions[k - 1];
                std::snprintf(name, sizeof name, "LAYMQ.Q%d.X%d", q, k);
                p.x = rget_or(doc, name, 0.0f);
                std::snprintf(name, sizeof name, "LAYMQ.Q%d.Y%d", q, k);
                p.y = rget_or(doc, name, 0.0f);
                std::snprintf(name, sizeof name, "LAYMQ.Q%d.R%d", q, k);
                p.rotated = iget_or(doc, name, 0) > 0 ? 1 : 0;
            }
            *tail = lq;
            // The layouts are chained through free_next in the order of the quantities.
            tail = &lq->free_next;
        }
    }
    // The old list is released only now that the new one is complete.
    layquantity_chain_release(&l->quantities);
    l->quantities = head;
    // Planning comes after the new list, orders and runs are all in the record, and the shown
    // quantity is selected last.
    for (int q = 1; q <= n; ++q) layout_plan_quantity(doc, false, q);
    l->current_index = shown;
    layout_select_shown(doc);
    return 1;
}

// Returns 1 when the layout ended up with cost centres and was computed, and 0 otherwise. The
// order of the steps matters: defaults first, then the match, then what is read through the match,
// and the calculation last.
int layout_vars_load(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    if (!l) return 0;
    l->costing_flags = 1;
    int prepared = layout_prepare(doc);
    // With any other answer nothing has been read from the variables and the rest of the record is
    // left alone.
    if (prepared != 1 && prepared != 2) return 0;
    // layout_quantities_load and layout_assign_load fall back on these fields, so they are zeroed
    // first; otherwise a missing variable would keep the value of the previous load.
    l->one_layout = 0;
    l->optimise_max = 0;
    l->colour_count = 0;
    l->ink_weight = 0.0f;
    l->default_overrun = 0.0f;
    l->default_max_overrun = 0.0f;
    l->default_bleed_x = 0.0f;
    l->default_bleed_y = 0.0f;
    layout_bleed_flags_load(doc);
    int designs[LAYOUT_DESIGNS_MAX];
    int items[LAYOUT_ITEMS_MAX];
    int mismatch = layout_assign_match(doc, designs, items);
    layout_assign_load(doc, designs, items);
    layout_quantities_load(doc);
    // Covers the case of several quantities before the centres are dealt with, so that
    // current_index is set when the calculation below uses it.
    if (l->quantity_count > 1) {
        int shown = iget_or(doc, "LAYMQ.ILAY", 1);
        for (int q = 1; q <= l->quantity_count; ++q) layout_plan_quantity(doc, false, q);
        layout_set_current(doc, shown);
    }
    float ncen_value = 0.0f;
    bool has_ncen = rget(doc, "CCEN.NCEN", &ncen_value);
    int ncen = static_cast<int>(ncen_value);
    // With a broken match the centres still held are dropped, which also lets the block below read
    // them again through the new index arrays.
    if (mismatch) costcentre_chain_release(&l->centres);
    bool read = false;
    // Centres already in the record take precedence; the variables are read only when there are
    // none.
    if (ncen >= 1 && has_ncen && !l->centres) {
        read = centres_read(doc, l, ncen, designs, items);
        // Throws away what was linked before the failure, so that the templates can step in below.
        if (!read) costcentre_chain_release(&l->centres);
        read = read && l->centres != nullptr;
    }
    // Without usable centres in the variables, each template is copied, and those per design or
    // per item get one record for each present design or item.
    if (!l->centres && l->templates) {
        zcostcentre** tail = &l->centres;
        for (const zcostcentre* t = l->templates; t; t = t->next) {
            zcostcentre* c = centre_copy_new(t);
            if (t->type == CENTRE_PER_DESIGN) centre_subs_from(c, t, l->design_count);
            if (t->type == CENTRE_PER_ITEM) centre_subs_from(c, t, l->item_count);
            *tail = c;
            tail = &c->next;
        }
    }
    if (read) {
        // The templates follow the centres read, by name and order.
        zcostcentre* rebuilt = nullptr;
        zcostcentre** tail = &rebuilt;
        for (const zcostcentre* c = l->centres; c; c = c->next) {
            // Looks for a template of the same name and takes it out of the old list, so that a
            // second centre of that name cannot claim it again. A centre without one gets a new
            // template.
            zcostcentre** link = &l->templates;
            while (*link && std::strcmp((*link)->name, c->name) != 0) link = &(*link)->next;
            zcostcentre* t = *link;
            if (t) *link = t->next;
            else t = zcostcentre_new();
            // The template may come from the middle of the old list and would otherwise drag its
            // former neighbours along.
            t->next = nullptr;
            zcostcentre* subs = t->sub;
            // Detached before the release, so that the template does not keep a pointer to
            // released records.
            t->sub = nullptr;
            costcentre_chain_release(&subs);
            costcentre_copy(c, t);
            *tail = t;
            tail = &t->next;
        }
        // Whatever is left in the old list belongs to no centre that was read. With centres A and
        // C and templates C, B and A, the result is A, C, and B is released.
        costcentre_chain_release(&l->templates);
        l->templates = rebuilt;
    }
    int result = 0;
    if (l->centres) {
        // The saved run is preferred, and the record's own run is used when there is none.
        int run = iget_or(doc, "LAY.RUN", l->run);
        l->computed_run = 0;
        layout_compute_for_run(doc, run, l->current_index, true);
        items_usable_fit(doc);
        // Stored quantity layouts are only a fallback for a record that has none, and a failure to
        // load them does not change the result.
        if (!l->quantities && l->quantity_count > 1) layout_quantity_layouts_load(doc);
        result = 1;
    }
    // An assignment that no longer matches the embedded designs is written
    // back whether or not the layout has cost centres, so that the order
    // lines follow the designs from now on.
    if (mismatch) layout_vars_write(doc);
    return result;
}

void ratetext_write(zdoc_tag* doc, const char* prefix, const char* name, const zratetext* rate)
{
    char var[96];
    std::snprintf(var, sizeof var, "%s%s", prefix, name);
    char text[4097];
    int16_t len = 0;
    textblk_get_max(rate->text, text, 4096, &len);
    // The text is terminated here from the reported length, and a negative length counts as empty.
    // At the full 4096 characters the terminator takes the last byte of the buffer.
    text[len < 0 ? 0 : len] = '\0';
    put_text(doc, var, text);
}

void costcentre_rates_write(zdoc_tag* doc, const char* prefix, const zcostcentre* c, bool further)
{
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        bool is_further = r == RATE_MKRTA || r == RATE_MKRCA || r == RATE_MKRSA;
        if (is_further && !further) continue;
        ratetext_write(doc, prefix, costcentre_rate_names[r], &c->rates[r]);
    }
    char var[96];
    std::snprintf(var, sizeof var, "%sUSED", prefix);
    put_real(doc, var, static_cast<float>(c->used));
}

// Counterpart of layout_quantity_layouts_load. If the current quantity has no layout, the whole
// family is deleted, so a later load finds no "LAYMQ.NQUANT" and stops at once.
void layout_quantity_layouts_write(zdoc_tag* doc)
{
    zlayout* l = doc->layout;
    zlayquantity* shown = layout_quantity_at(l, l->current_index);
    if (!shown) {
        var_delete(doc, "LAYMQ.");
        msgcode_clear();
        return;
    }
    define(doc, "LAYMQ.");
    put_real(doc, "LAYMQ.NQUANT", static_cast<float>(l->quantity_count));
    put_real(doc, "LAYMQ.ILAY", static_cast<float>(l->current_index));
    char name[64];
    // Runs to the maximum and not just to the present count, so that quantities saved earlier
    // disappear: with two quantities now, the records from Q3 on are deleted and not defined
    // again.
    for (int q = 1; q <= LAYOUT_QUANTITIES_MAX; ++q) {
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.", q);
        var_delete(doc, name);
        msgcode_clear();
        if (q > l->quantity_count) continue;
        define(doc, name);
        zlayquantity* lq = layout_quantity_at(l, q);
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.ORD", q);
        put_real(doc, name, static_cast<float>(l->orders[q - 1]));
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.RUN", q);
        // A quantity without a layout is written with run 0 and number up 0, which the loader of
        // separate layouts takes as incomplete.
        put_real(doc, name, static_cast<float>(lq ? lq->run : 0));
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.NUP", q);
        put_real(doc, name, static_cast<float>(lq ? lq->number_up : 0));
        // With one shared layout the loader reads neither size nor positions, so they are not
        // stored.
        if (l->one_layout == 1 || !lq) continue;
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.SIZEX", q);
        put_real(doc, name, lq->sheet_width);
        std::snprintf(name, sizeof name, "LAYMQ.Q%d.SIZEY", q);
        put_real(doc, name, lq->sheet_length);
        for (int k = 1; k <= lq->number_up && k <= LAYQ_POSITIONS_MAX; ++k) {
            const zlayqposition& p = lq->positions[k - 1];
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.X%d", q, k);
            put_real(doc, name, p.x);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.Y%d", q, k);
            put_real(doc, name, p.y);
            std::snprintf(name, sizeof name, "LAYMQ.Q%d.R%d", q, k);
            put_real(doc, name, p.rotated ? 1.0f : 0.0f);
        }
    }
}

void layout_nests_write(zdoc_tag* doc)
{
    zlayout* l = doc->layout;
    // Nothing in the kernel fills the record's nest list, so an empty list
    // says nothing about the nests of the workspace: the "LAY.NEST." family
    // (set by the design language or kept from the file, and mirrored by
    // layout_flip_vars) is left as it stands rather than deleted, which would
    // lose it on every write-back of the layout variables.
    if (!l || !l->nests) return;
    var_delete(doc, "LAY.NEST.");
    msgcode_clear();
    define(doc, "LAY.");
    define(doc, "LAY.NEST.");
    int n = 0;
    char name[64];
    // Nests are numbered from 1 in list order, and a side without a design gets an empty name, so
    // that both name variables exist for each nest.
    for (zlaynest* nest = l->nests; nest; nest = nest->next) {
        ++n;
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.", n);
        define(doc, name);
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.FILE1$", n);
        put_text(doc, name, nest->design1 ? nest->design1->name : "");
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.FILE2$", n);
        put_text(doc, name, nest->design2 ? nest->design2->name : "");
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.REV1", n);
        put_real(doc, name, nest->rev1);
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.REV2", n);
        put_real(doc, name, nest->rev2);
        std::snprintf(name, sizeof name, "LAY.NEST.N%d.XOFF", n);
        put_real(doc, name, nest->xoff);
    }
    // Written after the loop because only then is the number known; layout_flip_vars relies on it
    // to find the nests.
    put_real(doc, "LAY.NEST.NNESTS", static_cast<float>(n));
}

// Writes the record back as a complete set, after which the saved numbers equal the positions in
// the record plus one. A following layout_assign_match then finds each entry under the number of
// its design or item.
void layout_vars_write(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    // These families are rebuilt from nothing, so that entries of removed designs, items, inks or
    // centres do not survive. "LAYP." and "LAY." are not deleted as a whole, because they also
    // hold variables that are not written here, such as the sheet sizes and margins.
    for (const char* f : {"CCEN.", "LAYP.AROT.", "LAYP.ORD.", "LAYP.BLD.", "LAYP.AP.", "LAYP.INK."}) {
        var_delete(doc, f);
        msgcode_clear();
    }
    // Parents are listed before their children, and the deleted families are defined again before
    // the first value goes into them.
    for (const char* r : {"CCEN.", "LAYP.", "LAYP.AROT.", "LAYP.ORD.", "LAYP.BLD.", "LAYP.AP.", "LAYP.INK.", "LAY."})
        define(doc, r);
    put_real(doc, "LAYP.N1UPS", static_cast<float>(l->design_count));
    put_real(doc, "LAYP.NITEMS", static_cast<float>(l->item_count));
    // Whole numbers go through a float, which holds them exactly up to 16777216.
    put_real(doc, "LAY.RUN", static_cast<float>(l->run));
    put_real(doc, "LAYP.NQUANT", static_cast<float>(l->quantity_count));
    put_real(doc, "LAYP.NUPOPT", static_cast<float>(l->one_layout));
    put_real(doc, "LAYP.NCOLOR", static_cast<float>(l->colour_count));
    put_real(doc, "LAYP.OPTMAX", static_cast<float>(l->optimise_max));
    put_real(doc, "LAYP.INK.INKWTP", l->ink_weight);
    put_real(doc, "LAYP.INK.NINKS", static_cast<float>(l->ink_count));
    char name[96];
    for (int i = 1; i <= l->ink_count && i <= LAYOUT_INKS_MAX; ++i) {
        const zlayink& k = l->inks[i - 1];
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.", i);
        define(doc, name);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.NAME$", i);
        put_text(doc, name, k.name);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.COST", i);
        put_real(doc, name, k.cost);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.COVER", i);
        put_real(doc, name, k.coverage);
        std::snprintf(name, sizeof name, "LAYP.INK.I%d.INKWTP", i);
        put_real(doc, name, k.ink_weight);
    }
    if (l->quantity_count > 1) layout_quantity_layouts_write(doc);
    int c = 0;
    // The numbers follow the order of the chain, and centres_read restores the same order from
    // them.
    for (const zcostcentre* centre = l->centres; centre; centre = centre->next) {
        ++c;
        std::snprintf(name, sizeof name, "CCEN.C%d.", c);
        define(doc, name);
        std::snprintf(name, sizeof name, "CCEN.C%d.TYPE", c);
        put_real(doc, name, static_cast<float>(centre->type));
        std::snprintf(name, sizeof name, "CCEN.C%d.PVARN$", c);
        put_text(doc, name, centre->short_name);
        char text[4097];
        int16_t len = 0;
        textblk_get_max(centre->description, text, 4096, &len);
        text[len < 0 ? 0 : len] = '\0';
        std::snprintf(name, sizeof name, "CCEN.C%d.PVARD$", c);
        put_text(doc, name, text);
        std::snprintf(name, sizeof name, "CCEN.C%d.NAME$", c);
        put_text(doc, name, centre->name);
        if (centre->type >= CENTRE_PER_DESIGN) {
            char kind = centre->type == CENTRE_PER_DESIGN ? 'D' : 'I';
            int n = 0;
            // The walk starts with the centre itself, so index 0 is written as D1 or I1 and the
            // first sub-record as number 2.
            for (const zcostcentre* s = centre; s; s = s->sub) {
                ++n;
                std::snprintf(name, sizeof name, "CCEN.C%d.%c%d.", c, kind, n);
                define(doc, name);
                costcentre_rates_write(doc, name, s, centre->type == CENTRE_PER_DESIGN);
                // Without a short name there is no variable name to write to, and the loader gives
                // such a centre the value 0.
                if (centre->short_name[0]) {
                    std::snprintf(name, sizeof name, "CCEN.%c%d.", kind, n);
                    define(doc, name);
                    std::snprintf(name, sizeof name, "CCEN.%c%d.%s", kind, n, centre->short_name);
                    put_real(doc, name, s->value);
                }
            }
        } else {
            std::snprintf(name, sizeof name, "CCEN.C%d.", c);
            costcentre_rates_write(doc, name, centre, false);
            if (centre->short_name[0]) {
                std::snprintf(name, sizeof name, "CCEN.%s", centre->short_name);
                put_real(doc, name, centre->value);
            }
        }
    }
    // Also written when there are no centres: the 0 makes layout_vars_load pass over the reading
    // and turn to the templates.
    put_real(doc, "CCEN.NCEN", static_cast<float>(c));
    for (int d = 0; d < l->design_count; ++d) {
        std::snprintf(name, sizeof name, "LAYP.AROT.D%d", d + 1);
        put_real(doc, name, static_cast<float>(l->designs[d]->rotation_allowed));
        std::snprintf(name, sizeof name, "LAYP.AROT.FN%d$", d + 1);
        put_text(doc, name, l->designs[d]->doc ? l->designs[d]->doc->name : "");
    }
    for (int i = 0; i < l->item_count; ++i) {
        const zlayitem* it = l->items[i];
        int n = i + 1;
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.", n);
        define(doc, name);
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.PREV", n);
        put_real(doc, name, static_cast<float>(it->previous));
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ON", n);
        put_real(doc, name, static_cast<float>(it->on));
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ORD", n);
        put_real(doc, name, static_cast<float>(it->order));
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.OVPC", n);
        put_real(doc, name, it->overrun);
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.MAXOV", n);
        put_real(doc, name, it->max_overrun);
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.FN$", n);
        put_text(doc, name, it->design && it->design->doc ? it->design->doc->name : "");
        std::snprintf(name, sizeof name, "LAYP.ORD.I%d.ID", n);
        put_real(doc, name, static_cast<float>(it->id));
        std::snprintf(name, sizeof name, "LAYP.BLD.I%d.", n);
        define(doc, name);
        std::snprintf(name, sizeof name, "LAYP.AP.I%d.", n);
        define(doc, name);
        // Every item is written against every item, itself included, so three items give nine
        // pairs with three variables each.
        for (int m = 0; m < l->item_count; ++m) {
            std::snprintf(name, sizeof name, "LAYP.BLD.I%d.BX%d", n, m + 1);
            put_real(doc, name, it->bleed_x[m]);
            std::snprintf(name, sizeof name, "LAYP.BLD.I%d.BY%d", n, m + 1);
            put_real(doc, name, it->bleed_y[m]);
            std::snprintf(name, sizeof name, "LAYP.AP.I%d.A%d", n, m + 1);
            put_real(doc, name, static_cast<float>(it->pair[m]));
        }
    }
    layout_nests_write(doc);
}

// Records the name and source of file f. The time and version variables are touched only when the
// source's time can be read; otherwise they keep their earlier contents.
void layout_file_vars_write(zdoc_tag* doc, int f, const char* name, const char* source)
{
    char var[64];
    std::snprintf(var, sizeof var, "LAY.FIL%d.", f);
    define(doc, "LAY.");
    define(doc, var);
    std::snprintf(var, sizeof var, "LAY.FIL%d.NAME$", f);
    put_text(doc, var, name);
    std::snprintf(var, sizeof var, "LAY.FIL%d.ONAME$", f);
    put_text(doc, var, source);
    char when[64] = "";
    if (!source || file_mtime_text(source, when) != 0) return;
    // Takes the later of the file's time and the present time, so a file dated ahead of the clock
    // keeps its own time.
    double stamp = std::max(std::atof(when), static_cast<double>(std::time(nullptr)));
    char text[64];
    // Written as whole seconds without a decimal point or exponent, and the same text goes into
    // both time variables.
    std::snprintf(text, sizeof text, "%.0f", stamp);
    std::snprintf(var, sizeof var, "LAY.FIL%d.TIME$", f);
    put_text(doc, var, text);
    std::snprintf(var, sizeof var, "LAY.FIL%d.TIMEM$", f);
    put_text(doc, var, text);
    std::snprintf(var, sizeof var, "LAY.FIL%d.VER", f);
    put_real(doc, var, 0.0f);
    std::snprintf(var, sizeof var, "LAY.FIL%d.VERM", f);
    put_real(doc, var, 0.0f);
}

// The design entries run to "LAYP.N1UPS" and the order lines to
// "LAYP.NITEMS". A design with several print items has several order lines,
// so the lines outnumber the design entries; renaming only the lines up to
// the number of designs would leave the later lines under the old name, and
// the next load would find the assignment broken and write the record's
// defaults over those lines' order quantities.
void layout_design_rename(const char* old_name, const char* new_name)
{
    // Works on the current document, and without one there is nothing to rename. Only entries that
    // equal the old name exactly, including case, are changed.
    zdoc_tag* doc = current_doc_get();
    if (!doc) return;
    char var[64];
    char text[4097];
    int n = iget_or(doc, "LAYP.N1UPS", 0);
    for (int k = 1; k <= n && k <= L1_LINE_LIMIT; ++k) {
        std::snprintf(var, sizeof var, "LAYP.AROT.FN%d$", k);
        if (sget(doc, var, text) && std::strcmp(text, old_name) == 0) put_text(doc, var, new_name);
    }
    n = iget_or(doc, "LAYP.NITEMS", 0);
    for (int k = 1; k <= n && k <= L1_LINE_LIMIT; ++k) {
        std::snprintf(var, sizeof var, "LAYP.ORD.I%d.FN$", k);
        if (sget(doc, var, text) && std::strcmp(text, old_name) == 0) put_text(doc, var, new_name);
    }
}

namespace {
// Both values are read before either is written, and if one is missing neither changes.
void swap_reals(zdoc_tag* doc, const char* a, const char* b)
{
    float va = 0.0f;
    float vb = 0.0f;
    if (!rget(doc, a, &va) || !rget(doc, b, &vb)) return;
    put_real(doc, a, vb);
    put_real(doc, b, va);
}

void negate_real(zdoc_tag* doc, const char* a)
{
    float v = 0.0f;
    // A missing variable stays missing instead of being created as 0.
    if (rget(doc, a, &v)) put_real(doc, a, -v);
}

// Swaps X1 and X2 of a family and moves its XOFF by old X1 - old X2.
void swap_with_offset(zdoc_tag* doc, const char* x1, const char* x2, const char* xoff)
{
    float a = 0.0f;
    float b = 0.0f;
    if (!rget(doc, x1, &a) || !rget(doc, x2, &b)) return;
    put_real(doc, x1, b);
    put_real(doc, x2, a);
    float off = 0.0f;
    // X1 plus XOFF stays the same: 2, 5 and an offset of 10 become 5, 2 and 7, and the sum is 12
    // both times. Without an offset variable only the two values are swapped.
    if (xoff && rget(doc, xoff, &off)) put_real(doc, xoff, a - b + off);
}
}  // namespace

// Mirrors the layout from left to right in the variables alone; the layout record is not touched.
// Swapped and negated values return to their former state on a second call, but the nest records
// deleted for each file do not come back.
void layout_flip_vars(zdoc_tag* doc, bool keep_undo)
{
    if (!doc) return;
    // Has to come before the first change, or the undo record would hold values that are already
    // mirrored.
    if (keep_undo)
        for (const char* f : {"LAY.", "STRIP.", "DIE.", "FS.", "MS.", "MSTRP.", "FSTR."}) undo_save_variable_text(doc, f);
    char var[64];
    int files = static_cast<int>(std::lround(rget_or(doc, "LAY.N1UPS", 0.0f)));
    for (int f = 1; f <= files && f <= L1_LINE_LIMIT; ++f) {
        std::snprintf(var, sizeof var, "LAY.FIL%d.FLIP", f);
        float v = 0.0f;
        bool had = rget(doc, var, &v);
        // Switches between 0 and 1. A file without the variable counts as not flipped and
        // therefore becomes 1.
        put_real(doc, var, had ? static_cast<float>(1 - std::lround(v)) : 1.0f);
        std::snprintf(var, sizeof var, "LAY.FIL%d.NEST.", f);
        var_delete(doc, var);
        msgcode_clear();
    }
    swap_reals(doc, "LAY.SHT1.LEFT", "LAY.SHT1.RIGHT");
    int nests = static_cast<int>(std::lround(rget_or(doc, "LAY.NEST.NNESTS", 0.0f)));
    for (int n = 1; n <= nests && n <= L1_LINE_LIMIT; ++n) {
        std::snprintf(var, sizeof var, "LAY.NEST.N%d.XOFF", n);
        // Only the offset changes sign; the names and the other values of the nest stay as they
        // are.
        negate_real(doc, var);
    }
    swap_reals(doc, "STRIP.LEFT", "STRIP.RIGHT");
    if (record_exists(doc, "DIE.")) {
        negate_real(doc, "DIE.HO");
        swap_with_offset(doc, "DIE.X1", "DIE.X2", "DIE.XOFF");
    }
    for (const char* fam : {"FS.", "MS."}) {
        char ho[16];
        std::snprintf(ho, sizeof ho, "%sHO", fam);
        float v = 0.0f;
        // A family without this variable is skipped entirely, so its X1 and X2 are not swapped
        // either. Unlike "DIE.", these two families have no offset adjusted.
        if (!rget(doc, ho, &v)) continue;
        put_real(doc, ho, -v);
        char x1[16];
        char x2[16];
        std::snprintf(x1, sizeof x1, "%sX1", fam);
        std::snprintf(x2, sizeof x2, "%sX2", fam);
        swap_reals(doc, x1, x2);
    }
    if (record_exists(doc, "MSTRP.")) swap_with_offset(doc, "MSTRP.X1", "MSTRP.X2", "MSTRP.XOFF");
    if (record_exists(doc, "FSTR.")) {
        char a[4097];
        char b[4097];
        // Both texts are in the buffers before the first is written back, and the exchange takes
        // place only if both exist. The swap of the positions below does not depend on it.
        if (sget(doc, "FSTR.WTYP.P1$", a) && sget(doc, "FSTR.WTYP.P2$", b)) {
            put_text(doc, "FSTR.WTYP.P1$", b);
            put_text(doc, "FSTR.WTYP.P2$", a);
        }
        swap_with_offset(doc, "FSTR.WOOD.X1", "FSTR.WOOD.X2", "FSTR.WOOD.XOFF");
    }
}
