// REPIMAGE and CLIPIMAGE over the picture items of a design, the fit
// transform and the look-up of the picture an entry holds. Pictures are moved
// as copies: the tree counts the uses of a shared picture record as nodes are
// made and freed, so a copy inserted and an original deleted keep it right.

#include "kernel/commands/image_cmds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/draw/refset.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Replaces, clips and fits the pictures held in a section tree. The commands resolve their options
// to a section and a line, find the one picture there, and work on a copy of it, because deleting
// a line takes the item with it. REPIMAGE and the fitting code scale through fit_transform;
// CLIPIMAGE and the clip option build the same group body with clip_body_append. Outlines are
// tested on copies, so the real chain is still whole when it goes into the tree. Errors travel in
// the message code, which is cleared after steps whose messages must not reach the caller.
constexpr float SIDE_MIN = 0.005f;
// A source side too thin to divide by gets this huge ratio, so std::min in fit_transform lets the
// other side decide the scale.
constexpr float RATIO_UNLIMITED = 1e11f;
constexpr float OUTLINE_GAP = 0.25f;
constexpr int16_t TYPE_OUTLINE = 14;

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// Adds the pictures below a section to count, going down into nested sections but not into placed
// ones. The outputs are overwritten at each hit, so they identify the picture only when the count
// ends at 1. last_section is the section directly holding the picture, not the one the search
// began in.
void count_pictures(zitemtree* section, int* count, zimageitem** last, zitemtree** last_section)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (e->header) {
            if (e->kind != TREE_PLACED)
                count_pictures(e, count, last, last_section);
        } else if (e->item && e->item->kind == TIMAGE) {
            ++*count;
            *last = static_cast<zimageitem*>(e->item);
            *last_section = section;
        }
    }
}

// Head and tail must both start as null. The item's own link is left as it is, so an item taken
// out of another list has to be unlinked before it comes here.
void append(zitem** head, zitem** tail, zitem* item)
{
    if (*tail)
        (*tail)->link = item;
    else
        *head = item;
    *tail = item;
}

// The body of a clipping group: the "CLIP" outline section (line 100) holding
// the outline's items numbered from 1, then the picture at line 200. The
// stream takes over the outline and the picture.
void clip_body_append(zitem** stream, zitem** stail, zitem* outline, zitem* picture)
{
    zitem* clip = item_new_section();
    zsectitem* cs = item_as_section(clip);
    // The name is a fixed-width field padded with blanks, not a terminated string, so the whole
    // field is filled before the letters are copied in.
    std::memset(cs->name, ' ', SECTION_NAME_LEN);
    std::memcpy(cs->name, "CLIP", 4);
    cs->line = 100;
    cs->sclass = CLASS_CLIP_OUTLINE;
    cs->placement = identity;
    append(stream, stail, clip);
    int16_t number = 0;
    for (zitem* o = outline; o;) {
        // The next item is read first, because the link that leads to it is cut on the following
        // line.
        zitem* next = o->link;
        o->link = nullptr;
        number = static_cast<int16_t>(number + 1);
        o->line = number;
        append(stream, stail, o);
        o = next;
    }
    // This end item closes the CLIP section, so the picture after it becomes a neighbour of the
    // outline inside the group and not a part of the outline.
    append(stream, stail, item_new_end());
    picture->line = 200;
    append(stream, stail, picture);
}

// The entry a command option names: value v and text t of the option.
bool option_entry(int k, zitemtree** section, int* line)
{
    if (opt_value_count(k) < 1 || opt_text_count(k) < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    // The node is fetched only to learn its line and its section; the copy that comes with it is
    // released on success and on failure alike.
    zitem* copy = nullptr;
    zitemref ref{};
    opt_get_line_node(opt_first_value(k), opt_first_text(k), true, &copy, &ref);
    if (!msgcode_ok() || !copy) {
        item_free(&copy);
        // A message set by the look-up itself is kept. UILNEX covers the case where nothing was
        // found and nothing was reported.
        if (msgcode_ok())
            msgcode_set("UILNEX");
        return false;
    }
    *line = copy->line;
    *section = ref.section;
    item_free(&copy);
    return *section != nullptr;
}

zsize_tag picture_box(const zimageitem* picture)
{
    zsize_tag box{};
    picture_extent(picture, &box);
    return box;
}

}  // namespace

// Returns how many pictures the entry at the line holds, and callers go on only with exactly 1. A
// picture leaf gives 1 with the given section as its home. A section with one picture in a nested
// section gives 1 with that nested section as the home. Another kind of leaf or a placed section
// gives 0, though entry is still set; a null section or a missing line gives 0 with all outputs
// null.
int image_entry_find(zitemtree* section, int line, zitemtree** entry, zimageitem** picture,
                     zitemtree** picture_section)
{
    *entry = nullptr;
    *picture = nullptr;
    *picture_section = nullptr;
    zitemtree* e = section ? section_find_line(section, line) : nullptr;
    if (!e)
        return 0;
    *entry = e;
    if (!e->header) {
        if (e->item && e->item->kind == TIMAGE) {
            *picture = static_cast<zimageitem*>(e->item);
            *picture_section = section;
            return 1;
        }
        return 0;
    }
    int count = 0;
    if (e->kind != TREE_PLACED)
        count_pictures(e, &count, picture, picture_section);
    return count;
}

// Scales about the box centres, and the offsets then bring the source centre onto the target
// centre. With a source of 0..4 by 0..2, a target of 10..12 by 10..12, aspect 1 and no margin, the
// ratios are 0.5 and 1, so s is 0.5. The centre (2, 1) must land on (11, 11), which gives offsets
// of 10 and 10.5. Without fit the scale stays 1 and the picture is only centred.
void fit_transform(const zsize_tag* source, const zsize_tag* target, bool mirror, bool fit, float aspect,
                   float margin, ztransform_tag* out)
{
    const float sw = source->xmax - source->xmin;
    const float sh = source->ymax - source->ymin;
    const float tw = target->xmax - target->xmin;
    const float th = target->ymax - target->ymin;
    float s = 1.0f;
    if (fit) {
        const float rx = sw > SIDE_MIN ? (tw - 2.0f * margin) / sw : RATIO_UNLIMITED;
        // The target height is divided by aspect because sy multiplies it back in. With a height
        // of 10, aspect 2 and a source height of 5, the ratio is 1, sy is 2 and the result is 10
        // high.
        const float ry = sh > SIDE_MIN ? (th / aspect - 2.0f * margin) / sh : RATIO_UNLIMITED;
        s = std::min(rx, ry);
    }
    // Mirroring flips the sign of the x scale only. The x offset is computed from the signed
    // scale, so a mirrored picture stays centred on the target.
    const float m = mirror ? -1.0f : 1.0f;
    const float sx = s * m;
    const float sy = s * aspect;
    const float scx = (source->xmin + source->xmax) * 0.5f;
    const float scy = (source->ymin + source->ymax) * 0.5f;
    const float tcx = (target->xmin + target->xmax) * 0.5f;
    const float tcy = (target->ymin + target->ymax) * 0.5f;
    *out = ztransform_tag{tcx - sx * scx, tcy - sy * scy, sx, 0.0f, 0.0f, sy};
}

// The item reference option names the picture to be replaced and the positional option the one
// that replaces it. The new picture is scaled evenly to fit inside the old one's box, takes over
// its line and section, and disappears from its former place.
void repimage_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    zitemtree* old_section = nullptr;
    zitemtree* new_section = nullptr;
    int old_line = 0, new_line = 0;
    if (!option_entry(kwno::K_ITEMREF, &old_section, &old_line) || !option_entry(KW_NONE, &new_section, &new_line))
        return;
    zitemtree *old_entry, *new_entry, *old_home, *new_home;
    zimageitem *old_picture, *new_picture;
    if (image_entry_find(old_section, old_line, &old_entry, &old_picture, &old_home) != 1 ||
        image_entry_find(new_section, new_line, &new_entry, &new_picture, &new_home) != 1) {
        msgcode_set("UILDAT");
        return;
    }
    // A clip group and the picture inside it are two entries of one picture:
    // that is the picture replaced by itself too.
    if (old_entry == new_entry || old_picture == new_picture) {
        msgcode_set("WILUPD");
        return;
    }
    // The replacing entry goes first: a home of the old picture inside it
    // would go with it, so that is refused before anything changes.
    zitemtree* home = old_home;
    if (new_entry != old_home && new_entry->header) {
        for (zitemtree* n = old_home; n; n = n->header ? n->header->parent : nullptr)
            if (n == new_entry) {
                home = nullptr;
                break;
            }
    }
    if (!home) {
        msgcode_set("UILDAT");
        return;
    }
    // Both lines are noted while they still hold their old content, so this has to come before the
    // deletions.
    change_note_old_section_line(doc, old_section, old_line);
    change_note_old_section_line(doc, new_section, new_line);
    msgcode_clear();
    // The copy and both boxes are taken now, because the two deletions below remove the pictures
    // they are read from.
    zitem* fresh = item_copy(new_picture);
    ztransform_tag t{};
    const zsize_tag from = picture_box(new_picture);
    const zsize_tag to = picture_box(old_picture);
    fit_transform(&from, &to, false, true, 1.0f, 0.0f, &t);
    xform_apply_item(&t, fresh);
    const int16_t line = old_picture->line;
    section_delete_line(new_section, new_line);
    section_delete_line(home, line);
    fresh->line = line;
    // The insertion works through a second pointer, so fresh still names the item for the change
    // note that follows.
    zitem* insert = fresh;
    itemtree_insert_item(doc, &insert, home);
    change_note_new_item_host(doc, home, fresh);
    msgcode_clear();
    change_flag_set(doc);
}

// Turns a single picture into a clip group. Curves from the positional references are gathered
// into an outline, the outline is proved closed, and then the picture's line is deleted and a new
// group receives both. The entry must be the picture itself; a section that merely contains one is
// refused with UIDINV.
void clipimage_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_ITEMREF) || opt_text_count(KW_NONE) + opt_value_count(KW_NONE) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    zitemtree* section = nullptr;
    int line = 0;
    if (!option_entry(kwno::K_ITEMREF, &section, &line))
        return;
    zitemtree* entry = section_find_line(section, line);
    if (!entry) {
        msgcode_set("UILNEX");
        return;
    }
    if (entry->header || !entry->item || entry->item->kind != TIMAGE) {
        msgcode_set("UIDINV");
        return;
    }
    // The outline: lines, arcs and beziers of the positional references.
    zitemref base = view->cur;
    zrefset* refs = edit_refs_get(KW_NONE, &base);
    if (!msgcode_ok())
        return;
    zseldata filter{};
    filter_init(&filter);
    zscandata* s = nullptr;
    proc_scan_setup(&base, &filter, refs, 1, identity, nullptr, 2, &s);
    zitem* outline = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            // A curve that is kept moves into the outline, and clearing the scan pointer
            // afterwards stops the item_free at the end of the loop from releasing it.
            it->link = nullptr;
            it->type = TYPE_OUTLINE;
            it->pointage = 0;
            if (it->kind == TLINE)
                item_bridge_pattern_set(nullptr, it);
            append(&outline, &tail, it);
            it = nullptr;
        } else if (it->kind != TSECTION && it->kind != TNULL) {
            // The message also ends the scan, since the loop condition tests it; the outline
            // gathered so far is then freed below.
            msgcode_set("UILDAT");
        }
        item_free(&it);
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    if (!msgcode_ok()) {
        itemlist_free(&outline);
        return;
    }
    if (!outline) {
        msgcode_set("WILNON");
        return;
    }
    // It must close: loops from a copy, with nothing left open.
    {
        zitemtree* tree = section_node_new("");
        int16_t number = 0;
        for (const zitem* o = outline; o; o = o->link) {
            zitem* c = item_copy(o);
            // Numbering the copies 1, 2, 3 and so on gives each its own line in the work tree,
            // whatever line it had in the design.
            number = static_cast<int16_t>(number + 1);
            c->line = number;
            itemtree_insert_item(nullptr, &c, tree);
        }
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        zloop* loops = nullptr;
        int16_t count = 0, stroke = 0;
        zitemtree* work = tree;
        loops_build(0, OUTLINE_GAP, &work, &rest, &a, &b, &open, &loops, &count, &stroke);
        // An outline counts as closed only if the build set no message, made at least one loop,
        // reported nothing open and left no items over. This is worked out before the message code
        // is cleared and the loops are freed.
        const bool closed = msgcode_ok() && loops && open == 0 && !rest;
        msgcode_clear();
        looplist_free(&loops);
        itemlist_free(&rest);
        if (work)
            itemtree_free(&work);
        if (!closed) {
            itemlist_free(&outline);
            msgcode_set("UKFEND");
            return;
        }
    }
    change_note_old_section_line(doc, section, line);
    msgcode_clear();
    // The copy has to precede the deletion, because entry and its item belong to the line being
    // removed.
    zitem* picture = item_copy(entry->item);
    section_delete_line(section, line);
    view_new_labelled_line("CLIP");
    zitemtree* group = msgcode_ok() ? section_find_line(view->cur.section, view->cur_line - 100) : nullptr;
    if (!group || !group->header) {
        // Neither the outline nor the picture has been handed to a stream yet, so both are still
        // owned here and must be freed.
        itemlist_free(&outline);
        item_free(&picture);
        if (msgcode_ok())
            msgcode_set("UILSPA");
        return;
    }
    group->header->sclass = CLASS_CLIP_GROUP;
    zitem* stream = nullptr;
    zitem* stail = nullptr;
    clip_body_append(&stream, &stail, outline, picture);
    section_add_items(group, stream);
    change_note_new_node(doc, group);
    msgcode_clear();
    change_flag_set(doc);
}

namespace {

constexpr float FACE_GAP = 0.25f;
constexpr float SLIVER_LENGTH = 0.015f;
constexpr float SLIVER_RATIO = 0.005f;
constexpr float PICK_LINE_MIN = 0.1f;
constexpr float PICK_NEAR = 0.05f;
constexpr int16_t TYPE_CUT = 1;

bool curve(const zitem* it)
{
    return it->kind == TLINE || it->kind == TBEZIER;
}

zitem* list_copy(const zitem* list)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = list; it; it = it->link)
        append(&head, &tail, item_copy(it));
    return head;
}

// Builds a closed rectangle of four cut lines. The index wraps with % 4, so the fourth line ends
// where the first began. The length is filled in by hand because the segments are written
// directly.
zitem* box_lines(const zsize_tag& b)
{
    const zcoord_tag p[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 4; ++i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = TYPE_CUT;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = p[i];
        s.end = p[(i + 1) % 4];
        s.radius = -1.0f;
        s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
        append(&head, &tail, it);
    }
    return head;
}

}  // namespace

// Each face returned is a new list that the caller must free; the loops it was copied from are
// released here. Unlike clipimage_cmd, leftover open pieces do not cause a refusal. The message
// code is cleared, so an empty result is the only sign that nothing closed.
std::vector<zitem*> outline_faces(zitem* list, float gap)
{
    std::vector<zitem*> faces;
    zitemtree* tree = loop_work_tree(list);
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    zitemtree* work = tree;
    loops_build(0, gap, &work, &rest, &a, &b, &open, &loops, &count, &stroke);
    msgcode_clear();
    looplist_join_groups(loops);
    for (zloop* lp = loops; lp; lp = lp->next) {
        if (lp->items)
            faces.push_back(list_copy(lp->items));
    }
    looplist_free(&loops);
    itemlist_free(&rest);
    if (work)
        itemtree_free(&work);
    return faces;
}

// Frees closed faces that are tiny or very thin for their length and keeps the others in order.
// Open faces are kept whatever their size.
void faces_drop_slivers(std::vector<zitem*>* faces)
{
    std::vector<zitem*> kept;
    for (zitem* f : *faces) {
        zcoord_tag s0{}, e0{}, s1{}, e1{};
        const zitem* last = f;
        while (last && last->link)
            last = last->link;
        item_end_points(f, &s0, &e0);
        item_end_points(last, &s1, &e1);
        const bool closed = point_same(&s0, &e1);
        const float length = itemlist_length(f);
        const double area = std::fabs(path_signed_area(f));
        // A closed strip of 2 by 0.005 has length 4.01 and area 0.01; 4.01 * 0.005 is about 0.02,
        // more than the area, so it is dropped. A unit square compares 0.02 with 1 and stays.
        if (closed && (length < SLIVER_LENGTH || static_cast<double>(length) * SLIVER_RATIO > area))
            itemlist_free(&f);
        else
            kept.push_back(f);
    }
    *faces = kept;
}

// Narrows the faces down by elimination: each long enough line rules out the faces its midpoint is
// not near. If one line touches faces 0 and 1 and the next touches 1 and 2, only face 1 is left
// and its index is returned. No survivor, or more than one, gives -1.
int face_pick_by_lines(const zitem* lines, const std::vector<zitem*>& faces)
{
    std::vector<bool> alive(faces.size(), true);
    for (const zitem* l = lines; l; l = l->link) {
        if (l->kind != TLINE || item_as_line(l)->seg.length <= PICK_LINE_MIN)
            continue;
        zcoord_tag mid{};
        item_mid_point(l, &mid);
        std::vector<bool> touched(faces.size(), false);
        bool any = false;
        for (size_t i = 0; i < faces.size(); ++i) {
            touched[i] = itemlist_min_dist(&mid, faces[i]) <= PICK_NEAR;
            any = any || touched[i];
        }
        // A line that lies near no face rules nothing out; otherwise one stray line would
        // eliminate them all.
        if (any)
            for (size_t i = 0; i < faces.size(); ++i)
                if (!touched[i])
                    alive[i] = false;
    }
    int picked = -1;
    for (size_t i = 0; i < faces.size(); ++i)
        if (alive[i]) {
            if (picked >= 0)
                return -1;
            picked = static_cast<int>(i);
        }
    return picked;
}

// Places a copy of the source picture at the target line, scaled to an outline's box, and returns
// 1 if that line holds an entry afterwards. With fitimage the source entry is removed; without it
// the source stays. Refusals for a missing picture or outline come before any line is deleted.
int image_paste_fit(zitemtree* source, int source_line, zitemtree* target, int target_line, bool fitimage)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view) {
        msgcode_set("UWSCUR");
        return 0;
    }
    const bool position = opt_given(kwno::K_POSITION);
    // A given position overrides the other modes: the picture then keeps its size and is not
    // clipped.
    const bool clip = opt_given(kwno::K_CP) && !position;
    const bool fit = !opt_given(kwno::K_SC) && !position;
    const bool mirror = opt_given(kwno::K_REVERSE);
    const bool tcn = opt_given(kwno::K_TCN);
    zitemtree *entry, *home;
    zimageitem* picture;
    if (image_entry_find(source, source_line, &entry, &picture, &home) != 1) {
        msgcode_set("UILDAT");
        return 0;
    }
    const zsize_tag picture_extent_box = picture_box(picture);
    zitem* outline = nullptr;
    if (position) {
        zcoord_tag at{};
        opt_get_point(kwno::K_POSITION, doc->unit > 0 ? doc->unit : 1.0f, &at);
        if (!msgcode_ok())
            return 0;
        const float w = picture_extent_box.xmax - picture_extent_box.xmin;
        const float h = picture_extent_box.ymax - picture_extent_box.ymin;
        // The given point is the top left corner. At (10, 20) a picture 4 wide and 3 high gets the
        // box 10..14 by 17..20, and since the scale is 1 here, centring on that box puts it
        // exactly there.
        outline = box_lines(zsize_tag{at.x, at.x + w, at.y - h, at.y});
    } else {
        const int16_t wanted = opt_given(kwno::K_CLASS) ? opt_get_int(kwno::K_CLASS) : TYPE_CUT;
        if (!msgcode_ok())
            return 0;
        // The outline is taken from the view's current section, not from the target's. Curves of
        // the wanted class are kept and the rest of the list is freed on the way.
        zitem* all = section_curve_list(view->cur.section);
        msgcode_clear();
        zitem* tail = nullptr;
        for (zitem* it = all; it;) {
            zitem* next = it->link;
            it->link = nullptr;
            if (curve(it) && it->type == wanted)
                append(&outline, &tail, it);
            else
                item_free(&it);
            it = next;
        }
    }
    if (!outline) {
        msgcode_set("WILNON");
        return 0;
    }
    zsize_tag box{};
    itemlist_extent(outline, &box);
    if (clip || tcn) {
        for (zitem* it = outline; it; it = it->link) {
            it->type = TYPE_OUTLINE;
            it->pointage = 0;
        }
        // Works on a copy, because the full outline is still needed for clipping or as the
        // fallback box.
        std::vector<zitem*> faces = outline_faces(list_copy(outline), FACE_GAP);
        if (faces.empty()) {
            itemlist_free(&outline);
            msgcode_set("UKFEND");
            return 0;
        }
        faces_drop_slivers(&faces);
        int picked = -1;
        if (tcn && faces.size() >= 2) {
            zitemref base = view->cur;
            int next_text = 0;
            zrefset* refs = opt_get_item_refs(kwno::K_TCN, 0, &base, &next_text);
            // References that cannot be resolved are not an error here: with no lines to go by,
            // two or more faces give no pick and the whole outline is used.
            msgcode_clear();
            zitem* lines = nullptr;
            zitem* ltail = nullptr;
            for (zrefset* r = refs; r; r = r->next)
                for (zlinerange* g = r->ranges; g; g = g->next)
                    for (int l = g->first; l <= g->last && l <= LINE_LAST; ++l) {
                        zitemtree* leaf = section_find_line(r->ref.section, l);
                        if (leaf && leaf->item && leaf->item->kind == TLINE)
                            append(&lines, &ltail, item_copy(leaf->item));
                        // Such a range contributes its first line only.
                        if (g->last == LINE_NONE_AFTER)
                            break;
                    }
            itemref_set_free(&refs);
            picked = face_pick_by_lines(lines, faces);
            itemlist_free(&lines);
        }
        if (picked >= 0) {
            itemlist_free(&outline);
            outline = faces[static_cast<size_t>(picked)];
            // The picked face now belongs to outline, so its slot is emptied to keep the clean-up
            // loop below from freeing it too.
            faces[static_cast<size_t>(picked)] = nullptr;
        }
        // The box is measured again from the remaining faces, so dropped slivers no longer affect
        // the fit.
        extent_init(&box);
        for (zitem* f : faces)
            if (f) {
                zsize_tag fb{};
                itemlist_extent(f, &fb);
                extent_union(&fb, &box);
            }
        if (picked >= 0)
            itemlist_extent(outline, &box);
        for (zitem*& f : faces)
            itemlist_free(&f);
        // If every face was dropped as a sliver, the extent of the whole outline serves instead.
        if (extent_is_empty(&box))
            itemlist_extent(outline, &box);
    }
    // Without clipping the outline was needed only for its box.
    if (!clip)
        itemlist_free(&outline);
    zitem* fresh = item_copy(picture);
    ztransform_tag t{};
    fit_transform(&picture_extent_box, &box, mirror, fit, 1.0f, 0.0f, &t);
    xform_apply_item(&t, fresh);
    if (fitimage) {
        change_note_old_section_line(doc, source, source_line);
    } else {
        change_note_old_section_line(doc, target, target_line);
    }
    msgcode_clear();
    // The source entry goes (FITIMAGE), or what the target line held (PASTE).
    if (fitimage)
        section_delete_line(source, source_line);
    // Looked up only after the source is gone: when a picture is fitted onto its own line, that
    // line is already empty by now.
    if (section_find_line(target, target_line))
        section_delete_line(target, target_line);
    if (clip) {
        zitem* stream = nullptr;
        zitem* stail = nullptr;
        zitem* top = item_new_section();
        zsectitem* ts = item_as_section(top);
        char name[16];
        std::snprintf(name, sizeof name, "BG%d", source_line / 100);
        std::memset(ts->name, ' ', SECTION_NAME_LEN);
        std::memcpy(ts->name, name, std::strlen(name));
        ts->line = static_cast<int16_t>(target_line);
        ts->sclass = CLASS_CLIP_GROUP;
        ts->placement = identity;
        append(&stream, &stail, top);
        clip_body_append(&stream, &stail, outline, fresh);
        // clip_body_append closes only the CLIP section; this second end item closes the group
        // around it.
        append(&stream, &stail, item_new_end());
        section_add_items(target, stream);
    } else {
        fresh->line = static_cast<int16_t>(target_line);
        zitem* insert = fresh;
        itemtree_insert_item(doc, &insert, target);
    }
    zitemtree* made = section_find_line(target, target_line);
    if (made)
        change_note_new_node_range(doc, target, target_line, target_line);
    msgcode_clear();
    change_flag_set(doc);
    return made ? 1 : 0;
}

// Moves the positional picture to the line named by the item reference option. Missing options, an
// unwritable section, a target inside the source and an occupied line are all refused before
// image_paste_fit touches the tree.
void fitimage_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_ITEMREF) || opt_value_count(KW_NONE) < 1 || opt_text_count(KW_NONE) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    zitemtree* source = nullptr;
    int source_line = 0;
    if (!option_entry(KW_NONE, &source, &source_line))
        return;
    zitemref target{};
    int16_t target_line = 0;
    itemref_option_resolve(doc, &target, &target_line);
    if (!msgcode_ok() || !target.section)
        return;
    if (!section_check_writable(&target))
        return;
    // The source entry goes before the picture is placed: a target inside
    // it (a line of its own clip group) could not be found again.
    zitemtree* source_entry = section_find_line(source, source_line);
    if (source_entry && source_entry->header) {
        // Climbs from the target section through its parents; meeting the source entry on the way
        // means the target would vanish along with it.
        for (zitemtree* n = target.section; n; n = n->header ? n->header->parent : nullptr)
            if (n == source_entry) {
                msgcode_set("USNNOT");
                return;
            }
    }
    // The picture takes a free target line or the source's own line; another
    // entry at the target line is refused rather than replaced.
    if (section_find_line(target.section, target_line) &&
        !(target.section == source && target_line == source_line)) {
        msgcode_set("UILEXT");
        return;
    }
    // The view goes on past the target, as after a labelled line made there;
    // a refused fit leaves it where it was.
    if (image_paste_fit(source, source_line, target.section, target_line, true) == 1 && msgcode_ok()) {
        view->cur = target;
        view->cur_line = static_cast<int16_t>(target_line + 100);
    }
}
