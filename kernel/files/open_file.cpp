// Opening files by name and restoring by kind. A workspace is read by the
// readers of restore.h in a fixed order (bridge patterns, item reader, the
// one section asked for, the section tree, the variables), then cleaned up
// and upgraded; the designs it places are restored after it into the
// document's chain. Other kinds of file go to their readers.

#include "kernel/files/open_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/files/ws_fold_hooks.h"
#include "kernel/files/import_hooks.h"
#include "kernel/files/layout_restore.h"
#include "kernel/files/strip_convert_hooks.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/files/ref_files.h"
#include "kernel/files/upgrade.h"
#include "kernel/ruletypes/ruletype_names.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/block_file.h"
#include "kernel/runtime/console.h"
#include "kernel/core/current_context.h"
#include "kernel/core/zstate.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/utf8fs/utf8fs.h"

zimport_hooks import_hooks{};

namespace {

constexpr int CMD_RESTORE = 295;
constexpr int CHAIN_REFRESH_MAX = 100;
constexpr int EXTRACT_PIECE = 1024;

int32_t part_first(zwsfile* ws, int kind) { return ws->parts.first[kind]; }

const uint8_t* block_page(int file, int32_t block)
{
    int slot = 0;
    block_cache_get(file, block, &slot);
    return msgcode_ok() ? icode_page(slot) : nullptr;
}

bool bare_name(const char* name)
{
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            return false;
    return true;
}

void message_append(char* text, const char* name)
{
    if (text == nullptr)
        return;
    size_t have = std::strlen(text);
    size_t add = std::strlen(name) + (have > 0 ? 1 : 0);
    if (have + add >= static_cast<size_t>(RESTORE_MESSAGE_LEN))
        return;
    if (have > 0)
        text[have++] = '\t';
    std::strcpy(text + have, name);
}

void status_set(const zrestorereq& req, int value)
{
    if (req.status != nullptr)
        *req.status = value;
}

int status_of(const zrestorereq& req)
{
    return req.status != nullptr ? *req.status : 0;
}

void restored_line_print(zdoc_tag* doc, const zembedlist* list)
{
    switch (doc->format_code) {
    case 0:
    case DOCFMT_OLD_WS: console_write_line("  Old format workspace restored."); break;
    case DOCFMT_WORKSPACE: {
        int n = list != nullptr ? list->dir.count : 0;
        if (n == 1) {
            console_write_line("Workspace restored with 1 embedded oneup");
        } else if (n > 1) {
            char line[64];
            std::snprintf(line, sizeof line, "Workspace restored with %d embedded oneups", n);
            console_write_line(line);
        } else {
            console_write_line(" Workspace restored.");
        }
        break;
    }
    case DOCFMT_EPSF: console_write_line("  EPSF file restored."); break;
    case DOCFMT_DXF: console_write_line("  DXF file restored."); break;
    case DOCFMT_DDES: console_write_line("  DDES file restored."); break;
    case DOCFMT_TOSKEL: console_write_line("  TOSKEL file restored."); break;
    case DOCFMT_HPGL: console_write_line("  HPGL file restored."); break;
    case DOCFMT_ELCEDE: console_write_line("  ELCEDE file restored."); break;
    case DOCFMT_DDES3: console_write_line("  DDES3 file restored."); break;
    case DOCFMT_DWG: console_write_line("  DWG/DXF file restored."); break;
    default: break;
    }
}

// A workspace of the older page-store format.
void old_workspace_read(zdoc_tag* doc, const zrestorereq& req)
{
    msgcode_clear();
    int16_t size = 0;
    oldws_open(doc->name, req.stream, &size);
    if (msgcode_ok()) {
        if (req.old_format != nullptr)
            *req.old_format = 1;
        doc->format_code = DOCFMT_OLD_WS;
        doc->store_size = size;
        oldws_read_begin();
        if (msgcode_ok())
            oldws_read_design(doc);
        if (msgcode_ok())
            oldws_read_variables(doc);
    }
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    oldws_close();
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

// The readers of the other kinds, by the code the header check left.
// The restore's own stream as the read functions of a foreign reader: read
// from its start, as a block file with no handle of its own sees it.
struct stream_reader {
    const zblockio* io;
    static int32_t read(void* user, char* buf, int32_t cap)
    {
        const zblockio* io = static_cast<stream_reader*>(user)->io;
        return io->read(-1, -1, buf, cap);
    }
    static int32_t seek(void* user, int64_t pos)
    {
        const zblockio* io = static_cast<stream_reader*>(user)->io;
        if (pos < 0 || pos > INT32_MAX)
            return -1;
        return io->seek(-1, -1, static_cast<int32_t>(pos), 0) >= 0 ? 0 : -1;
    }
};

void foreign_restore(zdoc_tag* doc, const zrestorereq& req)
{
    if (msgcode_is("UIFWSP") || msgcode_is("FTYPE2")) {
        old_workspace_read(doc, req);
        return;
    }
    const zmsgcode& c = zstate->msgcode;
    if (std::memcmp(c.data(), "FTYPE", 5) != 0)
        return;   // "UFANEX", "UWSPCE", "AWSPCE" and the like stay
    if (c[5] == 'D') {
        // PDF: no driver answers the kernel's question in this library.
        msgcode_set("DRISYS");
        return;
    }
    stream_reader reader{req.stream};
    const iofnptrs stream_fns{&reader, &stream_reader::read, &stream_reader::seek, nullptr};
    const iofnptrs* fns = nullptr;
    if (req.stream != nullptr) {
        if (req.stream->seek(-1, -1, 0, 0) < 0) {
            msgcode_set("UIFEOF");
            return;
        }
        fns = &stream_fns;
    }
    // The document takes the format code of the kind it is read as: the line
    // REStore prints names it, and only workspaces have their placed designs
    // read after them.
    if (c[5] == '3' && import_hooks.epsf != nullptr) {
        msgcode_clear();
        doc->format_code = DOCFMT_EPSF;
        const bool search = req.search || req.mode == RESTORE_IMPORT;
        import_hooks.epsf(doc, search ? getsearchdirs() : nullptr, fns,
                          req.arrange && req.mode != RESTORE_IMPORT);
        return;
    }
    const char k = c[5];
    const char* tuning = req.tuning != nullptr ? req.tuning : "";
    if ((k == '4' || k == 'A' || k == 'E') && import_hooks.cad != nullptr) {
        msgcode_clear();
        doc->format_code = k == '4' ? DOCFMT_DXF : (k == 'A' ? DOCFMT_ELCEDE : DOCFMT_DWG);
        import_hooks.cad(doc, k == '4' ? 4 : (k == 'A' ? 10 : 14), fns, tuning);
        return;
    }
    if (k == '7' && import_hooks.hpgl != nullptr) {
        msgcode_clear();
        doc->format_code = DOCFMT_HPGL;
        import_hooks.hpgl(doc, fns, req.mode == RESTORE_IMPORT, req.arrange);
        return;
    }
    const bool mode2 = req.mode == RESTORE_IMPORT;
    const char* oneup = req.oneup != nullptr ? req.oneup : "";
    if ((k == '5' || k == '6') && layout_reader_hooks.ddes_lists != nullptr) {
        msgcode_clear();
        doc->format_code = k == '6' ? DOCFMT_TOSKEL : DOCFMT_DDES;
        layout_restore_ddes(doc, fns, mode2, tuning, oneup, req.arrange);
        return;
    }
    if (k == '8' && layout_reader_hooks.cff2_oneups != nullptr) {
        msgcode_clear();
        layout_restore_cff2(doc, fns, mode2, tuning, oneup, req.arrange);
        return;
    }
    if (k == 'B' && layout_reader_hooks.ddes3_load != nullptr) {
        msgcode_clear();
        layout_restore_ddes3(doc, fns, req.oneup);
        return;
    }
    if (k == 'C' && import_hooks.ashl != nullptr) {
        msgcode_clear();
        // The score tuning is found through the search directories; one in a
        // project folder is not taken.
        char tuning_path[io_path_max] = "";
        if (!fileexistsinsearch("ScoreTuning.xml", -1, tuning_path) || IsProjectFolder(tuning_path))
            tuning_path[0] = '\0';
        char code[7] = "      ";
        import_hooks.ashl(doc, tuning_path, code);
        if (code[0] != ' ') {
            code[6] = '\0';
            msgcode_set(code);
        }
        return;
    }
    // The readers of the other foreign kinds are not in the kernel yet.
    msgcode_set("NODRIV");
}

// The workspace itself, open in ws. A file that ends before its part table
// says it ends fails the restore with the cache's end-of-file code "UIFEOF"
// and keeps nothing of it, wherever it was cut (also in its items, where the
// code would otherwise only be shown after the command): a design read in
// part and saved again would make the loss permanent.
// Gives the answer of the standard-design use check (the program lines' load:
// 0 none, 1 from the file, 2 from the design's ".$" file, 3 or 4 a statement
// failed), or 0 without the rebuild.
int workspace_read(zdoc_tag* doc, const zrestorereq& req, zembedlist* list, zwsfile* ws)
{
    int use = 0;
    if (req.old_format != nullptr)
        *req.old_format = 0;
    doc->file_format = ws->format;
    doc->file_version = ws->version;
    if (restore_reader_prepare(ws, list) == 0)
        msgcode_set("NEMBED");
    if (msgcode_ok() && req.extract_dir != nullptr)
        embedded_files_extract(req.extract_dir, ws);
    int bridges = 1;
    if (msgcode_ok()) {
        bridges = bridge_patterns_restore(list, ws, 1);
        if (msgcode_ok())
            bridge_patterns_restore(list, ws, 2);
        if (bridges > 1)
            status_set(req, bridges);
    }
    // The fold readers answer -3 also for a fold part that ends before its
    // records do (links, positions, face points), not only for the model's
    // damaged counts: such a file fails with "CICODE" like damaged counts,
    // where going on would open a fold model read in part, and a save would
    // then make the loss permanent.
    if (msgcode_ok() && ws->fold_version > 0 && ws_fold_hooks.restore != nullptr) {
        int fold = ws_fold_hooks.restore(doc, ws);
        if (fold == -2 || fold == -3) {
            status_set(req, 20);
            msgcode_set(fold == -3 ? "CICODE" : "UWSPCE");
        }
    }
    if (msgcode_ok() && restore_reader_prepare(ws, list) == 0)
        msgcode_set("NEMBED");
    if (msgcode_ok() && req.section != nullptr && static_cast<unsigned char>(req.section[0]) > ' ')
        section_seek_path(doc, req.section, ws, list);
    bool texts = false;
    if (msgcode_ok())
        doc->root = section_tree_restore(doc, ws, &texts);
    if (msgcode_ok() && doc->root != nullptr) {
        itemref_init(doc, doc->root, &doc->pos);
        variables_restore(doc, ws, list);
        doc->keep_commands = 0;
        if (msgcode_ok() && req.rebuild) {
            int rerun = log_restore_from_workspace(doc, ws, req.message);
            // A program line that fails (the use check's 3 or 4) writes its
            // text over that of a failing stored command: the message text
            // goes with the status, which then becomes 5 or 6.
            if (msgcode_ok())
                use = program_lines_load(doc, ws, doc->name, req.message);
            status_set(req, rerun);
            if (bridges > 1)
                status_set(req, bridges);
            if (doc->journal.undo != nullptr)
                doc->keep_commands = 1;
            // The use check: a usable standard keeps its stored commands (with
            // a remark for the ".$" file); one that is not usable drops them.
            if (use == 1 || use == 2) {
                doc->keep_commands = 1;
                if (use == 2)
                    status_set(req, RESTORE_STD_REMARK);
            } else if (use >= 3) {
                status_set(req, use == 3 ? RESTORE_STD_TEXT : RESTORE_STD_UNUSABLE);
                msgcode_clear();
                doc->keep_commands = 0;
            }
        }
        // Some older writers laid bridged rules out with end lands that no longer fit.
        const uint16_t writer = static_cast<uint16_t>(doc->file_version);
        char misfit[RULETYPE_NAME_LEN + 1];
        if (msgcode_ok() &&
            ((req.rebuild && status_of(req) == 0 && writer >= 9608 && writer <= 9611) ||
             (writer >= 10003 && writer <= 10006)) &&
            ruletypes_land_check(doc, misfit)) {
            status_set(req, RESTORE_PATTERN_MISFIT);
            if (req.message != nullptr)
                std::snprintf(req.message, RESTORE_MESSAGE_LEN, "%s", misfit);
        }
    }
    restore_tables_release();
    wsfile_close(&ws);
    if (msgcode_ok() && texts)
        doc_extents_refresh(doc);
    if (msgcode_ok() && doc->root != nullptr && restored_dimensions_measure(doc))
        itemtree_dim_extents_refresh(doc, doc->root);
    if (msgcode_ok() && doc->root != nullptr) {
        if (bridges == -1) {
            tack_settings_upgrade(doc);
            if (msgcode_ok())
                sections_upgrade(doc, 3);
        } else if (static_cast<uint16_t>(doc->file_version) <= WS_VERSION_OLD) {
            sections_upgrade(doc, 5);
        }
    }
    // Older stripping boards are brought into the current section layout; a
    // board that cannot be converted stays as it was and the open goes on.
    if (msgcode_ok() && doc->root != nullptr) {
        if (strip_convert_hooks.fstrip != nullptr)
            strip_convert_hooks.fstrip(doc);
        msgcode_clear();
        if (strip_convert_hooks.mstrip != nullptr)
            strip_convert_hooks.mstrip(doc);
        msgcode_clear();
    }
    if (msgcode_ok() && doc->root != nullptr)
        ruletype_names_unique(doc);
    return use;
}

// A standard used with a remark (its ".$" file) after the rebuild: "ZRERUN"
// below -0.5 drops its stored commands; otherwise it records the standard it
// came from ("CFN$", taken out of the variables) as a type-7 origin record.
void standard_origin_note(zdoc_tag* doc)
{
    float rerun = -1.0f;
    if (!var_get_real(doc, "ZRERUN", &rerun))
        rerun = -1.0f;
    msgcode_clear();
    if (rerun < -0.5f) {
        doc->keep_commands = 0;
        return;
    }
    static char text[4097];   // a variable text with its terminator
    text[0] = '\0';
    if (!var_get_string(doc, "CFN$", text))
        text[0] = '\0';
    msgcode_clear();
    var_delete(doc, "CFN$");
    msgcode_clear();
    zcfnrec rec{};
    std::strncpy(rec.file, text, CFN_TEXT_LEN - 1);   // cut to the record's field
    rec.type = 7;
    float nmen = 0.0f, zmn = 0.0f;
    bool has_nmen = var_get_real(doc, "STDV.NMEN", &nmen) != 0;
    msgcode_clear();
    bool has_zmn = var_get_real(doc, "ZMN", &zmn) != 0;
    msgcode_clear();
    if (has_nmen && static_cast<int>(nmen + 0.5f) > 0)
        rec.old_menu = 2;
    else if (has_zmn && static_cast<int>(zmn + 0.5f) > 0)
        rec.old_menu = 1;
    else
        rec.old_menu = 0;
    cfn_record_access(doc, 0, false, &rec);
    msgcode_clear();
}

}  // namespace

zstrip_convert_hooks strip_convert_hooks{};


int doc_chain_count(zdoc_tag* doc)
{
    int n = 0;
    for (zdoc_tag* d = doc; d != nullptr; d = d->next)
        ++n;
    return n;
}

void doc_chain_order_by_list(zdoc_tag* doc, zembedlist* list)
{
    if (list == nullptr || list->dir.count < 2)
        return;
    for (int32_t i = 0; i < list->dir.count; ++i) {
        zdoc_tag* d = doc_open_named(doc, list->dir.entries[i].name.data());
        d->order_key = i + 1;
    }
    std::vector<zdoc_tag*> rest;
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next)
        rest.push_back(d);
    std::stable_sort(rest.begin(), rest.end(), [](const zdoc_tag* a, const zdoc_tag* b) { return a->order_key < b->order_key; });
    zdoc_tag* prev = doc;
    for (zdoc_tag* d : rest) {
        prev->next = d;
        prev = d;
        d->order_key = 0;
    }
    prev->next = nullptr;
    doc->order_key = 0;
}

void doc_chain_refresh_boxes(zdoc_tag* doc)
{
    std::vector<zdoc_tag*> chain;
    for (zdoc_tag* d = doc; d != nullptr && static_cast<int>(chain.size()) < CHAIN_REFRESH_MAX; d = d->next)
        chain.push_back(d);
    for (size_t i = chain.size(); i-- > 0;) {
        zdoc_tag* d = chain[i];
        if (i == 0 || d->chain_loaded > 0) {
            d->chain_loaded = 0;
            itemtree_refresh_embed_boxes(d->root);
        }
    }
}

void doc_chain_unread_names(zdoc_tag* doc, char* names, size_t size)
{
    if (names == nullptr || size == 0)
        return;
    names[0] = '\0';
    size_t have = 0;
    int n = 0;
    for (zdoc_tag* d = doc != nullptr ? doc->next : nullptr; d != nullptr && n < CHAIN_REFRESH_MAX; d = d->next, ++n) {
        if (d->root != nullptr)
            continue;
        size_t len = strnlen(d->name, DOC_NAME_LEN);
        size_t add = len + (have > 0 ? 1 : 0);
        if (have + add >= size)
            break;
        if (have > 0)
            names[have++] = '\t';
        std::memcpy(names + have, d->name, len);
        have += len;
        names[have] = '\0';
    }
}

// Frees the document's tree and chain. The current view's place and window
// point into that tree (or into a design of the chain): they are cleared
// with it, so that a restore that then fails and leaves the document
// without a root does not leave the next command reading freed nodes.
void doc_reset_named(zdoc_tag* doc, const char* name)
{
    if (zview_tag* view = current_view_get()) {
        for (zitemref* ref : {&view->cur, &view->window}) {
            bool ours = false;
            for (const zdoc_tag* d = doc; d != nullptr && !ours; d = d->next)
                ours = ref->doc == d;
            if (ours)
                itemref_init(doc, nullptr, ref);
        }
    }
    doc_tree_and_chain_free(doc);
    doc_program_lines_free(doc);
    std::memset(doc->name, 0, DOC_NAME_LEN);
    if (name != nullptr)
        std::strncpy(doc->name, name, DOC_NAME_LEN - 1);
    doc->use_count = 1;
    itemref_init(doc, nullptr, &doc->pos);
    itemref_init(doc, nullptr, &doc->pos2);
}

int embedded_files_extract(const char* dir, zwsfile* ws)
{
    int32_t pos = part_first(ws, WSPART_EMBEDDED);
    int32_t end = ws->parts.end[WSPART_EMBEDDED];
    if (pos == 0 || end <= pos)
        return 0;
    int written = 0;
    while (pos < end && msgcode_ok()) {
        const uint8_t* page = block_page(ws->file, pos / WS_BLOCK);
        if (page == nullptr)
            break;
        int index = pos % WS_BLOCK;
        if (page[index] == 0) {
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
            continue;
        }
        const void* z = std::memchr(page + index, 0, static_cast<size_t>(WS_BLOCK - index));
        int len = z == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(z) - (page + index));
        if (len < 0 || len > WS_NAME_MAX || index + len + 5 > WS_BLOCK) {
            msgcode_set("UIFWSP");
            break;
        }
        char name[WS_NAME_MAX + 1];
        std::memcpy(name, page + index, static_cast<size_t>(len));
        name[len] = '\0';
        uint32_t size = ws_get32(page + index + len + 1);
        pos += len + 5;
        if (static_cast<int64_t>(pos) + size > end) {
            msgcode_set("UIFWSP");
            break;
        }
        // Stored names are used as bare names inside the folder only: a name
        // with a folder part, a drive or "..", which a file from elsewhere may
        // hold, would write outside the folder it is extracted to, so it is
        // passed over like a file that cannot be created.
        FILE* out = nullptr;
        if (bare_name(name)) {
            std::string path = std::string(dir) + "\\" + name;
            out = fopen_utf8(path.c_str(), "wb");
        }
        uint8_t piece[EXTRACT_PIECE];
        uint32_t left = size;
        while (left > 0 && msgcode_ok()) {
            int32_t n = left < EXTRACT_PIECE ? static_cast<int32_t>(left) : EXTRACT_PIECE;
            int at = pos % WS_BLOCK;
            if (at + n > WS_BLOCK)
                n = WS_BLOCK - at;
            const uint8_t* p = block_page(ws->file, pos / WS_BLOCK);
            if (p == nullptr)
                break;
            std::memcpy(piece, p + at, static_cast<size_t>(n));
            if (out != nullptr && std::fwrite(piece, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
                std::fclose(out);
                out = nullptr;
            }
            pos += n;
            left -= static_cast<uint32_t>(n);
        }
        if (out != nullptr) {
            if (std::fclose(out) == 0 && msgcode_ok())
                ++written;
        }
    }
    if (msgcode_is("ATABLE"))
        msgcode_clear();
    return written;
}

void workspace_restore(zdoc_tag* doc, const zrestorereq& req, zembedlist* list)
{
    zicodewriter writer = zstate->writer;
    ruletypes_table_free(doc);
    bool search = req.search || req.mode == RESTORE_IMPORT;
    const char* name = list != nullptr ? list->file.data() : doc->name;
    zwsfile* ws = nullptr;
    searchlistnode* found = nullptr;
    wsfile_open(name, search, req.stream, &found, &ws, 0);
    doc->format_code = DOCFMT_WORKSPACE;
    varindex_free(doc, false, &doc->vars.root);
    doc->vars.plain_counter = VARSLOT_TOP_FIRST - 1;
    int use = 0;
    if (ws != nullptr && msgcode_ok())
        use = workspace_read(doc, req, list, ws);
    else if (ws != nullptr)
        wsfile_close(&ws);
    else
        foreign_restore(doc, req);
    zstate->writer = writer;
    if (doc->root != nullptr) {
        doc->open = 1;
        doc->in_use = 1;
        if (msgcode_ok())
            ruletypes_reload(doc);
        if (msgcode_ok() && req.rebuild && use == 2)
            standard_origin_note(doc);
        // A design that names a second standard it was made from keeps its
        // stored commands when it is saved again.
        zcfnrec second{};
        if (msgcode_ok() && req.rebuild && doc->keep_commands == 0 && cfn_record_access(doc, 1, true, &second) == 1)
            doc->keep_commands = 1;
    }
    if (msgcode_ok() && list != nullptr && list->dir.name[0] == '\0' && req.mode == RESTORE_PLAIN &&
        zstate->depth <= 0 && zstate->command == CMD_RESTORE)
        restored_line_print(doc, list);
}

void file_open_by_name(zdoc_tag* doc, const char* name, const zrestorereq& req)
{
    if (req.message != nullptr)
        req.message[0] = '\0';
    doc_reset_named(doc, name);
    zembedlist list;
    embedlist_init(&list, doc->name);
    // A 3D model file (known by its extension) is not read: the document
    // becomes an empty 3D workspace with its first unfolded design section.
    if (import_hooks.model_kind != nullptr && import_hooks.model_kind(doc->name) != 0 &&
        ws_fold_hooks.sections_create != nullptr)
        ws_fold_hooks.sections_create(doc, true);
    else
        workspace_restore(doc, req, &list);
    if (!msgcode_ok() && zstate->msgcode[0] != 'W' && !msgcode_is("ZZSTOP")) {
        // Nothing of a file that failed stays: a later save would make the
        // loss permanent.
        char kept[DOC_NAME_LEN];
        std::memcpy(kept, doc->name, DOC_NAME_LEN);
        kept[DOC_NAME_LEN - 1] = '\0';
        doc_reset_named(doc, kept);
        varindex_free(doc, false, &doc->vars.root);
        doc->open = 0;
        doc->in_use = 0;
    }
    if (msgcode_ok() && req.mode != RESTORE_IMPORT) {
        itemref_init(doc, doc->root, &doc->pos);
        itemref_init(doc, doc->root, &doc->pos2);
        doc->open = 1;
        doc->in_use = 1;
    }
    if (msgcode_ok() && doc->next != nullptr) {
        int count = list.dir.count;
        // The placed designs of a layout imported from a foreign file (DDES,
        // DDES3, CFF2) were made from that file and have no files of their
        // own: the layout is all that holds them, as for a workspace that
        // stored its placed designs. So the byte is set for them too, and a
        // SAVe without LAYOUT or LPLAYOUT stores them in the layout's file.
        // Left at 0 (only a workspace's own directory counting), that save
        // wrote the layout with references to files that do not exist and
        // reported success; the designs were lost and the file reopened
        // without them (UFAINC).
        const bool own_files = doc->format_code == DOCFMT_WORKSPACE || doc->format_code == DOCFMT_OLD_WS;
        doc->embedded_oneups = count > 0 || !own_files ? 1 : 0;
        zembedlist* pass = count > 0 ? &list : nullptr;
        const zblockio* stream = count > 0 ? req.stream : nullptr;
        if (count > 0)
            doc_chain_order_by_list(doc, &list);
        if (own_files) {
            for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
                int before = doc_chain_count(doc);
                if (pass != nullptr) {
                    pass->dir.name.fill('\0');
                    std::strncpy(pass->dir.name.data(), d->name, WS_NAME_MAX);
                }
                zrestorereq sub;
                sub.mode = RESTORE_REFERENCED;
                sub.stream = stream;
                sub.old_format = req.old_format;
                sub.tuning = req.tuning;
                sub.oneup = req.oneup;
                sub.message = req.message;
                sub.status = req.status;
                workspace_restore(d, sub, pass);
                if (msgcode_ok()) {
                    d->chain_loaded = static_cast<int16_t>(doc_chain_count(doc) - before);
                    itemref_init(d, d->root, &d->pos);
                    itemref_init(d, d->root, &d->pos2);
                    d->open = 1;
                    d->in_use = 1;
                } else {
                    message_append(req.message, d->name);
                    if (status_of(req) == 0)
                        status_set(req, RESTORE_REFS_FAILED);
                    code_clear(zstate->deferred_code);
                    msgcode_clear();
                }
            }
        }
        if (pass == nullptr)
            doc_chain_refresh_boxes(doc);
        msgcode_clear();
    }
    embedlist_free(&list);
}

void open_file_hooks_install()
{
    runtime_file_open = file_open_by_name;
}
