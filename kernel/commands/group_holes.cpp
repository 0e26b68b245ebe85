// Building a group into closed outlines with holes (HOLEs, REGROUP of a built
// group) and opening a built group into plain pieces (UNGROUP). A piece is a
// loop record with a side record for its class, number and section; the
// loop routines keep the records (they reorder, never copy them).

#include "kernel/commands/group_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/draw/point_marks.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Given to every curve copied by plain_curve and to the lines that close a gap, so a built outline
// has one rule type throughout.
constexpr int16_t TYPE_PLAIN = 14;
// Lines of this type are no part of an outline: they are left out both when a group is built and
// when it is opened.
constexpr int16_t TYPE_BRIDGE_LINE = 99;
// A straight line shorter than this has two ends that count as the same point, so by itself it
// would pass for a closed outline.
constexpr float SHORT_LINE = 0.005f;
constexpr float CLOSE_SHARE = 0.15f;    // of the larger side of a piece's box
// The cap takes over for large pieces: a side of 40 allows a gap below 6, while a side of 100
// would allow 15 and is held to 10.
constexpr float CLOSE_MAX = 10.0f;
// Added to the last digit of the group's stroke, so 1 becomes 11. A stroke of 10 or more therefore
// marks a built group, and the remainder by 10 gives the digit back.
constexpr int STROKE_BUILT = 10;
constexpr int STROKE_OUTLINE = 20;
// Piece numbers are multiples of this and are divided by it again for the P suffix: piece 3000
// gets suffix 3.
constexpr int PIECE_NUMBER_STEP = 1000;
constexpr float GRID_CELL = 0.01f;       // twice the point tolerance

// What the builder must know of a piece but the loop record has no place for. The map finds it by
// the record's address, so it holds only while the record itself stays in use and is not replaced
// by a copy.
struct zpieceinfo {
    int cls;
    int number;
};

using zpiecemap = std::unordered_map<const zloop*, zpieceinfo>;

zitem* chain_last(zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

// Appends at the tail the caller keeps (found by walking when it is null).
void chain_append(zitem** head, zitem* item, zitem** tail = nullptr)
{
    // The item's own link is cut first, so an item taken from another chain does not bring its
    // followers along. A tail passed in must be null or the true last item; items behind it would
    // be lost.
    item->link = nullptr;
    zitem* last = tail && *tail ? *tail : chain_last(*head);
    if (last)
        last->link = item;
    else
        *head = item;
    if (tail)
        *tail = item;
}

// Takes the start of the first item and the end of the last. The chain must not be empty, and the
// result means something only when its items already follow each other.
void ends_of(const zitem* chain, zcoord_tag* start, zcoord_tag* end)
{
    zcoord_tag a{}, b{};
    item_end_points(chain, start, &a);
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    item_end_points(last, &b, end);
}

// Compares only the two outer ends, so a gap between items inside the chain goes unseen. An empty
// chain counts as open.
bool chain_closed(const zitem* chain)
{
    if (!chain)
        return false;
    zcoord_tag s{}, e{};
    ends_of(chain, &s, &e);
    return point_same(&s, &e);
}

// A piece record not yet in a list.
zloop* piece_new(zpiecemap& info, const char* name10, int cls, int stroke)
{
    zloop* p = nullptr;
    loop_new(&p);
    // Exactly SECTION_NAME_LEN characters are copied, so the caller must pass a full field padded
    // with blanks. The number stays 0 until pieces_chains_follow has numbered the list.
    std::memcpy(p->name, name10, SECTION_NAME_LEN);
    p->stroke = static_cast<int16_t>(stroke);
    info[p] = {cls, 0};
    return p;
}

zloop* piece_open(zloop** list, zpiecemap& info, const char* name10, int cls, int stroke)
{
    return looplist_append(piece_new(info, name10, cls, stroke), list);
}

// Lines, arcs and beziers made plain for outlines; null for what is dropped.
zitem* plain_curve(const zitem* it)
{
    if (it->kind != TLINE && it->kind != TBEZIER)
        return nullptr;
    if (it->type == TYPE_BRIDGE_LINE)
        return nullptr;
    // A negative radius marks a straight line, so short arcs pass this test and are kept.
    if (it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f && item_as_line(it)->seg.length < SHORT_LINE)
        return nullptr;
    // The work goes on with a copy; the item in the section stays as it is, and the copy belongs
    // to the chain it is put in.
    zitem* c = item_copy(it);
    c->type = TYPE_PLAIN;
    c->pointage = 0;
    if (c->kind == TLINE)
        item_bridge_pattern_set(nullptr, c);
    return c;
}

// The curves of a section and of every sub-section below it.
void curves_below(zitemtree* section, zitem** chain, zitem** tail)
{
    // Walks depth first in the order of the entries, so a sub-section's curves stand in the chain
    // where the sub-section stood. Placed designs are passed over.
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (e->header) {
            if (e->kind != TREE_PLACED)
                curves_below(e, chain, tail);
        } else if (e->item) {
            if (zitem* c = plain_curve(e->item))
                chain_append(chain, c, tail);
        }
    }
}

void curves_below(zitemtree* section, zitem** chain)
{
    // The tail is found once and then carried through the recursion, so a long chain is not walked
    // again for each curve.
    zitem* tail = chain_last(*chain);
    curves_below(section, chain, &tail);
}

// Splits each piece's items into chains that follow each other end to start
// (items met end first are reversed); extra chains become pieces of their own.
void pieces_chains_follow(zloop** list, zpiecemap& info)
{
    // The pieces are listed before the loop because it appends new ones to the same list. Those
    // hold a single finished chain and need no pass of their own.
    std::vector<zloop*> pieces;
    zloop** list_end = list;
    for (zloop* p = *list; p; p = p->next) {
        pieces.push_back(p);
        list_end = &p->next;
    }
    for (zloop* p : pieces) {
        std::vector<zitem*> pool;
        for (zitem* it = p->items; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            pool.push_back(it);
            it = next;
        }
        p->items = nullptr;
        std::vector<zitem*> chains;
        std::vector<bool> used(pool.size(), false);
        // Both ends of every item in a grid of cells twice the tolerance, so
        // that the next item is found among the neighbours of a point.
        std::unordered_map<int64_t, std::vector<size_t>> grid;
        // floor keeps the cells equally wide on both sides of zero: -0.004 falls in cell -1 and
        // 0.004 in cell 0, where a plain cast would put both in 0.
        auto cell = [](float v) { return static_cast<int64_t>(std::floor(v / GRID_CELL)); };
        // Two cells may share a key. That costs only extra candidates, since next_at compares the
        // points themselves.
        auto key = [](int64_t cx, int64_t cy) { return cx * 73856093LL ^ cy * 19349663LL; };
        for (size_t k = 0; k < pool.size(); ++k) {
            zcoord_tag a{}, b{};
            item_end_points(pool[k], &a, &b);
            grid[key(cell(a.x), cell(a.y))].push_back(k);
            // An item whose ends share a cell is entered once, not twice.
            if (cell(b.x) != cell(a.x) || cell(b.y) != cell(a.y))
                grid[key(cell(b.x), cell(b.y))].push_back(k);
        }
        // Gives the lowest unused index that touches the point with either end, or the pool's size
        // when there is none. Taking the lowest makes the chains depend on the order of the items
        // and not on that of the grid.
        auto next_at = [&](const zcoord_tag& e) {
            size_t best = pool.size();
            // Points that match can lie on two sides of a cell border, as 0.0099 and 0.0101 do in
            // cells 0 and 1, so the neighbouring cells are searched too.
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy) {
                    auto found = grid.find(key(cell(e.x) + dx, cell(e.y) + dy));
                    if (found == grid.end())
                        continue;
                    for (size_t k : found->second) {
                        if (used[k] || k >= best)
                            continue;
                        zcoord_tag a{}, b{};
                        item_end_points(pool[k], &a, &b);
                        if (point_same(&a, &e) || point_same(&b, &e))
                            best = k;
                    }
                }
            return best;
        };
        for (size_t i = 0; i < pool.size(); ++i) {
            if (used[i])
                continue;
            used[i] = true;
            zitem* head = pool[i];
            zitem* tail = head;
            zcoord_tag hs{}, he{};
            item_end_points(head, &hs, &he);
            for (;;) {
                zcoord_tag s{}, e{};
                item_end_points(tail, &s, &e);
                // Stops as soon as the chain is back at its start, so that an item of another loop
                // touching the same point is not drawn in.
                if (tail != head && point_same(&e, &hs))
                    break;   // closed
                const size_t k = next_at(e);
                if (k >= pool.size())
                    break;
                zcoord_tag a{}, b{};
                item_end_points(pool[k], &a, &b);
                // The item was found by one of its ends. If that is not its start, it is turned
                // round: after a side ending at (100, 0), a side from (100, 100) to (100, 0) is
                // reversed and leads on upwards.
                if (!point_same(&a, &e))
                    item_reverse(pool[k]);
                used[k] = true;
                tail->link = pool[k];
                tail = pool[k];
            }
            chains.push_back(head);
        }
        const zpieceinfo base = info[p];
        // The first chain stays in the piece's own record. The others get new records with the
        // same name, class and stroke, which is why labels can repeat and are made unique later.
        for (size_t c = 0; c < chains.size(); ++c) {
            zloop* q = p;
            if (c > 0) {
                // Extra chains go to the end of the list, kept at hand.
                q = piece_new(info, p->name, base.cls, p->stroke);
                *list_end = q;
                list_end = &q->next;
            }
            q->items = chains[c];
        }
    }
    // Numbers follow the final list, with the extra chains after the original pieces. If the first
    // of two pieces has two chains, the pieces get 1000 and 2000 and the extra chain 3000.
    int n = 0;
    for (zloop* p = *list; p; p = p->next)
        info[p].number = ++n * PIECE_NUMBER_STEP;
}

void piece_remove(zloop** list, zloop* p, zpiecemap& info)
{
    // The side record goes before the loop is freed, since the address is its key. A caller that
    // passes the chain on must set items to null first, as the joins below do.
    info.erase(p);
    looplist_unlink(p, list);
    loop_free(&p);
}

// Joins open pieces end to start and closes what is left when the gap is
// small beside the piece; a gap too wide drops the piece and every later open
// one (the view's cursor goes to its end). "UKFEND" when no piece remains.
void pieces_join_close(zloop** list, zpiecemap& info)
{
    // Pieces without items go first, because the steps after this read the first item of every
    // chain.
    for (zloop* p = *list; p;) {
        zloop* next = p->next;
        if (!p->items)
            piece_remove(list, p, info);
        p = next;
    }
    // Every join removes a record and changes the ends of another, so the search begins again from
    // the head of the list until a full round finds nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (zloop* a = *list; a && !joined; a = a->next) {
            if (chain_closed(a->items))
                continue;
            for (zloop* b = *list; b && !joined; b = b->next) {
                if (a == b || chain_closed(b->items))
                    continue;
                zcoord_tag as{}, ae{}, bs{}, be{};
                ends_of(a->items, &as, &ae);
                ends_of(b->items, &bs, &be);
                // Only an end that meets a start is joined; nothing is reversed here. The piece
                // that comes first in the joined chain keeps its record, and with it its name,
                // class and number.
                if (point_same(&ae, &bs)) {
                    chain_last(a->items)->link = b->items;
                    b->items = nullptr;
                    piece_remove(list, b, info);
                    joined = true;
                } else if (point_same(&be, &as)) {
                    chain_last(b->items)->link = a->items;
                    a->items = nullptr;
                    piece_remove(list, a, info);
                    joined = true;
                }
            }
        }
    }
    bool dropping = false;
    for (zloop* p = *list; p;) {
        zloop* next = p->next;
        if (chain_closed(p->items)) {
            p = next;
            continue;
        }
        zcoord_tag s{}, e{};
        ends_of(p->items, &s, &e);
        // An open chain that touches a closed outline is dropped without moving the cursor or
        // affecting the pieces after it. Testing the starts of the outline's items is enough,
        // since in a closed chain each end is the start of the next item.
        bool on_closed = false;
        for (zloop* q = *list; q && !on_closed; q = q->next) {
            if (q == p || !chain_closed(q->items))
                continue;
            for (const zitem* it = q->items; it && !on_closed; it = it->link) {
                zcoord_tag a{}, b{};
                item_end_points(it, &a, &b);
                on_closed = point_same(&a, &s) || point_same(&a, &e);
            }
        }
        if (on_closed || dropping) {
            piece_remove(list, p, info);
            p = next;
            continue;
        }
        zsize_tag box{};
        itemlist_extent(p->items, &box);
        const float side = std::max(box.xmax - box.xmin, box.ymax - box.ymin);
        // A box of 100 by 50 gives min(15, 10) = 10, so a gap of 2 is closed; a box of 10 by 5
        // gives 1.5, and the same gap drops the piece.
        const float limit = std::min(side * CLOSE_SHARE, CLOSE_MAX);
        const float gap = std::hypot(s.x - e.x, s.y - e.y);
        if (gap < limit) {
            zitem* close = nullptr;
            item_new(&close, TLINE);
            close->type = TYPE_PLAIN;
            zgeomline_tag& g = item_as_line(close)->seg;
            // The new line runs from the end of the chain back to its start, so the direction is
            // kept all the way round. The radius of -1 makes it a straight line.
            g.start = e;
            g.end = s;
            g.radius = -1.0f;
            g.length = gap;
            chain_last(p->items)->link = close;
        } else {
            // Reached for one piece at most: once dropping is set, later open pieces are removed
            // further up, so the cursor stays at the first gap that was too wide.
            if (zview_tag* view = current_view_get())
                view->cur_point = e;
            dropping = true;
            piece_remove(list, p, info);
        }
        p = next;
    }
    // Outlines that did close are kept even when others were dropped; only an empty list is an
    // error.
    if (!*list)
        msgcode_set("UKFEND");
}

void name_with_suffix(char* name10, int number)
{
    label_set_p_suffix(number, name10);
}

bool label_blank(const char* name10)
{
    for (int i = 0; i < SECTION_NAME_LEN; ++i)
        if (name10[i] != ' ')
            return false;
    return true;
}

// The item opens a section in a stream of items. Whoever puts it there must add item_new_end after
// the content, or what follows would fall into this section.
zitem* section_item_named(const char* name10, int line, int cls, int stroke)
{
    zitem* top = item_new_section();
    zsectitem* s = item_as_section(top);
    std::memcpy(s->name, name10, SECTION_NAME_LEN);
    s->line = static_cast<int16_t>(line);
    s->sclass = static_cast<int16_t>(cls);
    s->stroke = static_cast<int16_t>(stroke);
    s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    return top;
}

// The chain's items numbered from 100 by the step.
zitem* numbered(zitem* chain)
{
    int count = 0;
    for (zitem* it = chain; it; it = it->link)
        ++count;
    // The widest step that still fits is taken, which leaves free lines between the items for
    // later inserts.
    const int step = count * 100 <= LINE_LAST ? 100 : count * 10 <= LINE_LAST ? 10 : 1;
    int line = 0;
    for (zitem* it = chain; it; it = it->link) {
        line += step;
        it->line = static_cast<int16_t>(line);
    }
    return chain;
}

}  // namespace

// Copies the content into piece records before the group is touched, so a refusal only has to free
// the copies. The message code must be clear on entry, since any code found after the gathering
// counts as a refusal.
void group_open_pieces(zdoc_tag* doc, zitemtree* group)
{
    const int group_class = group->header->sclass;
    // Brings the class into the range of closed groups: 1005 stays 1005, and 2005 gives 1005 too.
    const int default_class = group_class % 1000 + 1000;
    zloop* pieces = nullptr;
    zpiecemap info;
    zloop* own = nullptr;
    zitem* own_tail = nullptr;
    std::vector<zitemtree*> entries;
    section_entries(group, true, &entries);
    char p1[SECTION_NAME_LEN];
    std::memset(p1, ' ', SECTION_NAME_LEN);
    std::memcpy(p1, "P1", 2);
    for (zitemtree* e : entries) {
        if (e->header) {
            if (e->kind == TREE_PLACED) {
                msgcode_set("UILDAT");
                break;
            }
            // A sub-section keeps its class only above 1000. One of exactly 1000 takes the
            // group's, so in a group of 1005 it becomes 1005.
            const int cls = e->header->sclass > 1000 && e->header->sclass < 2000 ? e->header->sclass
                                                                                  : default_class;
            zloop* p = piece_open(&pieces, info, e->header->name, cls, 0);
            // Inside a sub-section, entries that are not curves are passed over without a message;
            // the same entries directly in the group refuse the command.
            curves_below(e, &p->items);
        } else if (e->item && (e->item->kind == TLINE || e->item->kind == TBEZIER)) {
            if (e->item->type == TYPE_BRIDGE_LINE)
                continue;
            if (!own)
                own = piece_open(&pieces, info, p1, default_class, 0);
            chain_append(&own->items, item_copy(e->item), &own_tail);
        } else {
            msgcode_set("UILDAT");
            break;
        }
    }
    if (!msgcode_ok()) {
        looplist_free(&pieces);
        return;
    }
    // The old state has to be noted before the tree is cleared, while the content is still there.
    group_note_old(doc, group);
    msgcode_clear();
    itemtree_clear(group);
    extent_init(&group->extent);
    group->noextent = 0;
    // The class of each piece before the cut, by its first item.
    std::map<const zitem*, int> class_of;
    // The split and join can set up pieces that info does not know, so the class is tied to the
    // items, which are looked up again by address afterwards. A chain that starts with an item not
    // listed here gets the default class.
    for (zloop* p = pieces; p; p = p->next)
        for (const zitem* it = p->items; it; it = it->link)
            class_of[it] = info[p].cls;
    int16_t count = 0;
    looplist_split_and_join(&pieces, &count);
    // Keeps the section lines within 16 bits: 299 pieces in steps of 100 reach 29900, and from 300
    // on the step is 10.
    const int step = count < 300 ? 100 : 10;
    zitem* stream = nullptr;
    zitem* tail = nullptr;
    int n = 0;
    for (zloop* p = pieces; p; p = p->next) {
        if (!p->items)
            continue;
        ++n;
        char name[SECTION_NAME_LEN];
        std::memset(name, ' ', SECTION_NAME_LEN);
        name_with_suffix(name, n);
        const auto found = class_of.find(p->items);
        const int cls = found != class_of.end() ? found->second : default_class;
        itemlist_join_tail(section_item_named(name, n * step, cls % 1000 + 1000, 0), &stream, &tail);
        zitem* chain = p->items;
        // The chain is taken off the record before it goes into the stream, so that freeing the
        // list afterwards does not free the items as well.
        p->items = nullptr;
        if (p->tree)
            itemtree_free_nodes(&p->tree);
        itemlist_join_tail(numbered(chain), &stream, &tail);
        itemlist_join_tail(item_new_end(), &stream, &tail);
    }
    looplist_free(&pieces);
    section_add_items(group, stream);
    // Set before the new state is noted, so that redoing the step also brings back the raised
    // class.
    group->header->sclass = static_cast<int16_t>(group_class + 1000);
    group_note_new(doc, group);
    msgcode_clear();
}

// Works in stages: gather the curves into pieces, make chains, close them, sort out holes, then
// write the sections back. The group's tree is cleared only once the outlines are closed and a
// line step for them is found.
void group_build_holes(zdoc_tag* doc, zitemtree* group, int cls)
{
    if (group->kind == TREE_PLACED) {
        // Its lines are the placed design's, which is not written here.
        msgcode_set("UISWRT");
        return;
    }
    zsection_header* gh = group->header;
    const int group_stroke = gh->stroke;
    const float width = gh->stroke_width;
    // Without a class (cls 0) this gives 1000, which the class of the first piece can still
    // replace below. With cls 5 it gives 1005.
    int b = gh->sclass > 999 ? cls % 1000 + 1000 : 1000;
    zloop* pieces = nullptr;
    zpiecemap info;
    zloop* own = nullptr;
    zitem* own_tail = nullptr;
    std::vector<std::pair<zloop*, zitemtree*>> from_sections;
    // Step 2 over the group's own content (sub-sections of other classes are
    // walked through).
    std::function<void(zitemtree*)> walk = [&](zitemtree* section) {
        std::vector<zitemtree*> entries;
        section_entries(section, true, &entries);
        for (zitemtree* e : entries) {
            if (!msgcode_ok())
                return;
            if (e->header) {
                if (e->kind == TREE_PLACED) {
                    msgcode_set("UISWRT");
                    return;
                }
                const int c = e->header->sclass;
                // A sub-section of class 1001 to 1999 becomes a piece of its own. One of any other
                // class, 1000 included, is walked through, and its loose curves join the common
                // piece.
                if (c > 1000 && c < 2000) {
                    zloop* p = piece_open(&pieces, info, e->header->name, cls >= 1 ? cls + 1000 : c,
                                          e->header->stroke);
                    // Its curves are read after the walk, because a built section is opened first
                    // and that changes its tree.
                    from_sections.push_back({p, e});
                } else {
                    walk(e);
                }
            } else if (e->item) {
                if (zitem* c = plain_curve(e->item)) {
                    // The common piece enters the list when the first loose curve is met. Its
                    // place matters, since the first piece of the list decides the group's stroke
                    // and class.
                    if (!own)
                        own = piece_open(&pieces, info, gh->name, cls >= 1 ? cls + 1000 : gh->sclass,
                                         group_stroke);
                    chain_append(&own->items, c, &own_tail);
                }
            }
        }
    };
    walk(group);
    if (!msgcode_ok()) {
        looplist_free(&pieces);
        return;
    }
    // Step 3: the curves of the pieces' own sections.
    for (auto& [p, node] : from_sections) {
        // A section that was built before is opened into plain pieces and its stroke goes back to
        // the plain digit, 12 to 2. If it cannot be opened, the code is cleared and its curves are
        // taken as they stand.
        if (node->header->stroke >= STROKE_BUILT) {
            group_open_pieces(doc, node);
            msgcode_clear();
            p->stroke = static_cast<int16_t>(p->stroke % 10);
        }
        curves_below(node, &p->items);
    }
    // The order matters: joining and closing compare the first and last ends of a chain, which
    // mean something only after the items follow each other.
    pieces_chains_follow(&pieces, info);
    pieces_join_close(&pieces, info);
    if (!msgcode_ok()) {
        looplist_free(&pieces);
        return;
    }
    // Step 7: stroke, width and class of the first piece.
    int stroke = pieces->stroke >= 1 ? pieces->stroke : group_stroke;
    // Read before the nesting, which may reorder the list and put another piece first.
    const int first_class = info[pieces].cls;
    if (b == 1000 && first_class > 1000 && first_class < 2000)
        b = first_class;
    int16_t count = 0;
    looplist_nest(false, &pieces, &count);
    // Outer outlines with the holes inside them, in the order of their numbers.
    std::vector<zloop*> outers, holes;
    // After the nesting, the direction tells the two apart: clockwise loops are holes, the others
    // outer outlines.
    for (zloop* p = pieces; p; p = p->next)
        (p->kind == LOOP_CW ? holes : outers).push_back(p);
    std::sort(outers.begin(), outers.end(),
              [&](const zloop* x, const zloop* y) { return info[x].number < info[y].number; });
    int16_t step = 0;
    // The outlines will stand at step, 2 * step and so on. The step is chosen while the group
    // still has its content, so that a lack of room can be refused without loss.
    line_step_choose(99, 30001, static_cast<int>(outers.size()), 0, &step);
    if (!msgcode_ok() || step <= 0) {
        looplist_free(&pieces);
        if (msgcode_ok())
            msgcode_set("UILSPA");
        return;
    }
    group_note_old(doc, group);
    msgcode_clear();
    itemtree_clear(group);
    extent_init(&group->extent);
    group->noextent = 0;
    std::unordered_set<std::string> used;
    auto unique_label = [&](const zloop* p, char* name10) {
        std::memcpy(name10, p->name, SECTION_NAME_LEN);
        // A blank or repeated label gets the suffix of its piece number. When one group's loose
        // lines gave three chains, the first written keeps the group's name and the others get
        // theirs from their numbers.
        bool taken = label_blank(name10) || used.count(std::string(name10, SECTION_NAME_LEN)) > 0;
        if (taken)
            name_with_suffix(name10, info.at(p).number / PIECE_NUMBER_STEP);
        used.emplace(name10, SECTION_NAME_LEN);
    };
    auto take_chain = [](zloop* p) {
        // The chain leaves the record before it goes into the stream; otherwise freeing the pieces
        // at the end would take its items too.
        zitem* chain = p->items;
        p->items = nullptr;
        if (p->tree)
            itemtree_free_nodes(&p->tree);
        return numbered(chain);
    };
    // Every hole is tried against every outline: the boxes are read from one
    // array and tested first as loop_inside_loop tests them, and each outline
    // is prepared once for the holes that pass.
    std::vector<zsize_tag> hole_boxes(holes.size());
    for (size_t i = 0; i < holes.size(); ++i)
        if (holes[i]->tree)
            hole_boxes[i] = holes[i]->tree->extent;
    zlocateprep prep{};
    zitem* stream = nullptr;
    zitem* tail = nullptr;
    int line = 0;
    for (zloop* o : outers) {
        line += step;
        std::vector<zloop*> inside;
        if (o->tree) {
            const zsize_tag bb = o->tree->extent;
            for (size_t i = 0; i < holes.size(); ++i) {
                const zsize_tag& ba = hole_boxes[i];
                // The cheap test of the boxes comes first: a hole from x = 410 to 430 is ruled out
                // for an outline from 0 to 100 without looking at its curves.
                if (ba.xmin > bb.xmin - geom_tol && ba.ymin > bb.ymin - geom_tol && ba.xmax < bb.xmax + geom_tol &&
                    ba.ymax < bb.ymax + geom_tol && holes[i]->tree && loop_inside_loop_prepared(holes[i], o, &prep))
                    inside.push_back(holes[i]);
            }
            // The outline's tree goes with its chain below.
            locate_prep_release(&prep);
        }
        char name[SECTION_NAME_LEN];
        unique_label(o, name);
        const int oc = info[o].cls;
        // With several outlines, one without holes holds its items directly and keeps its label. A
        // single outline without holes has the same form but always takes the P suffix.
        if (inside.empty() && outers.size() > 1) {
            itemlist_join_tail(section_item_named(name, line, oc, STROKE_OUTLINE), &stream, &tail);
            itemlist_join_tail(take_chain(o), &stream, &tail);
            itemlist_join_tail(item_new_end(), &stream, &tail);
            continue;
        }
        if (inside.empty()) {
            // One piece: a single sub-section with the P suffix.
            char one[SECTION_NAME_LEN];
            std::memcpy(one, o->name, SECTION_NAME_LEN);
            name_with_suffix(one, info[o].number / PIECE_NUMBER_STEP);
            itemlist_join_tail(section_item_named(one, line, oc, STROKE_OUTLINE), &stream, &tail);
            itemlist_join_tail(take_chain(o), &stream, &tail);
            itemlist_join_tail(item_new_end(), &stream, &tail);
            continue;
        }
        itemlist_join_tail(section_item_named(name, line, oc, STROKE_OUTLINE), &stream, &tail);
        char own_name[SECTION_NAME_LEN];
        std::memset(own_name, ' ', SECTION_NAME_LEN);
        name_with_suffix(own_name, 1);
        itemlist_join_tail(section_item_named(own_name, 100, oc, 0), &stream, &tail);
        itemlist_join_tail(take_chain(o), &stream, &tail);
        itemlist_join_tail(item_new_end(), &stream, &tail);
        int k = 1;
        for (zloop* h : inside) {
            char hole_name[SECTION_NAME_LEN];
            std::memset(hole_name, ' ', SECTION_NAME_LEN);
            name_with_suffix(hole_name, ++k);
            itemlist_join_tail(section_item_named(hole_name, 100 * k, info[h].cls, 0), &stream, &tail);
            itemlist_join_tail(take_chain(h), &stream, &tail);
            itemlist_join_tail(item_new_end(), &stream, &tail);
        }
        // Closes the section of the outline; the pieces inside it have each been closed by their
        // own end.
        itemlist_join_tail(item_new_end(), &stream, &tail);
    }
    looplist_free(&pieces);
    section_add_items(group, stream);
    gh->stroke_width = width;
    gh->sclass = static_cast<int16_t>(b);
    // Only the last digit is carried over, so building a group again turns 12 into 12 and not 22.
    gh->stroke = static_cast<int16_t>(stroke % 10 + STROKE_BUILT);
    group_note_new(doc, group);
    msgcode_clear();
}

namespace {

// A placed design does not count, so a section that holds nothing but lines and placed designs is
// a bottom section.
bool has_subsections(zitemtree* section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries)
        if (e->header && e->kind != TREE_PLACED)
            return true;
    return false;
}

// The deepest named section below the node (the node itself when it has none).
zitemtree* deepest_section(zitemtree* node, int depth, int* best_depth)
{
    zitemtree* best = node;
    *best_depth = depth;
    std::vector<zitemtree*> entries;
    section_entries(node, true, &entries);
    for (zitemtree* e : entries) {
        if (!e->header || e->kind == TREE_PLACED)
            continue;
        int d = 0;
        zitemtree* found = deepest_section(e, depth + 1, &d);
        // Strictly deeper, so among sections of equal depth the first one met is kept.
        if (d > *best_depth) {
            *best_depth = d;
            best = found;
        }
    }
    return best;
}

}  // namespace

// The message code is tested on every entry, so after a failure the remaining sections are left
// alone while those already built stay built.
void holes_bottom(zitemtree* node, float gap, int cls)
{
    if (!msgcode_ok())
        return;
    if (has_subsections(node)) {
        std::vector<zitemtree*> entries;
        section_entries(node, true, &entries);
        for (zitemtree* e : entries)
            if (e->header && e->kind != TREE_PLACED)
                holes_bottom(e, gap, cls);
        return;
    }
    // A node without a header has no class or stroke to set, so nothing is built in it.
    if (!node->header)
        return;
    const int16_t group_class = static_cast<int16_t>(cls % 1000 + 1000);
    node->header->sclass = group_class;
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    loops_build_classify({0, gap, node, &rest, &a, &b, &open});
    itemlist_free(&rest);
    if (!msgcode_ok())
        return;
    // Written again after the build, so the class holds whatever the loop builder did to the
    // header.
    node->header->sclass = group_class;
    node->header->stroke = STROKE_BUILT;
    int depth = 0;
    zitemtree* deepest = deepest_section(node, 0, &depth);
    // When the builder made no section below, the deepest one is the node itself, and clearing it
    // would undo the class and stroke just set.
    if (deepest != node) {
        deepest->header->sclass = 0;
        deepest->header->stroke = 0;
    }
}

// The branches are tried in a fixed order: the plain build without any option, then BOTtom, then
// SELection, then the loop modes. When several options are given, the first of these wins.
void holes_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    struct {
        int keyword;
        int16_t mode;
    } const modes[] = {{kwno::K_GRAPHICS, 0}, {kwno::K_KEEP, 1}, {kwno::K_LONG, 2},  {kwno::K_FILL, 7},
                       {kwno::K_EXTEND, 8},   {kwno::K_CHECK, 10}, {kwno::K_COORD, 11}, {kwno::K_NOGROUP, 3}};
    bool any = opt_given(kwno::K_SELECTION) || opt_given(kwno::K_BOTTOM);
    for (const auto& m : modes)
        any = any || opt_given(m.keyword);
    if (!any) {
        zitemtree* group = group_target_find(doc, GROUP_TARGET_HOLES);
        if (!group)
            return;
        // group_build_holes adds the 1000 itself, so CLAss 1004 is passed as 4. No CLAss, or 1000,
        // gives 0, and the classes already present decide.
        const int cls = opt_given(kwno::K_CLASS) ? opt_get_int(kwno::K_CLASS) % 1000 : 0;
        if (msgcode_ok())
            group_build_holes(doc, group, cls);
        if (msgcode_ok())
            change_flag_set(doc);
        return;
    }
    const float gap = opt_get_gap(doc->unit > 0.0f ? doc->unit : 1.0f);
    if (!msgcode_ok())
        return;
    if (opt_given(kwno::K_BOTTOM)) {
        zitemtree* group = group_target_find(doc, GROUP_TARGET_HOLES);
        if (!group)
            return;
        const int cls = opt_given(kwno::K_CLASS) ? opt_get_int(kwno::K_CLASS) : 1000;
        if (!msgcode_ok())
            return;
        group_note_old(doc, group);
        msgcode_clear();
        holes_bottom(group, gap, cls);
        // Noted even after a failure, because sections before the failing one may already have
        // changed.
        group_note_new(doc, group);
        if (msgcode_ok())
            change_flag_set(doc);
        return;
    }
    if (opt_given(kwno::K_SELECTION)) {
        zitemref ref{};
        opt_get_section(false, &ref);
        if (!msgcode_ok())
            return;
        zitem* curves = section_curve_list(ref.section);
        itemref_release_doc(&ref);
        msgcode_clear();
        // The builder gets a work tree made from the curve list and not the section itself, as
        // this branch only marks open ends.
        zitemtree* work = loop_work_tree(curves);
        zitem* rest = nullptr;
        float a = 0, bb = 0;
        int32_t open = 0;
        // The loop builder frees the work tree in this mode.
        loops_build_classify({4, gap, work, &rest, &a, &bb, &open});
        for (zitem* r = rest; r;) {
            // The next item is read before the link is cut, since each item is handed over on its
            // own.
            zitem* next = r->link;
            r->link = nullptr;
            highlight_add_line(r);
            r = next;
        }
        return;
    }
    zitemtree* group = group_target_find(doc, GROUP_TARGET_HOLES);
    if (!group)
        return;
    int16_t mode = 3;
    // The order of the table decides when more than one mode option is given: the first match is
    // used.
    for (const auto& m : modes)
        if (opt_given(m.keyword)) {
            mode = m.mode;
            break;
        }
    if (mode == 8 && opt_given(kwno::K_REVERSE))
        mode = 9;
    // A refusal is known before the group is noted: the failed statement
    // leaves no step.
    if (loops_build_refuses(mode, group))
        return;
    zitem* rest = nullptr;
    float a = 0, bb = 0;
    int32_t open = 0;
    group_note_old(doc, group);
    msgcode_clear();
    // CHECK writes its outlines after the last line of the view's section.
    zview_tag* view = current_view_get();
    zitemref checked{};
    if (mode == 10 && view)
        itemref_copy(&view->cur, &checked);
    // Read before the build, so that afterwards everything above it is known to be new. If the
    // last line was 500, the range noted starts at 501. In other modes the reference has no
    // section and nothing is noted.
    const int checked_last = checked.section ? line_last(checked.section) : 0;
    loops_build_classify({mode, gap, group, &rest, &a, &bb, &open, true});
    itemlist_free(&rest);
    group_note_new(doc, group);
    if (checked.section && checked_last < LINE_LAST)
        change_note_new_range(doc, &checked, checked_last + 1, LINE_LAST);
    if (msgcode_ok())
        change_flag_set(doc);
}
