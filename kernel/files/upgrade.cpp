// Upgrading older workspaces after a restore. The tooling sections under
// ":L1" are walked section by section; the last tooling line of a section
// decides (by the section's path relative to ":L1") how its rules are
// converted when the section ends. Tack settings and rule-type names are
// worked on through the document's "TYPES." and "TACK." variables.

#include "kernel/files/upgrade.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/files/var_save.h"
#include "kernel/contour/offset_retype.h"
#include "kernel/geom/point.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Equals two pointages of POINTAGE_MM, and PIN_GROW is four. These are millimetres: the variable
// adjustments divide them by the unit factor, while arc radii and bridge gaps take them as they
// stand.
constexpr float ARC_GROW = 0.3556f;
constexpr float SMALL_ARC = 15.0f;
constexpr float PIN_GROW = 0.7112f;
constexpr int APPEND_LIMIT = 29900;
constexpr int SPLIT_FIRST = 100;
constexpr int SPLIT_STEP = 10;
constexpr int SPLIT_CLASS = 1000;
constexpr int USER_FIRST = 41;
constexpr int USER_LAST = 79;
// Limits both the count of rule types and a GENTP taken as a code, so 30000 still fits the int16_t
// that a line's type is stored in.
constexpr int TYPES_MAX = 30000;

// Gives the millimetres in one document unit, judged by the first character of UNI$ alone. A
// document without UNI$ counts as metric, and a lower-case i counts as inches only when lower_too
// is set.
float unit_factor(zdoc_tag* doc, bool lower_too)
{
    char uni[4096];
    if (var_get_string(doc, "UNI$", uni) == 0)
        return 1.0f;
    return uni[0] == 'I' || (lower_too && uni[0] == 'i') ? 25.4f : 1.0f;
}

bool get_real(zdoc_tag* doc, const char* name, float* v)
{
    return var_get_real(doc, name, v) != 0;
}

// A count read from a variable of the file: 0 below 1 (and for a value that
// is no number), max above max.
int count_of(float v, int max)
{
    // Written as a negated comparison so that a NaN, which fails every ordering test, also gives
    // 0.
    if (!(v >= 1.0f))
        return 0;
    // The limit is tested before the cast because converting a float beyond the int range is
    // undefined; 3e38 gives max.
    return v > static_cast<float>(max) ? max : static_cast<int>(v);
}

std::string fmt(const char* f, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, n);
    return buf;
}

// Decides which lines may set a section's conversion in section_walk. Codes such as 176 or 192,
// which the conversions write, do not pass, so a section holding just those asks for no further
// conversion.
bool tooling_type(int t)
{
    switch (t) {
    case 0: case 1: case 12: case 18: case 21: case 84: case 92: case 93: case 94: case 95: case 171: return true;
    default: return t >= 207;
    }
}

// The items of one section, not its sub-sections, in line order.
void section_items(zitemtree* node, std::vector<zitemtree*>* out)
{
    if (node == nullptr)
        return;
    if (node->kind == TREE_LEAF) {
        out->push_back(node);
        return;
    }
    // A node with a header starts a sub-section, whose lines belong to that section and not to
    // this one.
    if (node->header != nullptr)
        return;
    section_items(node->left, out);
    section_items(node->right, out);
}

// Starts at the children because the section's own header would end section_items at once.
void content_items(zitemtree* section, std::vector<zitemtree*>* out)
{
    section_items(section->left, out);
    section_items(section->right, out);
}

// Stops at the first header on each branch, so it yields direct sub-sections; deeper ones are
// reached when section_walk recurses.
void content_sections(zitemtree* node, std::vector<zitemtree*>* out)
{
    if (node == nullptr || node->kind == TREE_LEAF)
        return;
    if (node->header != nullptr) {
        out->push_back(node);
        return;
    }
    content_sections(node->left, out);
    content_sections(node->right, out);
}

// The header holds a name of fixed length padded with blanks. They are cut here so that the next
// ":" of a path follows the name directly.
std::string name_of(const zitemtree* node)
{
    std::string s(node->header->name, SECTION_NAME_LEN);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// One instance is shared by the whole recursion. The inner and outer pointages are overwritten by
// each later line that notes one, so the last noted in walking order reaches offsets_adjust.
struct upgrade_walk {
    zdoc_tag* doc;
    bool changed;
    int inner;   // pointage noted as the inner offset, 2 when none
    int outer;
};

// Items of the section and its sub-sections in line order, converting each
// section when it ends.
void section_walk(upgrade_walk& w, zitemtree* section, const std::string& path)
{
    if (!msgcode_ok())
        return;
    std::vector<zitemtree*> entries;
    struct entry_ref {
        zitemtree* node;
        int line;
    };
    std::vector<zitemtree*> items, subs;
    content_items(section, &items);
    content_sections(section->left, &subs);
    content_sections(section->right, &subs);
    std::vector<entry_ref> order;
    for (zitemtree* n : items)
        order.push_back({n, n->first});
    for (zitemtree* n : subs)
        order.push_back({n, n->first});
    // Items and sub-sections were collected apart and are merged by line here, because both the
    // last tooling line and the last noted pointage depend on the order of the visit. On equal
    // lines the items come first.
    std::stable_sort(order.begin(), order.end(), [](const entry_ref& a, const entry_ref& b) { return a.line < b.line; });
    zsectconv pending{};
    bool skip = false;
    int sclass = section->header != nullptr ? section->header->sclass : 0;
    for (const entry_ref& e : order) {
        if (!msgcode_ok())
            return;
        if (e.node->header != nullptr) {
            // A placed section shows the content of another document, so it is not entered.
            if (e.node->kind != TREE_PLACED)
                section_walk(w, e.node, path + ":" + name_of(e.node));
            continue;
        }
        // Tested after the sub-section branch: skipping passes over the section's own lines, while
        // its sub-sections are still walked.
        if (skip)
            continue;
        zitem* it = e.node->item;
        if (it == nullptr || !item_is_curve(it) || !tooling_type(it->type))
            continue;
        int note = 0;
        bool skip_rest = false;
        zsectconv c = section_conv_for(path.c_str(), it->type, it->pointage, sclass, &note, &skip_rest);
        if (skip_rest) {
            skip = true;
            pending = zsectconv{};
            continue;
        }
        if (note == 1)
            w.outer = it->pointage;
        else if (note == 2)
            w.inner = it->pointage;
        // The last line that asks for a conversion decides for the whole section, its pointage
        // included. In ":FSTRIP:X", 18 followed by 95 offsets the 95 lines to 176, while 95
        // followed by 18 just retypes 18 to 178 in place.
        if (c.pending)
            pending = c;
    }
    // Runs after the loop because a conversion with an offset takes the items out and recycles
    // their nodes, which the order list still points to.
    if (pending.pending && section_tool_convert(w.doc, section, pending.old_type, pending.new_code, pending.offset, pending.split))
        w.changed = true;
}

// The stripping offsets of level 3 and below.
void offsets_adjust(zdoc_tag* doc, int inner, int outer)
{
    float f = unit_factor(doc, false);
    float ioff = 0.0f, off = 0.0f, v = 0.0f;
    if (get_real(doc, "FSTR.IOFF", &ioff)) {
        // With the default pointage 2 and a metric document, an offset of 1.0 becomes 1.3556.
        var_set_real(doc, "FSTR.IOFF", ioff + inner * POINTAGE_MM / f);
        // Uses the inner offset as it was read, before the growth just stored: 5.0 with an inner
        // offset of 1.0 gives 5 - 1 + 0.3556 = 4.3556.
        if (get_real(doc, "MSTRP.AUTO.BLK.OFF", &v))
            var_set_real(doc, "MSTRP.AUTO.BLK.OFF", v - ioff + ARC_GROW / f);
    }
    if (get_real(doc, "FSTR.OFF", &off)) {
        var_set_real(doc, "FSTR.OFF", off + outer * POINTAGE_MM / f);
        // The male board's offset takes the outer offset from before its growth.
        var_set_real(doc, "MSTRP.GLOFF", off);
    }
    static const char* const pins[] = {"MSTRP.AUTO.PINS.PIN%d.MALE", "MSTRP.AUTO.BPIN.PIN%d.MALE",
                                       "MSTRP.AUTO.PINS.PIN%d.FMALE", "MSTRP.AUTO.BPIN.PIN%d.FMALE"};
    for (int i = 1; i <= 5; ++i)
        for (const char* p : pins) {
            std::string n = fmt(p, i);
            // Only pin variables the document already has are changed; none is created.
            if (get_real(doc, n.c_str(), &v))
                var_set_real(doc, n.c_str(), v + PIN_GROW / f);
        }
    // Lookups of absent variables are normal here, so a code they may leave must not reach the
    // caller as a failure.
    msgcode_clear();
}

// Takes over the list and puts every item into a sub-section of its own. Names count on from H1
// while lines run from 100 in steps of 10, so a line already in use shifts the numbers but leaves
// no gap in the names.
void split_items(zitemtree* section, zitem* list, zdoc_tag* doc)
{
    int k = 1;
    int line = SPLIT_FIRST;
    while (list != nullptr && msgcode_ok()) {
        zitem* it = list;
        list = list->link;
        it->link = nullptr;
        while (section_find_line(section, line) != nullptr)
            line += SPLIT_STEP;
        if (line > APPEND_LIMIT) {
            msgcode_set("UILSPA");
            item_free(&it);
            break;
        }
        zitem* s = item_new_section();
        zsectitem* si = item_as_section(s);
        std::string name = fmt("H%d", k++);
        std::memset(si->name, ' ', section_name_len);
        std::memcpy(si->name, name.data(), name.size() < 10 ? name.size() : 10);
        si->sclass = SPLIT_CLASS;
        si->line = static_cast<int16_t>(line);
        si->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        zitemtree* node = itemtree_insert_item(doc, &s, section);
        item_free(&s);
        if (node != nullptr) {
            if (node->header != nullptr)
                node->header->parent = section;
            // The item is alone in its new section, so its line number starts over and cannot
            // collide.
            it->line = SPLIT_FIRST;
            itemtree_insert_item(doc, &it, node);
        }
        item_free(&it);
        line += SPLIT_STEP;
    }
    // The list is empty after a full run; when a message code ended the loop early, this frees the
    // items still unplaced.
    itemlist_free(&list);
}

}  // namespace

// The match does not stop at a ":", so ":FSTRIP:STRIPIN:H" also accepts ":FSTRIP:STRIPIN:H1". A
// text shorter than the prefix fails. The casts keep toupper defined for characters above 127.
bool text_prefix_match(const char* text, int length, const char* prefix)
{
    int n = static_cast<int>(std::strlen(prefix));
    if (n > length)
        return false;
    for (int i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

zsectconv section_conv_for(const char* path, int t, int pointage, int sclass, int* note, bool* skip)
{
    *note = 0;
    *skip = false;
    int len = static_cast<int>(std::strlen(path));
    // The rows use this distance with either sign. For a counter-clockwise outline a negative
    // offset moves the sides inward and a positive one outward: pointage 2 shortens a side of 10
    // to 9.2888 or lengthens it to 10.7112.
    float x = pointage * POINTAGE_MM;
    auto is = [&](const char* p) { return text_prefix_match(path, len, p); };
    // The old type is often a constant rather than t: the line that asks need not be of the type
    // converted. A last line of type 0 in ":FSTRIP:STRIPOUT:DIE:FIXED" still converts the
    // section's 95 lines.
    auto conv = [](int old_type, int new_code, float offset, bool split = false) {
        return zsectconv{true, old_type, new_code, offset, split};
    };
    // The first matching row wins, so longer paths must stand before the shorter ones they begin
    // with. Below ":FSTRIP:STRIPOUT:DIE:FIXED" the 95 lines become 175 with -x; the general
    // ":FSTRIP" row would make them 176 with +x.
    if (is(":DIE:FIXED") && t == 12) return conv(12, 170, -x);
    if (is(":DIE:BAL")) return conv(t, 218, 0.0f);
    if (is(":DIE:RHOLE")) return t == 12 ? conv(12, 217, x, true) : conv(171, 217, 0.0f, true);
    if (is(":FSTRIP:STRIPOUT:DIE:FIXED")) { *note = 1; return conv(95, 175, -x); }
    if (is(":FSTRIP:STRIPOUT:DIE:HAN")) return conv(95, 177, -x);
    if (is(":FSTRIP:STRIPOUT:DIE:NAM")) return conv(t, 178, 0.0f);
    if (is(":FSTRIP:STRIPIN:H")) {
        if (t == 18) return conv(18, 178, 0.0f);
        *note = 2;
        return conv(95, 176, x);
    }
    // Turns type 0 into itself, so no code changes. The row notes the inner pointage and keeps
    // such a section from the general ":FSTRIP" row, which would offset its 95 lines.
    if (is(":FSTRIP:STRIPOUT:MOUNT")) { *note = 2; return conv(0, 0, 0.0f); }
    if (is(":FSTRIP:STRIPOUT:MH")) return conv(t, 177, x);
    if (is(":FSTRIP")) {
        if (t == 18) return conv(18, 178, 0.0f);
        if (t == 94) return conv(94, 179, 0.0f);
        return conv(95, 176, x);
    }
    if (is(":MSTRIP:STRIPOUT:AH")) return t == 92 ? conv(92, 192, x) : conv(95, 177, x);
    if (is(":MSTRIP:STRIPOUT:DIE:FIXED")) return conv(92, 183, -x);
    if (is(":MSTRIP:STRIPOUT:DIE:NAM")) return conv(t, 193, 0.0f);
    if (is(":MSTRIP:STRIPOUT:DIE:HAN")) return conv(t, 192, x);
    if (is(":MSTRIP:AIRH")) return conv(92, 191, x);
    if (is(":MSTRIP")) {
        // Finds GEOM at any depth of the path and, unlike the prefix tests, minds the case. The
        // more specific ":MSTRIP" rows above have already returned, so a GEOM section below
        // ":MSTRIP:AIRH" is converted.
        if (len > 1 && std::strstr(path + 1, "GEOM") != nullptr) {
            *skip = true;
            return zsectconv{};
        }
        if (t == 0 && sclass == 952) return conv(0, 189, 0.0f);
        if (t == 18) return conv(18, 193, 0.0f);
        if (t == 84) return conv(84, 190, 0.0f);
        if (t == 92) return sclass == 950 ? conv(92, 184, -x) : conv(92, sclass == 952 ? 187 : 190, x);
        if (is(":MSTRIP:STRIPIN") && t == 93) return conv(93, 186, 0.0f);
        // Reached by types the rows above did not take, such as 95. Asking for 0 to 189 also makes
        // section_tool_convert retype the section's 84, 92 and 95 lines.
        if (is(":MSTRIP:STRIPOUT:GUL") || is(":MSTRIP:STRIPIN:H")) return conv(0, 189, 0.0f);
        if (is(":MSTRIP:STRIPIN:NH")) return conv(92, 187, x);
        if (is(":MSTRIP:AH") || is(":MSTRIP:STRIPIN") || is(":MSTRIP:STRIPOUT")) return conv(92, 192, x);
        return zsectconv{};
    }
    if (is(":GUILL:UPPER:DIE:FIXED") || is(":GUILL:LOWER:DIE:FIXED")) return conv(95, 195, -x);
    if (is(":GUILL:UPPER:NAM") || is(":GUILL:LOWER:NAM")) return conv(t, 197, 0.0f);
    if (is(":GUILL")) return t == 18 ? conv(18, 197, 0.0f) : conv(95, 196, x);
    if (is(":FINGERS")) return conv(t, 219, 0.0f);
    return zsectconv{};
}

void section_tack_copy(const zitem* list, int unused, zitem** out)
{
    (void)unused;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        c->type = 178;
        c->pointage = 1;
        itemlist_append(out, c);
    }
}

void arcs_small_bridges_clear(zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f && item_as_line(it)->seg.radius < SMALL_ARC)
            item_bridge_pattern_set(nullptr, it);
}

// Works in one of two ways. Without an offset the codes are changed in place and lines keep their
// numbers; a row with an offset also lands here when the pointage is 0. Otherwise the items are
// taken out, offset chain by chain and put back with new lines, and only this way acts on split.
bool section_tool_convert(zdoc_tag* doc, zitemtree* section, int old_type, int new_code, float offset, bool split)
{
    std::vector<zitemtree*> items;
    content_items(section, &items);
    bool changed = false;
    if (offset == 0.0f) {
        for (zitemtree* n : items) {
            zitem* it = n->item;
            if (it == nullptr || !item_is_curve(it))
                continue;
            if (it->type == old_type) {
                it->type = static_cast<int16_t>(new_code);
                // The 0 to 189 conversion carries three companions: 84 becomes 190 and keeps its
                // pointage, while 92 becomes 187 and 95 becomes 185, both with pointage 0. For
                // arcs of these two the offset is drawn into the radius instead.
                changed = true;
            } else if (old_type == 0 && new_code == 189 && (it->type == 84 || it->type == 92 || it->type == 95)) {
                it->type = static_cast<int16_t>(it->type == 84 ? 190 : it->type == 92 ? 187 : 185);
                if (new_code == 189 && it->type != 190) {
                    it->pointage = 0;
                    zlineitem* l = it->kind == TLINE ? item_as_line(it) : nullptr;
                    // Straight lines and arcs of almost no radius keep their geometry; the test
                    // also keeps the division below away from zero.
                    if (l != nullptr && l->seg.radius > 0.005f) {
                        // Scaling both end points about the centre keeps the sweep. A radius of 5
                        // gives 1.07112, so the quarter arc from (5, 0) starts at (5.3556, 0) and
                        // its length becomes about 8.4126.
                        double k = (l->seg.radius + ARC_GROW) / l->seg.radius;
                        zgeomline_tag& s = l->seg;
                        s.start = {static_cast<float>(s.centre.x + (s.start.x - s.centre.x) * k), static_cast<float>(s.centre.y + (s.start.y - s.centre.y) * k)};
                        s.end = {static_cast<float>(s.centre.x + (s.end.x - s.centre.x) * k), static_cast<float>(s.centre.y + (s.end.y - s.centre.y) * k)};
                        s.radius += ARC_GROW;
                        s.length = std::fabs(s.sweep) * s.radius;
                    }
                }
                changed = true;
            }
        }
        return changed;
    }
    // Take the items out, in line order.
    zitem* list = nullptr;
    // The numbers are copied first because taking a line out recycles its node, after which the
    // node pointers in items can no longer be used.
    std::vector<int> lines;
    for (zitemtree* n : items)
        lines.push_back(n->first);
    for (int ln : lines) {
        zitemtree* taken = section_take_line(section, ln);
        if (taken == nullptr)
            continue;
        zitem* it = taken->item;
        // Detaches the item before its node is recycled, so the item lives on in the list.
        taken->item = nullptr;
        itemtree_node_recycle(&taken);
        if (it != nullptr) {
            it->link = nullptr;
            itemlist_append(&list, it);
        }
    }
    zitem* results = nullptr;
    while (list != nullptr) {
        // One chain: same kind and rule type, lines joined end to start.
        zitem* chain = list;
        zitem* last = chain;
        while (last->link != nullptr) {
            zitem* next = last->link;
            // Only lines need to meet end to start; neighbours of another kind chain by kind and
            // rule type alone. A tack line of type 18 followed by a square of four 95 lines gives
            // two chains, and the square is offset as a whole.
            bool joins = next->kind == chain->kind && next->type == chain->type;
            if (joins && chain->kind == TLINE)
                joins = point_same(&item_as_line(last)->seg.end, &item_as_line(next)->seg.start);
            if (!joins)
                break;
            last = next;
        }
        list = last->link;
        last->link = nullptr;
        // Tacks in a section that is being offset are not offset themselves: they become 178 with
        // pointage 1, whatever type the conversion names.
        if (chain->type == 18) {
            section_tack_copy(chain, 0, &results);
        } else if (chain->type == old_type) {
            // Guillotine arcs below radius 15 lose their bridges at the radius
            // they were drawn with, before the offset changes it.
            if (new_code == 196)
                arcs_small_bridges_clear(chain);
            zitem* out = nullptr;
            chain_offset_retype(chain, old_type, new_code, 0, offset, 0, &out);
            itemlist_concat(out, &results);
        } else {
            // Items the conversion does not name go back as copies. Every branch thus leaves the
            // chain to be freed below.
            itemlist_concat(itemlist_copy(chain), &results);
        }
        itemlist_free(&chain);
        changed = true;
    }
    if (split)
        split_items(section, results, doc);
    else
        section_append_items(doc, results, section, APPEND_LIMIT);
    itemtree_update_up(section);
    return changed;
}

bool sections_upgrade(zdoc_tag* doc, int level)
{
    if (doc == nullptr || doc->root == nullptr)
        return false;
    zitemtree* l1 = section_find_child(doc, doc->root, "L1");
    if (l1 == nullptr) {
        msgcode_clear();
        return false;
    }
    upgrade_walk w{doc, false, 2, 2};
    // The path starts empty, so the names below read as ":FSTRIP" and so on, and lines lying
    // directly in L1 match no row.
    section_walk(w, l1, "");
    // After a failure the offset variables stay untouched, but sections converted before it are
    // still reported.
    if (!msgcode_ok())
        return w.changed;
    if (level <= 3)
        offsets_adjust(doc, w.inner, w.outer);
    // Tells of sections alone; adjusted offset variables do not make it true.
    return w.changed;
}

// ---- Tacks

void tack_shape(float top, float bottom, float right, float left, int* type, int* side)
{
    float hi = right > left ? right : left;
    float lo = right > left ? left : right;
    *side = lo > 0.5f * hi ? 1 : 0;
    // Also resets the side, which two tiny reaches of equal length would have set to 1.
    if (hi < 0.005f) {
        *type = 0;
        *side = 0;
        return;
    }
    // The flank's angle comes from half the difference of the two widths over the longer reach.
    // Widths 1.0 and 1.1 with a reach of 1.0 give atan(0.05), about 3 degrees and type 1.
    double angle = std::atan2((bottom - std::fabs(top)) * 0.5, hi);
    *type = angle < TACK_ANGLE_TYPE1 ? 1 : angle < TACK_ANGLE_TYPE2 ? 2 : 3;
}

namespace {

void tack_group_set(zdoc_tag* doc, const char* group, float width, float bottom, float right, float left)
{
    int type = 0, side = 0;
    tack_shape(width, bottom, right, left, &type, &side);
    var_set_real(doc, (std::string(group) + "TWID").c_str(), width);
    var_set_real(doc, (std::string(group) + "TYPE").c_str(), static_cast<float>(type));
    var_set_real(doc, (std::string(group) + "SIDE").c_str(), static_cast<float>(side));
}

float real_or(zdoc_tag* doc, const char* name, float fallback)
{
    float v = 0.0f;
    return get_real(doc, name, &v) ? v : fallback;
}

}  // namespace

// Works in phases that must keep their order: sort the types into tack types and kept ones, close
// the gaps in the table, recode the lines through the map, then build the tack variables.
int tack_settings_upgrade(zdoc_tag* doc)
{
    float ntype = 0.0f;
    if (!get_real(doc, "TYPES.NTYPE", &ntype))
        return 0;
    int n = count_of(ntype, TYPES_MAX);
    if (n < 1)
        return 0;
    struct mapped {
        int code_old;
        int code_new;
        int tack_code;   // type + 10 * side, -1 when the code did not come from a tack type
        float width;
    };
    std::vector<mapped> maps;
    std::vector<int> kept;
    bool converted = false;
    for (int i = 1; i <= n; ++i) {
        std::string g = fmt("TYPES.TP%d.", i);
        float tcode = 0.0f, tackbr = 0.0f, gentp = 0.0f, width = 0.0f;
        // A type needs a user code from 41 to 79 and all of TACKBR, GENTP and WIDTH to count as a
        // tack type; the others are kept. TACKL and TACKR may be missing and then read as 0.
        bool user = get_real(doc, (g + "TCODE").c_str(), &tcode) && tcode >= USER_FIRST && tcode <= USER_LAST;
        // A generic type that is no rule-type code leaves the type as it is.
        if (user && get_real(doc, (g + "TACKBR").c_str(), &tackbr) && get_real(doc, (g + "GENTP").c_str(), &gentp) &&
            gentp >= 0.0f && gentp <= static_cast<float>(TYPES_MAX) && get_real(doc, (g + "WIDTH").c_str(), &width)) {
            float l = real_or(doc, (g + "TACKL").c_str(), 0.0f);
            float r = real_or(doc, (g + "TACKR").c_str(), 0.0f);
            int side = 0;
            float length = 0.0f;
            // Side 0 means that the shorter reach is more than half the longer, 1 that the left
            // one dominates and 2 the right one. This is not the numbering of tack_shape.
            if (l > r) {
                side = r > 0.5f * l ? 0 : 1;
                length = l;
            } else {
                side = 0.5f * r < l ? 0 : 2;
                length = r;
            }
            int type = 0;
            if (length < 0.005f) {
                type = 0;
                side = 0;
            } else {
                // A negative width mirrors the tack. Width -1 with TACKBR 2, left 1 and right 0.2
                // starts as side 1, turns into side 2, and its angle of about 27 degrees gives
                // type 2: code 22.
                if (width < 0.0f) {
                    width = -width;
                    side = side == 1 ? 2 : side == 2 ? 1 : side;
                }
                double angle = std::atan2((tackbr - width) * 0.5, length);
                type = angle < TACK_ANGLE_TYPE1 ? 1 : angle < TACK_ANGLE_TYPE2 ? 2 : 3;
            }
            maps.push_back({static_cast<int>(tcode), static_cast<int>(gentp), type + 10 * side, width});
            converted = true;
        } else {
            kept.push_back(i);
        }
    }
    msgcode_clear();
    // Without a tack type nothing has been written yet, so the kept user codes are not renumbered
    // either.
    if (!converted)
        return 0;
    // Kept types are renumbered in order; their user codes become 41, 42, ...
    int next_user = USER_FIRST;
    // The target number is at most the source number and both rise, so a copy cannot overwrite a
    // kept type that has yet to move.
    for (size_t k = 0; k < kept.size(); ++k) {
        int from = kept[k];
        int to = static_cast<int>(k) + 1;
        if (from != to) {
            var_group_copy(doc, fmt("TYPES.TP%d.", from).c_str(), fmt("TYPES.TP%d.", to).c_str());
            msgcode_clear();
        }
        std::string g = fmt("TYPES.TP%d.", to);
        float tcode = 0.0f;
        if (get_real(doc, (g + "TCODE").c_str(), &tcode) && tcode >= USER_FIRST && tcode <= USER_LAST) {
            maps.push_back({static_cast<int>(tcode), next_user, -1, 0.0f});
            var_set_real(doc, (g + "TCODE").c_str(), static_cast<float>(next_user));
            ++next_user;
        }
    }
    // Removes the groups left over at the end, which are either tack types or have been copied
    // down.
    for (int i = static_cast<int>(kept.size()) + 1; i <= n; ++i)
        var_delete(doc, fmt("TYPES.TP%d.", i).c_str());
    msgcode_clear();
    var_set_real(doc, "TYPES.NTYPE", static_cast<float>(kept.size()));
    // Lines of the old user codes take the mapped ones (tack bridges for tack types).
    std::vector<zitemtree*> stack{doc->root};
    // Visits the whole document rather than L1 alone, passing over placed designs, whose codes
    // belong to another table.
    while (!stack.empty()) {
        zitemtree* node = stack.back();
        stack.pop_back();
        if (node == nullptr || node->kind == TREE_PLACED)
            continue;
        if (node->kind == TREE_LEAF) {
            zitem* it = node->item;
            if (it == nullptr || it->kind != TLINE || it->type < USER_FIRST || it->type > USER_LAST)
                continue;
            // A line is mapped once, by the first entry with its code. With 41 going to 5 and 42
            // to 41, a line of 42 therefore ends as 41 and does not go on to 5. Tack types were
            // entered first and win over a kept type of equal code.
            for (const mapped& m : maps) {
                if (m.code_old != it->type)
                    continue;
                it->type = static_cast<int16_t>(m.code_new);
                if (m.tack_code >= 0) {
                    zbridgework w{};
                    w.kind = 1;
                    w.count = 1;
                    w.side = static_cast<int16_t>(m.tack_code);
                    // Each pointage narrows the gap by 0.3556. Width 1 and pointage 2 leave
                    // 0.2888; pointage 3 would go below zero and is held at 0.1.
                    float gap = m.width - it->pointage * ARC_GROW;
                    w.width = gap < 0.1f ? 0.1f : gap;
                    item_bridge_pattern_set(&w, it);
                }
                break;
            }
            continue;
        }
        stack.push_back(node->right);
        stack.push_back(node->left);
    }
    tack_vars_convert(doc);
    return 1;
}

void tack_vars_convert(zdoc_tag* doc)
{
    // An existing TACK. group means the settings are already in the new form, so a second call
    // changes nothing.
    if (doc->kind == 4 || var_exists(doc, "TACK."))
        return;
    float f = unit_factor(doc, true);
    // Each group is listed after the one that contains it.
    for (const char* g : {"TACK.", "TACK.DIE.", "TACK.STRIP.", "TACK.STRIP.INTR.", "TACK.STRIP.AHOLE.", "TACK.STRIP.EXTR.",
                          "TACK.BLK.", "TACK.BLK.INTR.", "TACK.BLK.EXTR."})
        var_define(doc, g);
    msgcode_clear();
    // An older value is taken over as it is. The fallbacks are in millimetres and divided into
    // document units: 254 becomes 10 in an inch document.
    var_set_real(doc, "TACK.DIE.TKDIS", real_or(doc, "DIE.TKDIS", 254.0f / f));
    float ind = real_or(doc, "FSTR.TACK.IND", 101.6f / f);
    var_set_real(doc, "TACK.STRIP.INTR.TKDIS", ind);
    var_set_real(doc, "TACK.STRIP.AHOLE.TKDIS", ind);
    var_set_real(doc, "TACK.STRIP.EXTR.TKDIS", real_or(doc, "FSTR.TACK.OUTD", 254.0f / f));
    var_set_real(doc, "TACK.BLK.INTR.TKDIS", 254.0f / f);
    var_set_real(doc, "TACK.BLK.EXTR.TKDIS", 254.0f / f);
    // The fallback shape has a flank of 45 degrees, half of 1.5875 over 0.79375, which gives type
    // 3 and side 0.
    tack_group_set(doc, "TACK.DIE.", real_or(doc, "DIE.TAK.TWID", 1.190625f / f), real_or(doc, "DIE.TAK.BWID", 2.778125f / f),
                   real_or(doc, "DIE.TAK.ROFF", 0.79375f / f), real_or(doc, "DIE.TAK.LOFF", 0.0f));
    float tw = real_or(doc, "FSTR.TAK.TWID", 1.190625f / f), bw = real_or(doc, "FSTR.TAK.BWID", 2.778125f / f);
    float ro = real_or(doc, "FSTR.TAK.ROFF", 0.79375f / f), lo = real_or(doc, "FSTR.TAK.LOFF", 0.0f);
    for (const char* g : {"TACK.STRIP.INTR.", "TACK.STRIP.EXTR.", "TACK.STRIP.AHOLE."})
        tack_group_set(doc, g, tw, bw, ro, lo);
    // Must follow the last read of the older variables; removed sooner, they would silently give
    // way to the fallbacks.
    tack_vars_remove(doc);
    msgcode_clear();
    // No older variables are read for the block groups, so they get the fallback width with the
    // type and side tack_shape finds for the fallback shape.
    for (const char* g : {"TACK.BLK.INTR.", "TACK.BLK.EXTR."}) {
        var_set_real(doc, (std::string(g) + "TWID").c_str(), 1.190625f / f);
        var_set_real(doc, (std::string(g) + "TYPE").c_str(), 3.0f);
        var_set_real(doc, (std::string(g) + "SIDE").c_str(), 0.0f);
    }
    msgcode_clear();
}
