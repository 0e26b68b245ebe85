// Panel artwork. For every panel found the outline is inset (cut edges by
// d1, other edges by d2), clipped to the panel, restarted at its lowest
// corner along the panel's turned axis and given the outline line type;
// the texts come from the document's "PDEF.PAREA." variables, fitted into
// the panel; an arrow points up along the text's normal. Each panel becomes
// a section "P<n>" of class 908 holding "L"/"L1", "T<type>" and "A".

#include "kernel/commands/panel_art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/commands/bleed.h"
#include "kernel/commands/offset_by_type.h"
#include "kernel/commands/panels.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/artwork.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_fit.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

using namespace kwno;

namespace {

// Tolerance for lengths throughout: offsets up to 0.005 count as none, end points within it count
// as joined, and measured distances within it count as the same distance.
constexpr float TINY = 0.005f;
constexpr int16_t OUTLINE_TYPE = 262;
// Chosen for type codes 7 and above; codes 0 to 6 get 262.
constexpr int16_t OUTLINE_TYPE_FREE = 263;   // copy-free and ink-free areas
constexpr int16_t ARROW_TYPE = 20;
constexpr int16_t JUST_CENTRE = 4;
constexpr int16_t CLASS_GRAPHIC = 1000;
constexpr int FONT_FILE_MAX = 19;
constexpr int FONT_FACE_MAX = 50;
// Limit for the TEXT and DESC options of PANELUPD, in characters. texts_place sizes its comparison
// buffers from it.
constexpr int PANEL_TEXT_MAX = 255;
constexpr int VAR_TEXT_CAP = 4096;
constexpr float TEXT_SIZE_DEFAULT = 5.0f;
constexpr float TEXT_GAP = 0.23f;
constexpr int LINE_OUTLINE = 100;
constexpr int LINE_TEXTS = 200;
constexpr int LINE_ARROW = 300;
constexpr int LINE_LIMIT = 29900;
constexpr int LINE_STEP = 100;

// Indexed by the type codes 0 to 5 from panel_type_code, so the order of the entries must not
// change.
const char* const side_names[] = {"PDEF.PAREA.FRONT$", "PDEF.PAREA.RIGHT$", "PDEF.PAREA.BACK$",
                                  "PDEF.PAREA.LEFT$",  "PDEF.PAREA.TOP$",   "PDEF.PAREA.BOT$"};

std::string var_text(zdoc_tag* doc, const char* name)
{
    // The buffer starts as zeros and the message code is cleared after the read, so a variable
    // that cannot be read neither stops the command nor leaves stray characters. The extra byte
    // keeps the text terminated at full length.
    std::vector<char> buf(VAR_TEXT_CAP + 1, 0);
    var_get_string(doc, name, buf.data());
    msgcode_clear();
    buf[VAR_TEXT_CAP] = 0;
    return std::string(buf.data());
}

float var_real(zdoc_tag* doc, const char* name)
{
    // Starts at 0 and drops the message code, so callers can take an unreadable variable as "not
    // set" through tests such as > 0 or > TINY.
    float v = 0;
    var_get_real(doc, name, &v);
    msgcode_clear();
    return v;
}

// The name a panel of the type code (and side, for type 6 of kind 2) gets.
std::string panel_name(zdoc_tag* doc, int16_t t, int16_t side)
{
    if (t >= 0 && t <= 5)
        return var_text(doc, side_names[t]);
    // Type 6 is resolved through the side when that is 0 to 5, so such a panel still gets the name
    // of its side. With side -1 it takes the OTH name. Of the remaining codes, 7 gives COPYF and
    // anything else INKF.
    if (t == 6)
        return var_text(doc, side >= 0 && side <= 5 ? side_names[side] : "PDEF.PAREA.OTH$");
    return var_text(doc, t == 7 ? "PDEF.PAREA.COPYF$" : "PDEF.PAREA.INKF$");
}

void name_set(zitemtree* node, const char* name)
{
    if (!node || !node->header)
        return;
    // Section names have a fixed width, are filled with blanks and carry no terminator. The blanks
    // go in first so that a shorter name leaves nothing of the old one: "L" over "L1" must not
    // keep the 1, which marks the second kind. Longer names are cut.
    std::memset(node->header->name, ' ', SECTION_NAME_LEN);
    size_t n = std::strlen(name);
    std::memcpy(node->header->name, name, n < SECTION_NAME_LEN ? n : SECTION_NAME_LEN);
}

// A named sub-section at the line holding the list (consumed).
zitemtree* subsection_add(zdoc_tag* doc, zitemtree* parent, const char* name, int line, int16_t cls, zitem* list)
{
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, line, parent);
    node->header->sclass = cls;
    // A null list gives an empty section, which is how the panel section and the outer arrow
    // section are made before their sub-sections are added.
    if (list)
        section_append_items(doc, list, node, LINE_LIMIT);
    return node;
}

// The font of a two-text font option: a file name of at most 19 characters
// and a face name of at most 50 ("UITBUF" beyond).
zfontdata* font_option(zdoc_tag* doc, int k, int16_t* code)
{
    *code = FONT_CODE_MISSING;
    // A missing option is no error: the result is null with the code FONT_CODE_MISSING, and no
    // message code is set.
    if (!opt_given(k) || opt_text_count(k) < 1)
        return nullptr;
    std::vector<char> file(VAR_TEXT_CAP, 0), face(VAR_TEXT_CAP, 0);
    int len1 = 0, len2 = 0;
    optstr_get(opt_first_text(k), file.data(), &len1);
    if (opt_text_count(k) >= 2)
        optstr_get(opt_first_text(k) + 1, face.data(), &len2);
    if (len1 > FONT_FILE_MAX || len2 > FONT_FACE_MAX) {
        msgcode_set("UITBUF");
        return nullptr;
    }
    file[len1] = 0;
    face[len2] = 0;
    // With one text only, the file name also serves as the face name. The message code is cleared,
    // so a failed lookup is seen only through the returned font and code.
    zfontdata* f = font_data_by_name(doc, file.data(), len2 > 0 ? face.data() : file.data(), code);
    msgcode_clear();
    return f;
}

// Makes a text centred on pos, with the angle in radians. The justification is set before the text
// is measured, and the measuring has to come before texts_place or arrow_new, which use the height
// and fall back to the size when it is 0.
zitem* text_new(zfontdata* font, int16_t code, const std::string& s, float size, float angle, zcoord_tag pos)
{
    float size3[3] = {size, angle, 0.0f};
    zitem* it = nullptr;
    item_new_text(font, 0.0f, 1.0f, s.c_str(), static_cast<int>(s.size()), &pos, size3, code, &it);
    if (it) {
        it->just = JUST_CENTRE;
        plottext_measure_font(font, item_as_text(it));
    }
    return it;
}

// The options shared by PANEL and PANELUPD.
struct ztextopts {
    zfontdata* font1 = nullptr;
    zfontdata* font2 = nullptr;
    int16_t code1 = FONT_CODE_MISSING;
    int16_t code2 = FONT_CODE_MISSING;
    float size1 = TEXT_SIZE_DEFAULT;
    float size2 = TEXT_SIZE_DEFAULT;
    // Set by HEADTYPE alone. Without it panel_cmd draws no arrow, even when a head size is given.
    bool head = false;
    int16_t head_type = 0;
    float head_size = 0;
    float line_width = 0;
    int16_t colour_class = CLASS_GRAPHIC;
};

void text_options_read(zdoc_tag* doc, float unit, ztextopts* o)
{
    // Stops at the first message code with the later fields still at their defaults, so callers
    // must test msgcode_ok before they use the result.
    o->font1 = font_option(doc, K_FONT, &o->code1);
    if (!msgcode_ok())
        return;
    if (opt_given(K_FONTTWO)) {
        o->font2 = font_option(doc, K_FONTTWO, &o->code2);
    } else {
        // Without FONTTWO the second text uses the first font together with its code; the two have
        // to stay a pair.
        o->font2 = o->font1;
        o->code2 = o->code1;
    }
    if (!msgcode_ok())
        return;
    float t1 = var_real(doc, "PDEF.PAREA.T1.SIZE");
    // SIZE comes first, then the document's T1.SIZE when it is above 0.005, then 5. The second
    // size follows the first unless SIZETWO is given, so SIZE alone changes both texts.
    o->size1 = opt_given(K_SIZE) ? opt_get_length(K_SIZE, unit) : (t1 > TINY ? t1 : TEXT_SIZE_DEFAULT);
    o->size2 = opt_given(K_SIZETWO) ? opt_get_length(K_SIZETWO, unit) : o->size1;
    o->head = opt_given(K_HEADTYPE);
    if (o->head)
        o->head_type = opt_get_int(K_HEADTYPE);
    if (opt_given(K_HEADSIZE))
        o->head_size = opt_get_length(K_HEADSIZE, unit);
    if (opt_given(K_SWIDTH))
        o->line_width = opt_get_length(K_SWIDTH, unit);
    if (opt_given(K_CMYK)) {
        int n = colour_from_cmyk_option(doc);
        // The colour number is folded into the thousand above the graphic class: 7 gives class
        // 1007, and 1007 gives it as well.
        o->colour_class = static_cast<int16_t>(CLASS_GRAPHIC + n % 1000);
    }
}

// The arrow from the first text up along its normal, 2 x the head size long.
zitem* arrow_new(const zitem* text, const ztextopts& o)
{
    const zplottext* t = item_as_text(text);
    // The normal points up from the baseline; for angle 0 it is (0, 1). With the text at (0, 0), a
    // height of 5 and a head size of 3, the arrow runs from (0, 2.5), the top edge of the text, to
    // (0, 8.5).
    zcoord_tag n{-std::sin(t->angle), std::cos(t->angle)};
    float h = t->height > 0 ? t->height : t->size;
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* a = item_as_arrow(it);
    a->start = {t->pos.x + n.x * h / 2, t->pos.y + n.y * h / 2};
    a->end = {a->start.x + n.x * 2 * o.head_size, a->start.y + n.y * 2 * o.head_size};
    a->head_size = o.head_size;
    a->size2 = o.line_width;
    a->flags = o.head_type;
    it->type = ARROW_TYPE;
    return it;
}

// First and second text, the second dropped when equal to the first, both
// moved apart along the text normal otherwise.
void texts_place(zitem* t1, zitem** t2)
{
    if (!*t2)
        return;
    char a[PANEL_TEXT_MAX + 2], b[PANEL_TEXT_MAX + 2];
    int16_t la = 0, lb = 0;
    textblk_get_max(item_as_text(t1)->text, a, sizeof a, &la);
    textblk_get_max(item_as_text(*t2)->text, b, sizeof b, &lb);
    // Both length and characters must match. The second text is then freed and the caller's
    // pointer becomes null, so the first stays in the centre instead of being moved up.
    if (la == lb && std::memcmp(a, b, la) == 0) {
        item_free(t2);
        return;
    }
    zplottext* p1 = item_as_text(t1);
    zplottext* p2 = item_as_text(*t2);
    // Each text moves by 0.23 of the summed heights, the first up and the second down. Two texts 5
    // high move 2.3 each, so their centres end 4.6 apart. Fitting has to be done before this,
    // because it may change the heights.
    float h = TEXT_GAP * ((p1->height > 0 ? p1->height : p1->size) + (p2->height > 0 ? p2->height : p2->size));
    zcoord_tag n{-std::sin(p1->angle), std::cos(p1->angle)};
    p1->pos = {p1->pos.x + n.x * h, p1->pos.y + n.y * h};
    p2->pos = {p2->pos.x - n.x * h, p2->pos.y - n.y * h};
}

zitem* inset_of(const zitem* base, float d)
{
    // A distance within the tolerance gives a plain copy, so the caller owns the returned chain in
    // either case. A null result means that nothing is left of the offset, and panel_inset tests
    // for it.
    if (std::fabs(d) <= TINY)
        return itemlist_copy(base);
    return chain_offset(-d, OFFSET_CORNER_EXTEND, false, base);
}

bool has_type(const zitem* chain, int16_t type)
{
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == type)
            return true;
    return false;
}

// The inset outline of a panel: cut edges d1 inside, other edges d2.
zitem* panel_inset(const zitem* base, float d1, float d2)
{
    // Every edge is first inset by d1, and the edges that need d2 are corrected afterwards. If
    // nothing is left at d1, smaller distances are tried, and the last resort is a copy of the
    // panel itself.
    zitem* inset = inset_of(base, d1);
    if (!inset) {
        float len = itemlist_length(base);
        // Area over perimeter is the first distance tried, and each further try takes 0.6 of it. A
        // 10 x 10 panel starts at 100 / 40 = 2.5, then 1.5, 0.9 and so on, for five tries at most.
        // This distance applies to all edges, so d1 and d2 no longer matter here.
        float p = len > 0 ? static_cast<float>(std::fabs(path_signed_area(base)) / len) : 0.0f;
        for (int i = 0; i < 5 && !inset && p > TINY; i++, p *= 0.6f)
            inset = inset_of(base, p);
        return inset ? inset : itemlist_copy(base);
    }
    if (has_type(inset, 1)) {
        if (std::fabs(d1 - d2) > TINY) {
            // Marks the edges that are not cuts, as only marked items move. With base -d1 they
            // move by -d2 - (-d1) = d1 - d2: for d1 = 3 and d2 = 1 they go 2 outward and end 1
            // inside the panel, while the cut edges stay at 3.
            for (zitem* it = inset; it; it = it->link)
                it->pointage = it->type == 1 ? 0 : 1;
            chain_offset_by_type(-d1, -d1, -d2, -d2, &inset);
            if (!inset)
                inset = itemlist_copy(base);
        }
    } else if (std::fabs(d1 - d2) > TINY) {
        // Without a cut edge only d2 counts, so the inset is made afresh from the base. If that
        // leaves nothing, the inset by d1 is kept.
        zitem* other = inset_of(base, d2);
        if (other) {
            itemlist_free(&inset);
            inset = other;
        }
    }
    return inset;
}

bool chain_has_gaps(const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        // The last item is compared with the first, so an open chain counts as having a gap even
        // when its inner joints all meet.
        const zitem* next = it->link ? it->link : chain;
        zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
        if (std::fabs(e.x - s.x) > TINY || std::fabs(e.y - s.y) > TINY)
            return true;
    }
    return false;
}

// The panel's artwork: outline, texts and arrow.
struct zpanelart {
    // The four chains belong to this struct until panel_cmd files them in the tree. text1 and
    // text2 are separate lists until panel_texts_put links them; after that, freeing both through
    // panelart_free would free the second text twice.
    zitem* outline = nullptr;
    zitem* text1 = nullptr;
    zitem* text2 = nullptr;
    zitem* arrow = nullptr;
    int16_t type = 6;
    bool second_kind = false;
};

void panelart_free(zpanelart* a)
{
    itemlist_free(&a->outline);
    itemlist_free(&a->text1);
    itemlist_free(&a->text2);
    itemlist_free(&a->arrow);
}

// Works in a fixed order: choose the wording, inset and clip the outline, set its direction and
// start, then place the texts and the arrow. The texts are fitted to the finished outline, and the
// arrow starts from the final place of the first text. The panel's own chains are only copied.
zpanelart panel_artwork(zdoc_tag* doc, const zpanel& p, bool main, float d1, float d2, const ztextopts& o)
{
    zpanelart art;
    int16_t t = panel_type_code(p.kind, p.side);
    art.type = t;
    bool t1_sidel = var_real(doc, "PDEF.PAREA.T1.SIDEL") > 0;
    bool t2_use = var_real(doc, "PDEF.PAREA.T2.USE") > 0;
    bool t2_sidel = var_real(doc, "PDEF.PAREA.T2.SIDEL") > 0;
    // Selects the second text: 1 is PDP for the main panel, 2 COPYF, 3 INKF, and 0 the general T2
    // text or the panel name. Any value but 0 also marks the outline and names its section "L1".
    int second = main ? 1 : 0;
    bool wanted2 = t2_use || second == 1;
    std::string name = panel_name(doc, t, p.side);
    std::string first = t1_sidel ? var_text(doc, "PDEF.PAREA.T1.TEXT$") : name;
    // A kind 3 or 5 panel on side 5 shows the BOT name first and its COPYF or INKF text second,
    // provided T2.SIDEL is set and T1.SIDEL is not. All other panels of a kind above 2 get one
    // text only, even the main panel.
    if ((p.kind == 3 || p.kind == 5) && p.side == 5 && t2_sidel && !t1_sidel) {
        first = var_text(doc, side_names[5]);
        second = p.kind == 3 ? 2 : 3;
        wanted2 = true;
    } else if (p.kind > 2) {
        wanted2 = false;
    }

    // The inset outline, clipped to the panel.
    zitem* base = itemlist_copy(p.base ? p.base : p.chain);
    // The working copy gives up its bridge patterns through their reference count; the panel's own
    // chain keeps its bridges.
    for (zitem* it = base; it; it = it->link)
        if (it->kind == TLINE && item_as_line(it)->bridges) {
            bridge_pattern_unref(item_as_line(it)->bridges);
            item_as_line(it)->bridges = nullptr;
        }
    // The larger of the two distances is passed, since the same base is later inset by either of
    // them.
    chain_straighten_tight_arcs(std::fmax(std::fabs(d1), std::fabs(d2)), &base);
    zitem* inset = panel_inset(base, d1, d2);
    itemlist_free(&base);
    // A panel without gaps holds its inset; one with gaps clips it.
    zitem* outline = nullptr;
    if (chain_has_gaps(p.chain) && inset) {
        zitem* pc = itemlist_copy(p.chain);
        zloop* loops = nullptr;
        // A copy of the inset goes into the combination, so the inset itself is still at hand when
        // the intersection yields no loop.
        region_combine(pc, nullptr, itemlist_copy(inset), nullptr, REGION_AND, &loops);
        itemlist_free(&pc);
        outline = looplist_take_largest(&loops);
    }
    if (!outline) {
        // The inset becomes the outline, and its pointer is cleared so that the free below does
        // not release the chain now in use.
        outline = inset;
        inset = nullptr;
    }
    itemlist_free(&inset);
    if (!outline)
        outline = itemlist_copy(p.chain);
    // Brings the outline to counter-clockwise travel, which is positive area. This comes before
    // the start is chosen, because reversing exchanges the start and end points of the items.
    if (path_signed_area(outline) < 0)
        chain_reverse(&outline);
    // Start at the corner lowest along the panel's axis turned by 45 degrees.
    double a = p.angle + 0.785398;
    // For a panel at angle 0 each start point is projected on the 45 degree direction. The corners
    // of a 10 x 10 square at the origin give 0, 7.07, 14.14 and 7.07, so the outline starts at the
    // lower left. The margin of 1e-6 keeps the first of equal corners.
    zitem* low = outline;
    double lowest = 1e30;
    for (zitem* it = outline; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        double pr = s.x * std::cos(a) + s.y * std::sin(a);
        if (pr < lowest - 1e-6) {
            lowest = pr;
            low = it;
        }
    }
    chain_rotate_to_item(low, &outline);
    for (zitem* it = outline; it; it = it->link) {
        // The line type tells free areas from the others, pointage 1 marks an outline of the
        // second kind, and subtype keeps the type code itself.
        it->type = t >= 7 ? OUTLINE_TYPE_FREE : OUTLINE_TYPE;
        it->pointage = second != 0 ? 1 : 0;
        it->subtype = static_cast<uint8_t>(t);
    }
    art.second_kind = second != 0;

    zcoord_tag centre{};
    chain_interior_point(outline, &centre);
    art.text1 = text_new(o.font1, o.code1, first, o.size1, p.angle, centre);
    if (art.text1)
        text_fit_in_area(p.kind >= 3, false, outline, art.text1);
    if (wanted2) {
        std::string s2;
        if (second == 1)
            s2 = var_text(doc, "PDEF.PAREA.PDP$");
        else if (second == 2)
            s2 = var_text(doc, "PDEF.PAREA.COPYF$");
        else if (second == 3)
            s2 = var_text(doc, "PDEF.PAREA.INKF$");
        else
            s2 = t2_sidel ? var_text(doc, "PDEF.PAREA.T2.TEXT$") : name;
        art.text2 = text_new(o.font2, o.code2, s2, o.size2, p.angle, centre);
        if (art.text2)
            text_fit_in_area(p.kind >= 3, false, outline, art.text2);
        // Placed after both fits, so the distance follows the fitted heights. Equal texts leave
        // art.text2 null here.
        if (art.text1)
            texts_place(art.text1, &art.text2);
    }
    if (o.head && art.text1 && (p.kind == 1 || p.kind == 2))
        art.arrow = arrow_new(art.text1, o);
    art.outline = outline;
    return art;
}

// The panel section's text and arrow sections from its texts.
void panel_texts_put(zdoc_tag* doc, zitemtree* panel, int16_t type, int16_t cls, zitem* t1, zitem* t2, zitem* arrow)
{
    char name[16];
    std::snprintf(name, sizeof name, "T%d", type);
    // Both texts go in as one list. When the first is missing, the second is filed alone.
    if (t1)
        t1->link = t2;
    subsection_add(doc, panel, name, LINE_TEXTS, cls, t1 ? t1 : t2);
    if (arrow) {
        zitemtree* a = subsection_add(doc, panel, "A", LINE_ARROW, 0, nullptr);
        subsection_add(doc, a, "A", LINE_OUTLINE, cls, arrow);
    }
}


// The design item facing an outline item: the nearest one straight across
// its normal (deviation along the outline item below 5% of the distance +
// 0.005), else the nearest one. Its distance and whether it is a cut.
bool facing_item(const zitem* design, const zitem* it, float* dist, bool* cut)
{
    // Measures from the middle of the outline item to every design item. The nearest point on an
    // item may lie off to one side, for example at a corner, and such an item is used only when
    // none lies straight across.
    zcoord_tag m{};
    item_mid_point(it, &m);
    zcoord_tag d{};
    item_dir_at_param(it, 0.5f, &d);
    float best_across = 1e30f, best_any = 1e30f;
    const zitem* across = nullptr;
    const zitem* any = nullptr;
    for (const zitem* q = design; q; q = q->link) {
        zcoord_tag foot;
        float along = 0, e = 0;
        item_nearest_point(&m, q, &foot, &along, &e);
        float dev = std::fabs((foot.x - m.x) * d.x + (foot.y - m.y) * d.y);
        // The allowed sideways deviation grows with the distance: 10 away allows 0.505, and at
        // distance 0 the 0.005 still lets an item count that touches the outline.
        if (dev < 0.05f * e + TINY && e < best_across) {
            best_across = e;
            across = q;
        }
        if (e < best_any) {
            best_any = e;
            any = q;
        }
    }
    const zitem* f = across ? across : any;
    if (!f)
        return false;
    *dist = across ? best_across : best_any;
    *cut = f->type == 1;
    return true;
}

// Lengths summed per distance (entries within 0.005 shared, at most 29).
struct zweights {
    std::vector<std::pair<float, float>> e;   // distance, summed length
    void add(float d, float len)
    {
        // A length joins the first entry within the tolerance, and that entry keeps its original
        // distance; it is not averaged.
        for (auto& x : e)
            if (std::fabs(x.first - d) <= TINY) {
                x.second += len;
                return;
            }
        e.push_back({d, len});
        if (e.size() > 29) {
            // On the thirtieth distance the entry with the shortest length is dropped, which may
            // be the one just added.
            std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
            e.pop_back();
        }
    }
    bool winner(float* d) const
    {
        if (e.empty())
            return false;
        auto s = e;
        std::sort(s.begin(), s.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // The longest distance wins only when it has more than twice the length of the next: 12
        // against 5 wins, 12 against 7 does not. A single entry always wins. Without a winner the
        // inset is taken as unknown.
        if (s.size() == 1 || s[0].second > 2 * s[1].second) {
            *d = s[0].first;
            return true;
        }
        return false;
    }
};

// The outline's current insets of cut and of other edges from the design
// panel enclosing it. False when none can be told.
bool panel_offsets_measure(zdoc_tag* doc, const zitem* outline, zitem** design, float* cut_inset, float* other_inset)
{
    zcoord_tag inner{};
    chain_interior_point(outline, &inner);
    zcoord_tag cross{};
    *design = nullptr;
    // The reference panel is found from a point inside the outline. The design chain passes to the
    // caller, who frees it even when the result is false, as panelupd_cmd does.
    if (!panel_ray_reference(doc, inner, false, nullptr, 0, &cross, design) || !*design)
        return false;
    zweights cuts, others;
    for (const zitem* it = outline; it; it = it->link) {
        float d = 0;
        bool cut = false;
        // Cut and other edges are voted on separately and weighted by length, so a few short
        // corner pieces cannot outweigh the long edges.
        if (facing_item(*design, it, &d, &cut))
            (cut ? cuts : others).add(d, item_length(it));
    }
    float c = 0, o = 0;
    // If only one kind of edge has a clear distance, it stands for the other kind too. An outline
    // facing no cuts thus gets the same value for both.
    bool hc = cuts.winner(&c), ho = others.winner(&o);
    if (!hc && !ho)
        return false;
    *cut_inset = hc ? c : o;
    *other_inset = ho ? o : c;
    return true;
}

// The outline moved from its old insets to new ones (cut edges d1, other
// edges d2 inside the design panel).
zitem* panel_outline_reoffset(const zitem* outline, const zitem* design, float old_cut, float old_other, float d1,
                              float d2)
{
    zitem* c = itemlist_copy(outline);
    // The type and subtype of the first item are kept, because the loop below overwrites the types
    // with 1 and 2 for the offset. They are put back on every item at the end.
    int16_t type = c ? c->type : OUTLINE_TYPE;
    uint8_t sub = c ? c->subtype : 0;
    for (zitem* it = c; it; it = it->link) {
        float d = 0;
        bool cut = false;
        it->pointage = 0;
        if (!facing_item(design, it, &d, &cut))
            continue;
        it->type = cut ? 1 : 2;
        // Only an edge that still lies at the measured old inset is marked to move. One at another
        // distance, such as an edge shaped by clipping, keeps its place, as does an edge without a
        // facing item.
        it->pointage = std::fabs(d - (cut ? old_cut : old_other)) <= TINY ? 1 : 0;
    }
    // The signs below hold for counter-clockwise travel, where a positive distance moves an edge
    // outward.
    if (path_signed_area(c) < 0)
        chain_reverse(&c);
    // The edges move by the difference between old and new inset: from 3 to 1 gives +2, outward,
    // and from 1 to 3 gives -2, inward. The varnish slot gets the same value as the other edges,
    // since only types 1 and 2 are set here.
    chain_offset_by_type(0.0f, old_cut - d1, old_other - d2, old_other - d2, &c);
    for (zitem* it = c; it; it = it->link) {
        it->type = type;
        it->subtype = sub;
        it->pointage = 0;
    }
    return c;
}
}  // namespace

// Maps kind and side to the code kept in the section name "T<code>". Kind 1 gives its side, with
// sides above 5 taken as 5 and negative ones as 6; kind 2 gives 6, kinds 3 and 4 give 7, and all
// the rest 8.
int16_t panel_type_code(int16_t kind, int16_t side)
{
    if (kind == 1)
        return side < 0 ? 6 : (side > 5 ? 5 : side);
    if (kind == 2)
        return 6;
    if (kind == 3 || kind == 4)
        return 7;
    return 8;
}

// Builds the artwork of all panels in memory first and changes the document only when that has
// succeeded. On an error up to that point the finished pieces are freed and the selected lines
// stay as they were.
void panel_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view)
        return;
    float unit = doc->unit > 0 ? doc->unit : 1.0f;
    ztextopts o;
    text_options_read(doc, unit, &o);
    if (!msgcode_ok())
        return;
    bool selection = opt_given(K_SELECTION);
    float d1 = 0, d2 = 0;
    // With SELECTION the OFFSET option is not read and both distances stay 0. Otherwise the first
    // value is for cut edges and the second for the others; with one value the other edges keep 0.
    if (!selection && opt_given(K_OFFSET)) {
        int n = opt_value_count(K_OFFSET);
        if (n >= 1)
            d1 = optval_get_length(opt_first_value(K_OFFSET), unit);
        if (n >= 2)
            d2 = optval_get_length(opt_first_value(K_OFFSET) + 1, unit);
        if (!msgcode_ok())
            return;
    }
    zpanelset* set = new zpanelset;
    zrefset* refs = nullptr;
    if (selection) {
        refs = opt_get_item_refs(K_SELECTION, 0, &view->cur, nullptr);
        if (msgcode_ok() && refs)
            panels_from_selection(doc, &view->cur, refs, set);
        else
            panelset_init(set);
    } else {
        panels_find(doc, true, set);
    }
    std::vector<zpanelart> arts;
    for (int i = 0; i < set->count && msgcode_ok(); i++) {
        const zpanel& p = set->panels[i];
        if (p.kind <= 0 || !p.chain)
            continue;
        // The main panel is recognised by its index in the set and not in arts, so panels skipped
        // above do not shift it. The names P1, P2 and so on count only the panels kept.
        arts.push_back(panel_artwork(doc, p, i == set->main_index, d1, d2, o));
    }
    panelset_free(set);
    delete set;
    if (!msgcode_ok() || arts.empty()) {
        for (zpanelart& a : arts)
            panelart_free(&a);
        itemref_set_free(&refs);
        return;
    }
    // The selected lines may go now, because the artwork is complete and was built from copies.
    if (selection)
        itemref_set_delete_lines(doc, refs);
    itemref_set_free(&refs);
    zitemtree* container = nullptr;
    if (msgcode_ok()) {
        view_new_labelled_line("PA");
        // The new section is looked up one step of 100 before the view's current line, the same
        // way OUTLNTEXT finds its section.
        if (msgcode_ok() && view->cur.section)
            container = section_find_line(view->cur.section, view->cur_line - LINE_STEP);
    }
    if (!container) {
        for (zpanelart& a : arts)
            panelart_free(&a);
        return;
    }
    int i = 0;
    for (zpanelart& a : arts) {
        i++;
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        zitemtree* panel = subsection_add(doc, container, name, i * LINE_STEP, PANEL_ART_CLASS, nullptr);
        subsection_add(doc, panel, a.second_kind ? "L1" : "L", LINE_OUTLINE, 0, a.outline);
        panel_texts_put(doc, panel, a.type, o.colour_class, a.text1, a.text2, a.arrow);
        // The tree has taken over the chains. Emptying the entry leaves no second owner, which
        // matters as text1 and text2 are now linked.
        a = zpanelart{};
        itemtree_update_up(panel);
    }
    change_note_new_node_host(doc, container);
    change_flag_set(doc);
}

// Changes existing panel sections in place. All options are read and checked before the first
// panel is touched; then each referenced panel gets its names, outline, texts and arrow updated in
// that order. Parts without a matching option keep their content.
void panelupd_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view || !opt_given(KW_NONE))
        return;
    float unit = doc->unit > 0 ? doc->unit : 1.0f;
    zrefset* refs = opt_get_item_refs(KW_NONE, 0, &view->cur, nullptr);
    if (!msgcode_ok() || !refs) {
        itemref_set_free(&refs);
        return;
    }
    // Texts are checked before anything changes.
    std::vector<char> text(VAR_TEXT_CAP, 0), desc(VAR_TEXT_CAP, 0);
    int tlen = 0, dlen = 0;
    if (opt_given(K_TEXT))
        optstr_get(opt_first_text(K_TEXT), text.data(), &tlen);
    if (opt_given(K_DESC))
        optstr_get(opt_first_text(K_DESC), desc.data(), &dlen);
    if (tlen > PANEL_TEXT_MAX || dlen > PANEL_TEXT_MAX) {
        msgcode_set("UITBUF");
        itemref_set_free(&refs);
        return;
    }
    text[tlen] = 0;
    desc[dlen] = 0;
    ztextopts given;
    text_options_read(doc, unit, &given);
    // -1 means "leave as it is" for both the side and CP, so a negative value given by the user
    // has the same effect as no option.
    int16_t wside = opt_given(K_WSIDE) ? opt_get_int(K_WSIDE) : -1;
    if (wside > 8) {
        msgcode_set("UIDVAL");
        itemref_set_free(&refs);
        return;
    }
    int16_t cp = opt_given(K_CP) ? opt_get_int(K_CP) : -1;
    bool orient = opt_given(K_ORIENT);
    float angle_deg = orient ? optval(opt_first_value(K_ORIENT)) : 0.0f;
    // Lists the options that change wording, font, size, angle or kind and therefore need new
    // texts. OFFSET, CMYK and the head options are left out; they work on the existing texts.
    bool rebuild = opt_given(K_FONT) || opt_given(K_FONTTWO) || opt_given(K_SIZE) || opt_given(K_SIZETWO) ||
                   opt_given(K_TEXT) || opt_given(K_DESC) || orient || wside >= 0 || cp >= 0;
    if (!msgcode_ok()) {
        itemref_set_free(&refs);
        return;
    }
    for (zrefset* node = refs; node && msgcode_ok(); node = node->next) {
        for (zlinerange* r = node->ranges; r; r = r->next) {
            // Visits the first line even when the range has no later end, then steps to the next
            // line present in the section. LINE_NONE_AFTER ends the walk.
            for (int16_t l = r->first; l <= (r->last > r->first ? r->last : r->first) && l < LINE_NONE_AFTER;
                 l = line_next(node->ref.section, l)) {
                zitemtree* panel = node->ref.section ? section_find_line(node->ref.section, l) : nullptr;
                // Lines that are not panel sections, or panels without an outline or text section,
                // are passed over without a message.
                if (!panel || !panel->header || panel->header->sclass != PANEL_ART_CLASS)
                    continue;
                zitemtree* outline = section_find_line(panel, LINE_OUTLINE);
                zitemtree* texts = section_find_line(panel, LINE_TEXTS);
                if (!outline || !texts || !outline->header || !texts->header)
                    continue;
                zitemref pref{};
                itemref_init(doc, panel, &pref);
                zartpanelinfo info;
                // The old position, angle, sizes and arrow values are read before anything is
                // cleared, since the new texts and the arrow are made from them.
                artpanel_read(&pref, &info);
                // The old state has to be noted before the first change; its counterpart after the
                // last change closes the pair.
                change_note_old_node(doc, panel);
                // Type code and main flag.
                int16_t type = wside;
                if (type < 0) {
                    // The code is read back from the section name: "T6" followed by blanks gives
                    // the three characters "6  ", and atoi stops at the blank with 6.
                    type = static_cast<int16_t>(std::atoi(std::string(texts->header->name + 1, 3).c_str()));
                }
                // Without CP the main flag comes from the outline's name, where "L1" has a 1 in
                // second place. This is why name_set must blank out the rest of a name.
                bool main = cp >= 0 ? cp != 0 : outline->header->name[1] == '1';
                if (cp >= 0)
                    name_set(outline, main ? "L1" : "L");
                if (wside >= 0 || cp >= 0) {
                    char tn[16];
                    std::snprintf(tn, sizeof tn, "T%d", type);
                    name_set(texts, tn);
                    zitem* chain = nullptr;
                    section_item_list(outline, &chain);
                    for (zitem* it = chain; it; it = it->link) {
                        it->type = type >= 7 ? OUTLINE_TYPE_FREE : OUTLINE_TYPE;
                        it->subtype = static_cast<uint8_t>(type);
                    }
                }
                if (opt_given(K_OFFSET)) {
                    float d1 = optval_get_length(opt_first_value(K_OFFSET), unit);
                    // A single OFFSET applies to both kinds of edge here, and OFFSET2 sets the
                    // other edges apart. PANEL differs: it takes the second distance from a second
                    // value of OFFSET.
                    float d2 = opt_given(K_OFFSET2) ? opt_get_length(K_OFFSET2, unit) : d1;
                    zitem* chain = nullptr;
                    section_item_list(outline, &chain);
                    zitem* design = nullptr;
                    float old_cut = 0, old_other = 0;
                    if (msgcode_ok() && chain && panel_offsets_measure(doc, chain, &design, &old_cut, &old_other)) {
                        zitem* moved = panel_outline_reoffset(chain, design, old_cut, old_other, d1, d2);
                        if (moved) {
                            // The old outline is cleared only after the moved one has been made
                            // from it. If the old insets cannot be told, or nothing is left after
                            // the move, the outline stays as it was.
                            itemtree_node_clear(outline);
                            section_append_items(doc, moved, outline, LINE_LIMIT);
                        }
                    }
                    itemlist_free(&design);
                }
                int16_t cls = opt_given(K_CMYK) ? given.colour_class : texts->header->sclass;
                texts->header->sclass = cls;
                // Both sources are in degrees and are turned into radians here, as text_new
                // expects.
                float angle = (orient ? angle_deg : info.angle) * OPT_DEG_TO_RAD;
                zcoord_tag pos = info.pos;
                zitem* t1 = nullptr;
                if (rebuild) {
                    int16_t side = type <= 5 ? type : -1;
                    int16_t kind = type <= 6 ? 1 : (type == 7 ? 3 : 5);
                    std::string name = panel_name(doc, type, side);
                    std::string s1 = var_real(doc, "PDEF.PAREA.T1.SIDEL") > 0 ? var_text(doc, "PDEF.PAREA.T1.TEXT$")
                                                                             : name;
                    if (opt_given(K_TEXT))
                        s1 = text.data();
                    bool want2 = info.has_text2 || main;
                    // The second text is chosen in rising priority: PDP for a main panel or else
                    // the existing text, then the T2 text or the panel name when there was none,
                    // and finally DESC. An empty DESC removes the second text, even on a main
                    // panel.
                    std::string s2 = main ? var_text(doc, "PDEF.PAREA.PDP$") : std::string(info.text2);
                    if (!info.has_text2 && !main)
                        s2 = var_real(doc, "PDEF.PAREA.T2.SIDEL") > 0 ? var_text(doc, "PDEF.PAREA.T2.TEXT$") : name;
                    if (opt_given(K_DESC)) {
                        s2 = desc.data();
                        want2 = dlen > 0;
                    }
                    (void)kind;
                    float size1 = opt_given(K_SIZE) ? given.size1 : info.size1 * unit;
                    float size2 = opt_given(K_SIZETWO) ? given.size2 : info.size2 * unit;
                    // A panel that had no second text has no size to keep, so the size is scaled
                    // by the document's ratio: with T1.SIZE 5, T2.SIZE 3 and a first text of 10 it
                    // becomes 6.
                    if (!info.has_text2 && !opt_given(K_SIZETWO)) {
                        float a1 = var_real(doc, "PDEF.PAREA.T1.SIZE"), a2 = var_real(doc, "PDEF.PAREA.T2.SIZE");
                        if (a1 > TINY && a2 > TINY)
                            size2 = a2 * size1 / a1;
                    }
                    zfontdata* f1 = opt_given(K_FONT) ? given.font1 : nullptr;
                    int16_t c1 = opt_given(K_FONT) ? given.code1 : FONT_CODE_MISSING;
                    zfontdata* f2 = opt_given(K_FONTTWO) ? given.font2 : f1;
                    int16_t c2 = opt_given(K_FONTTWO) ? given.code2 : c1;
                    // Without FONT the font of the present first text is kept, and it is used for
                    // both texts. It has to be read before the texts are cleared below, and this
                    // block also replaces a font given by FONTTWO.
                    if (!opt_given(K_FONT)) {
                        zitem* old = nullptr;
                        section_item_list(texts, &old);
                        if (old && old->kind == TPLOTTEXT) {
                            c1 = c2 = old->font;
                            f1 = f2 = font_get_by_code(doc, c1);
                        }
                    }
                    itemtree_node_clear(texts);
                    t1 = text_new(f1, c1, s1, size1, angle, pos);
                    zitem* t2 = want2 && t1 ? text_new(f2, c2, s2, size2, angle, pos) : nullptr;
                    if (t1)
                        texts_place(t1, &t2);
                    if (t1)
                        t1->link = t2;
                    if (t1)
                        section_append_items(doc, t1, texts, LINE_LIMIT);
                    // The list is read again from the section because the append took over the new
                    // items. The arrow below needs the first text as it now stands.
                    zitem* list = nullptr;
                    section_item_list(texts, &list);
                    t1 = list;
                } else {
                    section_item_list(texts, &t1);
                }
                // The arrow.
                float head = opt_given(K_HEADSIZE) ? given.head_size : info.a_head * unit;
                bool arrow = head > TINY;
                zitemtree* a = section_find_line(panel, LINE_ARROW);
                // An old arrow is cleared whenever its look or the text it starts from changes. If
                // the head size is then within the tolerance, no new one is made and the outer "A"
                // stays empty.
                if (a && (opt_given(K_HEADSIZE) || opt_given(K_HEADTYPE) || opt_given(K_SWIDTH) || rebuild))
                    itemtree_node_clear(a);
                else if (!a && arrow)
                    a = subsection_add(doc, panel, "A", LINE_ARROW, 0, nullptr);
                // Draws an arrow only where none is left, so one that was not cleared above is
                // kept unchanged. The start comes from the first text, hence the check of its
                // kind.
                if (arrow && a && t1 && t1->kind == TPLOTTEXT && !section_find_line(a, LINE_OUTLINE)) {
                    // Works on a copy, because given serves all panels of the loop while the
                    // fallback values come from this one.
                    ztextopts ao = given;
                    ao.head_size = head;
                    if (!opt_given(K_HEADTYPE))
                        ao.head_type = static_cast<int16_t>(info.a_flags);
                    if (!opt_given(K_SWIDTH))
                        ao.line_width = info.a_size2 * unit;
                    subsection_add(doc, a, "A", LINE_OUTLINE, cls, arrow_new(t1, ao));
                }
                itemtree_update_up(panel);
                change_note_new_node(doc, panel);
            }
        }
    }
    itemref_set_free(&refs);
    change_flag_set(doc);
}
