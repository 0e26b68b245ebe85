// Distributing imported attributes: a scan of the imported tree collects
// the attribute sections by attribute, the placed files, and the texts and
// dimensions that go to targets of their own; a new tree with the standard
// sections receives them at the layers that the layer lookup gives for
// their targets, and the old tree is freed.

#include "kernel/exchange/import_distribute.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/item.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/current_context.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// A section whose last line has reached this gets no further entries directly; oneup_section_for
// then looks for a "U" section below it.
constexpr int ONEUP_LINE_LIMIT = 29501;
constexpr float PDF_FILL_GAP = 0.254f;   // gaps closed when a fill's loops are built
constexpr int16_t FILL_STROKE = 10;      // stroke code of a filled colour section

// The name field is padded with blanks and has no terminator, so it is read by its fixed length. A
// name of blanks alone gives an empty string.
std::string trimmed_name(const zsection_header* h)
{
    std::string s(h->name, SECTION_NAME_LEN);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void cut(std::string& s, size_t n)
{
    if (s.size() > n)
        s.resize(n);
}

// What is known of one attribute, number k being at index k - 1. The nodes stay linked in the old
// tree until import_distribute moves them. A target or record, once not empty, is kept for the
// later sections of the same attribute.
struct attr_slot {
    std::vector<zitemtree*> nodes;
    std::string target;
    std::string display;
    std::string record;
};

// State of one scan of the old tree. Sections are noted by pointer and moved later; texts and
// dimensions are copied into lists that the collector owns until they are handed to the new tree
// or freed. The table, the tuning and the slots belong to import_distribute or its caller.
struct collector {
    int kind;
    bool cad;
    bool pdf;
    bool text_switch;
    bool fill_switch;
    zimporttune* tune;
    zimpattrtab* table;
    const char* text_target;
    const char* dim_target;
    std::vector<attr_slot>* slots;
    zdoc_tag* doc;
    zdoc_tag* head;
    std::vector<zitemtree*> includes;
    std::vector<zitemtree*> colour_sections;
    zitem* texts = nullptr;
    zitem* dims = nullptr;
    zitem* ddes3_dims = nullptr;
    zitem* loose = nullptr;

    void copy_to(zitem** list, zitem* it)
    {
        // A copy is taken because the original is freed with the old tree; an item that cannot be
        // copied is left out.
        zitem* c = item_copy(it);
        if (c != nullptr)
            itemlist_append(list, c);
    }

    void leaf(zitem* it)
    {
        // Sorts a single item into the list of its destination. For DXF and ODA without a target
        // of its own an item is not copied: it then reaches the new tree only inside a section
        // that moves whole.
        const int k = it->kind;
        if (k == TPLOTTEXT || k == TARROW) {
            if (text_target != nullptr)
                copy_to(&texts, it);
            else if (!cad)
                copy_to(&loose, it);
        } else if (k >= TDISTANCE && k <= TDIAMETER) {
            // This test comes first: DDES3 dimensions have their own list, for target "3", even
            // when a dimension target is set.
            if (kind == WSFMT_DDES3)
                copy_to(&ddes3_dims, it);
            else if (dim_target != nullptr)
                copy_to(&dims, it);
            else if (!cad)
                copy_to(&loose, it);
        }
    }

    std::string display_of(const zimpattr* a)
    {
        char buf[COLOUR_DESC_LEN * 5];
        // Without a tuning the text is made of the first two columns, for example "LAYER1 CONT".
        const int cols = tune != nullptr ? tune->columns : 2;
        if (cols >= 4)
            std::snprintf(buf, sizeof buf, "%s %s %s %s", a->column1, a->column2, a->column3, a->column4);
        else if (cols == 3 && pdf)
            attr_display_text(buf, a->column1, a->column2, a->column3);
        else if (cols == 3)
            std::snprintf(buf, sizeof buf, "%s %s %s", a->column1, a->column2, a->column3);
        else
            std::snprintf(buf, sizeof buf, "%s %s", a->column1, a->column2);
        std::string s = buf;
        cut(s, DISPLAY_TEXT_LEN);
        return s;
    }

    // Gives a PDF section without an entry the colour of its attribute: a
    // width of -2 (a paint the file did not describe) cyan 50, any other the
    // colour of its description. A width of 0 or -2 makes the section a
    // filled area of the loops its lines close; another width a stroke of
    // that many points.
    void colour_section_make(zitemtree* n, const zimpattr* a)
    {
        // atof gives 0 for an empty or unreadable width, so such an attribute is treated as a
        // filled area.
        const float w = static_cast<float>(std::atof(a->column2));
        const bool unknown = std::fabs(w + 2.0f) < 0.01f;
        // These starting values are the colour of a paint without description; another paint
        // overwrites all four.
        float c = 50.0f, m = 0.0f, y = 0.0f, k = 0.0f;
        if (!unknown)
            colour_desc_to_cmyk(a->column3, &c, &m, &y, &k);
        types_group_define(doc);
        const int colour = colour_add_cmyk(doc, c, m, y, k);
        msgcode_clear();
        // Without a colour number the section keeps its class and stroke, but the caller still
        // sends it to target "8".
        if (colour <= 0)
            return;
        zsection_header* h = n->header;
        // Colour sections are numbered from 1000: colour 3 gives class 1003, which the class check
        // in import_distribute leaves alone for a PDF.
        h->sclass = static_cast<int16_t>(1000 + colour);
        if (unknown || std::fabs(w) < 0.0005f) {
            // section_build_loops is given no document, so this one is made current for the call
            // and the former one put back.
            zdoc_tag* saved = current_doc_get();
            current_doc_set(doc);
            section_build_loops(PDF_FILL_GAP, n);
            current_doc_set(saved);
            msgcode_clear();
            h->stroke = FILL_STROKE;
            h->stroke_width = 0.0f;
        } else {
            h->stroke = 8;
            // A point is 1/72 inch: a width of 0.5 becomes 0.5 * 25.4 / 72, about 0.176 mm.
            h->stroke_width = w * 25.4f / 72.0f;
        }
    }

    // True when the section goes to an attribute's list (and is not entered).
    bool attribute_section(zitemtree* n, int k)
    {
        // k counts from 1 and can lie beyond the table, as there are three more slots than
        // entries. Such a section is still collected, but without columns to describe it.
        const zimpattr* a = table != nullptr && k <= table->count ? &table->entries[k - 1] : nullptr;
        const ztunemapentry* e = nullptr;
        // A negative tuning_entry means that no entry matched; the upper bound guards the array.
        if (a != nullptr && tune != nullptr && a->tuning_entry >= 0 && a->tuning_entry < tune->entry_count)
            e = &tune->entry[a->tuning_entry];
        const std::string name = trimmed_name(n->header);
        const bool text_section = pdf && name.compare(0, 3, "TXT") == 0;
        // PDF text sections ignore a matching entry; the cases below decide by the switches.
        if (text_section)
            e = nullptr;
        attr_slot& s = (*slots)[static_cast<size_t>(k - 1)];
        std::string target;
        if (!pdf) {
            // Without an entry the target stays empty, and import_distribute frees the section
            // instead of moving it.
            target = e != nullptr ? e->target : "";
        } else if (text_section && text_switch) {
            target = "5";
        } else if (a != nullptr && std::fabs(std::atof(a->column2) + 3.0) < 0.01) {
            // A width of -3 comes before the tuning entry, so a match cannot send such a section
            // elsewhere. Its fixed display text also keeps display_of from being used.
            s.display = "untranslatedClipping";
            target = "NL";
        } else if (e != nullptr) {
            target = e->target;
        } else if (fill_switch || text_section) {
            if (a != nullptr)
                colour_section_make(n, a);
            // Reached with the fill switch on or for a text section; with neither, the target
            // stays empty and the section is dropped.
            target = "8";
        }
        if (!target.empty() && s.display.empty() && a != nullptr)
            s.display = display_of(a);
        // The first target found wins for the whole attribute, even if a later section of it would
        // give another.
        if (s.target.empty())
            s.target = target;
        cut(s.target, TUNE_TARGET_LEN - 1);
        if ((cad || pdf) && s.record.empty()) {
            char var[48];
            // The untouched record of the attribute: number 3 of a DXF import is read from
            // "DXF.L3$" at the head of the chain. It is kept for the targets that show the record
            // instead of the columns.
            std::snprintf(var, sizeof var, "%sL%d$", import_var_prefix(kind), k);
            char* text = new char[4097];
            text[0] = '\0';
            if (var_get_string(head, var, text) != 0) {
                s.record = text;
                cut(s.record, DISPLAY_TEXT_LEN);
            }
            delete[] text;
            msgcode_clear();
        }
        // Returning false lets walk enter the section, so that leaf copies its texts or dimensions
        // to their own target. An empty name is no problem here: name[0] is then the terminator.
        if (cad && ((name[0] == 'T' && text_target != nullptr) || (name[0] == 'V' && dim_target != nullptr)))
            return false;
        s.nodes.push_back(n);
        return true;
    }

    void walk(zitemtree* n, bool top)
    {
        if (n == nullptr)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr)
                leaf(n->item);
            return;
        }
        // The root carries a header too but is the container being emptied, so it is not tested as
        // an attribute section.
        if (n->header != nullptr && !top) {
            if (n->header->placement != nullptr) {
                includes.push_back(n);
                // A placement is not entered: its content belongs to another document, which is
                // distributed by its own call.
                return;
            }
            const int cls = n->header->sclass;
            const int k = import_attr_of_class(kind, cls);
            if (k > 0 && std::memcmp(n->header->name, "IMAG", 4) != 0 &&
                k <= static_cast<int>(slots->size())) {
                // A collected attribute section moves with its content: its
                // texts and dimensions (the labels of an HPGL pen, the texts
                // of an ELCEDE layer) are not also copied to the loose list,
                // which would show each of them twice.
                if (attribute_section(n, k))
                    return;
            } else if (kind == WSFMT_EPSF && cls >= 992 && cls <= 1999) {
                colour_sections.push_back(n);
                return;
            }
        }
        // What was not set aside is entered, so attribute sections are found at any depth below
        // ordinary ones.
        walk(n->left, false);
        walk(n->right, false);
    }
};

// A name of the letter S, a digit 2 to 9, A, a digit 1 to 9 and C with more
// after it keeps its digits.
bool sac_like(const std::string& s)
{
    // "S2A1C7" qualifies; "S2A1C" has five characters and does not.
    return s.size() > 5 && s[0] == 'S' && s[1] >= '2' && s[1] <= '9' && s[2] == 'A' && s[3] >= '1' &&
           s[3] <= '9' && s[4] == 'C';
}

// The name with its trailing digits replaced by the line number.
void renamed(const zsection_header* h, int line, char* out)
{
    std::string s = trimmed_name(h);
    if (sac_like(s)) {
        std::snprintf(out, SECTION_NAME_LEN + 1, "%s", s.c_str());
        return;
    }
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.back())))
        s.pop_back();
    s += std::to_string(line);
    cut(s, SECTION_NAME_LEN);
    std::snprintf(out, SECTION_NAME_LEN + 1, "%s", s.c_str());
}

}  // namespace

zitemtree* oneup_section_for(zitemtree* node)
{
    if (node == nullptr || itemtree_last_line(node) < ONEUP_LINE_LIMIT)
        return node;
    zitemtree* found = nullptr;
    // Full sections count here too, so the number of a new one is not already in use.
    int highest = 0;
    section_entries_each(node, [&](zitemtree* e) {
        if (e->header == nullptr || e->header->placement != nullptr)
            return true;
        std::string n = trimmed_name(e->header);
        if (n.size() < 2 || n[0] != 'U')
            return true;
        // Only a U followed by nothing but digits counts: "U12" does, "U2A" does not.
        for (size_t i = 1; i < n.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(n[i])))
                return true;
        highest = std::max(highest, std::atoi(n.c_str() + 1));
        // The first section with room is kept but the walk goes on, since highest must cover them
        // all.
        if (found == nullptr && itemtree_last_line(e) < ONEUP_LINE_LIMIT - 1)
            found = e;
        return true;
    });
    if (found != nullptr)
        return found;
    const int last = itemtree_last_line(node);
    const int line = last >= 15000 ? last + 100 : 15000;
    // No line is left for a new section, so the full node is returned; the caller checks its next
    // line against LINE_LAST itself.
    if (line > LINE_LAST)
        return node;
    char name[16];
    // With U1 and U2 full the new section is U3; without any it is U1.
    std::snprintf(name, sizeof name, "U%d", highest + 1);
    zitemtree* u = itemtree_node_new();
    section_name_insert(u, name, line, node);
    return u;
}

void includes_as_oneups(zitemtree* root, const std::vector<zitemtree*>& includes)
{
    zitemtree* l1 = nullptr;
    section_entries_each(root, [&](zitemtree* e) {
        if (e->header != nullptr && trimmed_name(e->header) == "L1") {
            l1 = e;
            return false;
        }
        return true;
    });
    for (zitemtree* n : includes) {
        // Placements that are not moved stay in the old tree and are freed with it.
        if (l1 == nullptr)
            break;
        itemtree_unlink(n);
        const int line = itemtree_last_line(l1) + 100;
        if (line > LINE_LAST) {
            itemtree_free(&n);
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "N%d", line / 100);
        zsection_header* h = n->header;
        // The name field is filled with blanks first, because it is compared with its padding and
        // has no terminator.
        std::memset(h->name, ' ', SECTION_NAME_LEN);
        std::memcpy(h->name, name, std::strlen(name));
        n->first = n->last = static_cast<int16_t>(line);
        itemtree_insert(n, l1);
    }
    msgcode_clear();
}

void colour_sections_move(zitemtree* dest, const std::vector<zitemtree*>& sections)
{
    for (zitemtree* n : sections) {
        itemtree_unlink(n);
        if (dest == nullptr) {
            itemtree_free(&n);
            continue;
        }
        // The last line is asked for again each time, because the insertion before has raised it:
        // from 10, the sections get 11, 12 and so on.
        const int line = itemtree_last_line(dest) + 1;
        n->first = n->last = static_cast<int16_t>(line);
        itemtree_insert(n, dest);
    }
}

// The old tree stays whole while it is scanned, then its sections are moved one by one into a new
// root and the rest is freed at the end. Until then the old tree owns whatever was not unlinked,
// so a section must leave it before it enters the new one.
int import_distribute(int kind, zdoc_tag* doc, zimporttune* tune, zimpattrtab* table, int layout,
                      bool part_of_chain)
{
    if (doc == nullptr)
        return 0;
    zdoc_tag* head = doc_chain_head(doc);
    const bool pdf = kind == WSFMT_PDF;
    const bool cad = kind == WSFMT_DXF || kind == WSFMT_ODA;
    zimpattrtab own{};
    // A table is built here only when the caller has none. own stays empty otherwise, and freeing
    // it at the end does not touch the caller's table.
    if (table == nullptr) {
        import_attrs_for_tuning(head, import_var_prefix(kind), &own);
        table = &own;
    }
    std::vector<attr_slot> slots(static_cast<size_t>(table->count + 3));
    // The empty initialiser leaves both switches off and the lists null; without a tuning the
    // switches stay off.
    collector c{};
    c.kind = kind;
    c.cad = cad;
    c.pdf = pdf;
    if (pdf && tune != nullptr) {
        c.text_switch = tune->option_count > 4 && tune->option[4] != 0 && tune->option[5] == 0;
        c.fill_switch = tune->option_count >= 7 && tune->option[7] != 0;
    }
    c.tune = tune;
    c.table = table;
    c.text_target = tuning_target_of(kind, tune, 2);
    c.dim_target = tuning_target_of(kind, tune, 1);
    c.slots = &slots;
    c.doc = doc;
    c.head = head;
    c.walk(doc->root, true);

    // The new tree with its standard sections.
    zitemtree* root = itemtree_node_new();
    section_make_blank(root);
    if (layout == 0)
        section_add_axis_conlines(doc, root);
    document_sections_init(doc, root, layout != 0 ? 1 : 0);
    msgcode_clear();

    int result = 0;
    for (size_t k = 0; k < slots.size(); ++k) {
        attr_slot& s = slots[k];
        for (zitemtree* n : s.nodes) {
            // From here on the section belongs to no tree, so each path below must insert it or
            // free it.
            itemtree_unlink(n);
            zitemtree* dest = nullptr;
            bool not_placed = false;
            if (!s.target.empty()) {
                std::string display = s.display;
                // A target such as "-5", a minus and one digit, is looked up with the untouched
                // record in place of the composed display text.
                if ((cad || pdf) && s.target.size() == 2 && s.target[0] == '-' &&
                    std::isdigit(static_cast<unsigned char>(s.target[1])))
                    display = s.record;
                dest = layer_code_destination(doc, root, kind, layout != 0, s.target.c_str(), display.c_str(),
                                              part_of_chain, false, &not_placed);
                msgcode_clear();
            }
            // An empty target and a failed lookup both end here. The section is dropped, but only
            // a lookup that reports not_placed is passed on to the caller.
            if (dest == nullptr) {
                if (not_placed)
                    result = 1;
                itemtree_free(&n);
                continue;
            }
            // A full layer hands over to one of its "U" sections, so the line must be taken from
            // the section returned here.
            dest = oneup_section_for(dest);
            const int line = itemtree_last_line(dest) + 1;
            if (line > LINE_LAST) {
                result = 1;
                itemtree_free(&n);
                continue;
            }
            char name[SECTION_NAME_LEN + 1];
            renamed(n->header, line, name);
            const int cls = n->header->sclass;
            // Classes outside the range of the kind fall back to 1000: for DXF, ODA and PDF those
            // from 2001 on, for the others those below 1000. A colour class such as 1003 is kept
            // in both cases.
            if ((cad || pdf) ? cls >= 2001 : cls < 1000)
                n->header->sclass = 1000;
            // Class and stroke are saved and put back, so that the section keeps them whatever the
            // insertion under a new name does to its header.
            const int16_t keep = n->header->sclass;
            const int16_t stroke = n->header->stroke;
            const float width = n->header->stroke_width;
            section_name_insert(n, name, line, dest);
            n->header->sclass = keep;
            n->header->stroke = stroke;
            n->header->stroke_width = width;
        }
    }
    // Hands a whole list to the layer of a target. The list is null afterwards in either case: the
    // tree has its items, or they were freed for want of a layer. That does not change the result
    // of the import.
    auto to_target = [&](zitem** list, const char* target, const char* display, int limit) {
        if (*list == nullptr)
            return;
        bool not_placed = false;
        zitemtree* dest =
            layer_code_destination(doc, root, kind, layout != 0, target, display, part_of_chain, false, &not_placed);
        msgcode_clear();
        if (dest == nullptr) {
            itemlist_free(list);
            return;
        }
        section_append_items(doc, *list, dest, limit);
        *list = nullptr;
        msgcode_clear();
    };
    to_target(&c.ddes3_dims, "3", "", LINE_LAST);
    if (cad) {
        if (c.text_target != nullptr)
            to_target(&c.texts, c.text_target, "DXF Text", 29600);
        if (c.dim_target != nullptr)
            to_target(&c.dims, c.dim_target, "DXF Dimensions", 29800);
    }
    // Lists that went through to_target are null by now; copies that were not handed over are
    // released.
    itemlist_free(&c.texts);
    itemlist_free(&c.dims);
    to_target(&c.loose, "5", "", LINE_LAST);
    // This must come before the old tree is freed, as the placements still hang in it. In a design
    // they are not moved and go with it.
    if (layout >= 1)
        includes_as_oneups(root, c.includes);
    if (kind == WSFMT_EPSF && !c.colour_sections.empty()) {
        bool not_placed = false;
        zitemtree* dest = layer_code_destination(doc, root, kind, layout != 0, "8", "", part_of_chain, false,
                                                 &not_placed);
        msgcode_clear();
        colour_sections_move(dest, c.colour_sections);
    }
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
    // Both positions still refer to the freed tree and are set anew on the new root.
    itemref_init(doc, root, &doc->pos);
    itemref_init(doc, root, &doc->pos2);
    import_attrs_free(&own);
    msgcode_clear();
    return result;
}
