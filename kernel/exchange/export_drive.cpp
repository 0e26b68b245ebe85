// Export driver: options, output transform and processed scan of a save in a
// foreign graphics format, and the hand-over of each item to the DXF or the
// PostScript writer (colours of colour sections, dashes of rule types).
// Lines of special rules are written as the pieces of their expansion; items
// the writer cannot take as they are (multi-row texts, arrows, dimensions
// unless kept) as the plain pieces of their explosion.

#include "kernel/exchange/export_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/draw/explode_cache.h"
#include "kernel/draw/item_explode.h"
#include "kernel/exchange/ashl_tuning_bind.h"
#include "kernel/exchange/dxf_export.h"
#include "kernel/exchange/elcede.h"
#include "kernel/exchange/epsf_export.h"
#include "kernel/exchange/epsf_restore.h"
#include "kernel/exchange/epsf_smooth.h"
#include "kernel/exchange/export_out.h"
#include "kernel/exchange/export_tables.h"
#include "kernel/exchange/hpgl_import.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/exchange/layout_readers.h"
#include "kernel/files/import_hooks.h"
#include "kernel/files/save.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int LAYER_NAME_BUF = 300;
constexpr float SAME_VALUE = 0.005f;
constexpr int16_t RULE_DROPPED = 99;
constexpr int16_t RULE_COLOUR_SECTION = 14;
constexpr int16_t RULE_EXPLODED = 20;
constexpr int16_t GROUP_CLASS = 1000;
constexpr int16_t ATTRIBUTE_CLASSES = 2000;
constexpr float TEXT_ROW_PITCH = 1.5f;
constexpr float TEXT_ROW_ROUND = 0.3f;
constexpr float BEZIER_TOLERANCE = 0.01f;
constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};

int keyword(const char* name)
{
    int k = keyword_find_cstr(name);
    return k >= 0 && k < KW_COUNT ? k : -1;
}

bool given(const char* name)
{
    int k = keyword(name);
    return k >= 0 && opt_given(k);
}

zitem* text_item_new(const char* text)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    if (it != nullptr)
        textblk_new(text, static_cast<int>(std::strlen(text)), &item_as_text(it)->text);
    return it;
}

int text_rows(const zplottext* t)
{
    if (!(t->size > 0.0f))
        return 1;
    return static_cast<int>(t->height / (TEXT_ROW_PITCH * t->size) + TEXT_ROW_ROUND);
}

// The pieces of an exploded item to the DXF writer: rule type 20 on all
// but beziers, which become lines and arcs.
void dxf_pieces_write(zdoc_tag* doc, const zdxfoutdef* table, zitem* item)
{
    zitem* pieces = nullptr;
    item_explode(doc, false, item, &pieces);
    while (pieces != nullptr) {
        zitem* p = pieces;
        pieces = p->link;
        p->link = nullptr;
        if (msgcode_ok() && out_writable()) {
            if (p->kind == TBEZIER) {
                const zbezier* b = item_as_bezier(p);
                zitem* arcs = bezier_to_arcs(doc, BEZIER_TOLERANCE, 0, b->pointage, b->type, b->subtype, &b->start,
                                             &b->control1, &b->control2, &b->end);
                for (zitem* a = arcs; a != nullptr && msgcode_ok(); a = a->link)
                    dxf_out_entity(doc, table, a);
                itemlist_free(&arcs);
            } else {
                p->type = RULE_EXPLODED;
                dxf_out_entity(doc, table, p);
            }
        }
        item_free(&p);
    }
}

// One item to the DXF writer, in the form it takes. The item stays the caller's.
void dxf_item_write(zdoc_tag* doc, const zdxfoutdef* table, zitem* item, bool keep_dims)
{
    switch (item->kind) {
    case TSECTION:
    case TCONLINE:
    case TMASK:
    case TNULL:
        return;
    case TLINE:
        dxf_out_entity(doc, table, item);
        return;
    case TPLOTTEXT:
        if (text_rows(item_as_text(item)) >= 2) {
            dxf_pieces_write(doc, table, item_copy(item));
            return;
        }
        dxf_out_entity(doc, table, item);
        return;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        if (!keep_dims) {
            dxf_pieces_write(doc, table, item_copy(item));
            return;
        }
        dxf_out_entity(doc, table, item);
        return;
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        zitem* pieces = bezier_to_arcs(doc, BEZIER_TOLERANCE, 0, b->pointage, b->type, b->subtype, &b->start,
                                       &b->control1, &b->control2, &b->end);
        for (zitem* p = pieces; p != nullptr && msgcode_ok(); p = p->link)
            dxf_out_entity(doc, table, p);
        itemlist_free(&pieces);
        return;
    }
    default:
        // Arrows become lines; pictures and file windows have no plain pieces.
        dxf_pieces_write(doc, table, item_copy(item));
        return;
    }
}

// Where a section of the walk stands.
struct openlevel {
    bool colour;          // lines and beziers become rule type 14
    char layer[OUT_LAYER_LEN + 1];
};

// The special-rule expansion of one export: a scan record that holds the
// pending chain, so that the pattern of a rule runs on across the joints of
// consecutive lines.
zscandata* export_expansion = nullptr;

void expansion_start(zdoc_tag* doc, const ztransform_tag& xform)
{
    export_expansion = scan_new_doc(doc, xform);
    if (export_expansion != nullptr) {
        export_expansion->doc = doc;
        export_expansion->default_placement = xform;
    }
}

// Starts the processed scan of the whole document under the transform, with
// the special-rule expansion beside it.
void export_scan_start(zdoc_tag* doc, const ztransform_tag& xform, zchainnode* pipeline, zscandata** scan)
{
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    proc_scan_start(&ref, &seldata_global, 1, xform, pipeline, 0, scan);
    expansion_start(doc, xform);
}

void expansion_end()
{
    if (export_expansion == nullptr)
        return;
    itemlist_free(&export_expansion->sr_chain);
    scan_release(&export_expansion);
}

} // namespace

// The style state of one PostScript export.
struct epsfstyle {
    zcolourentry* colours;   // the document's colours, then the TBLSTYDF styles
    int rule_type;           // the rule type whose dash is current; -1 none
    int pending_type;        // rule type of a pending special rule; -1 none
    int style_first;         // the colour number of the first TBLSTYDF style; 0 none
    int style_count;         // the number of TBLSTYDF styles
};

namespace {

// Hands a line or bezier to the special-rule expansion: the pieces of a
// chain it ends and its own pieces are written at once (DXF through
// dxf_item_write with the table, PostScript with the line style of their
// rule types); a pending chain is kept for the next line. *item comes back
// null when the expansion took it, else it is no special rule and left to
// the caller. A null *item flushes the pending chain.
void special_rule_write(zdoc_tag* doc, zview_tag* view, const zdxfoutdef* table, bool keep_dims,
                        epsfstyle* style, zitem** item)
{
    if (export_expansion == nullptr)
        return;
    bool expanded = false;
    zitem* pieces = special_rule_try_expand(doc, export_expansion, SR_MODE_EXPAND, false, item, &expanded, 0, nullptr);
    // The pieces at hand are of no pending chain: writing their line style
    // must not flush the chain that the item may have started.
    if (style != nullptr)
        style->pending_type = -1;
    while (pieces != nullptr) {
        zitem* p = pieces;
        pieces = p->link;
        p->link = nullptr;
        if (!msgcode_ok() || !out_writable()) {
            item_free(&p);
            continue;
        }
        if (style == nullptr) {
            dxf_item_write(doc, table, p, keep_dims);
            item_free(&p);
        } else {
            if (p->kind == TLINE || p->kind == TBEZIER)
                epsf_line_type_set(doc, view, p->type, style);
            epsf_out_put_item(doc, view, p);
        }
    }
    if (style != nullptr)
        style->pending_type = export_expansion->sr_chain != nullptr ? export_expansion->last_type : -1;
}

} // namespace

void section_layer_name(zdoc_tag* doc, const char* section_name, char* out, int* len)
{
    int n = 10;
    while (n > 0 && (section_name[n - 1] == ' ' || section_name[n - 1] == '\0'))
        --n;
    std::memcpy(out, section_name, static_cast<size_t>(n));
    out[n] = '\0';
    if (n == 1 && out[0] == 'S') {
        std::strcpy(out, "0");
    } else if (n > 0 && n <= 4 && out[0] == 'O') {
        char var[16];
        std::snprintf(var, sizeof var, "%sN$", out);
        std::vector<char> text(4097, '\0');
        if (var_get_string(doc, var, text.data()) != 0) {
            std::snprintf(out, LAYER_NAME_BUF, "%s", text.data());
            for (char* p = out; *p != '\0'; ++p)
                if (*p == '/')
                    *p = '_';
        }
        msgcode_clear();
    }
    *len = static_cast<int>(std::strlen(out));
}

void dxf_layer_set(zdoc_tag* doc, const char* section_name)
{
    char name[LAYER_NAME_BUF];
    int len = 0;
    section_layer_name(doc, section_name, name, &len);
    dxf_out_layer_set(name);
}

void dxf_layers_collect(zdoc_tag* doc, zitem** layers, zitem** dims)
{
    *layers = nullptr;
    if (dims != nullptr)
        *dims = nullptr;
    zitem** ltail = layers;
    zitem** dtail = dims;
    if (doc == nullptr || doc->root == nullptr)
        return;
    // The same processed scan as the export itself, so that the layers and
    // dimension styles are those of the items the export will write.
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_start(&ref, &seldata_global, 1, identity_xform, nullptr, 0, &s);
    zitem* it = nullptr;
    int depth = 0;
    while (s != nullptr && proc_scan_next(&s, &it) != nullptr) {
        if (it == nullptr)
            continue;
        // The walk opens with the root section itself: its children are depth 2.
        if (it->kind == TSECTION) {
            if (++depth == 2) {
                char name[LAYER_NAME_BUF];
                int len = 0;
                section_layer_name(doc, item_as_section(it)->name, name, &len);
                zitem* t = text_item_new(name);
                if (t != nullptr) {
                    *ltail = t;
                    ltail = &t->link;
                }
            }
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL) {
            depth = depth > 0 ? depth - 1 : 0;
            item_free(&it);
            continue;
        }
        bool keep = dims != nullptr && it->kind >= TDISTANCE && it->kind <= TDIAMETER;
        if (keep) {
            const zdimitem* d = item_as_dim(it);
            for (zitem* x = *dims; x != nullptr && keep; x = x->link)
                keep = !(x->type == it->type && std::fabs(item_as_dim(x)->value - d->value) <= SAME_VALUE);
        }
        if (!keep) {
            item_free(&it);
            continue;
        }
        it->link = nullptr;
        *dtail = it;
        dtail = &it->link;
    }
    if (s != nullptr)
        scan_end(&s);
}

namespace {

// Settles the class of a section the export walk opens: an include becomes a
// plain group, a class past the attribute classes none. True when the lines
// inside take the section's colour (rule type 14).
bool export_section_class(zsectitem* si)
{
    if (si->include) {
        si->sclass = GROUP_CLASS;
        si->stroke = 0;
    }
    if (si->sclass >= ATTRIBUTE_CLASSES) {
        si->sclass = 0;
        si->stroke = 0;
    }
    return si->sclass > GROUP_CLASS || (si->sclass == GROUP_CLASS && si->stroke != 0);
}

// Whether a line or bezier the special rules have handled is still to be
// written: not taken and not dropped. A line however short is written: the
// design, its listing and its workspace keep lines below 0.005 (a curve drawn
// in small steps), and leaving them out of the export opened every outline
// they close (an A0 drawing lost 290 of 4,075 lines, its ends up to 0.022
// apart).
bool export_line_kept(const zitem* item)
{
    return item != nullptr && item->type != RULE_DROPPED;
}

void export_drive_dxf(zdoc_tag* doc, const char* table)
{
    int kdim = keyword("DIMension");
    bool keep_dims = kdim >= 0 && opt_given(kdim);
    if (keep_dims)
        zstate->zoptset.reset(static_cast<size_t>(kdim));
    opt_item_filter_level(doc, 0);
    doc_explode_cache_free(doc);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    char id[8];
    dxf_out_driver_id(id);
    if (id[0] == ' ' || id[0] == '\0') {
        msgcode_set("UICSYS");
        filter_reset(&seldata_global);
        return;
    }
    zitem* layers = nullptr;
    zitem* dims = nullptr;
    dxf_layers_collect(doc, &layers, keep_dims ? &dims : nullptr);
    char code[7] = "      ";
    dxf_out_open(doc->name, table, nullptr, code);
    zdxfoutdef* outdef = nullptr;
    if (code[0] == ' ') {
        float unit = given("INCH") ? 25.4f : 1.0f;
        dxf_out_tables(layers, dims, unit);
        outdef = table[0] != '\0' ? dxfoutdef_read_named(table) : dxfoutdef_read();
    }
    ztransform_tag xform = identity_xform;
    zchainnode* pipeline = nullptr;
    zscandata* scan = nullptr;
    if (code[0] == ' ') {
        opt_get_transform_pos(&xform);
        if (msgcode_ok())
            proc_scan_pipeline_parse(doc, &pipeline);
        if (msgcode_ok())
            export_scan_start(doc, xform, pipeline, &scan);
    }
    std::vector<openlevel> levels;
    levels.push_back(openlevel{false, "0"});
    zitem* item = nullptr;
    while (code[0] == ' ' && msgcode_ok() && scan != nullptr && proc_scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (!out_writable()) {
            item_free(&item);
            break;
        }
        switch (item->kind) {
        case TSECTION: {
            zitem* none = nullptr;
            special_rule_write(doc, nullptr, outdef, keep_dims, nullptr, &none);
            zsectitem* si = item_as_section(item);
            if (si->extent.xmin > si->extent.xmax) {
                scan_skip_section(scan);
                break;
            }
            openlevel next = levels.back();
            bool colour_lines = export_section_class(si);
            // levels: the base, then the root section, then its children.
            if (levels.size() == 2) {
                dxf_layer_set(doc, si->name);
                std::snprintf(next.layer, sizeof next.layer, "%s", zexport.layer);
            }
            if (colour_lines)
                next.colour = true;
            levels.push_back(next);
            break;
        }
        case TNULL: {
            zitem* none = nullptr;
            special_rule_write(doc, nullptr, outdef, keep_dims, nullptr, &none);
            if (levels.size() > 1)
                levels.pop_back();
            dxf_out_layer_set(levels.back().layer);
            break;
        }
        case TLINE:
        case TBEZIER:
            if (levels.back().colour) {
                item->type = RULE_COLOUR_SECTION;
            } else {
                special_rule_write(doc, nullptr, outdef, keep_dims, nullptr, &item);
                if (!export_line_kept(item))
                    break;
            }
            dxf_item_write(doc, outdef, item, keep_dims);
            break;
        default:
            dxf_item_write(doc, outdef, item, keep_dims);
            break;
        }
        item_free(&item);
    }
    if (code[0] == ' ' && msgcode_ok()) {
        zitem* none = nullptr;
        special_rule_write(doc, nullptr, outdef, keep_dims, nullptr, &none);
    }
    expansion_end();
    if (scan != nullptr)
        scan_end(&scan);
    if (pipeline != nullptr)
        pipeline_free(&pipeline);
    char close_code[7] = "      ";
    dxf_out_close(&outdef, close_code);
    if (code[0] == ' ')
        std::memcpy(code, close_code, 6);
    if (msgcode_ok() && code[0] != ' ')
        msgcode_set(code);
    itemlist_free(&layers);
    itemlist_free(&dims);
    filter_reset(&seldata_global);
}

// Where a section of the PostScript walk stands: the colour its lines take.
struct pslevel {
    bool colour;   // lines and beziers become rule type 14
    int number;    // colour number of the section (0 none)
};

epsfstyle epsf_style = {nullptr, -1, -1, 0, 0};

void export_drive_ps(zdoc_tag* doc, zview_tag* view, int mode, int flag)
{
    opt_item_filter_level(doc, 0);
    doc_explode_cache_free(doc);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    epsf_out_pens_reset();
    char id[8];
    epsf_out_driver_id(id);
    if (id[0] == ' ' || id[0] == '\0') {
        msgcode_set("UICSYS");
        filter_reset(&seldata_global);
        return;
    }
    char title[EPSF_TITLE_LEN + 1] = {0};
    epsf_out_open(doc->name, flag, title, nullptr);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    epsf_style = epsfstyle{nullptr, -1, -1, 0, 0};
    epsf_style.colours = colour_list_read(doc);
    msgcode_clear();
    int first = 0;
    int last = 0;
    tblstydf_read(&epsf_style.colours, &first, &last);
    if (first > GROUP_CLASS) {
        // The styles follow the document's own colours in the list.
        epsf_style.style_first = first - GROUP_CLASS;
        int total = 0;
        for (const zcolourentry* c = epsf_style.colours; c != nullptr; c = c->link)
            ++total;
        epsf_style.style_count = std::max(0, total - epsf_style.style_first + 1);
    }
    ztransform_tag xform = identity_xform;
    opt_get_transform_pos(&xform);
    zitem* fonts = nullptr;
    zchainnode* pipeline = nullptr;
    zscandata* scan = nullptr;
    if (msgcode_ok()) {
        zsize_tag box{1e11f, -1e11f, 1e11f, -1e11f};
        itemtree_extent_transformed(doc->root, &xform, &box);
        if (box.xmin > box.xmax || box.ymin > box.ymax)
            box = zsize_tag{0, 0, 0, 0};
        epsf_out_fonts_collect(doc, &fonts);
        epsf_out_header(fonts, epsf_style.colours, title, box, mode == 3 ? 3 : 8);
        proc_scan_pipeline_parse(doc, &pipeline);
    }
    if (msgcode_ok())
        export_scan_start(doc, xform, pipeline, &scan);
    std::vector<pslevel> levels;
    levels.push_back(pslevel{false, 0});
    zitem* item = nullptr;
    while (msgcode_ok() && scan != nullptr && proc_scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (!out_writable()) {
            item_free(&item);
            break;
        }
        switch (item->kind) {
        case TSECTION: {
            epsf_special_flush(doc, view, &epsf_style);
            epsf_out_run_flush();
            zsectitem* si = item_as_section(item);
            if (si->extent.xmin > si->extent.xmax) {
                scan_skip_section(scan);
                item_free(&item);
                break;
            }
            bool colour_lines = export_section_class(si);
            pslevel next = levels.back();
            int colour = 0;
            if (colour_lines)
                next.colour = true;
            if (si->sclass >= GROUP_CLASS && si->sclass < ATTRIBUTE_CLASSES) {
                colour = si->sclass == GROUP_CLASS ? levels.back().number : si->sclass - GROUP_CLASS;
                si->sclass = GROUP_CLASS;
                next.number = colour;
            } else {
                si->sclass = 0;
                si->stroke = 0;
            }
            levels.push_back(next);
            epsf_out_put_item(doc, view, item);
            item = nullptr;
            if (colour > 0) {
                epsf_colour_set(doc, colour);
                // The next line sets its rule type's style colour again.
                if (epsf_style.style_count > 0)
                    epsf_style.rule_type = -1;
            }
            break;
        }
        case TNULL:
            epsf_special_flush(doc, view, &epsf_style);
            epsf_out_run_flush();
            if (levels.size() > 1)
                levels.pop_back();
            epsf_out_put_item(doc, view, item);
            item = nullptr;
            if (levels.back().number > 0)
                epsf_colour_set(doc, levels.back().number);
            break;
        case TLINE:
        case TBEZIER:
            if (levels.back().colour) {
                item->type = RULE_COLOUR_SECTION;
            } else {
                special_rule_write(doc, view, nullptr, false, &epsf_style, &item);
                if (!export_line_kept(item))
                    break;
            }
            epsf_line_type_set(doc, view, item->type, &epsf_style);
            epsf_out_put_item(doc, view, item);
            item = nullptr;
            break;
        default:
            epsf_out_put_item(doc, view, item);
            item = nullptr;
            break;
        }
        if (item != nullptr)
            item_free(&item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    if (pipeline != nullptr)
        pipeline_free(&pipeline);
    epsf_special_flush(doc, view, &epsf_style);
    epsf_out_run_flush();
    expansion_end();
    char code[7] = "      ";
    epsf_out_trailer(code);
    if (msgcode_ok() && code[0] != ' ')
        msgcode_set(code);
    itemlist_free(&fonts);
    colour_list_free(&epsf_style.colours);
    epsf_style = epsfstyle{nullptr, -1, -1, 0, 0};
    filter_reset(&seldata_global);
}

} // namespace

void epsf_colour_set(zdoc_tag* doc, int number)
{
    (void)doc;
    const zcolourentry* c = epsf_style.colours;
    for (int i = 1; i < number && c != nullptr; ++i)
        c = c->link;
    if (number >= 1 && c != nullptr)
        epsf_out_colour_set(c);
}

int epsf_dash_of_type(int type)
{
    if (type >= 31 && type <= 38)
        return (type & 3) == 3 ? 2 : 3;
    if (type > 10 || type == 1)
        return 0;
    if (type == 0 || (type & 3) == 2)
        return 2;
    if (type == 3)
        return 4;
    return 3;
}

void epsf_type_marker(zdoc_tag* doc, zview_tag* view, int type, epsfstyle* style)
{
    zitem* it = nullptr;
    item_new(&it, TSECTION);
    if (it != nullptr) {
        zsectitem* s = item_as_section(it);
        std::memset(s->name, ' ', sizeof s->name);
        std::memcpy(s->name, "#TYPE", 5);
        it->line = 1;
        s->sclass = static_cast<int16_t>(type);
        s->stroke_width = 25.4f / 72.0f;
        epsf_out_put_item(doc, view, it);
    }
    epsfout.rule_group_made = 1;
    int dash = epsf_dash_of_type(type);
    if (dash != epsfout.current_dash) {
        epsf_out_dash_set(dash);
        epsfout.current_dash = dash;
    }
    // With a TBLSTYDF table, style n (from 1) is the colour of rule type n:
    // a named black that prints as black and names the rule type to an
    // import. Lines of colour sections keep their section's colour.
    if (type >= 1 && type <= style->style_count && type != RULE_COLOUR_SECTION) {
        epsf_out_path_end();
        epsf_colour_set(doc, style->style_first + type - 1);
    }
    style->rule_type = type;
}

void epsf_line_type_set(zdoc_tag* doc, zview_tag* view, int type, epsfstyle* style)
{
    if (style->pending_type >= 0 && style->pending_type != type)
        epsf_special_flush(doc, view, style);
    if (style->rule_type != type)
        epsf_type_marker(doc, view, type, style);
}

void epsf_special_flush(zdoc_tag* doc, zview_tag* view, epsfstyle* style)
{
    zitem* none = nullptr;
    special_rule_write(doc, view, nullptr, false, style, &none);
    style->pending_type = -1;
}

void export_drive(zdoc_tag* doc, zview_tag* view, int mode, int flag, const char* table)
{
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (mode == 0)
        export_drive_dxf(doc, table != nullptr ? table : "");
    else
        export_drive_ps(doc, view, mode, flag);
}

void exchange_hooks_install()
{
    save_export_drive = export_drive;
    item_error_note = out_error_note;
    import_hooks.cad = [](zdoc_tag* doc, int kind, const iofnptrs* fns, const char* tuning) {
        import_restore_cad(doc, kind, fns, tuning, 0);
    };
    import_hooks.hpgl = hpgl_import;
    import_hooks.epsf = import_restore_epsf;
    import_hooks.model_kind = file_3d_model_kind;
    layout_readers_install();
    ashl_tuning_hooks_install();
    save_elcede_write = [](zdoc_tag* doc, const char* file, const char* target) {
        return elcede_write(doc, file, target);
    };
}
