// Edits of rubber pieces with copies.

#include "kernel/tooling/rubber_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/tooling/rubber_layout_names.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/rubber_separators.h"

namespace {

constexpr float COPY_BOX = 0.03f;
constexpr int APPEND_LIMIT = 29900;

std::vector<zrubcopy>& pending()
{
    static std::vector<zrubcopy> list;
    return list;
}

bool reads_piece(const zitemtree* node, int* r, int* n)
{
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(node, name);
    return node != nullptr && node->header != nullptr && std::sscanf(name, "R%dN%d", r, n) == 2;
}

zitem* items_copy(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    return itemlist_copy(list);
}

}  // namespace

std::vector<zrubcopy> rubber_piece_copies(zdoc_tag* doc, int c, zitemtree* piece)
{
    std::vector<zrubcopy> out;
    if (piece == nullptr)
        return out;
    int r = 0, n = 0;
    zitemtree* named = piece;
    bool two = reads_piece(piece, &r, &n);
    if (!two && piece->header != nullptr && piece->header->parent != nullptr) {
        named = piece->header->parent;
        two = reads_piece(named, &r, &n);
    }
    const zsize_tag box = piece->extent;
    const float w = box.xmax - box.xmin, h = box.ymax - box.ymin;
    if (two && n > 0 && c != 0) {
        const int t = rubber_piece_type(named);
        zitemtree* type = t > 0 ? rubber_type_section(doc, t - 1) : (named->header ? named->header->parent : nullptr);
        zitem* items = items_copy(piece);
        const int orientations = c >= 3 ? 4 : c;
        const float sx[4] = {1, -1, 1, -1}, sy[4] = {1, 1, -1, -1};
        section_entries_each(type, [&](zitemtree* e) {
            int r2 = 0, n2 = 0;
            if (!reads_piece(e, &r2, &n2))
                return true;
            const zsize_tag b = e->extent;
            if (std::fabs(b.xmax - b.xmin - w) >= COPY_BOX || std::fabs(b.ymax - b.ymin - h) >= COPY_BOX)
                return true;
            zitem* other = items_copy(e);
            for (int o = 0; o < orientations; ++o) {
                // The box centre maps to sx cx, sy cy; move it onto the child's.
                const float cx = (box.xmin + box.xmax) / 2, cy = (box.ymin + box.ymax) / 2;
                const ztransform_tag t{(b.xmin + b.xmax) / 2 - sx[o] * cx, (b.ymin + b.ymax) / 2 - sy[o] * cy, sx[o],
                                       0, 0, sy[o]};
                if (chain_same_items_xform(items, &t, other)) {
                    out.push_back(zrubcopy{t, e->first});
                    break;
                }
            }
            itemlist_free(&other);
            return true;
        });
        itemlist_free(&items);
        return out;
    }
    out.push_back(zrubcopy{xform_identity, piece->first});
    return out;
}

void rubber_piece_edit_begin(zdoc_tag* doc, zitemtree* piece)
{
    const int t = rubber_piece_type(piece);
    rubber_type_section(doc, t - 1);
    rubber_types_note(doc, t - 1, false);
    std::vector<zrubcopy> copies = rubber_piece_copies(doc, 3, piece);
    pending().clear();
    for (const zrubcopy& c : copies)
        if (!xform_is_identity(&c.xform))
            pending().push_back(c);
}

bool rubber_copies_pending()
{
    return !pending().empty();
}

void rubber_copies_clear()
{
    pending().clear();
}

void rubber_piece_update(zdoc_tag* doc, zitemtree* piece)
{
    if (piece == nullptr || doc == nullptr) {
        rubber_copies_clear();
        return;
    }
    const int t = rubber_piece_type(piece);
    int r = 0, n = 0;
    reads_piece(piece, &r, &n);
    zrubparams params{};
    std::vector<zrubsel> sels;
    std::vector<zrubtype> types;
    rubber_params_read(doc, &params, &sels, &types);
    zitem* items = items_copy(piece);
    itemtree_clear(piece);
    itemtree_update_up(piece);
    rubber_piece_rebuild(doc, params, sels, types, t - 1, &items);
    section_append_items(doc, items, piece, APPEND_LIMIT);
    msgcode_clear();
    if (n > 0 && rubber_copies_pending()) {
        zitemtree* type = rubber_type_section(doc, t - 1);
        for (const zrubcopy& c : pending()) {
            zitemtree* e = section_find_line(type, c.line);
            if (e == nullptr || e == piece)
                continue;
            zitem* copy = items_copy(piece);
            itemlist_transform(&c.xform, copy);
            itemtree_clear(e);
            itemtree_update_up(e);
            if (xform_is_mirrored(&c.xform))
                chain_reverse(&copy);
            section_append_items(doc, copy, e, APPEND_LIMIT);
            msgcode_clear();
        }
    }
    rubber_copies_clear();
    rubber_layout_names_refresh(doc, t - 1, false);
    rubber_types_note(doc, t - 1, true);
}

bool rubber_piece_path_of_text(const char* text, int length, const char* word, char* path, int path_size)
{
    path[0] = '\0';
    const std::string s(text, static_cast<size_t>(std::max(length, 0)));
    const std::string key = std::string(word) + " ";
    const size_t at = s.find(key);
    if (at == std::string::npos)
        return false;
    const size_t from = at + 4 < s.size() ? at + 4 : s.size();
    const std::string rest = s.substr(from);
    const size_t ref = rest.find("(:RUBBER:RT");
    const size_t comma = rest.find(',');
    if (ref == std::string::npos || ref == 0 || comma == std::string::npos || comma <= ref)
        return false;
    std::string p = rest.substr(ref + 1, comma - ref - 1);
    if (static_cast<int>(p.size()) > RUBBER_PIECE_PATH_MAX || static_cast<int>(p.size()) >= path_size)
        return false;
    if (std::count(p.begin(), p.end(), ':') >= 4)
        p.resize(p.rfind(':'));
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}

zitemtree* rubber_piece_of_command(zdoc_tag* doc, const char* word, char* path, int path_size)
{
    if (doc == nullptr || doc->root == nullptr ||
        !rubber_piece_path_of_text(zstate->cmdtext.data() + 1, zstate->cmdlen, word, path, path_size))
        return nullptr;
    zitemtree* piece = section_find_child(doc, doc->root, path);
    msgcode_clear();
    if (piece != nullptr)
        rubber_piece_edit_begin(doc, piece);
    return piece;
}
