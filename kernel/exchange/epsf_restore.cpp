// PostScript restore: the reader's item stream poured into the document's
// item tree, fills put in order, sections of many entries paged, the scale
// text taken out, the colours and fonts of the file defined in the document,
// and the "EPSF." attribute records of its colour and width pairs.

#include "kernel/exchange/epsf_restore.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/exchange/export_tables.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/contour/stroke_sections.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_curves.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/runtime/line_nav.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace {

// Builds the document's item tree from the item stream of the PostScript reader.
// import_restore_epsf pulls items through epsf_next_item into nested pending_section records, and
// materialise turns these into tree nodes; then fonts and colours are defined and the tree
// replaces the document's root. When a layout is asked for, epsf_overlay_layout first regroups the
// items by colour and line width into the layers of a new tree. epsf_attrs_build works on a
// document that already has a tree and rewrites its stroke sections into numbered attribute
// sections.
constexpr int PAGE_AT = 2991;        // entries that make a section page
constexpr int PAGE_SIZE = 2990;      // entries moved into a page section
constexpr int LINE_TOP = 29900;      // highest line the numbering gives
constexpr float TWO_PI = 6.2831853f;
constexpr float HALF_PI = 1.5707963f;

// A section being read: its header item (null for the root) and its entries,
// each an item or a finished sub-section.
struct pending_section {
    zitem* header = nullptr;
    // One pointer is set and the other null; materialise tells them apart by testing item. The
    // record owns what it points at until the tree takes it over.
    struct entry {
        zitem* item;
        pending_section* child;
    };
    std::vector<entry> entries;
};

// For an interrupted import, whose items have not reached a tree. After materialise the entries
// are empty and a plain delete is enough.
void pending_free(pending_section* p)
{
    if (p == nullptr)
        return;
    item_free(&p->header);
    for (auto& e : p->entries) {
        epsf_item_free(&e.item);
        pending_free(e.child);
    }
    delete p;
}

// Lines 100, 100 + step, ... up to LINE_TOP.
int16_t line_of(size_t index, size_t count)
{
    size_t step = count > 0 ? static_cast<size_t>(LINE_TOP - 100) / count : 100;
    if (step > 100)
        step = 100;
    if (step < 1)
        step = 1;
    const size_t line = 100 + index * step;
    return static_cast<int16_t>(line > static_cast<size_t>(LINE_TOP) ? LINE_TOP : line);
}

// Entries past PAGE_AT move, PAGE_SIZE at a time, into page sections.
void pages_make(pending_section* p)
{
    if (static_cast<int>(p->entries.size()) < PAGE_AT)
        return;
    std::vector<pending_section::entry> kept;
    size_t at = 0;
    int page = 0;
    // 2991 entries become one page and 1 left over, 6000 become two pages and 20 left over. Pages
    // come first and the remainder after them, which keeps the reading order. PAGE_SIZE must stay
    // below PAGE_AT, or materialise would page a page again without end.
    while (p->entries.size() - at >= static_cast<size_t>(PAGE_AT)) {
        pending_section* sub = new pending_section();
        sub->header = item_new_section();
        zsectitem* s = item_as_section(sub->header);
        label_set_p_suffix(++page, s->name);
        sub->entries.assign(p->entries.begin() + static_cast<long>(at),
                            p->entries.begin() + static_cast<long>(at + PAGE_SIZE));
        at += PAGE_SIZE;
        kept.push_back({nullptr, sub});
    }
    kept.insert(kept.end(), p->entries.begin() + static_cast<long>(at), p->entries.end());
    p->entries.swap(kept);
}

// Paging comes first, which also keeps the entry count within the 16-bit line number. A
// sub-section's node is filled before it is inserted into its parent, and its pending record is
// deleted once header and entries have gone to the tree.
void materialise(zdoc_tag* doc, pending_section* p, zitemtree* node)
{
    pages_make(p);
    const size_t n = p->entries.size();
    for (size_t k = 0; k < n; ++k) {
        pending_section::entry& e = p->entries[k];
        // In order; itemtree_renumber spreads the lines afterwards.
        const int16_t line = static_cast<int16_t>(k + 1);
        if (e.item != nullptr) {
            e.item->line = line;
            itemtree_insert_item(doc, &e.item, node);
            continue;
        }
        pending_section* c = e.child;
        c->header->line = line;
        zitemtree* child = itemtree_node_for_item(doc, &c->header);
        materialise(doc, c, child);
        itemtree_insert(child, node);
        delete c;
        e.child = nullptr;
    }
    p->entries.clear();
}

// Acts on sections whose stroke is 10 or more, the mark that overlay_collect also reads as a fill.
// Their curves go through epsf_fill_section as one list and return ahead of the other entries, so
// texts and sub-sections end up behind them.
void section_closed(pending_section* p)
{
    const zsectitem* s = item_as_section(p->header);
    if (s->sclass < 1000 || s->stroke < 10)
        return;
    zitem* curves = nullptr;
    zitem* tail = nullptr;
    std::vector<pending_section::entry> others;
    for (auto& e : p->entries) {
        if (e.item != nullptr && item_is_curve(e.item))
            itemlist_append_tail(e.item, &curves, &tail);
        else
            others.push_back(e);
    }
    epsf_fill_section(&curves);
    // The old entries point at curves that epsf_fill_section has freed, so the list is rebuilt
    // from the copy it returned.
    p->entries.clear();
    for (zitem* it = curves; it != nullptr;) {
        // The link is read before it is cleared. An entry stands for one item, and a link left in
        // place would still chain it to the next curve.
        zitem* next = it->link;
        it->link = nullptr;
        p->entries.push_back({it, nullptr});
        it = next;
    }
    p->entries.insert(p->entries.end(), others.begin(), others.end());
}

// The comparisons are phrased so that NaN in size, angle or slant fails. The angle may reach a
// full turn either way, the slant a quarter turn.
bool text_kept(zplottext* t)
{
    return t->text != nullptr && t->size > 0.0f && t->size <= 10000.0f && std::fabs(t->angle) <= TWO_PI &&
           std::fabs(t->slant) <= HALF_PI;
}

std::string text_string(const zplottext* t)
{
    char buf[EPSF_IN_BUF];
    int16_t len = 0;
    textblk_get_max(t->text, buf, static_cast<int>(sizeof buf), &len);
    return std::string(buf, static_cast<size_t>(len > 0 ? len : 0));
}

zitem* lookahead = nullptr;
// Stays set when the input ends right after a line of no length, so import_restore_epsf clears it
// before another file is read.
bool dropped = false;
zcoord_tag dropped_start{};

} // namespace

// Leaves out lines of no length and lets a line that follows directly start at the dropped point,
// so the path stays joined: (5, 5) to (5, 5), then (5.001, 5) to (9, 5), yields one line from (5,
// 5) to (9, 5) of length 4. An item of another kind in between cancels the correction. Null means
// the end of the stream.
zitem* epsf_next_item()
{
    for (int guard = 0; guard < 100000000; ++guard) {
        zitem* it = lookahead != nullptr ? lookahead : epsf_in_next();
        lookahead = nullptr;
        if (it == nullptr)
            return nullptr;
        if (it->kind != TLINE) {
            dropped = false;
            return it;
        }
        zlineitem* l = item_as_line(it);
        if (dropped) {
            // The start is moved before the test below, so a line that shrinks to a point by it is
            // left out too. The length is stored beside the end points and has to follow them.
            l->seg.start = dropped_start;
            l->seg.length = std::hypot(l->seg.end.x - l->seg.start.x, l->seg.end.y - l->seg.start.y);
            dropped = false;
        }
        if (l->seg.start.x == l->seg.end.x && l->seg.start.y == l->seg.end.y) {
            dropped = true;
            dropped_start = l->seg.start;
            item_free(&it);
            continue;
        }
        return it;
    }
    return nullptr;
}

// Replaces the list by a copy and frees the one passed in, so other pointers to the old curves are
// dead afterwards. A chain with negative signed area is reversed. Unless zstate exists with its
// bezier flag set, the beziers are turned into arcs.
void epsf_fill_section(zitem** curves)
{
    if (*curves == nullptr)
        return;
    zitem* copy = itemlist_copy(*curves);
    itemlist_free(curves);
    if (path_signed_area(copy) < 0)
        chain_reverse(&copy);
    if (zstate == nullptr || !zstate->flags.bezier)
        itemlist_beziers_to_arcs(nullptr, &copy);
    *curves = copy;
}

// The result tells whether the text is a scale note at all; *scale is 0 when its number cannot be
// used. "Scale: 1" gives 1 and "Scale: 1/50" gives 50, while "Scale: 10" and "Scale: 1/50 mm"
// return true with 0. On false *scale is not touched.
bool epsf_scale_text(const std::string& text, float* scale)
{
    if (text.compare(0, 8, "Scale: 1") != 0)
        return false;
    *scale = 0.0f;
    if (text.size() == 8) {
        *scale = 1.0f;
    } else if (text[8] == '/') {
        const std::string number = text.substr(9);
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (!number.empty() && end != number.c_str() && *end == '\0' && std::isfinite(v))
            *scale = static_cast<float>(v);
    }
    return true;
}

void import_restore_epsf(zdoc_tag* doc, const searchlistnode* dirs, const iofnptrs* fns, bool layout)
{
    (void)layout;
    char path[io_path_max * 2 + 2];
    std::snprintf(path, sizeof path, "%s", doc->name);
    // Directories are searched when no io functions are passed, and the first hit wins. Without a
    // hit the document's own name is opened.
    for (const searchlistnode* d = dirs; d != nullptr && fns == nullptr; d = d->next) {
        char joined[io_path_max * 2 + 2];
        catdirfile(d, doc->name, joined);
        if (fileexistsconst(joined)) {
            std::snprintf(path, sizeof path, "%s", joined);
            break;
        }
    }
    char code[7] = "      ";
    lookahead = nullptr;
    dropped = false;
    epsf_in_open(path, fns, code);
    // code starts as blanks, so another first character reports a failed open. epsf_in_close is
    // still called, and the lists it hands over are freed here.
    if (code[0] != ' ') {
        zitem* fonts = nullptr;
        zepsfcolour* colours = nullptr;
        epsf_in_close(&fonts, &colours, code);
        itemlist_free(&fonts);
        epsf_colours_free(&colours);
        msgcode_set(code);
        return;
    }
    pending_section* root = new pending_section();
    // A stack with the section being filled at the back and root at the bottom.
    std::vector<pending_section*> open{root};
    float scale = -1.0f;
    bool stopped = false;
    for (zitem* it = epsf_next_item(); it != nullptr; it = epsf_next_item()) {
        if (zstate != nullptr && zstate->interrupt) {
            item_free(&it);
            stopped = true;
            break;
        }
        pending_section* cur = open.back();
        if (it->kind == TSECTION) {
            pending_section* sub = new pending_section();
            sub->header = it;
            // The section joins its parent when it opens, not when it closes, so one still open at
            // the end of the stream is part of the tree all the same.
            cur->entries.push_back({nullptr, sub});
            open.push_back(sub);
            continue;
        }
        if (it->kind == TNULL) {
            item_free(&it);
            // A surplus TNULL is dropped, because root has to remain on the stack.
            if (open.size() > 1) {
                section_closed(open.back());
                open.pop_back();
            }
            continue;
        }
        if (it->kind == TPLOTTEXT) {
            zplottext* t = item_as_text(it);
            float s = 0.0f;
            // A scale note is taken out of the drawing even when its number is unusable. It is
            // parsed again inside because a text refused by text_kept, for instance for its size,
            // has not been parsed yet and can still give the scale. The last usable note wins.
            if (!text_kept(t) || epsf_scale_text(text_string(t), &s)) {
                if (t->text != nullptr && epsf_scale_text(text_string(t), &s) && s > 0.0f)
                    scale = s;
                item_free(&it);
                continue;
            }
            // The reader sets width and height of its texts to 0, so they are measured here.
            plottext_measure(doc, t);
        }
        if (item_is_curve(it))
            it->pointage = 0;
        cur->entries.push_back({it, nullptr});
    }
    zitem* fonts = nullptr;
    zepsfcolour* colours = nullptr;
    // Comes before the test for an interrupt, so that both ways out have the lists to dispose of.
    epsf_in_close(&fonts, &colours, code);
    if (stopped) {
        itemlist_free(&fonts);
        epsf_colours_free(&colours);
        pending_free(root);
        msgcode_set("ZZSTOP");
        return;
    }
    zitemtree* tree = itemtree_node_new();
    section_make_blank(tree);
    materialise(doc, root, tree);
    delete root;
    itemtree_renumber(doc, tree, true);
    zepsfcolour* no_colours = nullptr;
    // epsf_fonts_define frees the colour list it is given. The overlay layout still needs the
    // names, so in that case an empty list is passed instead.
    epsf_fonts_define(doc, &fonts, layout ? &no_colours : &colours);
    // Set after epsf_fonts_define, which clears the message when the file has fonts.
    if (code[0] != ' ')
        msgcode_set(code);
    if (scale > 0.0f) {
        var_define(doc, "ESCALE");
        var_set_real(doc, "ESCALE", scale);
    }
    if (layout) {
        // The layout is built from copies of the items, so the first tree can be freed and
        // replaced by the new one.
        section_tree_beziers_to_arcs(doc, tree);
        zitemtree* overlays = nullptr;
        epsf_overlay_layout(doc, tree, &overlays, colours);
        itemtree_free(&tree);
        tree = overlays;
        msgcode_clear();
    }
    epsf_colours_free(&colours);
    // With an xmin of 1e10 or more the new tree is discarded and the document keeps its former
    // root; import_kind is set in both cases.
    if (tree->extent.xmin >= 1e10f) {
        itemtree_free(&tree);
    } else {
        itemtree_free(&doc->root);
        doc->root = tree;
    }
    doc->import_kind = 3;
    if (zstate != nullptr && zstate->interrupt)
        msgcode_set("ZZSTOP");
}

// ---- Fonts and colours

bool font_name_equal_loose(const char* a, const char* b)
{
    // Dash, underscore and blank count as the same character, but none may be missing and capitals
    // matter: Arial-Bold equals "Arial Bold", not ArialBold.
    const size_t n = std::strlen(a);
    if (n != std::strlen(b))
        return false;
    for (size_t k = 0; k < n; ++k) {
        const char x = a[k] == '-' || a[k] == '_' ? ' ' : a[k];
        const char y = b[k] == '-' || b[k] == '_' ? ' ' : b[k];
        if (x != y)
            return false;
    }
    return true;
}

namespace {

bool ends_with(const std::string& s, const char* tail)
{
    // A name of one or two characters does not match, so cutting off a two-letter tail cannot
    // leave an empty name.
    const size_t n = std::strlen(tail);
    return s.size() > 2 && s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

// Derives a face and style from a PostScript name. TimesNewRomanPS-BoldItalicMT loses MT, then
// -BoldItalic, which gives the style TTF BI, then PS, and the blanks put in make it "Times New
// Roman". Without a known suffix the style is TTF R.
void epsf_font_face_style(const char* ps_name, std::string* face, std::string* style)
{
    std::string name = ps_name;
    if (ends_with(name, "MT"))
        name.erase(name.size() - 2);
    *style = "TTF R";
    static constexpr const char* SUFFIXES[][2] = {
        {"-Regular", "TTF R"}, {"-BoldItalic", "TTF BI"}, {"-Italic", "TTF I"}, {"-Bold", "TTF B"}};
    // -BoldItalic has to stand before -Bold in the table, since the search would find -Bold inside
    // it. The name is cut at the match, so anything behind the suffix goes too.
    for (const auto& s : SUFFIXES) {
        const size_t at = name.find(s[0]);
        if (at != std::string::npos) {
            name.erase(at);
            *style = s[1];
            break;
        }
    }
    static constexpr const char* JAPANESE[][2] = {
        {"MS-PGothic", "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"},
        {"MS-PMincho", "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9"},
        {"MS-Gothic", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"},
        {"MS-Mincho", "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9"}};
    // These names are compared whole and before dashes become blanks, because the keys contain
    // dashes. A leading @ is left out of the comparison and put back in front of the face.
    const bool at_sign = !name.empty() && name[0] == '@';
    for (const auto& j : JAPANESE) {
        if (name.compare(at_sign ? 1 : 0, std::string::npos, j[0]) == 0) {
            *face = std::string(at_sign ? "@" : "") + j[1];
            return;
        }
    }
    for (char& c : name)
        if (c == '-')
            c = ' ';
    // A suffix cut off above may have uncovered another MT, as in ArialMT-Bold. PS is tested after
    // MT because it stands in front of it, as in TimesNewRomanPSMT.
    if (ends_with(name, "MT"))
        name.erase(name.size() - 2);
    if (ends_with(name, "PS"))
        name.erase(name.size() - 2);
    // A blank goes before each capital, digit or sign, but never beside a
    // blank that is there already (one a "-" left, or a blank itself): a
    // second blank would make a face such as "Franklin  Gothic" that no
    // installed font bears.
    face->clear();
    for (size_t k = 0; k < name.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        // The second byte of a double-byte character can have the value of a capital, and a blank
        // put before it would tear the character apart, so the pair is copied whole.
        if (IsDBCSLeadByte(c) && k + 1 < name.size()) {
            face->push_back(name[k]);
            face->push_back(name[++k]);
            continue;
        }
        // Whatever toupper leaves unchanged counts as upper, which takes in digits and signs. T or
        // S after M is exempt, so ComicSansMS becomes "Comic Sans MS".
        const bool upper_form = c != ' ' && std::toupper(c) == c;
        const bool after_m = k > 0 && name[k - 1] == 'M' && (c == 'T' || c == 'S');
        if (k > 0 && upper_form && !after_m && !face->empty() && face->back() != ' ')
            face->push_back(' ');
        face->push_back(static_cast<char>(c));
    }
}

// Replaces the document's font and rule type tables and frees both lists. Colours are numbered
// from 1 in list order; section class 1000 + n refers to colour n, and epsf_overlay_layout counts
// the list the same way.
void epsf_fonts_define(zdoc_tag* doc, zitem** fonts, zepsfcolour** colours)
{
    doc->in_use = 1;
    types_group_define(doc);
    ruletypes_table_free(doc);
    doc->font_table = font_list_free(doc->font_table);
    int n = 0;
    for (const zepsfcolour* c = *colours; c != nullptr; c = c->next) {
        char name[21];
        // The 20 bytes of the name are padded with blanks and need not contain an end mark, so
        // they are copied and ended here.
        std::memcpy(name, c->name, 20);
        int len = 20;
        while (len > 0 && name[len - 1] == ' ')
            --len;
        name[len] = '\0';
        colour_define(doc, ++n, c->cyan, c->magenta, c->yellow, c->black, name);
    }
    epsf_colours_free(colours);
    if (*fonts != nullptr) {
        zfontentry* table = tblfont_read();
        // Fonts are taken in list order, the order in which epsf_in_font_code gave out its codes.
        for (const zitem* f = *fonts; f != nullptr; f = f->link) {
            char buf[51];
            int16_t len = 0;
            textblk_get_max(item_as_text(f)->text, buf, 50, &len);
            buf[len > 0 ? len : 0] = '\0';
            zfontentry* out = nullptr;
            // The table runs in reverse file order: the last match in it is
            // the first line of the file that names the face.
            const zfontentry* match = nullptr;
            for (const zfontentry* e = table; e != nullptr; e = e->next)
                if (font_name_equal_loose(e->face_name.data(), buf))
                    match = e;
            // A face found in the table brings its own file name and keeps the name from the file;
            // otherwise face and style are derived from the PostScript name.
            if (match != nullptr) {
                font_find_or_add(doc, match->file_name.data(), buf, &out);
                continue;
            }
            std::string face, style;
            epsf_font_face_style(buf, &face, &style);
            font_find_or_add(doc, style.c_str(), face.c_str(), &out);
        }
        tblfont_free(&table);
        msgcode_clear();
    }
    itemlist_free(fonts);
}

// ---- Layout of overlays

namespace {

// items borrows from the tree that was walked, so that tree must live until the layout has copied
// them. For a fill, width is 0.
struct overlay_group {
    int code;
    float width;
    bool fill;
    std::vector<const zitem*> items;
};

// current is null outside colour sections. Inside one, curves join its group and nested sections
// open no group of their own. Texts, and curves outside a colour section, go to other; placed
// sections are passed over.
void overlay_collect(const zitemtree* node, overlay_group* current, std::vector<overlay_group>* groups,
                     std::vector<const zitem*>* other, int depth)
{
    if (node == nullptr || depth > 10000)
        return;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        const bool curve = it->kind == TLINE || it->kind == TBEZIER || it->kind == TCONLINE;
        if (curve && current != nullptr)
            current->items.push_back(it);
        else if (it->kind != TSECTION)
            other->push_back(it);
        return;
    }
    if (node->kind == TREE_PLACED)
        return;
    const zsection_header* h = node->header;
    if (h != nullptr && current == nullptr && h->sclass >= 1001 && h->stroke >= 1) {
        const int code = h->sclass - 1000;
        const bool fill = h->stroke >= 10;
        // Strokes share a group when their widths differ by at most 0.005, as 0.250 and 0.254 do.
        // Fills are matched by colour code alone.
        size_t k = 0;
        while (k < groups->size() && ((*groups)[k].code != code || (*groups)[k].fill != fill ||
                                      (!fill && std::fabs((*groups)[k].width - h->stroke_width) > 0.005f)))
            ++k;
        if (k == groups->size())
            groups->push_back({code, fill ? 0.0f : h->stroke_width, fill, {}});
        // Left and right are walked below the section's own node.
        overlay_collect(node->left, &(*groups)[k], groups, other, depth + 1);
        // The pointer into groups stays valid during the descent because a group is added only
        // while current is null, so the vector cannot grow below this point.
        overlay_collect(node->right, &(*groups)[k], groups, other, depth + 1);
        return;
    }
    overlay_collect(node->left, current, groups, other, depth + 1);
    overlay_collect(node->right, current, groups, other, depth + 1);
}

zitemtree* section_add(zdoc_tag* doc, zitemtree* parent, const char* name, int16_t line)
{
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    // A name longer than section_name_len is cut, and its end mark is not copied.
    const size_t n = std::strlen(name);
    std::memcpy(s->name, name, n < static_cast<size_t>(section_name_len) ? n : section_name_len);
    it->line = line;
    zitemtree* node = itemtree_node_for_item(doc, &it);
    itemtree_insert(node, parent);
    return node;
}

// Gives the width in points without idle zeros: 1.00 becomes 1 and 0.50 becomes 0.5. The point is
// removed after the zeros, because it is what stops 10.00 from shrinking to 1.
std::string width_text(float width_mm)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", width_mm * EPSF_IN_PT_PER_MM);
    std::string w = buf;
    while (!w.empty() && w.back() == '0')
        w.pop_back();
    if (!w.empty() && w.back() == '.')
        w.pop_back();
    return w;
}

} // namespace

// Leaves the tree passed in untouched and hands the new one to the caller through out. Groups and
// names run in parallel, with TEXT added last when there are loose items, so an index past the
// groups means the text layer.
void epsf_overlay_layout(zdoc_tag* doc, zitemtree* tree, zitemtree** out, const zepsfcolour* colours)
{
    var_group_load_file(doc, "BLKLYOUT", "LAY.", "LAY.");
    var_define(doc, "LAY.");
    var_define(doc, "LAY.UNIT$");
    var_set_string(doc, "LAY.UNIT$", std::fabs(doc->unit - 1.0f) <= 0.005f ? "M" : "I");
    for (const char* g : {"OLAY.", "OLAY.SHT1.", "OLAY.SHT2.", "OLAY.SHT3."}) {
        var_define(doc, g);
        const std::string n = std::string(g) + "N";
        var_define(doc, n.c_str());
        var_set_real(doc, n.c_str(), 0.0f);
    }
    std::vector<overlay_group> groups;
    std::vector<const zitem*> other;
    overlay_collect(tree, nullptr, &groups, &other, 0);
    std::vector<std::string> names;
    int unnamed = 0;
    for (const overlay_group& g : groups) {
        std::string name;
        int k = 1;
        // A colour's number is its place in the list, counted from 1. A group without a matching
        // colour, or with a blank name, becomes COLOR1, COLOR2 and so on; a stroke then gets its
        // width added to tell it from others of the same colour.
        for (const zepsfcolour* c = colours; c != nullptr; c = c->next, ++k) {
            if (k == g.code) {
                name.assign(c->name, 20);
                while (!name.empty() && name.back() == ' ')
                    name.pop_back();
                break;
            }
        }
        if (name.empty())
            name = "COLOR" + std::to_string(++unnamed);
        if (!g.fill)
            name += " " + width_text(g.width);
        names.push_back(name);
    }
    if (!other.empty())
        names.push_back("TEXT");
    zitemtree* root = itemtree_node_new();
    section_make_blank(root);
    // One more than the names, because L1 takes the first line and layer e + 1 the line after it.
    const size_t count = names.size() + 1;
    section_add(doc, root, "L1", line_of(0, count));
    for (size_t e = 0; e < names.size(); ++e) {
        char layer[16];
        layout_overlay_section_name(static_cast<int>(e + 1), layer);
        zitemtree* overlay = section_add(doc, root, layer, line_of(e + 1, count));
        zitemtree* u1 = section_add(doc, overlay, "U1", 100);
        const bool text = e >= groups.size();
        const std::vector<const zitem*>& items = text ? other : groups[e].items;
        for (size_t k = 0; k < items.size(); ++k) {
            zitem* copy = item_copy(items[k]);
            // Curves get the rule type that belongs to their layer number, while texts keep their
            // own type.
            if (!text)
                copy->type = overlay_rule_type(static_cast<int>(e + 1));
            copy->line = line_of(k, items.size());
            itemtree_insert_item(doc, &copy, u1);
        }
        char var[64];
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.", static_cast<int>(e + 1));
        var_define(doc, var);
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", static_cast<int>(e + 1));
        var_define(doc, var);
        var_set_string(doc, var, names[e].c_str());
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.ON", static_cast<int>(e + 1));
        var_define(doc, var);
        var_set_real(doc, var, 1.0f);
    }
    var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(names.size()));
    *out = root;
}

// ---- Attribute records

namespace {

// A pair's place in the list gives its attribute number: the first becomes section class 901 and
// record EPSF.L1$. Pairs are therefore added at the end and not moved.
struct attr_pair {
    int16_t cls;
    float width;
};

// Sections inside an attribute section lose their own class and stroke, so that the outer class
// alone applies to their lines.
void nested_clear(zitemtree* node)
{
    if (node == nullptr)
        return;
    if (node->header != nullptr && node->kind != TREE_LEAF) {
        node->header->sclass = 0;
        node->header->stroke = 0;
        node->header->stroke_width = 0.0f;
    }
    nested_clear(node->left);
    nested_clear(node->right);
}

// Takes the lines and beziers of rule type 99 out of a section and of the
// sections inside it, and hangs what stays under the section again in order.
void type99_drop(zitemtree* section)
{
    std::vector<zitemtree*> entries;
    std::vector<zitemtree*> inner;
    // The nodes between the section and its entries are recycled and the tree is built anew. The
    // entries' parent pointers would lead to recycled nodes, so they are reset in the loop below.
    section_entries_collect(section, &entries, &inner);
    tree_nodes_recycle(inner);
    section->left = section->right = nullptr;
    std::vector<zitemtree*> kept;
    for (zitemtree* e : entries) {
        e->parent = nullptr;
        const zitem* it = e->kind == TREE_LEAF ? e->item : nullptr;
        if (it != nullptr && (it->kind == TLINE || it->kind == TBEZIER) && it->type == 99) {
            itemtree_free(&e);
            continue;
        }
        if (e->header != nullptr && e->header->placement == nullptr)
            type99_drop(e);
        kept.push_back(e);
    }
    if (kept.empty())
        return;
    // Both ranges include their ends: five entries give 0 to 2 on the left and 3 to 4 on the
    // right, and a single entry leaves the right side empty.
    const size_t mid = (kept.size() - 1) / 2;
    section->left = itemtree_build_balanced(kept, 0, mid);
    section->left->parent = section;
    if (mid + 1 < kept.size()) {
        section->right = itemtree_build_balanced(kept, mid + 1, kept.size() - 1);
        section->right->parent = section;
    }
    for (zitemtree* e : kept)
        if (e->header != nullptr)
            e->header->parent = section;
}

// The root's own header is not examined. Placed sections and those whose name begins with IMAG are
// skipped with all they contain; other sections that are not strokes are searched for strokes
// further down.
void attrs_walk(zdoc_tag* doc, zitemtree* node, std::vector<attr_pair>* pairs, bool is_root)
{
    if (node == nullptr || node->kind == TREE_LEAF)
        return;
    if (node->header != nullptr && !is_root) {
        zsection_header* h = node->header;
        if (node->kind == TREE_PLACED || std::strncmp(h->name, "IMAG", 4) == 0)
            return;
        if (h->sclass >= 1000 && h->sclass <= 1999 && h->stroke >= 1 && h->stroke <= 9) {
            size_t k = 0;
            // A pair is found again when the class is equal and the widths differ by less than
            // 0.005, so nearly equal strokes share one attribute.
            while (k < pairs->size() &&
                   ((*pairs)[k].cls != h->sclass || std::fabs((*pairs)[k].width - h->stroke_width) >= 0.005f))
                ++k;
            // Attribute sections are 901 to 999, the classes that the tuning
            // and the distribution read: pairs past the 98th share attribute
            // 99. A 100th attribute would get class 1000, a colour section of
            // colour 0 that no tuning maps, and its lines would be left out.
            if (k == pairs->size()) {
                if (pairs->size() < 99)
                    pairs->push_back({h->sclass, h->stroke_width});
                else
                    k = 98;
            }
            h->sclass = static_cast<int16_t>(901 + k);
            h->stroke = 0;
            h->stroke_width = 0.0f;
            nested_clear(node->left);
            nested_clear(node->right);
            // Invisible lines (rule type 99) leave the attribute section,
            // whose lines the tuning gives a visible rule type; what stays is
            // numbered again.
            type99_drop(node);
            itemtree_renumber(doc, node, false);
            itemtree_update_up(node);
            // No descent is needed here, as nested_clear has taken the class and stroke from the
            // sections below.
            return;
        }
    }
    attrs_walk(doc, node->left, pairs, false);
    attrs_walk(doc, node->right, pairs, false);
}

} // namespace

// Does nothing without a document or root. The stroke sections are normalised before the walk, and
// the walk has to finish before the records are written, since their number and order come from
// pairs.
void epsf_attrs_build(zdoc_tag* doc, int /*mode*/)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    stroke_sections_normalise(doc, nullptr, 1000, false);
    std::vector<attr_pair> pairs;
    attrs_walk(doc, doc->root, &pairs, true);
    var_define(doc, "EPSF.");
    var_set_real(doc, "EPSF.NATTR", static_cast<float>(pairs.size()));
    for (size_t k = 0; k < pairs.size(); ++k) {
        const int c = pairs[k].cls - 1000;
        char var[64], text[160];
        std::snprintf(var, sizeof var, "TYPES.C%d.NAME$", c);
        char name[4200] = "";
        if (var_get_string(doc, var, name) == 0)
            name[0] = '\0';
        // A lookup that finds nothing may leave a message behind; a missing name is normal here,
        // so the message is cleared.
        msgcode_clear();
        int len = static_cast<int>(std::strlen(name));
        while (len > 0 && name[len - 1] == ' ')
            name[--len] = '\0';
        if (len == 0) {
            static constexpr const char* PARTS[] = {"CYAN", "MAGNTA", "YELLOW", "BLACK"};
            int v[4];
            for (int j = 0; j < 4; ++j) {
                // For a colour without a name, one is made from its parts, such as "C100 M0 Y0
                // K0". Fractions are cut off, and a part that is not defined counts as 0.
                std::snprintf(var, sizeof var, "TYPES.C%d.%s", c, PARTS[j]);
                float f = 0.0f;
                var_get_real(doc, var, &f);
                msgcode_clear();
                v[j] = static_cast<int>(f);
            }
            std::snprintf(name, sizeof name, "C%d M%d Y%d K%d", v[0], v[1], v[2], v[3]);
        }
        // Fixed columns: the name is cut or padded to 40 characters, then the width is converted
        // from millimetres to points in 8 columns. A width of 0.3528 prints as 1.00.
        std::snprintf(text, sizeof text, "%-40.40s%8.2f", name, pairs[k].width * 72.0 / 25.4);
        std::snprintf(var, sizeof var, "EPSF.L%d$", static_cast<int>(k + 1));
        var_define(doc, var);
        var_set_string(doc, var, text);
    }
}
