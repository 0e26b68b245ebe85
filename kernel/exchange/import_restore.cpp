// The CAD restore driver: the designs that the DXF or ELCEDE reader hands
// over become the trees of an import chain, their lines, arrows, texts and
// dimensions gathered into attribute sections by attribute code, and the
// attributes, units and fonts of the file are written into the documents.

#include "kernel/exchange/import_restore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/extent.h"
#include "kernel/lang/command_tables.h"
#include "kernel/exchange/elcede.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/option_access.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/ruletypes/ttf_outline.h"
#include "kernel/ruletypes/types_group.h"
#include "platform/win/codepage.h"

namespace {

// A section being filled: its node and its entries in order.
struct open_section {
    zitemtree* node;
    std::vector<zitemtree*> entries;
};

bool is_dimension(int kind)
{
    return kind >= TDISTANCE && kind <= TDIAMETER;
}

// Numbers the entries and hangs them under the section.
void section_fill(open_section& s)
{
    int16_t step = 100;
    if (!s.entries.empty()) {
        line_step_choose(100, 30000, static_cast<int>(s.entries.size()) - 1, 0, &step);
        if (step <= 0)
            step = 1;
    }
    int line = 100;
    size_t kept = 0;
    for (zitemtree* e : s.entries) {
        if (line > LINE_LAST) {
            zitemtree* drop = e;
            itemtree_free(&drop);
            msgcode_set("UILSPA");
            continue;
        }
        e->first = e->last = static_cast<int16_t>(line);
        if (e->kind == TREE_LEAF && e->item != nullptr)
            e->item->line = static_cast<int16_t>(line);
        s.entries[kept++] = e;
        line += step;
    }
    s.entries.resize(kept);
    // The entries are in line order: the section gets a balanced tree over
    // them at once, its two halves hung under the section's node.
    zitemtree* sec = s.node;
    sec->left = sec->right = nullptr;
    if (kept == 1) {
        sec->left = s.entries[0];
        s.entries[0]->parent = sec;
    } else if (kept > 1) {
        const size_t mid = (kept - 1) / 2;
        sec->left = itemtree_build_balanced(s.entries, 0, mid);
        sec->right = itemtree_build_balanced(s.entries, mid + 1, kept - 1);
        sec->left->parent = sec;
        sec->right->parent = sec;
    }
    zsize_tag box{1e20f, -1e20f, 1e20f, -1e20f};
    uint8_t noext = 0;
    for (zitemtree* c : {sec->left, sec->right}) {
        if (c == nullptr)
            continue;
        if (c->extent.xmin < extent_empty_limit)
            extent_union(&c->extent, &box);
        noext |= c->noextent;
    }
    sec->extent = box;
    sec->noextent = noext;
    if (sec->kind < TREE_SECTIONS)
        sec->kind = TREE_SECTIONS;
    for (zitemtree* e : s.entries)
        if (e->header != nullptr)
            e->header->parent = sec;
    s.entries.clear();
}

struct tree_builder {
    zdoc_tag* doc;
    int kind;
    int* counter;
    const zitem* styles;
    std::vector<open_section> stack;
    bool attr_open = false;
    open_section attr{};
    int attr_code = 0;
    int attr_kind = -1;
    int last_kind = -1;
    bool measured = false;   // a text or dimension was added

    void attr_close()
    {
        if (!attr_open)
            return;
        section_fill(attr);
        attr_open = false;
    }

    void attr_new(int code, int item_kind)
    {
        attr_close();
        const char letter = item_kind == TPLOTTEXT ? 'T' : (item_kind >= TARROW && item_kind <= TDIAMETER ? 'V' : 'D');
        char name[32];
        std::snprintf(name, sizeof name, "%c%d", letter, ++*counter);
        zitemtree* n = section_node_new(name);
        const bool cad = kind == WSFMT_DXF || kind == WSFMT_ODA;
        n->header->sclass = static_cast<int16_t>(code + (cad ? 2000 : 900));
        stack.back().entries.push_back(n);
        attr.node = n;
        attr.entries.clear();
        attr_open = true;
        attr_code = code;
        attr_kind = item_kind;
    }

    void add_to(open_section& s, zitem* it)
    {
        zitemtree* n = itemtree_node_for_item(doc, &it);
        s.entries.push_back(n);
    }

    void item(zitem* it)
    {
        const int k = it->kind;
        const bool cad = kind == WSFMT_DXF || kind == WSFMT_ODA;
        if (k == TSECTION) {
            attr_close();
            zsectitem* s = item_as_section(it);
            if (s->include) {
                add_to(stack.back(), it);
                last_kind = k;
                return;
            }
            zitemtree* n = itemtree_node_for_item(doc, &it);
            n->extent = zsize_tag{1e20f, -1e20f, 1e20f, -1e20f};
            stack.push_back(open_section{n, {}});
            last_kind = k;
            return;
        }
        if (k == TNULL) {
            item_free(&it);
            attr_close();
            if (stack.size() > 1) {
                open_section s = std::move(stack.back());
                stack.pop_back();
                section_fill(s);
                stack.back().entries.push_back(s.node);
            }
            last_kind = k;
            return;
        }
        if (k == TLINE || k == TCONLINE || k == TBEZIER || k == TARROW ||
            (cad && (k == TPLOTTEXT || is_dimension(k)))) {
            const int code = it->type;
            const bool same = attr_open && code == attr_code && k == attr_kind &&
                              static_cast<int>(attr.entries.size()) < ATTR_SECTION_ENTRIES &&
                              (last_kind == k || k == TPLOTTEXT || is_dimension(k));
            if (!same)
                attr_new(code, k);
            if (k == TPLOTTEXT || is_dimension(k))
                measured = true;
            if (k == TPLOTTEXT) {
                zplottext* t = item_as_text(it);
                const int packed = t->just;
                t->font = static_cast<int16_t>(packed % 1000);
                t->just = static_cast<int16_t>(packed / 1000);
                plottext_measure(doc, t);
            } else if (is_dimension(k)) {
                dimension_text_remeasure(doc, it);
            } else if (k == TLINE) {
                if (cad)
                    item_bridges_auto(doc, it);
                else if (kind == WSFMT_ELCEDE)
                    it->type = elcede_style_code(styles, code);
            } else if (kind == WSFMT_ELCEDE && k == TBEZIER) {
                it->type = elcede_style_code(styles, code);
            }
            add_to(attr, it);
            last_kind = k;
            return;
        }
        // ELCEDE texts and dimensions, and other items, stay where they are.
        if (k == TPLOTTEXT || is_dimension(k))
            measured = true;
        if (attr_open && kind == WSFMT_ELCEDE && (k == TPLOTTEXT || is_dimension(k))) {
            if (k == TPLOTTEXT)
                plottext_measure(doc, item_as_text(it));
            add_to(attr, it);
        } else {
            attr_close();
            add_to(stack.back(), it);
        }
        last_kind = k;
    }

    zitemtree* finish(zitemtree* root)
    {
        attr_close();
        while (stack.size() > 1) {
            open_section s = std::move(stack.back());
            stack.pop_back();
            section_fill(s);
            stack.back().entries.push_back(s.node);
        }
        section_fill(stack.back());
        return root;
    }
};

void designs_free(zdxfdesign* designs, int count)
{
    for (int i = 0; i < count && i < DXF_DESIGNS; ++i)
        itemlist_free(&designs[i].items);
}

void chain_doc_prepare(zdoc_tag* d, zdoc_tag* head, const char* name)
{
    std::snprintf(d->name, DOC_NAME_LEN, "%s", name);
    d->head = head;
    d->open = 1;
    d->in_use = 1;
    d->kind = DOC_DESIGN;
}

}  // namespace

void itemtree_renumber(zdoc_tag* doc, zitemtree* section, bool fold)
{
    if (section == nullptr)
        return;
    std::vector<zitemtree*> entries;
    std::vector<zitemtree*> inner;
    // Detach the entries: collect them and give the inner nodes back.
    section_entries_collect(section, &entries, &inner);
    tree_nodes_recycle(inner);
    section->left = section->right = nullptr;
    section->first = section->last = section->header != nullptr ? section->first : 0;
    section->extent = zsize_tag{1e20f, -1e20f, 1e20f, -1e20f};
    section->noextent = 0;
    for (zitemtree* e : entries) {
        e->parent = nullptr;
        if (e->header != nullptr && e->header->placement == nullptr)
            itemtree_renumber(doc, e, fold);
    }
    if (fold) {
        for (size_t i = 0; i < entries.size(); ++i) {
            zitemtree* e = entries[i];
            if (e->header == nullptr || e->header->placement != nullptr)
                continue;
            zsection_header* h = e->header;
            if ((h->sclass != 0 && h->sclass != 1000) || h->stroke != 0)
                continue;
            zitemtree* only = e->left;
            if (only == nullptr || e->right != nullptr || only->header == nullptr || only->header->placement != nullptr)
                continue;
            // The section takes its only sub-section's class, stroke and content,
            // and with the content its extent: the unlink leaves the section
            // empty for a moment, and an empty extent would make a tree of
            // nothing else (one text) read as an empty drawing.
            h->sclass = only->header->sclass;
            h->stroke = only->header->stroke;
            h->stroke_width = only->header->stroke_width;
            const zsize_tag box = only->extent;
            const uint8_t noext = only->noextent;
            itemtree_unlink(only);
            itemtree_move_content(only, e);   // frees the emptied node
            e->extent = box;
            e->noextent = noext;
        }
    }
    open_section s{section, entries};
    section_fill(s);
}

int16_t overlay_rule_type(int overlay)
{
    static const int16_t types[7] = {100, 101, 103, 105, 106, 107, 108};
    return overlay >= 1 && overlay <= 7 ? types[overlay - 1] : 109;
}

void overlay_lines_set_type(zdoc_tag* doc, zitemtree* node, int step)
{
    (void)doc;
    struct walk {
        static void go(zitemtree* n, int cls, int step)
        {
            if (n == nullptr)
                return;
            if (n->kind == TREE_LEAF) {
                zitem* it = n->item;
                if (it != nullptr && (it->kind == TLINE || it->kind == TBEZIER))
                    it->type = overlay_rule_type(cls - step);
                return;
            }
            if (n->header != nullptr) {
                if (n->header->placement != nullptr)
                    return;
                cls = n->header->sclass;
            }
            go(n->left, cls, step);
            go(n->right, cls, step);
        }
    };
    walk::go(node, node != nullptr && node->header != nullptr ? node->header->sclass : 0, step);
}

void cad_font_map(const char* name, char* face, char* style)
{
    static const char* const table[8][3] = {
        {"Helvetica", "Arial", "TTF R"},
        {"Helvetica-Bold", "Arial", "TTF B"},
        {"Helvetica-Oblique", "Arial", "TTF I"},
        {"Helvetica-BoldOblique", "Arial", "TTF BI"},
        {"Times-Roman", "Times New Roman", "TTF R"},
        {"Times-Bold", "Times New Roman", "TTF B"},
        {"Times-Italic", "Times New Roman", "TTF I"},
        {"Times-BoldItalic", "Times New Roman", "TTF BI"},
    };
    for (const auto& row : table)
        if (std::strcmp(name, row[0]) == 0) {
            std::snprintf(face, 64, "%s", row[1]);
            std::snprintf(style, 64, "%s", row[2]);
            return;
        }
    std::string parts[3];
    int p = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '|') {
            if (++p >= 3)
                break;
            continue;
        }
        parts[p] += *c;
    }
    LOGFONTA lf{};
    const bool installed = !parts[0].empty() && ttf_face_find(parts[0].c_str(), &lf);
    if (!installed || parts[0] == "Courier") {
        std::snprintf(face, 64, "%s", "Courier New");
        std::snprintf(style, 64, "%s", "TTF B");
        return;
    }
    auto flag = [](const std::string& s) { return s.size() > 1 && std::atoi(s.c_str() + 1) != 0; };
    const bool bold = flag(parts[1]);
    const bool italic = flag(parts[2]);
    std::snprintf(face, 64, "%s", parts[0].c_str());
    std::snprintf(style, 64, "%s", bold && italic ? "TTF BI" : (bold ? "TTF B" : (italic ? "TTF I" : "TTF R")));
}

void cad_fonts_to_truetype(zdoc_tag* doc, zitem** fonts)
{
    const bool western = GetACP() == 1252;
    for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
        d->in_use = 1;
        types_group_define(d);
        int i = 0;
        for (zitem* it = fonts != nullptr ? *fonts : nullptr; it != nullptr; it = it->link) {
            if (it->kind != TPLOTTEXT)
                continue;
            ++i;
            char name[256] = "";
            int16_t got = 0;
            textblk_get_max(item_as_text(it)->text, name, sizeof name - 1, &got);
            name[got < 0 ? 0 : got] = '\0';
            char face[64], style[64];
            if (!western && zdispfmt != nullptr) {
                std::snprintf(face, sizeof face, "%s", zdispfmt->default_font.data());
                std::snprintf(style, sizeof style, "%s", zdispfmt->default_font_file.data());
            } else {
                cad_font_map(name, face, style);
            }
            zfontentry e{};
            std::snprintf(e.face_name.data(), e.face_name.size(), "%s", face);
            std::snprintf(e.file_name.data(), e.file_name.size(), "%s", style);
            e.code = static_cast<int16_t>(40 + i);
            font_entry_write(d, i, &e);
            msgcode_clear();
        }
    }
    itemlist_free(fonts);
}

void import_restore_cad(zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning, int flag)
{
    (void)flag;
    if (doc == nullptr)
        return;
    // The TUNE text of the command that opens the file names the tuning file
    // in place of the caller's.
    char given[OPT_PATH_LEN] = {0};
    const int tk = keyword_find_cstr("TUNE");
    if (tk >= 0 && tk < KW_COUNT && opt_given(tk) && opt_text_count(tk) > 0) {
        opt_get_path(tk, given);
        if (!msgcode_ok())
            return;
        tuning = given;
    }
    zcadread r{};
    if (import_cad_read(doc, kind, fns, tuning, &r))
        import_cad_build(doc, kind, &r);
}

bool import_cad_read(zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning, zcadread* out)
{
    *out = zcadread{};
    // Zeroed by calloc: the pages of entries no design fills are never touched.
    auto* designs = static_cast<zdxfdesign*>(std::calloc(DXF_DESIGNS, sizeof(zdxfdesign)));
    if (designs == nullptr) {
        msgcode_set("UILSPA");
        return false;
    }
    int32_t count = 0;
    zitem* layers = nullptr;
    zitem* attrs = nullptr;
    zitem* fonts = nullptr;
    float unit = 1.0f;
    bool inch = false;
    char code6[7] = "      ";
    if (kind == WSFMT_DXF) {
        float header_unit = -1.0f;
        dxf_read(doc->name, fns, tuning != nullptr ? tuning : "", designs, &count, &layers, &attrs, &fonts, code6,
                 &header_unit);
        if (header_unit > 0.0f)
            unit = header_unit;
        if (code6[0] != ' ' && code6[0] != '\0')
            msgcode_set(code6);
    } else if (kind == WSFMT_ELCEDE) {
        int r = elcede_read(doc->name, designs, &count, &attrs, &inch, fns);
        // A file that cannot be read says why in words of reading: a missing
        // file "UFANEX", one that is there but cannot be opened "UFAIOE", a
        // file that leaves no design with items (damaged, cut short or no
        // ELCEDE drawing) "ELCBAD"; the write-side "FFAOPN" would tell the
        // user the file cannot be opened for writing.
        if (r == -1) {
            FILE* probe = fns == nullptr ? std::fopen(doc->name, "rb") : nullptr;
            msgcode_set(fns == nullptr && probe == nullptr && errno == ENOENT ? "UFANEX" : "UFAIOE");
            if (probe != nullptr)
                std::fclose(probe);
        } else if (r == -2)
            msgcode_set("ELCBAD");
        else if (r == -3)
            msgcode_set("ELMANY");
        unit = inch ? 25.4f : 1.0f;
    } else if (kind == WSFMT_ODA) {
        // A DWG or binary DXF drawing needs a converter that this system
        // does not have: it is refused, never opened as an empty design.
        msgcode_set("DXFBIN");
    }
    if (zstate->interrupt != 0)
        msgcode_set("ZZSTOP");
    if (!msgcode_ok()) {
        designs_free(designs, DXF_DESIGNS);
        std::free(designs);
        itemlist_free(&layers);
        itemlist_free(&attrs);
        itemlist_free(&fonts);
        return false;
    }
    itemlist_free(&layers);
    out->designs = designs;
    out->count = count;
    out->attrs = attrs;
    out->fonts = fonts;
    out->unit = unit;
    out->inch = inch;
    return true;
}

void import_cad_build(zdoc_tag* doc, int kind, zcadread* in)
{
    zdxfdesign* designs = in->designs;
    const int32_t count = in->count;
    zitem* attrs = in->attrs;
    zitem* fonts = in->fonts;
    const float unit = in->unit;
    const bool inch = in->inch;
    *in = zcadread{};
    // The chain: a document for every further design, in file order.
    std::vector<zdoc_tag*> docs(static_cast<size_t>(count > 0 ? count : 0), nullptr);
    if (count > 0)
        docs[0] = doc;
    zdoc_tag* last = doc;
    while (last->next != nullptr)
        last = last->next;
    for (int i = 1; i < count; ++i) {
        zdoc_tag* d = doc_new();
        chain_doc_prepare(d, doc, designs[i].name);
        last->next = d;
        last = d;
        docs[static_cast<size_t>(i)] = d;
    }
    int counter = 0;
    // The designs that hold texts or dimensions: their texts were measured
    // while the fonts of the drawing were not yet known.
    std::vector<bool> texts(static_cast<size_t>(count > 0 ? count : 0), false);
    for (int i = 0; i < count; ++i) {
        zdoc_tag* d = docs[static_cast<size_t>(i)];
        zitemtree* root = section_node_new("");
        tree_builder b{d, kind, &counter, attrs, {}, false, {}, 0, -1, -1};
        b.stack.push_back(open_section{root, {}});
        zitem* it = designs[i].items;
        designs[i].items = nullptr;
        while (it != nullptr) {
            zitem* next = it->link;
            if (next != nullptr)
                __builtin_prefetch(next);
            it->link = nullptr;
            b.item(it);
            it = next;
        }
        b.finish(root);
        texts[static_cast<size_t>(i)] = b.measured;
        msgcode_clear();
        if (d->root != nullptr)
            itemtree_free(&d->root);
        d->root = root;
        d->import_kind = kind;
        itemref_init(d, root, &d->pos);
        itemref_init(d, root, &d->pos2);
    }
    designs_free(designs, count);
    std::free(designs);
    const char* prefix = import_var_prefix(kind);
    if (kind == WSFMT_DXF || kind == WSFMT_ODA) {
        if (fonts != nullptr)
            cad_fonts_to_truetype(doc, &fonts);
        import_attr_vars_write(doc, prefix, &attrs);
    } else if (kind == WSFMT_ELCEDE) {
        // Documents that received nothing leave the chain.
        zdoc_tag* prev = doc;
        for (zdoc_tag* d = doc->next; d != nullptr;) {
            zdoc_tag* next = d->next;
            if (d->root == nullptr || itemtree_is_empty(d->root)) {
                prev->next = next;
                d->next = nullptr;
                d->head = nullptr;
                doc_free(d);
            } else {
                prev = d;
            }
            d = next;
        }
        import_attr_vars_write(doc, prefix, &attrs);
    }
    itemlist_free(&attrs);
    itemlist_free(&fonts);
    doc->unit = unit;
    if (kind == WSFMT_ELCEDE) {
        for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
            d->unit = unit;
            var_set_string(d, "UNI$", inch ? "I" : "M");
        }
    }
    if (doc->next != nullptr)
        for (zdoc_tag* d = doc; d != nullptr; d = d->next)
            itemtree_refresh_embed_boxes(d->root);
    // Every design's texts are measured again in the fonts the drawing named,
    // which the main document now holds: a block's design is read into a
    // document of its own, but its texts end up beside the main design's and
    // must have the width a restore of the saved design gives them, or an
    // aligned text moves between the import and the reopened workspace.
    for (int i = 0; i < count; ++i)
        if (texts[static_cast<size_t>(i)] && docs[static_cast<size_t>(i)]->root != nullptr)
            itemtree_text_extents_refresh(doc, docs[static_cast<size_t>(i)]->root);
    msgcode_clear();
}
