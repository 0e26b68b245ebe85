// Workspace save: the request checks of a save, the creation of the output
// with its header and part table, the walk of the section tree that writes
// every item, and the parts that follow the items. A new workspace is
// written into a temporary file made beside the target and renamed over it
// only once it is complete, so a failed save never destroys the file that
// was there.

#include "kernel/model/upper_calls.h"
#include "kernel/files/save.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "kernel/runtime/block_file.h"
#include "kernel/files/cmd_store.h"
#include "kernel/files/embedded.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/files/record_stream.h"
#include "kernel/files/var_save.h"
#include "kernel/files/ws_fold_hooks.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"
#include "kernel/files/ref_files.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/utf8fs/utf8fs.h"
#include "kernel/model/placed_list.h"

namespace {

constexpr int SECTION_CLASS_NO_OLD = 954;   // not written in save modes 1 to 3
constexpr int POSITIONAL = KW_NONE;
// A save into a caller's stream takes the top level's lines 0 to 29200 only.
constexpr int STREAM_LINE_FIRST = 0;
constexpr int STREAM_LINE_LAST = 29200;

int rename_failures = 0;

// The keyword's number, -1 when the table does not know it.
int kw(const char* name)
{
    int k = keyword_find_cstr(name);
    return k < KW_COUNT ? k : -1;
}

// A keyword the table does not know is never given (290 is the positional slot).
bool given(const char* name)
{
    int k = kw(name);
    return k >= 0 && opt_given(k);
}

bool old_mode(int save_mode)
{
    return save_mode >= 1 && save_mode <= 3;
}

// The save mode of the command: REVerse without a value is 1, with a value
// that value truncated (any integer the option delivers, up to 32767, so
// REVerse 30000 writes every feature as mode 8 and above do). Only a value
// that no int holds (which the integer option never delivers) counts as 1.
int save_mode_of_command()
{
    int k = kw("REVerse");
    if (!opt_given(k))
        return 0;
    if (opt_value_count(k) < 1)
        return 1;
    float v = optval(opt_first_value(k));
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return 1;
    return static_cast<int>(v);
}

struct walker {
    zdoc_tag* doc;
    zwsfile* ws;
    zplacedlist* list;
    bool fold_map;   // design sections renumbered for fold-save mode 2
    const zseldata* filter;   // the command's item filter; null when it takes every item
    const ztransform_tag* xform;   // the command's transform; null for the identity
    bool stream_lines;   // a save into a stream: top-level lines 0 to 29200 only
};

// An item written through the command's transform: a mapped copy, freed
// after writing. Plain sections hold their items in the design's own
// coordinates, so every item is mapped once, whatever section holds it.
void item_write_mapped(walker& w, const zitem* item)
{
    if (w.xform == nullptr) {
        item_write(w.doc, w.list, item, w.ws);
        return;
    }
    zitem* copy = item_copy(item);
    xform_apply_item(w.xform, copy);
    item_write(w.doc, w.list, copy, w.ws);
    item_free(&copy);
}

// A section item under the command's transform: its box mapped, and the
// placement of another design's section followed by the transform.
void section_map_xform(const walker& w, zitem* section)
{
    if (w.xform == nullptr)
        return;
    zsectitem* si = item_as_section(section);
    zsize_tag box = si->extent;
    extent_transform(w.xform, &box, &si->extent);
    if (si->include)
        xform_compose(si->placement, *w.xform, &si->placement);
}

void walk_node(walker& w, zitemtree* node);

void walk_content(walker& w, zitemtree* node)
{
    if (node->left != nullptr)
        walk_node(w, node->left);
    if (node->right != nullptr && msgcode_ok())
        walk_node(w, node->right);
}

void walk_node(walker& w, zitemtree* node)
{
    if (!msgcode_ok())
        return;
    if (zstate->interrupt) {
        msgcode_set("ZZSTOP");
        return;
    }
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && (w.filter == nullptr || item_filter_match(w.doc, *w.filter, node->item)))
            item_write_mapped(w, node->item);
        return;
    }
    if (node->header == nullptr) {
        walk_content(w, node);
        return;
    }
    zitem* s = section_item_from_node(node);
    if (w.fold_map && !ws_fold_hooks.section_map(w.doc, node, s)) {
        item_free(&s);
        return;
    }
    section_map_xform(w, s);
    item_write(w.doc, w.list, s, w.ws);
    bool descend = node->kind != TREE_PLACED &&
                   !(old_mode(w.ws->save_mode) && node->header->sclass == SECTION_CLASS_NO_OLD);
    item_free(&s);
    if (descend)
        walk_content(w, node);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    item_write(w.doc, w.list, end, w.ws);
    item_free(&end);
}

// The top level of a save into a stream: only the entries (items and
// sections) at lines 0 to 29200; subtrees wholly outside are passed by.
void walk_top_lines(walker& w, zitemtree* node)
{
    if (!msgcode_ok() || node->last < STREAM_LINE_FIRST || node->first > STREAM_LINE_LAST)
        return;
    if (node->kind == TREE_LEAF || node->header != nullptr) {
        if (node->first >= STREAM_LINE_FIRST && node->first <= STREAM_LINE_LAST)
            walk_node(w, node);
        return;
    }
    if (node->left != nullptr)
        walk_top_lines(w, node->left);
    if (node->right != nullptr)
        walk_top_lines(w, node->right);
}

// Writes the tree under root: the root as a blank-named section at line 0.
void tree_write(walker& w, zitemtree* root)
{
    zitem* s = item_new_section();
    zsectitem* si = item_as_section(s);
    si->extent = root->extent;
    si->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    if (w.xform != nullptr)
        extent_transform(w.xform, &root->extent, &si->extent);
    item_write(w.doc, w.list, s, w.ws);
    item_free(&s);
    if (root->kind != TREE_LEAF && w.stream_lines) {
        if (root->left != nullptr)
            walk_top_lines(w, root->left);
        if (root->right != nullptr)
            walk_top_lines(w, root->right);
    } else if (root->kind != TREE_LEAF) {
        walk_content(w, root);
    }
    zitem* end = nullptr;
    item_new(&end, TNULL);
    item_write(w.doc, w.list, end, w.ws);
    item_free(&end);
}

void text_copy(char* out, size_t cap, const char* in)
{
    std::strncpy(out, in, cap - 1);
    out[cap - 1] = '\0';
}

std::string folder_of(const char* target)
{
    std::string t = target;
    size_t slash = t.find_last_of("/\\");
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return t.substr(0, slash);
}

// The block-file save that a page store too small at every size falls back to.
void old_save_fallback(zdoc_tag* doc)
{
    workspace_save(doc, 0, false, 1, 1, nullptr, nullptr, "", false);
}

// The file a save to target replaces, links followed, into disk (io_path_max
// bytes). False with the code set when the target is a folder, a device, a
// pipe or a socket: a save never replaces one of those.
bool disk_target_of(const char* target, char* disk)
{
    char code[6];
    if (filesavetarget(target, disk, code))
        return true;
    setfilenamerr(target);
    char c6[7];
    std::memcpy(c6, code, 6);
    c6[6] = '\0';
    msgcode_set(c6);
    return false;
}

}  // namespace

void (*save_rename)(const char* from, const char* to, char* code6) = renamefile;
void (*save_export_drive)(zdoc_tag* doc, zview_tag* view, int mode, int flag, const char* table) = nullptr;
int (*save_elcede_write)(zdoc_tag* doc, const char* file, const char* target) = nullptr;

int save_rename_failures()
{
    return rename_failures;
}

bool save_temp_create(const char* target, char* path)
{
    char mapped[4096];
    utf8fs_map_path(folder_of(target).c_str(), mapped, sizeof mapped);
    int32_t pid = pasgetpid() % 100000;
    std::string pattern = std::string(mapped) + "/SAVE" + std::to_string(pid) + "XXXXXX";
    if (pattern.size() > static_cast<size_t>(WS_NAME_MAX))
        return false;
    std::string buf = pattern;
    int fd = ::mkstemp(&buf[0]);
    if (fd < 0)
        return false;
    // The new file takes the old one's permissions, or those of a new file.
    char target_path[4096];
    utf8fs_map_path(target, target_path, sizeof target_path);
    struct stat st;
    mode_t mode = 0;
    if (::stat(target_path, &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    std::memcpy(path, buf.c_str(), buf.size() + 1);
    return true;
}

int dir_file_list(int max, const char* dir, zembedfiles* list)
{
    list->count = 0;
    std::string pattern = std::string(dir) + "\\*";
    find_data_utf8 data{};
    find_handle h = FindFirstFile_utf8(pattern.c_str(), &data);
    if (h == invalid_find_handle)
        return 0;
    int n = 0;
    int cap = max < EMBED_FILES_MAX ? max : EMBED_FILES_MAX;
    do {
        if ((data.attributes & file_attribute_directory) != 0)
            continue;
        // The listing gives the names in UTF-8; the design's paths are in its
        // code page, so a name that the page holds is taken in it (a path of
        // both would match no file). One the page lacks stays in UTF-8.
        char local[sizeof data.name];
        const bool fits = UTF8ToLocalEncoding(data.name, local, static_cast<int>(sizeof local)) >= 0 &&
                          std::strchr(local, '?') == nullptr;
        std::string path = std::string(dir) + "\\" + (fits ? local : data.name);
        if (path.size() > static_cast<size_t>(WS_NAME_MAX))
            continue;
        std::memcpy(list->paths[static_cast<size_t>(n)].data(), path.c_str(), path.size() + 1);
        list->flags[static_cast<size_t>(n)] = 0;
        ++n;
    } while (n < cap && FindNextFile_utf8(h, &data) != 0);
    FindClose(h);
    list->count = static_cast<int16_t>(n);
    return n;
}

namespace {

constexpr int PLACED_DEPTH_MAX = 16;   // placements nest at most 15 deep

// The designs that placements under node place, and those they place in turn.
void placed_docs_walk(const zitemtree* node, std::vector<zdoc_tag*>* found, int depth)
{
    if (node == nullptr || node->kind == TREE_LEAF || depth > PLACED_DEPTH_MAX)
        return;
    if (node->kind == TREE_PLACED) {
        zdoc_tag* d = node->header != nullptr && node->header->placement != nullptr ? node->header->placement->doc
                                                                                     : nullptr;
        if (d == nullptr)
            return;
        for (zdoc_tag* seen : *found)
            if (seen == d)
                return;
        found->push_back(d);
        placed_docs_walk(d->root, found, depth + 1);
        return;
    }
    placed_docs_walk(node->left, found, depth);
    placed_docs_walk(node->right, found, depth);
}

}  // namespace

zplacedlist* embed_list_build(zdoc_tag* doc, const char* file, bool in_section)
{
    std::vector<zdoc_tag*> found;
    placed_docs_walk(doc->root, &found, 1);
    zplacedlist* list = nullptr;
    zplacedentry* last = nullptr;
    for (zdoc_tag* d = doc_chain_head(doc); d != nullptr; d = d->next) {
        if (d == doc || d->root == nullptr)
            continue;
        bool take = !in_section && d->placed == 2;
        for (zdoc_tag* f : found)
            take = take || f == d;
        if (!take)
            continue;
        if (list == nullptr) {
            list = new zplacedlist{};
            text_copy(list->file_name.data(), list->file_name.size(), file);
        }
        zplacedentry* e = new zplacedentry{};
        e->doc = d;
        text_copy(e->name.data(), e->name.size(), d->name);
        if (last != nullptr)
            last->next = e;
        else
            list->first = e;
        last = e;
    }
    if (last != nullptr)
        last->last = 1;
    return list;
}

void embed_list_free(zplacedlist** list)
{
    if (*list == nullptr)
        return;
    for (zplacedentry* e = (*list)->first; e != nullptr;) {
        zplacedentry* next = e->next;
        delete e;
        e = next;
    }
    delete *list;
    *list = nullptr;
}

zws_fold_hooks ws_fold_hooks{};

void varpart_end_mark(zwsfile* ws, zplacedlist* list)
{
    if (!msgcode_ok())
        return;
    if (!ws->var_started) {
        int32_t saved = wsout_record_pos();
        wsout_set_record_pos(wsout_end_pos());
        part_mark(list, WSPART_VARIABLES, 0);
        wsout_set_record_pos(saved);
        ws->var_started = true;
    }
    part_mark(list, WSPART_VARIABLES, 1);
}

void wsfile_create(zdoc_tag* doc, const char* out_name, const char* target, zplacedlist* list, int save_mode,
                   const zblockio* handle, zwsfile** out, bool embedded_files, bool commands, bool use_lines,
                   const char* comment, bool format)
{
    *out = nullptr;
    // A placed design of a layout continues in the layout's open file.
    bool continuing = list != nullptr && list->ws != nullptr;
    if (continuing && list->current == nullptr) {
        msgcode_set("ATABLE");
        return;
    }
    zwsfile* ws = nullptr;
    if (continuing) {
        ws = list->ws;
        uint8_t file = ws->file;
        wsfile_patterns_release(ws);
        *ws = zwsfile{};
        ws->file = file;
    } else {
        int file = 0;
        const char* note = comment != nullptr ? comment : "";
        if (handle != nullptr) {
            file = filecode_open_ops(handle, note, FOPEN_BLOCK_WS, CFILEWSWRITE);
        } else {
            setfilenamerr(target);
            filecode_open(out_name, note, FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
        }
        if (file == 0) {
            if (msgcode_ok())
                msgcode_set("UFANEX");
            return;
        }
        ws = wsfile_take();
        if (ws == nullptr) {
            filecode_discard(file);
            return;
        }
        ws->file = static_cast<uint8_t>(file);
        if (list != nullptr)
            list->ws = ws;
    }
    ws->save_mode = save_mode;
    ws->writing = true;
    ws->open = true;
    ws->fold_version = 0;
    ws->embedded_designs = list != nullptr;
    zstate->wsfile_flags[0] = 1;
    // The fold parts of a 3D workspace, and the format its face records need.
    // Format 1100 (face records numbered out of sequence) is asked for only
    // where the fold parts are written, in save mode 0 or 5 and above: a save
    // in modes 1 to 4 stores no face record, and the format number of the
    // current release would only make the older release it is written for
    // refuse the file.
    int16_t fold_kinds[4];
    int fold_count = 0;
    bool format_1100 = false;
    if ((save_mode == 0 || save_mode >= 5) && doc->kind == DOC_MANUFACTURING && doc->fold != nullptr &&
        ws_fold_hooks.part_kinds != nullptr)
        fold_count = ws_fold_hooks.part_kinds(doc, fold_kinds, &format_1100);
    if (!continuing) {
        int16_t fmt = format_1100 ? WS_FORMAT_CURRENT : format ? 1012 : 1009;
        wsout_begin_file(ws->file);
        wsheader_begin(save_mode, fmt);
        wsheader_write(target, save_mode, fmt, list);
    }
    bool bridges = save_mode == 0 || save_mode >= 4;
    int16_t kinds[WS_PART_KIND_WRITE_MAX];
    int n = 0;
    kinds[n++] = WSPART_STREAM;
    kinds[n++] = WSPART_SECTIONS;
    kinds[n++] = list != nullptr ? WSPART_INCLUDE_NAMES : WSPART_INCLUDES;
    kinds[n++] = WSPART_VARIABLES;
    kinds[n++] = WSPART_IMAGES;
    if (commands)
        kinds[n++] = WSPART_COMMANDS;
    if (use_lines)
        kinds[n++] = WSPART_USE_LINES;
    if (bridges)
        kinds[n++] = WSPART_PATTERNS;
    if (embedded_files)
        kinds[n++] = WSPART_EMBEDDED;
    for (int i = 0; i < fold_count; ++i)
        kinds[n++] = fold_kinds[i];
    if (bridges)
        kinds[n++] = WSPART_WIDTH_PATTERNS;
    int32_t table = 0;
    part_table_write(kinds, n, &table);
    // The design's directory entry points at its own part table.
    if (continuing && msgcode_ok())
        wsout_patch32(list->current->placeholder, static_cast<uint32_t>(table));
    if (msgcode_ok())
        wsfile_temp_files_open(ws);
    if (msgcode_ok())
        wsfile_begin(ws, nullptr);
    if (!msgcode_ok()) {
        if (list != nullptr)
            list->ws = nullptr;
        wsfile_close(&ws);
        return;
    }
    *out = ws;
}

void workspace_save(zdoc_tag* doc, int name_count, bool keep, int fold_mode, int save_mode,
                    const zblockio* handle, zplacedlist* list, const char* comment, bool format)
{
    char target[WS_NAME_MAX + 1];
    text_copy(target, sizeof target, doc->name);
    if (save_mode == 0)
        save_mode = save_mode_of_command();
    // A negative mode (REVerse -3) is saved as mode 0, the current format:
    // taken as it stands it would be neither mode 0 nor an older mode, so a
    // line's bridges would be written in neither form and lost.
    if (save_mode < 0)
        save_mode = 0;
    if (doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    bool fold = (save_mode == 0 || save_mode >= 5) && doc->kind == DOC_MANUFACTURING && doc->fold != nullptr;
    if (fold) {
        // The model is checked against the file's limits before the file is
        // made, so a refused save leaves the old file as it was.
        if (ws_fold_hooks.save_prepare == nullptr) {
            msgcode_set("UICSYS");
            return;
        }
        ws_fold_hooks.save_prepare(doc, fold_mode);
        if (!msgcode_ok())
            return;
    }
    // A design given to a stream keeps its paste buffers only while its
    // log still needs them, and then without the pictures nothing shows.
    // A layout, or a design placed in one, is not stripped of its "PASTE"
    // section and undo history here: a stream reaches this save only for a
    // paste buffer (document_write mode 1), which is written as a design
    // whose root is a node of that very section, so removing the section
    // would free the tree being written.
    if (handle != nullptr && doc->kind == DOC_DESIGN && !doc->saving_paste) {
        if (paste_section_in_log(doc) == 1)
            paste_images_shrink_unused(doc);
        else
            paste_line_delete(doc, 0);
    }
    // Embedded files named by the command.
    zembedfiles files{};
    if (given("EMBED")) {
        // The files the design refers to, followed through the files they
        // refer to in turn.
        zfoundfile found[EMBED_FILES_MAX];
        int n = design_referenced_files(doc, EMBED_FILES_MAX, found);
        for (int i = 0; i < n; ++i) {
            size_t len = strnlen(found[i].path, sizeof found[i].path);
            if (len > static_cast<size_t>(WS_NAME_MAX))
                continue;
            std::memcpy(files.paths[static_cast<size_t>(files.count)].data(), found[i].path, len);
            files.paths[static_cast<size_t>(files.count)][len] = '\0';
            files.flags[static_cast<size_t>(files.count)] = found[i].found;
            ++files.count;
        }
    }
    int reembed = kw("REEMBED");
    if (!given("EMBED") && opt_given(reembed) && opt_text_count(reembed) > 0) {
        char dir[OPT_PATH_LEN];
        opt_get_path(reembed, dir);
        if (!msgcode_ok())
            return;
        dir_file_list(EMBED_FILES_MAX, dir, &files);
    }
    // Output name: the caller's stream, the temporary file of the layout
    // whose file a placed design continues, or a new temporary file.
    bool continuing = list != nullptr && list->ws != nullptr;
    char out_name[WS_NAME_MAX + 1] = {0};
    char disk_target[io_path_max] = {0};
    bool temp = false;
    if (handle != nullptr) {
        text_copy(out_name, sizeof out_name, target);
    } else if (continuing) {
        text_copy(out_name, sizeof out_name, list->out_name.data());
        temp = out_name[0] != '\0';
    } else if (!disk_target_of(list != nullptr ? list->file_name.data() : target, disk_target)) {
        return;
    } else if (!save_temp_create(disk_target, out_name)) {
        setfilenamerr(target);
        msgcode_set("UIFWRT");
        return;
    } else {
        temp = true;
        if (list != nullptr)
            text_copy(list->out_name.data(), list->out_name.size(), out_name);
    }
    bool commands_ok = keep && !given("TUNE") && !(list != nullptr && list->ws != nullptr);
    bool commands = commands_ok && stored_commands_present(doc);
    bool use_lines = commands_ok && use_lines_present(doc);
    zwsfile* ws = nullptr;
    wsfile_create(doc, out_name, target, list, save_mode, handle, &ws, files.count > 0, commands, use_lines,
                  comment, format);
    if (ws == nullptr) {
        if (temp)
            pasunlink(out_name);
        return;
    }
    // The command's kind and criterion options filter the items saved
    // (SAVe ... ARC keeps the arcs); sections are written whatever it asks.
    opt_item_filter_build(doc);
    const bool filtered = !filter_accepts_all_kinds(&seldata_global) || seldata_global.criteria != nullptr ||
                          seldata_global.windows != nullptr;
    // The transform of the options (ROTate, SCAle, BY and the like) maps
    // what is saved; a placed design written into its layout's file keeps
    // its own coordinates.
    ztransform_tag xform{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    if (!continuing && msgcode_ok()) {
        zcoord_tag from{}, about{}, disp{}, point{};
        opt_get_transform(&xform, &from, &about, &disp, &point);
    }
    const bool transformed = msgcode_ok() && !xform_is_identity(&xform);
    walker w{doc, ws, list, fold && fold_mode == 2 && ws_fold_hooks.section_map != nullptr,
             filtered ? &seldata_global : nullptr, transformed ? &xform : nullptr, handle != nullptr};
    tree_write(w, doc->root);
    if (msgcode_ok()) {
        // Only a document with the record "TACK." gets the old-style
        // settings for the file; without it nothing is added, and nothing
        // of the document's own is taken away.
        bool tacks = old_mode(save_mode) && var_exists(doc, "TACK.");
        if (tacks)
            tack_vars_add(doc);
        variables_write(doc, ws, name_count, list);
        // What the save added only for the file goes again: the old-style
        // tack settings of modes 1 to 3, and the tack-bridge rule types that
        // lines with bridges of several widths were written with in any
        // mode but 0.
        zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        if (tacks)
            tack_vars_remove(doc);
        tack_bridge_types_remove(doc, ws);
        if (!code_blank(kept))
            zstate->msgcode = kept;
        varpart_end_mark(ws, list);
    } else {
        // The items refused the save after a line with tack bridges had
        // added its rule type: it goes all the same, so that a failed save
        // leaves the document's variables as they were.
        zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        tack_bridge_types_remove(doc, ws);
        zstate->msgcode = kept;
    }
    if (msgcode_ok() && (save_mode == 0 || save_mode >= 4)) {
        bridge_tables_write(list, ws, 1);
        bridge_tables_write(list, ws, 2);
    }
    if (msgcode_ok() && fold)
        ws_fold_hooks.write(doc, ws, list);
    if (msgcode_ok())
        images_write(list, ws);
    if (msgcode_ok() && files.count > 0)
        embedded_files_write(list, &files, ws);
    if (msgcode_ok() && commands)
        stored_commands_write(doc, ws);
    if (msgcode_ok() && use_lines)
        use_lines_write(doc, ws);
    bool ok = msgcode_ok();
    // The shared file of a layout stays open for its next placed design.
    bool more = list != nullptr && (list->current == nullptr ? list->first != nullptr : !list->current->last);
    if (ok && more) {
        doc->saved = 1;
        return;
    }
    if (list != nullptr)
        list->ws = nullptr;
    wsfile_close(&ws);
    ok = ok && msgcode_ok();
    if (!ok) {
        if (temp)
            pasunlink(out_name);
        return;
    }
    doc->saved = 1;
    if (handle != nullptr || fold_mode != 1)
        return;
    // The complete file replaces the target in one step; the old file stays
    // until then, and stays when the rename fails. The new file is on the
    // disk before it replaces the old one, and the rename before success is
    // reported, so a crash of the system loses neither. The target is not
    // purged before the rename (that would lose it when the rename then
    // fails): a failed rename leaves the old file as it was and the design
    // open to be saved again, reports "*** Error renaming" with the code, and
    // removes the temporary file rather than leaving it behind.
    const char* final_name = list != nullptr ? list->file_name.data() : target;
    if (!disk_target_of(final_name, disk_target)) {
        pasunlink(out_name);
        return;
    }
    char code[6];
    std::memset(code, ' ', sizeof code);
    if (filesync(out_name, code))
        save_rename(out_name, disk_target, code);
    if (code[0] == ' ' && filesync(folder_of(disk_target).c_str(), code)) {
        console_write_text("  Workspace saved in file ");
        console_write_text(final_name);
        console_write_line(".");
        return;
    }
    console_write_text("*** Error renaming ");
    console_write_text(out_name);
    console_write_text(" as ");
    console_write_line(final_name);
    pasunlink(out_name);
    ++rename_failures;
    setfilenamerr(final_name);
    msgcode_set(code);
}

namespace {
// The designs of the kernel's list, each saved to its own file after the
// layout with the side the layout places it on; the list loses its head
// after each, until a save fails.
void placed_designs_save(zdoc_tag* layout, int mode, int fold_mode, bool format)
{
    zplacedref** list = placed_list();
    float side = 0.0f;
    bool has_side = *list != nullptr && var_get_real(layout, "SIDE", &side);
    msgcode_clear();
    while (msgcode_ok() && *list != nullptr) {
        zdoc_tag* design = (*list)->doc;
        float placed_side = 0.0f;
        if (design != nullptr && has_side && layout_calls.placed_design_side(layout, design, side, &placed_side)) {
            var_set_real(design, "SIDE", placed_side);
            msgcode_clear();
        }
        if (design != nullptr && mode != 0)
            overlays_on_store(design);
        if (design != nullptr && msgcode_ok())
            workspace_save(design, 0, false, fold_mode, 0, nullptr, nullptr, nullptr, format);
        placed_list_pop(list);
    }
}
}  // namespace

namespace {

// The document that holds the reference's section: the placed design of its
// innermost placement, else the document it starts in.
zdoc_tag* section_owner(const zitemref* ref)
{
    if (ref->placed_count > 0) {
        const zitemtree* placing = ref->placed[static_cast<size_t>(ref->placed_count - 1)];
        if (placing->header != nullptr && placing->header->placement != nullptr &&
            placing->header->placement->doc != nullptr)
            return placing->header->placement->doc;
    }
    return ref->doc;
}

}  // namespace

void document_write(const zblockio* handle, int mode, int fold_mode, bool keep, bool embed, bool format)
{
    zdoc_tag* const current = current_doc_get();
    zdoc_tag* doc = current;
    static const char* const foreign[] = {"CFF2", "DDES2", "DDES3", "GNC", "VDS1", "EPSF", "DXF", "PDF", "SVG", "OVRASVG"};
    bool foreign_output = false;
    for (const char* f : foreign)
        foreign_output = foreign_output || given(f);
    bool file_opt = given("FILe");
    bool section_opt = given("SECtion");
    char positional[OPT_PATH_LEN] = {0};
    bool named = opt_given(POSITIONAL) && opt_text_count(POSITIONAL) > 0 && !(handle != nullptr && !foreign_output);
    if (named) {
        opt_get_path(POSITIONAL, positional);
        if (!msgcode_ok())
            return;
        named = positional[0] != '\0';
    }
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // The copy of a folded workspace keeps its base designs only; a model
    // whose folds are linked for folding is not copied.
    if (mode == 2) {
        fold_mode = 2;
        if (doc->fold != nullptr && ws_fold_hooks.copy_refused != nullptr && ws_fold_hooks.copy_refused(doc))
            return;
    }
    // SECtion saves the selected section as a design of its own; FILe reads
    // a design file into a document of its own and saves its root, or with
    // SECtion the section selected in it. Not while placed designs wait to
    // be saved after their layout.
    zitemref picked{};
    if (mode == 0 && (file_opt || section_opt)) {
        if (*placed_list() != nullptr) {
            msgcode_set("UIKCON");
            return;
        }
        opt_get_section(false, &picked);
        if (msgcode_ok() && picked.section == nullptr)
            msgcode_set("USNNOT");
        if (!msgcode_ok()) {
            itemref_release_doc(&picked);
            return;
        }
        if (file_opt)
            doc = section_owner(&picked);
    }
    // What the save changes on the document for its time.
    char saved_name[DOC_NAME_LEN];
    std::memcpy(saved_name, doc->name, DOC_NAME_LEN);
    zitemtree* saved_root = doc->root;
    int32_t saved_kind = doc->kind;
    if (mode == 1) {
        // The paste buffer: the node of the last line of the "PASTE" section.
        zitemref ref{};
        if (doc->root == nullptr || !doc_path_resolve(doc, ":PASTE", &ref) || ref.section == nullptr) {
            msgcode_clear();
            return;
        }
        int16_t last = line_last(ref.section);
        zitemtree* node = last > 0 ? section_find_line(ref.section, last) : nullptr;
        if (node == nullptr || node->header == nullptr)
            return;
        doc->root = node;
        doc->kind = DOC_DESIGN;
        doc->saving_paste = 1;
    } else if (!file_opt && !section_opt) {
        if (!doc->open || doc->root == nullptr) {
            msgcode_set("UWSCUR");
            return;
        }
    } else {
        doc->root = picked.section;
    }
    char target[WS_NAME_MAX + 1];
    text_copy(target, sizeof target, named ? positional : current->name);
    char comment[SAVE_COMMENT_MAX + 1] = {0};
    int kc = kw("COMMENT");
    bool has_comment = opt_given(kc) && opt_text_count(kc) > 0;
    if (has_comment) {
        char text[OPT_TEXT132_MAX + 1];
        int len = 0;
        opt_get_text132(kc, text, &len);
        if (len > SAVE_COMMENT_MAX)
            len = SAVE_COMMENT_MAX;
        std::memcpy(comment, text, static_cast<size_t>(len < 0 ? 0 : len));
        comment[len < 0 ? 0 : len] = '\0';
    }
    auto restore = [&]() {
        if (!(given("UPDate") && msgcode_ok()))
            std::memcpy(doc->name, saved_name, DOC_NAME_LEN);
        doc->root = saved_root;
        doc->kind = saved_kind;
        doc->saving_paste = 0;
        itemref_release_doc(&picked);
    };
    if (msgcode_ok() && named && !given("GNC") && !given("PDF") &&
        (!IsProjectFolder(target) || !has_comment) && fileexists(target)) {
        setfilenamerr(target);
        msgcode_set("UFAEXT");
    }
    if (msgcode_ok() && handle == nullptr && !writeable(target)) {
        setfilenamerr(target);
        msgcode_set("UIFWRT");
    }
    if (!msgcode_ok()) {
        restore();
        return;
    }
    std::memset(doc->name, 0, DOC_NAME_LEN);
    text_copy(doc->name, DOC_NAME_LEN, target);
    int k_old = kw("OLD");
    if (given("EPSF") && doc->kind != DOC_MANUFACTURING) {
        // The Illustrator 3.2 flavour without a value or with 3, else 8.0.
        int ke = kw("EPSF");
        int flavour = 3;
        if (opt_value_count(ke) > 0) {
            float v = optval(opt_first_value(ke));
            flavour = v == 3.0f ? 3 : 8;
        }
        save_export_drive(doc, current_view_get(), flavour, format ? 1 : 0, "");
    } else if (given("ELCEDE")) {
        // Written whole into a file beside the target, then renamed over it.
        char temp[WS_NAME_MAX + 1];
        if (save_elcede_write == nullptr) {
            msgcode_set("UICSYS");
        } else if (!save_temp_create(target, temp)) {
            setfilenamerr(target);
            msgcode_set("UIFWRT");
        } else if (save_elcede_write(doc, temp, target) != 1) {
            pasunlink(temp);
            setfilenamerr(target);
            msgcode_set("UIFWRT");
        } else {
            char code6[MSGCODE_LEN + 1] = "      ";
            save_rename(temp, target, code6);
            if (code6[0] != ' ') {
                pasunlink(temp);
                msgcode_set(code6);
            }
        }
    } else if (foreign_output) {
        if (given("PDF")) {
            msgcode_set("PDFINT");   // no PDF driver answers the kernel's query
        } else if (given("DXF")) {
            // DXF goes to the export driver, with the table the TUNE text names.
            char table[OPT_TEXT132_MAX + 1] = {0};
            int kt = kw("TUNE");
            if (kt >= 0 && opt_given(kt) && opt_text_count(kt) > 0) {
                int len = 0;
                opt_get_text132(kt, table, &len);
            }
            if (msgcode_ok())
                save_export_drive(doc, current_view_get(), 0, format ? 1 : 0, table);
        } else {
            // CFF2, DDES2, DDES3, GNC, VDS1, SVG, OVRASVG (and EPSF of a
            // folded design) reach output hooks that write nothing in this
            // library. Answering 0 there would report a save that wrote no
            // file as a success; the kind is refused with its own code.
            msgcode_set("UIFNWR");
        }
    } else if (opt_given(k_old)) {
        int pages = SAVE_OLD_PAGES_DEFAULT;
        if (opt_value_count(k_old) > 0) {
            float v = optval(opt_first_value(k_old));
            pages = v > -1e9f && v < 1e9f ? static_cast<int>(v) : 0;
        }
        if (pages < SAVE_OLD_PAGES_MIN || pages > SAVE_OLD_PAGES_MAX) {
            msgcode_set("UIFSIZ");
        } else {
            oldws_fallback_set(old_save_fallback);
            oldws_save(doc, static_cast<int16_t>(pages), handle);
        }
    } else if (given("STRetch")) {
        msgcode_set("UIKCON");
    } else {
        // With the embed flag the placed designs go into the layout's own
        // file: the layout first, then each design after it.
        zplacedlist* list = embed ? embed_list_build(doc, target, section_opt && !file_opt) : nullptr;
        codepage_store(doc);
        if (msgcode_ok())
            workspace_save(doc, zstate->stmt_name_count, keep, fold_mode, 0, handle, list,
                           has_comment ? comment : nullptr, format);
        for (zplacedentry* e = list != nullptr ? list->first : nullptr; e != nullptr && msgcode_ok(); e = e->next) {
            list->current = e;
            if (mode != 0)
                overlays_on_store(e->doc);
            if (msgcode_ok())
                workspace_save(e->doc, 0, false, handle != nullptr ? 0 : fold_mode, 0, nullptr, list, nullptr,
                               format);
        }
        if (list != nullptr && list->ws != nullptr) {
            // A design failed before its part of the shared file: the file
            // goes, the target stays as it was.
            wsfile_close(&list->ws);
            if (handle == nullptr && list->out_name[0] != '\0')
                pasunlink(list->out_name.data());
        }
        embed_list_free(&list);
        if (!embed && msgcode_ok())
            placed_designs_save(doc, mode, handle != nullptr ? 0 : fold_mode, format);
    }
    restore();
}
