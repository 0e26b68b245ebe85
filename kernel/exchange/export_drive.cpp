// Export driver: options, output transform and processed scan of a save in a
// foreign graphics format, and the hand-over of each item to the DXF writer.
// Items the writer cannot take as they are (multi-row texts, arrows, kept
// dimensions aside, special-rule lines) need the explosion of the drawing
// subsystem; until it is there they stop the export with "UICSYS" rather
// than being left out of the file unseen.

#include "kernel/exchange/export_drive.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/draw/explode_cache.h"
#include "kernel/exchange/dxf_export.h"
#include "kernel/exchange/export_out.h"
#include "kernel/exchange/export_tables.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int LAYER_NAME_BUF = 300;
constexpr float SHORT_LINE = 0.005f;
constexpr float SAME_VALUE = 0.005f;
constexpr int16_t RULE_DROPPED = 99;
constexpr int16_t RULE_COLOUR_SECTION = 14;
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

// A user rule type drawn as a pattern of pieces (zipper, perforation, ...).
bool special_rule(zdoc_tag* doc, int16_t type)
{
    if (type < RULETYPE_USER_FIRST || type > RULETYPE_USER_LAST)
        return false;
    const zruletype* r = rule_type_find(doc, type);
    msgcode_clear();
    return r != nullptr && r->kind != RTK_INCOMPLETE && r->kind != RTK_PLAIN && r->kind != RTK_USER;
}

int text_rows(const zplottext* t)
{
    if (!(t->size > 0.0f))
        return 1;
    return static_cast<int>(t->height / (TEXT_ROW_PITCH * t->size) + TEXT_ROW_ROUND);
}

// One item to the DXF writer, in the form it takes.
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
            msgcode_set("UICSYS");   // multi-row texts are exploded into rows
            return;
        }
        dxf_out_entity(doc, table, item);
        return;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        if (!keep_dims) {
            msgcode_set("UICSYS");   // dimensions are exploded into lines, arrows and texts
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
        msgcode_set("UICSYS");   // arrows, pictures and file windows are exploded
        return;
    }
}

// Where a section of the walk stands.
struct openlevel {
    bool colour;          // lines and beziers become rule type 14
    char layer[OUT_LAYER_LEN + 1];
};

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

void dxf_layers_collect(zdoc_tag* doc, zitem** layers, zitem** dims)
{
    *layers = nullptr;
    if (dims != nullptr)
        *dims = nullptr;
    zitem** ltail = layers;
    zitem** dtail = dims;
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.0, nullptr, 0, identity_xform, 0, &s);
    zitem* it = nullptr;
    int depth = 0;
    while (s != nullptr && scan_next(&s, &it) != nullptr) {
        if (it == nullptr)
            continue;
        // Section and end items of a plain scan are made for the caller.
        // The walk opens with the root section itself: its children are depth 1.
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
        if (dims == nullptr || it->kind < TDISTANCE || it->kind > TDIAMETER)
            continue;
        const zdimitem* d = item_as_dim(it);
        bool known = false;
        for (zitem* x = *dims; x != nullptr && !known; x = x->link)
            known = x->type == it->type && std::fabs(item_as_dim(x)->value - d->value) <= SAME_VALUE;
        if (known)
            continue;
        zitem* copy = item_copy(it);
        if (copy == nullptr)
            break;
        copy->link = nullptr;
        *dtail = copy;
        dtail = &copy->link;
    }
    if (s != nullptr)
        scan_end(&s);
}

void export_drive(zdoc_tag* doc, zview_tag* view, int mode, int flag, const char* table)
{
    (void)view;
    (void)flag;
    (void)table;
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (mode != 0) {
        msgcode_set("UICSYS");   // the PostScript writer is not in the kernel yet
        return;
    }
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
    dxf_out_open(doc->name, "", nullptr, code);
    zdxfoutdef* outdef = nullptr;
    if (code[0] == ' ') {
        float unit = given("INCH") ? 25.4f : 1.0f;
        dxf_out_tables(layers, dims, unit);
        outdef = dxfoutdef_read();
    }
    ztransform_tag xform = identity_xform;
    zchainnode* pipeline = nullptr;
    zscandata* scan = nullptr;
    if (code[0] == ' ') {
        opt_get_transform_pos(&xform);
        if (msgcode_ok())
            proc_scan_pipeline_parse(doc, &pipeline);
        if (msgcode_ok()) {
            zitemref ref{};
            itemref_init(doc, doc->root, &ref);
            proc_scan_start(&ref, &seldata_global, 1, xform, pipeline, 0, &scan);
        }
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
            zsectitem* si = item_as_section(item);
            if (si->extent.xmin > si->extent.xmax) {
                scan_skip_section(scan);
                break;
            }
            openlevel next = levels.back();
            if (si->include) {
                si->sclass = GROUP_CLASS;
                si->stroke = 0;
            }
            if (si->sclass >= ATTRIBUTE_CLASSES) {
                si->sclass = 0;
                si->stroke = 0;
            }
            // levels: the base, then the root section, then its children.
            if (levels.size() == 2) {
                char name[LAYER_NAME_BUF];
                int len = 0;
                section_layer_name(doc, si->name, name, &len);
                dxf_out_layer_set(name);
                std::snprintf(next.layer, sizeof next.layer, "%s", zexport.layer);
            }
            if (si->sclass > GROUP_CLASS || (si->sclass == GROUP_CLASS && si->stroke != 0))
                next.colour = true;
            levels.push_back(next);
            break;
        }
        case TNULL:
            if (levels.size() > 1)
                levels.pop_back();
            dxf_out_layer_set(levels.back().layer);
            break;
        case TLINE:
        case TBEZIER:
            if (levels.back().colour) {
                item->type = RULE_COLOUR_SECTION;
            } else if (special_rule(doc, item->type)) {
                msgcode_set("UICSYS");   // special rules are written as their pieces
                break;
            } else if (item->type == RULE_DROPPED ||
                       (item->kind == TLINE && item_as_line(item)->seg.length < SHORT_LINE)) {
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
