// Diagnostic outputs of CCadDoc: the item tree as an indented text (named
// sections, placed designs and every item with its geometry, type and
// pointage) to a stream or the standard output, and the kernel's listing of
// the document's log, items and variables to a file.

#include "KVDLib/cad_doc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "api/facade.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace KVDLib {

namespace {

constexpr double FULL_CIRCLE = 6.2731853;
constexpr double DEG = 0.01745329;

// printf into a string.
template <typename... Args>
std::string format(const char* fmt, Args... args)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string type_line(const zitem* item)
{
    int t = item->type > 255 ? 12 : item->type;
    if (item->pointage == 255)
        return format(" type %d poi 1.5\n", t);
    return format(" type %d poi %d\n", t, item->pointage);
}

}  // namespace

void CCadDoc::DumpString(std::ofstream* out, char const* text)
{
    facade_lock lock;
    // The standard output is written through stdio: the library keeps out of
    // the iostreams' start-up, which every start would otherwise pay for.
    if (out != nullptr)
        *out << text;
    else
        std::fputs(text, stdout);
}

void CCadDoc::DumpItem(std::ofstream* out, zitem* item)
{
    facade_lock lock;
    if (item == nullptr) {
        DumpString(out, "!NIL\n");
        return;
    }
    std::string text;
    switch (item->kind) {
    case TLINE: {
        const zgeomline_tag& g = item_as_line(item)->seg;
        if (g.radius > 0 && std::fabs(g.sweep) > FULL_CIRCLE)
            text = format("CENTRE %7.3f %9.3f radius %8.3f", g.centre.x, g.centre.y, g.radius);
        else
            text = format("FROM %8.3f %9.3f TO %8.3f %9.3f", g.start.x, g.start.y, g.end.x, g.end.y);
        if (g.radius > 0) {
            if (std::fabs(g.sweep) > geom_pi)
                text += format(" ARC AT %7.3f", seg_start_angle(&g) / DEG);
            else if (!point_same(&g.start, &g.end))
                text += format(" radius %8.3f", g.sweep > 0 ? g.radius : -g.radius);
        }
        text += type_line(item);
        break;
    }
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        text = format("BEZIER FROM %6.3f %7.3f TO %6.3f %7.3f CONTROL1 %6.3f %7.3f CONTROL2 %6.3f %7.3f", b->start.x,
                      b->start.y, b->end.x, b->end.y, b->control1.x, b->control1.y, b->control2.x, b->control2.y);
        text += type_line(item);
        break;
    }
    case TSECTION: {
        const zsectitem* s = item_as_section(item);
        if (s->include != 0)
            text = format("!Include %s sec %.*s pos %5.2f %5.2f\n", s->path, SECTION_NAME_LEN, s->name,
                          s->placement.tx, s->placement.ty);
        // The name field holds ten blank-padded characters and no
        // terminator: it is printed with a precision of ten ("%.10s"), which
        // gives the same ten columns as a width of ten without reading past
        // the field.
        else if (s->sclass >= 1 && s->stroke > 0)
            text = format("Section %.10s class %d stroke %d\n", s->name, s->sclass, s->stroke);
        else if (s->sclass >= 1)
            text = format("Section %.10s class %d\n", s->name, s->sclass);
        else
            text = format("Section %.*s\n", SECTION_NAME_LEN, s->name);
        break;
    }
    case TNULL:
        text = "OLD ^\n";
        break;
    default:
        text = format("!itemtype %d\n", static_cast<int>(item->kind));
        break;
    }
    DumpString(out, text.c_str());
}

void CCadDoc::DumpItemTreeLevel(std::ofstream* out, zitemtree* node, int depth)
{
    facade_lock lock;
    if (node == nullptr)
        return;
    std::string indent(static_cast<size_t>(depth > 0 ? depth : 0), ' ');
    if (node->kind == TREE_LEAF) {
        DumpString(out, indent.c_str());
        DumpItem(out, node->item);
        return;
    }
    const zsection_header* h = node->header;
    bool named = h != nullptr && static_cast<unsigned char>(h->name[0]) > ' ';
    zplacement* placed = named ? h->placement : nullptr;
    int inner = depth;
    if (named) {
        std::string text;
        if (placed != nullptr)
            text = format("!Include section %.10s class %d pos %5.2f %5.2f\n", h->name, h->sclass,
                          placed->xform.tx, placed->xform.ty);
        else if (h->sclass < 1)
            text = format("section %.10s\n", h->name);
        else
            text = format("section %.10s class %d\n", h->name, h->sclass);
        DumpString(out, (indent + text).c_str());
        inner = depth + 1;
    }
    DumpItemTreeLevel(out, node->left, inner);
    DumpItemTreeLevel(out, node->right, inner);
    if (named) {
        if (placed != nullptr && placed->doc != nullptr)
            DumpItemTreeLevel(out, placed->doc->root, depth + 1);
        DumpString(out, (indent + "OLD ^\n").c_str());
    }
}

void CCadDoc::DumpItemTree(std::ofstream* out)
{
    facade_lock lock;
    if (m_pDoc != nullptr)
        DumpItemTreeLevel(out, m_pDoc->root, 0);
}

int CCadDoc::ListWorkspaceToFile(char const* path)
{
    facade_lock lock;
    if (m_pDoc == nullptr || path == nullptr)
        return 0;
    return facade_log_dump(m_pDoc, path);
}

}  // namespace KVDLib
