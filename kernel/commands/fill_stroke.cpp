// Fill and stroke commands. GFILL closes the picked items into filled
// sections, GSTROKE strokes picked chains and coloured groups, STROKE, CHFILL
// and CHSTROKE change the fill and stroke of existing graphic sections, and
// SENDBACK moves an entry to the head of the artwork's line order. A graphic
// section has class 1000 + colour and a stroke code whose units digit is the
// stroke kind and whose tens say it is filled (10) or wraps its fill part (20).

#include "kernel/commands/fill_stroke.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/panel_at_point.h"
#include "kernel/draw/refset.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/colour_table.h"

using namespace kwno;

namespace {

// Graphic commands here either build new sections from picked curves or a point, or rewrite class,
// stroke code and width in the headers of sections that exist. Most run a processed scan over the
// picked references; the commands that only change headers walk it through section_step, which
// keeps the nesting depth. Those scans share the filter seldata_global, which is reset once a scan
// is over. Failures travel through the message code, tested between steps so that work stops and
// lists still held are freed. Changes end with a change note. The last helpers move entries
// between artwork sections without a scan, working on tree nodes directly.
constexpr int16_t CLASS_GRAPHIC = 1000;
constexpr int16_t CLASS_SKIPPED = 992;
constexpr int16_t CODE_FILL = 10;
constexpr int16_t CODE_WRAP = 20;
constexpr float FILL_GAP = 0.254f;
constexpr int16_t TYPE_GRAPHIC_LINE = 14;
constexpr int16_t TYPE_KEPT = 99;
constexpr int16_t SENDBACK_FIRST = 15000;   // first artwork entry of the parent
constexpr int16_t SENDBACK_FULL = 29500;    // an entry this far down is carried on
constexpr int16_t LINE_STEP = 100;

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// Both bounds are strict: 1001 to 1999 pass, while 1000, a graphic section without a colour, does
// not.
bool graphic_class(int cls)
{
    return cls > CLASS_GRAPHIC && cls < 2000;
}

// The remainder lets a bare colour and a full class give the same result: 5 and 1005 both become
// 1005. Colour 0 gives 1000.
int16_t colour_class(int n)
{
    return static_cast<int16_t>(CLASS_GRAPHIC + n % 1000);
}

// The colour of the CMYK option as a class (0 without the option); the
// document is marked changed when one is given.
int16_t cmyk_class(zdoc_tag* doc)
{
    if (!opt_given(K_CMYK))
        return 0;
    int n = colour_from_cmyk_option(doc);
    // A 0 also means that the option was not given, so callers ask msgcode_ok and opt_given to
    // tell the two cases apart.
    if (!msgcode_ok())
        return 0;
    change_flag_set(doc);
    return colour_class(n);
}

// The node of the section entry that the scan has just handed out.
zitemtree* scan_section_node(const zscandata* s, const zitem* it)
{
    if (!s || !s->pos.section || it->line <= 0)
        return nullptr;
    zitemtree* n = section_find_line(s->pos.section, it->line);
    // A node without a header is turned down too, because callers test the result for null alone
    // before they write through node->header.
    return n && n->header ? n : nullptr;
}

// One step of a walk over a processed scan's sections: the next section
// entered or left. Other items are freed and passed over; a section of class
// 992 is counted but not entered. False at the end of the scan or on a code.
struct zsectstep {
    int depth = 0;              // sections open after the step
    bool closed = false;        // a section was left: the one at depth + 1
    zitemtree* node = nullptr;  // entered: its node (null when not found)
    int cls = 0;                // entered: its class (0 for a placed design)
    int16_t code = 0;           // entered: its stroke code (0 for a placed design)
};

// Keep one zsectstep for a whole walk, since depth carries over from call to call. Entering A and
// then B inside it gives depths 1 and 2; leaving B gives closed with depth 1, so the section left
// was at 1 + 1 = 2.
bool section_step(zscandata** s, zsectstep* st)
{
    zitem* it = nullptr;
    // The scan pointer is passed on by address and may be null afterwards, so it is tested before
    // each step, and callers end the scan only when it is still set.
    while (*s && msgcode_ok() && proc_scan_next(s, &it)) {
        if (!it)
            continue;
        if (it->kind == TNULL) {
            st->closed = true;
            st->depth--;
            item_free(&it);
            return true;
        }
        if (it->kind != TSECTION) {
            item_free(&it);
            continue;
        }
        st->closed = false;
        st->depth++;
        const zsectitem* si = item_as_section(it);
        st->node = scan_section_node(*s, it);
        // A placed design reports class and code 0, so the class tests of the callers pass over
        // it. All values are read before the item is freed.
        st->cls = si->include ? 0 : si->sclass;
        st->code = si->include ? 0 : si->stroke;
        item_free(&it);
        // The depth stays raised here: the walk counts on the TNULL of the skipped section to
        // bring it down again. A caller can therefore see a closing for a section it was not shown
        // entering.
        if (st->cls == CLASS_SKIPPED) {
            scan_skip_section(*s);
            continue;
        }
        return true;
    }
    return false;
}

bool is_curve(const zitem* it)
{
    return it->kind == TLINE || it->kind == TBEZIER;
}

// A processed scan over the command's positional item references.
zscandata* refs_scan_start(zview_tag* view)
{
    // Stays null when the scan cannot be started. The scan works with seldata_global, so the
    // commands that call this reset the filter after their scan.
    zscandata* s = nullptr;
    proc_scan_start(&view->cur, &seldata_global, 1, identity, nullptr, 2, &s);
    return s;
}

// Makes a labelled section at the command's position; returns its node.
zitemtree* labelled_section_new(zview_tag* view, const char* prefix)
{
    view_new_labelled_line(prefix);
    if (!msgcode_ok() || !view->cur.section)
        return nullptr;
    return section_find_line(view->cur.section, view->cur_line - LINE_STEP);
}

// A new sub-section of parent at line holding the chain's items (consumed),
// numbered from 1.00 on. "UILSPA" when the chain has more items than lines.
zitemtree* section_from_chain(zdoc_tag* doc, zitemtree* parent, const char* name, int line, zitem* chain)
{
    // The items are counted first because one step has to fit them all. An empty chain skips the
    // choice of a step and gives an empty section.
    int count = 0;
    for (zitem* it = chain; it; it = it->link)
        count++;
    int16_t step = 0;
    if (count > 0) {
        line_step_choose(0, LINE_LAST + 1, count, LINE_STEP, &step);
        // The chain belongs to this function even on failure, so callers clear their own pointer
        // before the call and must not free the items again.
        if (!msgcode_ok()) {
            itemlist_free(&chain);
            return nullptr;
        }
    }
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, parent);
    int16_t l = step;
    while (chain) {
        zitem* it = chain;
        // The next item is read before the link is cut, because the insertion takes the item over.
        chain = it->link;
        it->link = nullptr;
        it->line = l;
        l = static_cast<int16_t>(l + step);
        itemtree_insert_item(doc, &it, node);
    }
    return node;
}

// Items of type 99 keep their type; the others in the chain become graphic lines, whatever they
// were before.
void graphic_line_types(zitem* chain)
{
    for (zitem* it = chain; it; it = it->link)
        if (it->type != TYPE_KEPT)
            it->type = TYPE_GRAPHIC_LINE;
}

}  // namespace

// ---- GFILL

void gfill_cmd()
{
    // The picked curves are collected into a tree, the tree is turned into closed loops, and the
    // loops are classified into a new FILL section. That section is made only once loops exist, so
    // a pick that closes nothing leaves no empty section behind.
    if (!opt_given(K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // Without the option the colour is 0, which colour_class turns into 1000, a filled section
    // with no colour.
    int n = opt_given(K_CMYK) ? colour_from_cmyk_option(doc) : 0;
    if (!msgcode_ok())
        return;
    zscandata* s = refs_scan_start(view);
    zitemtree* tree = nullptr;
    if (s)
        scan_collect_tree(0, &s, &tree, nullptr);
    // Reset before the code is tested, so that a failed scan does not leave its filter to the next
    // command.
    filter_reset(&seldata_global);
    if (!msgcode_ok()) {
        itemtree_free(&tree);
        return;
    }
    zloop* loops = nullptr;
    int16_t count = 0;
    if (tree) {
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        int16_t stroke_flag = 0;
        loops_build(0, FILL_GAP, &tree, &rest, &a, &b, &open, &loops, &count, &stroke_flag);
        // Only the loops and their count are used further on. Items that joined no loop are freed,
        // and so is the tree.
        itemlist_free(&rest);
        itemtree_free(&tree);
    }
    if (!msgcode_ok() || !loops) {
        looplist_free(&loops);
        // UFKEND is set only when no code stands yet, so that a more exact message from the loop
        // builder is kept.
        if (msgcode_ok())
            msgcode_set("UFKEND");
        return;
    }
    looplist_plain_lines(loops);
    zitemtree* target = labelled_section_new(view, "FILL");
    if (!target) {
        looplist_free(&loops);
        return;
    }
    // Code 10 means filled with no stroke kind. Colour 7, for example, gives sections of class
    // 1007 and code 10.
    looplist_regroup_classify(target, CODE_FILL, colour_class(n), &loops, count);
    looplist_free(&loops);
    change_note_new_node_host(doc, target);
}

// ---- GSTROKE

namespace {

// One coloured group met by GSTROKE's scan.
struct zstrokegroup {
    zitem* items;
    int16_t fill_class;
    int16_t stroke_class;
    int16_t code;
    zstrokegroup* next;
};

// State of the scan in GSTROKE. Curves gather in one list until the section that governs them
// changes, and flush then closes them off with the code and classes in force. A depth of -1 means
// that no such section is open. An object must not be copied, because tail points into the object
// itself while the list is empty.
struct zgroupscan {
    zstrokegroup* head = nullptr;
    zstrokegroup** tail = &head;
    zitem* gathered = nullptr;
    zitem* gathered_tail = nullptr;
    int open_depth = -1;    // depth of the section that opened the group
    int fill_depth = -1;    // depth of the nested fill section
    int16_t code = 0;
    int16_t fill_class = 0;
    int16_t stroke_class = 0;

    void flush()
    {
        // Nothing gathered makes no group, so flushing at every border is harmless. The code and
        // classes stay as they are for the curves that follow.
        if (!gathered)
            return;
        auto* g = new zstrokegroup{gathered, fill_class, stroke_class, code, nullptr};
        gathered = gathered_tail = nullptr;
        *tail = g;
        tail = &g->next;
    }
    void free_all()
    {
        // Frees curves still being gathered as well as finished groups. Groups already turned into
        // sections have a null item list by then. No flush may follow, since tail is not set back
        // to head.
        itemlist_free(&gathered);
        while (head) {
            zstrokegroup* g = head;
            head = g->next;
            itemlist_free(&g->items);
            delete g;
        }
    }
};

}  // namespace

// The scan sorts picked curves into coloured groups and loose curves; the loose ones are then
// joined into chains. Each group and each chain with items becomes a section S1, S2 and so on
// under one new ST section. All entries are counted before ST is made, so the numbering can be
// settled first.
void gstroke_cmd()
{
    if (!opt_given(K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // Without CMYK the new sections get class 0, and without STROKE the kind is 1.
    int16_t c = opt_given(K_CMYK) ? colour_class(colour_from_cmyk_option(doc)) : 0;
    int16_t k = opt_given(K_STROKE) ? opt_get_int(K_STROKE) : 1;
    // A unit of zero or less counts as 1, so lengths are neither wiped out nor turned negative.
    float f = doc->unit > 0 ? doc->unit : 1.0f;
    float w = opt_given(K_SWIDTH) ? opt_get_length(K_SWIDTH, f) : STROKE_WIDTH_DEFAULT;
    if (!msgcode_ok())
        return;

    zgroupscan g;
    zitem* loose = nullptr;
    zitem** loose_tail = &loose;
    int depth = 0;
    zscandata* s = refs_scan_start(view);
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION) {
            const zsectitem* si = item_as_section(it);
            // A placed design counts as class 0 and code 0 and so opens no group.
            int cls = si->include ? 0 : si->sclass;
            int code = si->include ? 0 : si->stroke;
            depth++;
            if (cls == CLASS_SKIPPED) {
                scan_skip_section(s);
            } else if (graphic_class(cls) && code > 0) {
                // The outermost coloured section with a code opens the group. Class 1005 with code
                // 12 gives fill class 1005; with code 2 the fill class stays 0, as nothing is
                // filled.
                if (g.open_depth < 0) {
                    g.open_depth = depth;
                    g.code = static_cast<int16_t>(code);
                    g.fill_class = code >= CODE_FILL ? static_cast<int16_t>(cls) : 0;
                    g.stroke_class = code % 10 > 0 ? static_cast<int16_t>(cls) : 0;
                } else if (code >= CODE_FILL && g.code >= CODE_FILL && g.fill_depth < 0) {
                    // A fill part inside a filled section starts a group of its own: curves met
                    // before it leave under the outer colour, those inside it under the colour of
                    // the part. Filled sections deeper still do not split the group again.
                    g.flush();
                    g.fill_depth = depth;
                    g.fill_class = static_cast<int16_t>(cls);
                }
            }
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL) {
            // The comparison comes before depth is lowered, because depth still names the section
            // now closing. The fill part lies inside the section that opened the group, so it
            // closes first.
            if (depth == g.fill_depth) {
                g.flush();
                g.fill_depth = -1;
                g.fill_class = 0;
            } else if (depth == g.open_depth) {
                g.flush();
                g.open_depth = -1;
                g.code = g.fill_class = g.stroke_class = 0;
            }
            depth--;
            item_free(&it);
            continue;
        }
        if (!is_curve(it)) {
            item_free(&it);
            continue;
        }
        // The link is cut because the item becomes the tail of one of two lists.
        it->link = nullptr;
        if (g.open_depth >= 0) {
            itemlist_append_tail(it, &g.gathered, &g.gathered_tail);
        } else {
            *loose_tail = it;
            loose_tail = &it->link;
        }
        // The list owns the item now; the pointer is cleared so that the next scan step does not
        // start from it.
        it = nullptr;
    }
    if (s)
        scan_end(&s);
    filter_reset(&seldata_global);
    // Closes off curves of a section that was still open when the scan ended. After this they are
    // either in a group or in the loose list.
    g.flush();
    if (!msgcode_ok()) {
        g.free_all();
        itemlist_free(&loose);
        return;
    }
    // Only loose curves are retyped; curves from coloured groups keep the types they had.
    graphic_line_types(loose);
    zloop* chains = nullptr;
    int16_t nchains = 0;
    if (loose) {
        // The loose list is freed right after the call, so the chains must hold items of their
        // own.
        zchainloopsargs a{false, false, true, loose, &chains};
        nchains = looplist_from_chain(a);
        itemlist_free(&loose);
    }
    int ngroups = 0;
    for (zstrokegroup* p = g.head; p; p = p->next)
        ngroups++;
    // Chains without items are left out here and in the loop that builds the sections. The two
    // tests must agree, or the step would be chosen for the wrong number of entries.
    int entries = ngroups;
    for (zloop* lp = chains; lp; lp = lp->next)
        if (lp->items)
            entries++;
    (void)nchains;
    if (entries == 0) {
        looplist_free(&chains);
        g.free_all();
        msgcode_set("WILNON");
        return;
    }
    int16_t step = 0;
    // The step is chosen before ST is made, so when the entries do not fit, the command ends
    // without an empty ST section.
    line_step_choose(LINE_STEP, 29900, entries, view_line_step(), &step);
    zitemtree* st = msgcode_ok() ? labelled_section_new(view, "ST") : nullptr;
    if (!st) {
        looplist_free(&chains);
        g.free_all();
        return;
    }
    int number = 1;
    int line = LINE_STEP;
    char name[16];
    auto next_name = [&]() {
        // The name is padded to ten characters, the same width as the "P1" name used below.
        std::snprintf(name, sizeof name, "S%-9d", number++);
    };
    for (zstrokegroup* p = g.head; p && msgcode_ok(); p = p->next) {
        next_name();
        zitem* items = p->items;
        // Cleared because section_from_chain consumes the items even when it fails; otherwise
        // free_all would free them a second time.
        p->items = nullptr;
        // The kind comes from the option and the fill from the group: with k = 2 a group of code
        // 12 gets 12, and a group of code 3 gets 2.
        int16_t code = static_cast<int16_t>(p->code < CODE_FILL ? k : k + CODE_FILL);
        zitemtree* node = section_from_chain(doc, st, name, line, items);
        if (!node)
            break;
        // A section both filled and stroked keeps its colours on two levels: the outer one carries
        // the stroke, and the inner P1 with code 20 carries the group's fill class. With k = 0 a
        // filled group has code 10 and is not wrapped.
        if (code > CODE_FILL) {
            zitemtree* inner = nullptr;
            section_wrap_content(node, "P1        ", &inner);
            inner->header->stroke = CODE_WRAP;
            inner->header->sclass = p->fill_class;
            itemtree_update_up(inner);
        }
        node->header->sclass = c;
        node->header->stroke = code;
        node->header->stroke_width = w;
        line += step;
    }
    for (zloop* lp = chains; lp && msgcode_ok(); lp = lp->next) {
        if (!lp->items)
            continue;
        next_name();
        zitem* items = lp->items;
        lp->items = nullptr;
        // The loop gives up its tree as well as its item list, so that looplist_free does not meet
        // items that now belong to the new section.
        itemtree_free_nodes(&lp->tree);
        zitemtree* node = section_from_chain(doc, st, name, line, items);
        if (!node)
            break;
        node->header->sclass = c;
        node->header->stroke = k;
        node->header->stroke_width = w;
        line += step;
    }
    looplist_free(&chains);
    g.free_all();
    // Also reached when one of the loops above broke off, so the sections made up to then are
    // noted.
    change_note_new_node_host(doc, st);
}

// ---- STROKE

namespace {

// The has_ flags tell an option that was not given from one given as 0.
struct zstrokeopts {
    bool query = false;       // VARiable: report the first stroked section
    bool has_stroke = false;
    int16_t stroke = 0;
    bool has_class = false;
    int16_t cls = 0;
    bool has_width = false;
    float width = 0;
};

// The first sub-section entry of a section, or null.
zitemtree* first_subsection(zitemtree* node, int depth_limit)
{
    if (!node || depth_limit < 0)
        return nullptr;
    // A node with a header is itself the answer and is not searched further. Called on a section
    // node, this therefore returns that same section; to look inside, pass its branches.
    if (node->header)
        return node;
    if (node->kind == TREE_LEAF)
        return nullptr;
    // The left branch goes first, so the leftmost sub-section wins.
    zitemtree* a = first_subsection(node->left, depth_limit - 1);
    return a ? a : first_subsection(node->right, depth_limit - 1);
}

// The fill part of a stroked section: the first sub-section with a code of
// 10 or more among its first two entries, looking only through sections of
// a lower code.
zitemtree* fill_part_find(zitemtree* section, int depth)
{
    if (!section || depth > 50)
        return nullptr;
    int16_t l1 = line_find_from(section, LINE_FIRST);
    int16_t l2 = l1 < LINE_NONE_AFTER ? line_next(section, l1) : LINE_NONE_AFTER;
    for (int16_t l : {l1, l2}) {
        // When the first line is already past the end there is no second one either, so the loop
        // can stop.
        if (l >= LINE_NONE_AFTER)
            break;
        zitemtree* n = section_find_line(section, l);
        // Plain items have no header, and placed designs are not searched for a fill part.
        if (!n || !n->header || n->header->placement)
            continue;
        if (n->header->stroke >= CODE_FILL)
            return n;
        // The first entry is searched to its full depth before the second is looked at. A first
        // entry of code 2 holding a part of code 20 gives that part.
        zitemtree* deeper = fill_part_find(n, depth + 1);
        if (deeper)
            return deeper;
    }
    return nullptr;
}

// After a section's code became 10 or more it needs a fill part: an existing
// one takes the last colour seen when it has none; otherwise the content is
// wrapped into "P1" with code 20 and the section's class.
void fill_part_ensure(zitemtree* section, int last_colour)
{
    zitemtree* part = fill_part_find(section, 0);
    if (part) {
        // Only class 1000, graphic without a colour, is filled in; a part with its own colour
        // keeps it. With a last colour of 7 the part becomes 1007.
        if (part->header->sclass == CLASS_GRAPHIC)
            part->header->sclass = colour_class(last_colour);
        return;
    }
    zitemtree* inner = nullptr;
    section_wrap_content(section, "P1        ", &inner);
    inner->header->stroke = CODE_WRAP;
    // The part takes the class the section has at this moment, so call this before the section
    // gets a new class if the fill is to keep the old colour.
    inner->header->sclass = section->header->sclass;
    itemtree_update_up(inner);
}

// 10 and -10 switch the fill and keep the kind: 2 with 10 gives 12, and 12 with -10 gives 2. Other
// values replace the units digit and ignore the sign: 12 with 3 or -3 gives 13, and 22 with 1
// gives 21.
int16_t stroke_code_changed(int16_t s, int16_t v)
{
    int kind = s % 10;
    if (v == CODE_FILL)
        return static_cast<int16_t>(kind + CODE_FILL);
    if (v == -CODE_FILL)
        return static_cast<int16_t>(kind);
    int units = std::abs(v) % 10;
    return static_cast<int16_t>(s - kind + units);
}

// What a reporting pass found: colour, stroke kind and width.
struct zstrokefound {
    bool found = false;
    int colour = 0;
    int kind = 0;
    float width = 0;
};

// One pass of the stroke scan over the section; true when it changed (or,
// reporting, found) a section. saw_filled is set when a filled-only section
// opened a range.
bool stroke_pass(const zitemref* ref, const zstrokeopts& o, int start, bool fill_on, bool* saw_filled,
                 zstrokefound* found)
{
    zscandata* s = nullptr;
    proc_scan_setup(ref, &seldata_global, nullptr, 1, identity, nullptr, 2, &s);
    // marker is the depth of the section that opened the current range, 0 while none is open.
    // Starting at 1 keeps a range open for the whole pass, so graphic sections are changed
    // whatever their code.
    int marker = start;
    int last_colour = 0;
    float range_width = 0;
    bool changed = false;
    zsectstep st;
    while (section_step(&s, &st)) {
        if (st.closed) {
            if (st.depth + 1 == marker && marker != start)
                marker = start;
            continue;
        }
        const int depth = st.depth;
        zitemtree* node = st.node;
        const int cls = st.cls;
        const int16_t code = st.code;
        // Unlike graphic_class this lets class 1000 through, so uncoloured graphic sections can be
        // given a stroke as well.
        if (cls < CLASS_GRAPHIC || cls > 1999 || !node)
            continue;
        // An uncoloured section leaves the last colour alone: after 1007 and then 1000 it is still
        // 7.
        if (cls % 1000 > 0)
            last_colour = cls % 1000;
        if (marker == 0) {
            if (code % 10 >= 1) {
                marker = depth;
            } else if (o.has_stroke && o.stroke < 0 && code >= 10 && code < 20) {
                // A negative STROKE value also reaches sections that are filled but have no
                // stroke, so that -10 can turn code 10 into 0.
                marker = depth;
            } else if (fill_on && code >= 1 && code <= 19) {
                // Of the codes 1 to 19 only 10 gets this far, because the others have a units
                // digit and opened the range above.
                marker = depth;
                *saw_filled = true;
            }
            if (marker != 0)
                range_width = node->header->stroke_width;
        }
        if (marker == 0) {
            // Outside a range a section that is only filled is passed over with its content; other
            // sections are entered to look for a stroke further in.
            if (code == CODE_FILL)
                scan_skip_section(s);
            continue;
        }
        if (o.query) {
            // The colour is the last one seen on the way in, and the width is that of the section
            // that opened the range, which may lie further out than this one.
            if (code % 10 > 0) {
                *found = zstrokefound{true, last_colour, code % 10, range_width};
                changed = true;
                break;
            }
            continue;
        }
        // The stroke code is changed before the class because fill_part_ensure copies the
        // section's class into a new fill part. The fill so keeps the old colour while the stroke
        // takes the new one.
        if (o.has_stroke) {
            node->header->stroke = stroke_code_changed(code, o.stroke);
            if (node->header->stroke >= CODE_FILL)
                fill_part_ensure(node, last_colour);
        }
        if (o.has_class)
            node->header->sclass = o.cls;
        if (o.has_width)
            node->header->stroke_width = o.width;
        changed = true;
        // The content is skipped so that nested sections, among them a fill part just made, do not
        // take the new stroke too.
        scan_skip_section(s);
    }
    // A reporting pass leaves the loop with the scan still running, so it has to be ended here.
    if (s)
        scan_end(&s);
    return changed;
}

}  // namespace

void stroke_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc)
        return;
    zstrokeopts o;
    o.query = opt_given(K_VARIABLE);
    float f = doc->unit > 0 ? doc->unit : 1.0f;
    if (opt_given(K_STROKE)) {
        o.has_stroke = true;
        o.stroke = opt_get_signed_int(K_STROKE, 1.0f);
    }
    if (opt_given(K_CLASS)) {
        o.has_class = true;
        // CLASS may be given as a colour or as a full class: 5 and 1005 both give 1005.
        o.cls = colour_class(opt_get_int(K_CLASS));
    }
    if (opt_given(K_SWIDTH)) {
        o.has_width = true;
        o.width = opt_get_length(K_SWIDTH, f);
    }
    zitemref ref{};
    if (msgcode_ok())
        opt_get_section(true, &ref);
    if (!msgcode_ok() || !ref.section) {
        filter_reset(&seldata_global);
        return;
    }
    bool fill_on = opt_given(K_FILL);
    bool saw_filled = false;
    zstrokefound found;
    bool changed = stroke_pass(&ref, o, 0, fill_on, &saw_filled, &found);
    // Reporting changes no section. Width is divided by the unit, the reverse of how SWIDTH is
    // read, and when no stroked section was found the values are all zero.
    if (o.query) {
        filter_reset(&seldata_global);
        const float values[3] = {static_cast<float>(found.colour), static_cast<float>(found.kind), found.width / f};
        // Names start at index 1. With fewer than three names only the leading values are stored,
        // in the order colour, kind, width.
        for (int i = 0; i < 3 && i < zstate->stmt_name_count && msgcode_ok(); i++)
            var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(i + 1)], true, values[i]);
        return;
    }
    // When the first pass met no section that could open a range, a second one runs with the range
    // open from the start. A section of class 1007 and code 0, passed over at first, takes its
    // stroke this way.
    if (!changed && msgcode_ok()) {
        bool dummy = false;
        changed = stroke_pass(&ref, o, saw_filled ? 0 : 1, saw_filled, &dummy, &found);
    }
    filter_reset(&seldata_global);
    if (changed && msgcode_ok()) {
        change_note_new_node_host(doc, ref.section);
        change_flag_set(doc);
    }
}

// ---- CHFILL and CHSTROKE

namespace {

zitemtree* first_child_section(zitemtree* section)
{
    // The search starts from the two branches because first_subsection would return the section
    // itself, which has a header. The limit of 64 bounds the tree levels searched.
    return first_subsection(section->left, 64) ? first_subsection(section->left, 64)
                                                : first_subsection(section->right, 64);
}

}  // namespace

void chfill_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    // With CMYK the fill of the picked sections is recoloured, without it the fill is removed. The
    // choice rests on the option, not on c.
    int16_t c = cmyk_class(doc);
    bool colour = opt_given(K_CMYK);
    if (!msgcode_ok())
        return;
    zscandata* s = refs_scan_start(view);
    bool changed = false;
    zsectstep st;
    while (section_step(&s, &st)) {
        if (st.closed)
            continue;
        zitemtree* node = st.node;
        const int cls = st.cls;
        const int16_t code = st.code;
        if (!node || !graphic_class(cls) || code < CODE_FILL)
            continue;
        // Code 10 carries the fill on the section itself; above 10 the fill sits on the first
        // sub-section, and the outer section holds the stroke.
        zitemtree* part = code > CODE_FILL ? first_child_section(node) : nullptr;
        if (code == CODE_FILL) {
            if (colour) {
                node->header->sclass = c;
            } else {
                node->header->sclass = CLASS_GRAPHIC;
                node->header->stroke = 0;
            }
        } else if (part) {
            if (colour) {
                part->header->sclass = c;
            } else {
                // Removing the fill moves the stroke inward: with an outer section of class 1005
                // and code 12, the part becomes class 1005, code 2 with the outer width, and the
                // outer section is left with class and code 0. The copies must come before the
                // outer header is cleared.
                part->header->sclass = node->header->sclass;
                part->header->stroke = static_cast<int16_t>(code - CODE_FILL);
                part->header->stroke_width = node->header->stroke_width;
                node->header->sclass = 0;
                node->header->stroke = 0;
            }
        } else {
            // A code above 10 without any sub-section has no fill part to change, and the walk
            // goes on.
            continue;
        }
        changed = true;
        // Without the skip, a recoloured part of code 20 would be met next and taken for a filled
        // section of its own.
        scan_skip_section(s);
    }
    if (s)
        scan_end(&s);
    filter_reset(&seldata_global);
    if (changed && msgcode_ok())
        change_note_new_itemref(doc);
}

void chstroke_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    int16_t c = cmyk_class(doc);
    bool colour = opt_given(K_CMYK);
    bool has_k = opt_given(K_STROKE);
    int16_t k = has_k ? opt_get_int(K_STROKE) : 0;
    bool has_w = opt_given(K_SWIDTH);
    float f = doc->unit > 0 ? doc->unit : 1.0f;
    float w = has_w ? opt_get_length(K_SWIDTH, f) : 0.0f;
    if (!msgcode_ok())
        return;
    // With none of the three options the command removes strokes instead of changing them.
    bool removal = !colour && !has_k && !has_w;
    zscandata* s = refs_scan_start(view);
    int range = -1;          // depth of the changed section
    int16_t outer_code = 0;  // its code before the change
    bool changed = false;
    zsectstep st;
    while (section_step(&s, &st)) {
        // Nested sections are handled while the range is open, so the closing must match the depth
        // that opened it.
        if (st.closed) {
            if (st.depth + 1 == range)
                range = -1;
            continue;
        }
        const int depth = st.depth;
        zitemtree* node = st.node;
        const int cls = st.cls;
        const int16_t code = st.code;
        if (!node || !graphic_class(cls) || code <= 0)
            continue;
        zsection_header* h = node->header;
        if (range < 0) {
            // Codes 10 and 20 have no stroke kind, so such a section opens no range, but the
            // sections inside it are still visited.
            if (code % 10 == 0)
                continue;
            range = depth;
            // The old code is kept because the header is about to be overwritten, and nested
            // sections are treated by what the outer one was.
            outer_code = code;
            if (colour)
                h->sclass = c;
            // The fill is kept while the kind changes: with k = 3, code 12 becomes 13 and code 2
            // becomes 3.
            if (has_k)
                h->stroke = static_cast<int16_t>(code > CODE_FILL ? k + CODE_FILL : k);
            if (has_w)
                h->stroke_width = w;
            if (removal) {
                h->stroke = 0;
                // A filled section gives up its class because its colour lives on in the fill
                // part; a section with a stroke alone stays graphic but uncoloured.
                h->sclass = code > CODE_FILL ? 0 : CLASS_GRAPHIC;
            }
            changed = true;
            continue;
        }
        if (removal) {
            // Once the outer stroke is gone, the nested part has to stand as a fill by itself:
            // class 1005 with code 20 becomes code 10 and keeps its colour. Under a section that
            // was not filled, nested ones lose both colour and code.
            if (outer_code > CODE_FILL) {
                h->stroke = CODE_FILL;
            } else {
                h->sclass = CLASS_GRAPHIC;
                h->stroke = 0;
            }
            h->stroke_width = 0;
        } else if (code >= CODE_FILL && outer_code < CODE_FILL && colour) {
            // A filled section nested in one that has only a stroke takes the new colour along.
            // Where the outer section was filled itself, the part keeps its own colour.
            h->sclass = c;
        }
    }
    if (s)
        scan_end(&s);
    filter_reset(&seldata_global);
    if (changed && msgcode_ok())
        change_note_new_itemref(doc);
}

// ---- SENDBACK

namespace {

// Renumbers every entry directly in the section by delta (all of them first
// taken out, highest line first, then put back).
void section_entries_shift(zitemtree* section, int delta)
{
    // All entries come out before any goes back, since otherwise an entry moved from 100 to 200
    // would meet the one still at 200. Taking the highest first leaves the lowest at the head of
    // the private list, so they go back in rising order.
    zitemtree* taken = nullptr;
    for (int16_t l = line_last(section); l > 0; l = line_last(section)) {
        zitemtree* n = section_take_line(section, l);
        if (!n)
            break;
        n->parent = taken;   // a private link while out of the tree
        taken = n;
    }
    while (taken) {
        zitemtree* n = taken;
        taken = n->parent;
        n->parent = nullptr;
        int16_t line = static_cast<int16_t>(n->first + delta);
        n->first = n->last = line;
        // The line is kept both in the node and in its item, so the two are changed together.
        if (n->item)
            n->item->line = line;
        if (n->header)
            n->header->parent = section;
        itemtree_insert(n, section);
    }
}

// The line must be free; the caller shifts the section first to make room.
void entry_put_at(zitemtree* section, zitemtree* n, int16_t line)
{
    n->first = n->last = line;
    if (n->item)
        n->item->line = line;
    if (n->header)
        n->header->parent = section;
    itemtree_insert(n, section);
}

}  // namespace

void sendback_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    int next = 0;
    zrefset* set = opt_get_item_refs(KW_NONE, 0, &view->cur, &next);
    if (!msgcode_ok() || !set) {
        itemref_set_free(&set);
        if (msgcode_ok())
            msgcode_set("UIDMIS");
        return;
    }
    zitemtree* sec = set->ref.section;
    // Only the lower line of the first range in the first set is moved; further references are not
    // used.
    int16_t line = set->ranges ? set->ranges->first : 0;
    zitemref pref{};
    // The reference is copied because the set is freed before the change notes need it.
    itemref_copy(&set->ref, &pref);
    itemref_set_free(&set);
    if (!sec || !section_find_line(sec, line) || !sec->header || !sec->header->parent) {
        msgcode_set("UILNEX");
        return;
    }
    zitemtree* parent = sec->header->parent;
    int16_t b = line_last(parent);
    // Every carried entry needs a place: the first artwork section that is
    // not full takes it, and none may be pushed past the last line.
    bool carried = true;
    // A trial run of the move below, made before anything is changed, so that a lack of room
    // leaves the document as it was.
    for (int16_t l = line_find_from(parent, SENDBACK_FIRST); carried && l < LINE_NONE_AFTER; l = line_next(parent, l)) {
        zitemtree* x = section_find_line(parent, l);
        if (!x || !x->header)
            continue;
        int16_t last = line_last(x);
        // A last entry at 29500 or beyond moves on to the next section, so the highest one that
        // stays is the entry before it. That one has to fit after moving 100 lines down.
        int16_t keep = last >= SENDBACK_FULL ? line_prev(x, last) : last;
        if (keep > 0 && keep + LINE_STEP > LINE_LAST) {
            msgcode_set("UILSPA");
            return;
        }
        carried = last >= SENDBACK_FULL;
    }
    // Still set when each artwork section is full, and also when there is none to take the entry.
    if (carried) {
        msgcode_set("UILSPA");
        return;
    }
    // The entry leaves S. When S lies among P's entries below 150.00 the
    // note of P's lines from 150.00 on does not hold it, and S's own line is
    // noted too: without it UNDO put the moved entry back nowhere and the
    // line was lost from S.
    const zitemref sref = pref;
    const bool s_apart = sec->first < SENDBACK_FIRST;
    if (s_apart)
        change_note_old_range_ref(&sref, line, line);
    pref.section = parent;
    // The old state is noted before the entry is taken out, and the new state over the same range
    // after the last insertion.
    change_note_old_range_ref(&pref, SENDBACK_FIRST, b);
    zitemtree* entry = section_take_line(sec, line);
    itemtree_update_up(sec);
    for (int16_t l = line_find_from(parent, SENDBACK_FIRST); entry && l < LINE_NONE_AFTER; l = line_next(parent, l)) {
        zitemtree* x = section_find_line(parent, l);
        if (!x || !x->header)
            continue;
        int16_t last = line_last(x);
        zitemtree* out = last >= SENDBACK_FULL ? section_take_line(x, last) : nullptr;
        section_entries_shift(x, LINE_STEP);
        entry_put_at(x, entry, LINE_STEP);
        entry = out;
    }
    change_note_new_range_ref(&pref, SENDBACK_FIRST, b);
    if (s_apart)
        change_note_new_range_ref(&sref, line, line);
    change_flag_set(doc);
}


// ---- FILLPANEL

void fillpanel_cmd()
{
    // The positional option has to give two values, the coordinates of a point inside the panel to
    // fill.
    if (!opt_given(KW_NONE) || opt_value_count(KW_NONE) < 2) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    float f = doc->unit > 0 ? doc->unit : 1.0f;
    int first = opt_first_value(KW_NONE);
    // Coordinates are scaled to internal lengths by the unit: with a unit of 2, the point 3, 4 is
    // looked up at 6, 8.
    zcoord_tag p{optval(first) * f, optval(first + 1) * f};
    int n = opt_given(K_CMYK) ? colour_from_cmyk_option(doc) : 0;
    if (!msgcode_ok())
        return;
    zloop* loops = nullptr;
    int16_t count = 0;
    if (!panel_at_point(doc, p, &loops, &count)) {
        looplist_free(&loops);
        return;
    }
    // From here on the loops are handled as in GFILL, with code 10 and the colour class, but under
    // a section labelled FP.
    looplist_plain_lines(loops);
    zitemtree* target = labelled_section_new(view, "FP");
    if (!target) {
        looplist_free(&loops);
        return;
    }
    looplist_regroup_classify(target, CODE_FILL, colour_class(n), &loops, count);
    looplist_free(&loops);
    change_note_new_node_host(doc, target);
    change_flag_set(doc);
}
