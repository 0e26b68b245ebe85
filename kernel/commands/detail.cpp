// Detail views: the outlines, the enlarged box and the label place, the copy
// of the design inside the window, and the DETAIL command that makes a detail
// section (class 905) or rebuilds existing ones with changed settings.

#include "kernel/commands/detail.h"

#include <cstring>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/geom/segment.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/artwork.h"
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
#include "kernel/core/textchain.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Distance of a cubic control point from its end for a quarter ellipse.
constexpr double ELLIPSE_CONTROL = 0.552185;

// The result is null when item_new leaves the pointer null; ellipse passes it on unchecked, and
// chain_of turns one missing curve into a null outline.
zitem* bezier_new(const zcoord_tag& a, const zcoord_tag& c1, const zcoord_tag& c2, const zcoord_tag& b, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    if (it == nullptr)
        return nullptr;
    zbezier* z = item_as_bezier(it);
    z->start = a;
    z->control1 = c1;
    z->control2 = c2;
    z->end = b;
    z->type = type;
    z->pointage = 0;
    z->subtype = 0;
    return it;
}

// Links the items in order; a missing item frees the rest (null result).
zitem* chain_of(zitem* const* items, int count)
{
    // The whole array is checked before a link is written, so on a failure the items are still
    // separate and are freed one by one.
    for (int i = 0; i < count; ++i)
        if (items[i] == nullptr) {
            for (int j = 0; j < count; ++j) {
                zitem* it = items[j];
                item_free(&it);
            }
            return nullptr;
        }
    // The links are written forward and the last one is set to null, so count must be at least 1.
    for (int i = 0; i + 1 < count; ++i)
        items[i]->link = items[i + 1];
    items[count - 1]->link = nullptr;
    return items[0];
}

// Four quarter curves run counterclockwise from the rightmost point, each starting where the one
// before ends. Shared ends come from the same expression, so they round to the same floats and the
// outline closes exactly. With rx = 10 the inner control points lie 5.52 from the axis; equal
// radii give a circle.
zitem* ellipse(double cx, double cy, double rx, double ry, int16_t type)
{
    const double kx = ELLIPSE_CONTROL * rx, ky = ELLIPSE_CONTROL * ry;
    auto p = [](double x, double y) { return zcoord_tag{static_cast<float>(x), static_cast<float>(y)}; };
    zitem* q[4] = {
        bezier_new(p(cx + rx, cy), p(cx + rx, cy + ky), p(cx + kx, cy + ry), p(cx, cy + ry), type),
        bezier_new(p(cx, cy + ry), p(cx - kx, cy + ry), p(cx - rx, cy + ky), p(cx - rx, cy), type),
        bezier_new(p(cx - rx, cy), p(cx - rx, cy - ky), p(cx - kx, cy - ry), p(cx, cy - ry), type),
        bezier_new(p(cx, cy - ry), p(cx + kx, cy - ry), p(cx + rx, cy - ky), p(cx + rx, cy), type),
    };
    return chain_of(q, 4);
}

// The sides run (x1,y1), (x2,y1), (x2,y2), (x1,y2); the modulo on the corner index leads the
// fourth side back to the first corner.
zitem* rectangle(double x1, double y1, double x2, double y2, int16_t type)
{
    const zcoord_tag c[4] = {{static_cast<float>(x1), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y1)},
                             {static_cast<float>(x2), static_cast<float>(y2)},
                             {static_cast<float>(x1), static_cast<float>(y2)}};
    zitem* s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = item_new_line_typed(&c[i], &c[(i + 1) % 4], type, 0);
    return chain_of(s, 4);
}

}  // namespace

// Any option other than 1, 2 or 3 gives 14 for both types, so settings left at zero draw like
// option 4. stored_option must be kept in step with this table.
void detail_line_types(int option, int16_t* window_type, int16_t* detail_type)
{
    switch (option) {
    case 1:
        *window_type = 0;
        *detail_type = 0;
        return;
    case 2:
        *window_type = 14;
        *detail_type = 99;
        return;
    case 3:
        *window_type = 0;
        *detail_type = 99;
        return;
    default:
        *window_type = 14;
        *detail_type = 14;
        return;
    }
}

zitem* detail_outline(float x1, float y1, float x2, float y2, int shape, int16_t type)
{
    const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
    // Half the mean of width and height, used as radius or half side by the shapes with equal
    // sides. A window from (0,0) to (8,4) has its centre at (4,2) and g = 3, so shape 1 is a
    // circle of radius 3 and the default a square from (1,-1) to (7,5).
    const double g = ((static_cast<double>(x2) - x1) + (static_cast<double>(y2) - y1)) / 4;
    switch (shape) {
    case 1:
        return ellipse(cx, cy, g, g, type);
    case 2:
        return ellipse(cx, cy, (static_cast<double>(x2) - x1) / 2, (static_cast<double>(y2) - y1) / 2, type);
    case 4:
        return rectangle(x1, y1, x2, y2, type);
    default:
        return rectangle(cx - g, cy - g, cx + g, cy + g, type);
    }
}

// Only the size of the window counts here, not its place. A 4 by 2 window at scale 3 around
// (10,10) has half sides 6 and 3, which gives the box (4,7) to (16,13).
void detail_box(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale, zcoord_tag* d1,
                zcoord_tag* d2)
{
    const double hw = (static_cast<double>(w2.x) - w1.x) * scale / 2;
    const double hh = (static_cast<double>(w2.y) - w1.y) * scale / 2;
    *d1 = {static_cast<float>(pos.x - hw), static_cast<float>(pos.y - hh)};
    *d2 = {static_cast<float>(pos.x + hw), static_cast<float>(pos.y + hh)};
}

zcoord_tag detail_label_position(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale,
                                 int shape, float size)
{
    const double w = (static_cast<double>(w2.x) - w1.x) * scale;
    const double h = (static_cast<double>(w2.y) - w1.y) * scale;
    // Shapes 1 and 3 reach (w + h) / 4 below the centre, the same measure as g in detail_outline.
    // For the 4 by 2 window at scale 3 around y = 10, that puts the bottom at 5.5, against 7 for
    // shape 4; the label then sits a quarter of its size above it.
    const double bottom = shape == 1 || shape == 3 ? pos.y - (w + h) / 4 : pos.y - h / 2;
    return {pos.x, static_cast<float>(bottom + size / 4.0)};
}

namespace {

constexpr int16_t CLASS_DETAIL = 905;
constexpr int16_t CLASS_LABEL = 1000;
// Lines of the sub-sections inside a detail section: C holds the window outline, L the clipped
// copy, A the part kept over a rebuild, T the label and D the enlarged outline.
constexpr int LINE_WINDOW = 100;
constexpr int LINE_COPY = 300;
constexpr int LINE_NOTES = 400;
constexpr int LINE_LABEL = 500;
constexpr int LINE_DETAIL = 800;
// Range for the entries at the top level of L; the upper end stays below the int16_t limit of
// 32767.
constexpr int COPY_FIRST_LINE = 100;
constexpr int COPY_LAST_LINE = 29900;
constexpr float LABEL_SIZE_MIN = 0.005f;
constexpr float POINT_TOL = 0.005f;

// A section item named `name` at `line`, identity placement.
zitem* section_item(const char* name, int line, int cls)
{
    zitem* it = item_new_section();
    zsectitem* si = item_as_section(it);
    // The name field is blank-padded and has no terminator, so it is filled first and the name
    // laid over its start; the name must not be longer than SECTION_NAME_LEN.
    std::memset(si->name, ' ', SECTION_NAME_LEN);
    std::memcpy(si->name, name, std::strlen(name));
    si->line = static_cast<int16_t>(line);
    si->sclass = static_cast<int16_t>(cls);
    si->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    return it;
}

// Cuts the item's link, so a caller walking a chain must read the next item first. Until
// stream_link runs, the order is held by the vector alone.
void stream_put(std::vector<zitem*>* out, zitem* it)
{
    it->link = nullptr;
    out->push_back(it);
}

// Links the stream's items in order; returns the head.
zitem* stream_link(const std::vector<zitem*>& v)
{
    // Comparing i + 1 with the size keeps an empty vector from wrapping round; an empty stream
    // gives null.
    for (size_t i = 0; i + 1 < v.size(); ++i)
        v[i]->link = v[i + 1];
    if (!v.empty())
        v.back()->link = nullptr;
    return v.empty() ? nullptr : v.front();
}

// A section of the chain's items numbered 100, 200, ...: section item, items,
// closing null item appended to the stream. The chain is taken over.
void stream_put_section(std::vector<zitem*>* out, const char* name, int line, int cls, zitem* chain)
{
    stream_put(out, section_item(name, line, cls));
    int n = 0;
    for (zitem* it = chain; it;) {
        // Read before stream_put clears the link; otherwise the walk would end after one item.
        zitem* next = it->link;
        // The counter stops at 299, so lines go no higher than 29900 and fit int16_t; from the
        // 299th item on, the items share that line.
        n = n + 1 < 300 ? n + 1 : n;
        it->line = static_cast<int16_t>(n * 100);
        stream_put(out, it);
        it = next;
    }
    stream_put(out, item_new_end());
}

// One open level of the copy: its section item (null at the top) and what it
// holds so far, each entry a run of the stream (a plain item, or a section
// with its content and closing item).
struct copy_level {
    zitem* head;
    // Keeping entries as separate runs lets an empty section be dropped whole, and lets the top
    // level be counted before its lines are chosen.
    std::vector<std::vector<zitem*>> entries;
};

// Links are cut before freeing, because the runs, not the links, say which items belong here.
void entries_free(std::vector<std::vector<zitem*>>* entries)
{
    for (auto& e : *entries)
        for (zitem* it : e) {
            it->link = nullptr;
            item_free(&it);
        }
    entries->clear();
}

// The item cut at the region (lines, arcs, beziers) or kept whole when the
// middle of its box is not outside; the pieces keep the item's line.
void clip_item(zitem* it, zitem* region, zitemtree* region_tree, std::vector<std::vector<zitem*>>* entries)
{
    it->link = nullptr;
    // Only lines and beziers are cut; other kinds stay whole or go. The item is taken over in
    // either case: it ends up in entries or is freed.
    if (it->kind == TLINE || it->kind == TBEZIER) {
        // Saved now because the clip works through the chain pointer and may leave other items in
        // it, or none.
        const int16_t line = it->line;
        zitem* chain = it;
        items_clip_by_region(region, nullptr, 0, 0, 0, &chain);
        for (zitem* p = chain; p;) {
            zitem* next = p->link;
            p->line = line;
            // Each piece is an entry of its own, so at the top level the pieces later get separate
            // lines; inside a nested section they keep the shared one.
            entries->push_back({p});
            p->link = nullptr;
            p = next;
        }
        return;
    }
    zsize_tag box{};
    item_extent(it, &box);
    const zcoord_tag mid{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
    // An item with an empty box (minimum above maximum) is dropped, as is one whose box centre
    // gives locate result 2. One that straddles the outline therefore stays or goes as a whole.
    if (box.xmin <= box.xmax && itemtree_locate_point_tol(&mid, region_tree, POINT_TOL) != 2)
        entries->push_back({it});
    else
        item_free(&it);
}

}  // namespace

// The scan delivers a flat run of items in which a section item opens a level and a null item
// closes it; the levels stack rebuilds the nesting, so that content can be clipped and empty
// sections left out. The outline must already be in the enlarged place, since the items arrive
// transformed. The result is the section L as a linked chain owned by the caller, or null when no
// line step can be found.
zitem* detail_copy_window(zdoc_tag* doc, const zitem* outline, const ztransform_tag& transform)
{
    zview_tag* view = current_view_get();
    std::vector<zitem*> out;
    stream_put(&out, section_item("L", LINE_COPY, 0));
    // With nothing to copy or clip, the result is still a well-formed section L with no content.
    if (!view || !outline) {
        stream_put(&out, item_new_end());
        return stream_link(out);
    }
    opt_item_filter_build(doc);
    // In a manufacturing document the class criterion of the view's filter is added to the one
    // built from the command.
    if (doc->kind == DOC_MANUFACTURING)
        filter_copy_criterion(&view->filter, CK_CLASS, &seldata_global);
    zscandata* scan = nullptr;
    // After a message from the filter the scan stays null: the loop is passed over, the cleanup
    // still runs, and an empty L is returned with the message left set for the caller.
    if (msgcode_ok())
        proc_scan_setup(&view->cur, &seldata_global, nullptr, 1, transform, nullptr, 2, &scan);
    // The clip takes the outline as an item list, the point test as a loop tree. Both are copies,
    // because the caller still needs the original for section D.
    zitem* region = itemlist_copy(outline);
    zitemtree* region_tree = loop_tree_build(itemlist_copy(outline));
    std::vector<copy_level> levels;
    bool started = false;
    zitem* it = nullptr;
    while (scan && proc_scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (!started) {
            // The scanned section itself opens the top level.
            started = true;
            levels.push_back({nullptr, {}});
            // The scanned section's own item is not copied; its content goes straight into the top
            // level.
            if (it->kind == TSECTION) {
                item_free(&it);
                continue;
            }
        }
        if (it->kind == TSECTION) {
            item_as_section(it)->include = 0;
            levels.push_back({it, {}});
        } else if (it->kind == TNULL) {
            // The top level has no section item to close, and popping it would leave later items
            // without a level to go into.
            if (levels.size() <= 1) {
                item_free(&it);
                continue;
            }
            copy_level done = std::move(levels.back());
            levels.pop_back();
            // A section with nothing inside the outline goes with both its ends. Its parent gets
            // no entry for it, so a nest of empty sections vanishes level by level.
            if (done.entries.empty()) {
                item_free(&done.head);
                item_free(&it);
                continue;
            }
            // Section item, content and closing item become one run, which the parent counts as a
            // single entry however much it holds.
            std::vector<zitem*> run{done.head};
            for (auto& e : done.entries)
                run.insert(run.end(), e.begin(), e.end());
            run.push_back(it);
            levels.back().entries.push_back(std::move(run));
        } else {
            clip_item(it, region, region_tree, &levels.back().entries);
        }
    }
    if (scan)
        scan_end(&scan);
    // Reset only after the scan has ended, because the scan was set up with the address of this
    // shared filter.
    filter_reset(&seldata_global);
    itemlist_free(&region);
    itemtree_free(&region_tree);
    // Sections the scan left open close here.
    while (levels.size() > 1) {
        // Innermost first, as in the loop above, but the closing item has to be made here.
        copy_level done = std::move(levels.back());
        levels.pop_back();
        if (done.entries.empty()) {
            item_free(&done.head);
            continue;
        }
        std::vector<zitem*> run{done.head};
        for (auto& e : done.entries)
            run.insert(run.end(), e.begin(), e.end());
        run.push_back(item_new_end());
        levels.back().entries.push_back(std::move(run));
    }
    if (!levels.empty() && !levels[0].entries.empty()) {
        auto& top = levels[0].entries;
        int16_t step = 0;
        if (msgcode_ok())
            line_step_choose(COPY_FIRST_LINE, COPY_LAST_LINE, static_cast<int>(top.size()), view_line_step(), &step);
        // Without a usable step everything gathered is freed, the L section item included;
        // detail_build then goes on without a copy.
        if (!msgcode_ok() || step <= 0) {
            entries_free(&top);
            for (zitem* x : out)
                item_free(&x);
            return nullptr;
        }
        int line = COPY_FIRST_LINE;
        for (auto& e : top) {
            // Only the first item of a run is renumbered, so lines inside a nested section stay as
            // they were. With a step of 100, three entries get 100, 200 and 300.
            e.front()->line = static_cast<int16_t>(line);
            line += step;
            out.insert(out.end(), e.begin(), e.end());
        }
    }
    stream_put(&out, item_new_end());
    return stream_link(out);
}

// Fills a detail section that is new or already cleared by the caller. kept_a is taken over and
// hung into the section; the label's text is copied, so the caller still frees its own. A null
// font means the label is measured with the document's fonts.
void detail_build(zdoc_tag* doc, const zdetailsettings& s, const zplottext* label, zfontdata* font,
                  zitemtree* detail, zitemtree* kept_a)
{
    int16_t window_type = 0, detail_type = 0;
    detail_line_types(s.option, &window_type, &detail_type);
    zcoord_tag d1{}, d2{};
    detail_box(s.w1, s.w2, s.pos, s.scale, &d1, &d2);
    zitem* window = detail_outline(s.w1.x, s.w1.y, s.w2.x, s.w2.y, s.shape, window_type);
    zitem* outline = detail_outline(d1.x, d1.y, d2.x, d2.y, s.shape, detail_type);
    // The window centre goes onto the position, scaled by the scale.
    const float cx = (s.w1.x + s.w2.x) / 2, cy = (s.w1.y + s.w2.y) / 2;
    // A window from (0,0) to (4,2) at scale 3 and position (10,10) gives offsets 10 - 6 = 4 and 10
    // - 3 = 7: the centre (2,1) lands on (10,10) and the corner (0,0) on (4,7), which is the lower
    // corner from detail_box.
    const ztransform_tag t{s.pos.x - s.scale * cx, s.pos.y - s.scale * cy, s.scale, 0, 0, s.scale};
    // Must come before the outline goes into the stream, which cuts the links between its items.
    zitem* copy = detail_copy_window(doc, outline, t);
    // The copy's message is set aside so that the steps below start with a blank code; at the end
    // it is put back unless one of them has set its own.
    const zmsgcode copy_code = zstate->msgcode;
    msgcode_clear();

    std::vector<zitem*> stream;
    stream_put_section(&stream, "C", LINE_WINDOW, 0, window);
    stream_put_section(&stream, "D", LINE_DETAIL, 0, outline);
    // An empty text makes no section T at all.
    if (label && textblk_length(label->text) > 0) {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->type = label->type;
        t->pointage = label->pointage;
        t->size = label->size;
        t->angle = label->angle;
        t->slant = label->slant;
        t->font_ref = label->font_ref;
        t->expansion = label->expansion;
        t->text = textblk_copy(label->text);
        t->pos = detail_label_position(s.w1, s.w2, s.pos, s.scale, s.shape, label->size);
        if (font)
            plottext_measure_opt_font(font, t);
        else
            plottext_measure(doc, t);
        std::vector<zitem*> one{it};
        stream_put_section(&stream, "T", LINE_LABEL, CLASS_LABEL, it);
    }
    zitem* head = stream_link(stream);
    // The copy is a chain of its own, so its last item is looked up and the other sections are
    // hung behind it; a null copy leaves C, D and T.
    if (copy) {
        zitem* tail = copy;
        while (tail->link)
            tail = tail->link;
        tail->link = head;
        head = copy;
    }
    section_add_items(detail, head);
    // A detail gets its section A even when there is nothing to keep, so a later rebuild can find
    // one.
    zitemtree* notes = kept_a ? kept_a : section_node_new("A");
    section_name_insert(notes, "A", LINE_NOTES, detail);
    itemtree_update_up(detail);
    if (code_blank(zstate->msgcode))
        zstate->msgcode = copy_code;
}

namespace {

// The outline line-type option a built detail shows: the inverse of
// detail_line_types.
int stored_option(const zpanelinfo& info)
{
    // Read against detail_line_types, outline_mode 1 leads to the options with window type 0, and
    // inner_mode 0 to those with detail type 99; the two together give option 3.
    if (info.outline_mode == 1)
        return info.inner_mode == 0 ? 3 : 1;
    return info.inner_mode == 0 ? 2 : 4;
}

}  // namespace

// The options are read once into s and label. Without positional references a new section is made
// from them; with references, each detail found is rebuilt, taking from its stored settings
// whatever the command leaves out. The reading steps test msgcode_ok first, so the first message
// stands and nothing has been changed when it ends the command.
void detail_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    const bool existing = opt_given(kwno::K_POSITIONAL);
    const bool has_window = opt_given(kwno::K_WINDOW), has_pos = opt_given(kwno::K_POSITION),
               has_scale = opt_given(kwno::K_SCALE), has_shape = opt_given(kwno::K_SHAPE),
               has_option = opt_given(kwno::K_OPTIONAL), has_size = opt_given(kwno::K_SIZE),
               has_text = opt_given(kwno::K_TEXT), has_font = opt_given(kwno::K_FONT);
    // A new detail has no stored settings to fall back on, so these four are required; shape, line
    // types and label have defaults.
    if (!existing && !(has_window && has_pos && has_scale && opt_given(kwno::K_ITEMREF))) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    // Zero is a working default for shape and option: they take the default branches of
    // detail_outline and detail_line_types.
    zdetailsettings s{};
    if (has_window)
        opt_get_box(kwno::K_WINDOW, f, true, &s.w1, &s.w2);
    if (msgcode_ok() && has_pos)
        opt_get_point(kwno::K_POSITION, f, &s.pos);
    if (msgcode_ok() && has_scale) {
        // SCALE without a value counts as zero and is refused below; the negated comparison there
        // refuses a NaN too.
        s.scale = opt_value_count(kwno::K_SCALE) > 0 ? optval(opt_first_value(kwno::K_SCALE)) : 0.0f;
        // A scale of zero or below would fold the copy onto a point and make
        // a later rebuild divide by it.
        if (!(s.scale > 0.0f))
            msgcode_set("UIDVAL");
    }
    if (msgcode_ok() && has_shape)
        s.shape = opt_get_int(kwno::K_SHAPE);
    if (msgcode_ok() && has_option)
        s.option = opt_get_int(kwno::K_OPTIONAL);
    zplottext label{};
    text_defaults(doc, view, &label);
    label.expansion = 1.0f;
    label.angle = 0.0f;
    label.text = nullptr;
    if (msgcode_ok() && has_size) {
        label.size = opt_get_length(kwno::K_SIZE, f);
        if (msgcode_ok() && label.size < LABEL_SIZE_MIN)
            msgcode_set("UICZER");
    }
    if (msgcode_ok() && has_text) {
        std::vector<char> buf(4096);
        int len = 0;
        opt_get_text(kwno::K_TEXT, buf.data(), &len);
        // From here label.text may own a block, so each way out of the command frees it.
        if (msgcode_ok())
            textblk_new(buf.data(), len, &label.text);
    }
    zfontdata* font = nullptr;
    if (msgcode_ok() && has_font) {
        int16_t code = label.type;
        font = font_style_from_options(doc, &code);
        label.type = code;
    }
    if (!msgcode_ok()) {
        textblk_free(&label.text);
        return;
    }

    if (!existing) {
        view_new_labelled_line("DET");
        // The new section is looked up 100 before the current line, which relies on where
        // view_new_labelled_line leaves that line.
        zitemtree* node = msgcode_ok() ? section_find_line(view->cur.section, view->cur_line - 100) : nullptr;
        if (node && node->header) {
            // The class is what a later DETAIL command searches for when it rebuilds.
            node->header->sclass = CLASS_DETAIL;
            detail_build(doc, s, &label, font, node, nullptr);
            // The message of the build is held back while the change is recorded, then restored
            // for the user.
            const zmsgcode code = zstate->msgcode;
            msgcode_clear();
            change_note_new_node(doc, node);
            msgcode_clear();
            change_flag_set(doc);
            zstate->msgcode = code;
        } else if (msgcode_ok()) {
            msgcode_set("UILSPA");
        }
        textblk_free(&label.text);
        return;
    }

    // The detail sections among the references, gathered before any changes.
    int next = 0;
    zrefset* set = opt_get_item_refs(kwno::K_POSITIONAL, 0, &view->cur, &next);
    // A rebuild clears and refills section nodes, which a scan still under way would be walking
    // through.
    std::vector<zitemref> details;
    if (msgcode_ok()) {
        zclassfind finder{};
        scan_find_class_start(&view->cur, nullptr, set, CLASS_DETAIL, &finder);
        zitemref ref{};
        while (msgcode_ok() && scan_find_class_next(&finder, &ref))
            if (ref.section)
                details.push_back(ref);
        if (finder.scan)
            scan_end(&finder.scan);
    }
    itemref_set_free(&set);
    for (const zitemref& ref : details) {
        // The first message ends the run: details already rebuilt stay so, later ones are not
        // touched.
        if (!msgcode_ok())
            break;
        zplottext stored{};
        zpanelinfo info{};
        if (!panel_read(&ref, &stored, &info)) {
            textblk_free(&stored.text);
            continue;
        }
        zdetailsettings d{};
        d.w1 = has_window ? s.w1 : zcoord_tag{info.outline_xmin, info.outline_ymin};
        d.w2 = has_window ? s.w2 : zcoord_tag{info.outline_xmax, info.outline_ymax};
        d.pos = has_pos ? s.pos : info.centre;
        d.scale = has_scale ? s.scale : info.ratio;
        d.shape = has_shape ? s.shape : info.shape;
        d.option = has_option ? s.option : stored_option(info);
        // Only a shallow copy: l.text points to the text of label or stored, which stay its
        // owners, so l itself is never freed.
        zplottext l = label;
        l.text = has_text ? label.text : stored.text;
        // Size and font follow the old label unless given anew; angle and slant have no option
        // here and are taken from it. A detail without a label keeps the defaults set up above.
        if (info.has_text) {
            if (!has_size)
                l.size = stored.size;
            if (!has_font)
                l.type = stored.font;
            l.angle = stored.angle;
            l.slant = stored.slant;
        }
        zitemtree* node = ref.section;
        // Recorded before the first change to the node; its counterpart change_note_new_node
        // follows once the rebuild is done.
        change_note_old_node(doc, node);
        msgcode_clear();
        zitemtree* notes = section_find_child(doc, node, "A");
        msgcode_clear();
        if (notes) {
            // Taken out of the tree first, or itemtree_clear below would remove it with the rest.
            itemtree_unlink(notes);
            if (has_window) {
                itemtree_free(&notes);
            } else if (info.ratio > 0.0f) {
                // Scaled about the old position and moved onto the new one.
                const float k = d.scale / info.ratio;
                // From ratio 2 to scale 3, k is 1.5. Moving from (10,10) to (20,10) gives offsets
                // 5 and -5, so a note at (12,10), 2 right of the old centre, lands on (23,10), 3
                // right of the new one. Unchanged settings give the identity.
                const ztransform_tag t{d.pos.x - k * info.centre.x, d.pos.y - k * info.centre.y, k, 0, 0, k};
                section_apply_placement(doc, t, notes);
            }
        }
        // Possible only now that panel_read has taken the old settings out of the section.
        itemtree_clear(node);
        detail_build(doc, d, &l, has_font ? font : nullptr, node, notes);
        textblk_free(&stored.text);
        const zmsgcode code = zstate->msgcode;
        msgcode_clear();
        change_note_new_node(doc, node);
        msgcode_clear();
        change_flag_set(doc);
        zstate->msgcode = code;
    }
    // Freed after the loop, because every rebuilt detail may have copied from it.
    textblk_free(&label.text);
}
