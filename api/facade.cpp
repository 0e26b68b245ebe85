// The kernel call frame and the wrappers through which the document objects
// reach the kernel: each sets the current document, view and fold model,
// calls one kernel routine and clears them again. No wrapper leaves a
// message code behind for the host except where its contract says so.

#include "api/facade.h"
#include "kernel/core/text_format.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/files/load_refs.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/lang/command_reader.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/overlays.h"
#include "kernel/layout/print_items.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/commands/doc_views.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/geom/extent.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/model/filter.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/model/item_attrs.h"
#include "kernel/contour/output_paths.h"
#include "kernel/output/output_section.h"
#include "kernel/geom/xform.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/files/ws_dump.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/layout/layout_edit.h"
#include "kernel/runtime/area_boxes.h"
#include "platform/win/codepage.h"

namespace {

std::mutex kernel_mutex;
// How deep this thread is inside the lock.
thread_local int kernel_lock_depth = 0;

}  // namespace

facade_lock::facade_lock()
{
    if (kernel_lock_depth++ == 0)
        kernel_mutex.lock();
}

facade_lock::~facade_lock()
{
    if (--kernel_lock_depth == 0)
        kernel_mutex.unlock();
}

facade_frame::facade_frame(zdoc_tag* doc, zview_tag* view)
    : doc_(current_doc_get()), view_(current_view_get()), fold_(current_foldmodel_get())
{
    current_doc_set(doc);
    current_view_set(view);
    current_foldmodel_set(doc != nullptr ? doc->fold : nullptr);
}

facade_frame::~facade_frame()
{
    current_doc_set(doc_);
    current_view_set(view_);
    current_foldmodel_set(fold_);
}

zdoc_tag* facade_doc_new()
{
    zdoc_tag* doc = doc_new();
    doc->use_count = 1;
    return doc;
}

zdoc_tag* facade_doc3d_new()
{
    facade_lock lock;
    zdoc_tag* doc = fold3d_workspace_new();
    msgcode_clear();
    return doc;
}

void facade_doc3d_free(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    facade_frame frame(doc, nullptr);
    if (doc->fold != nullptr)
        for (zfolddesign* d = doc->fold->designs; d != nullptr; d = d->next)
            if (d == fold_globals.last_designs)
                fold_globals.last_designs = nullptr;
    doc_free(doc);
    foldpools_purge();
    msgcode_clear();
}

void facade_doc_free(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    if (view != nullptr)
        view_reset(view);
    if (doc != nullptr)
        doc_reset(doc);
}

void facade_view_attach(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    view_init(view);
    document_cursor_to_end(doc, view);
}

void facade_view_setup(zdoc_tag* doc, zview_tag* view, int)
{
    facade_frame frame(doc, view);
    view_attach(doc, view, true);
    switch (doc->kind) {
    case 2: {
        zitemref ref{};
        path_resolve_current(":FOLDED", 7, &ref);
        if (msgcode_ok())
            itemref_copy(&ref, &view->cur);
        else
            itemref_copy(&doc->pos, &view->cur);
        break;
    }
    case 3:
    case 6:
        itemref_copy(&doc->pos, &view->cur);
        break;
    default: {
        view_restore_state(doc, view, false);
        zitemref ref{};
        path_resolve_current(":", 1, &ref);
        if (msgcode_ok())
            itemref_copy(&ref, &view->cur);
        else
            itemref_copy(&doc->pos, &view->cur);
        break;
    }
    }
    msgcode_clear();
}

void facade_doc_set_kind(zdoc_tag* doc, int type)
{
    doc->kind = type == 2 ? 3 : (type == 3 ? 2 : 1);
}

void facade_doc_set_name(zdoc_tag* doc, const char* path)
{
    if (path == nullptr)
        return;
    size_t len = strnlen(path, DOC_NAME_LEN - 1);
    std::memcpy(doc->name2, path, len);
    doc->name2[len] = '\0';
    // The display name is what follows the last slash or backslash.
    size_t start = 0;
    for (size_t i = 0; i < len; ++i)
        if (path[i] == '/' || path[i] == '\\')
            start = i + 1;
    std::memcpy(doc->name, path + start, len - start);
    doc->name[len - start] = '\0';
}

int facade_doc_restore(zdoc_tag* doc, const char* path, const char* extra)
{
    zview_tag view;
    // A stop asked for before the open began is not the open's: the restore
    // takes a stop for success and would hand out a document cut short.
    zstate->interrupt = 0;
    {
        facade_frame frame(doc, &view);
        view_init(&view);
        current_view_set(&view);
        tokens_reset();
        char tuning[DOC_NAME_LEN];
        size_t len = extra != nullptr ? strnlen(extra, DOC_NAME_LEN - 1) : 0;
        if (len > 0)
            std::memcpy(tuning, extra, len);
        tuning[len] = '\0';
        char message[RESTORE_MESSAGE_LEN + 1];
        int status = 0;
        zrestorereq req;
        req.tuning = tuning;
        req.message = message;
        req.status = &status;
        // The stored commands are read back into the document's log, as
        // REStore KEEp reads them: opened without, a workspace saved again
        // would lose the commands it was made with (the save writes only
        // the log) or keep only those run after the open. The rest of what
        // REStore KEEp does comes with it, as a design opened at the command
        // line gets it: the program lines of the standard the design was made
        // from are loaded and their use check decides whether the commands
        // are kept, and the bridge lands of older writers' files are checked.
        req.rebuild = true;
        file_open_by_name(doc, path, req);
        // Placed designs that could not be read are kept for the host to
        // ask after (CCadApp::GetUnreadDesigns): the open goes on without
        // them, and a host that saved the layout unwarned would lose them.
        char unread[RESTORE_MESSAGE_LEN] = "";
        if (msgcode_ok() && status == RESTORE_REFS_FAILED)
            doc_chain_unread_names(doc, unread, sizeof unread);
        facade_unread_note(unread);
        tokens_reset();
        // The temporary view lets go of what it collected.
        zmsgcode code = zstate->msgcode;
        view_reset(&view);
        zstate->msgcode = code;
    }
    zstate->interrupt = 0;
    if (zstate->msgcode[0] == 'W' || msgcode_is("ZZSTOP"))
        msgcode_clear();
    if (!msgcode_ok()) {
        facade_failure_note(zstate->msgcode.data());
        return 1;
    }
    facade_doc_set_name(doc, path);
    return 0;
}

int facade_doc_save(zdoc_tag* doc, const char* path, int flag)
{
    facade_frame frame(doc, nullptr);
    char kept[DOC_NAME_LEN];
    char kept_name[DOC_NAME_LEN];
    std::memcpy(kept, doc->name2, DOC_NAME_LEN);
    std::memcpy(kept_name, doc->name, DOC_NAME_LEN);
    kept[DOC_NAME_LEN - 1] = '\0';
    const char* target = path != nullptr && path[0] != '\0' ? path : kept;
    msgcode_clear();
    // A name the name field cannot hold would be saved cut short.
    size_t len = strnlen(target, DOC_NAME_LEN);
    if (len >= static_cast<size_t>(DOC_NAME_LEN)) {
        facade_failure_note("UITBUF");
        return 0;
    }
    // The workspace writer takes its target from the display-name field; no
    // option of an earlier command may change what it does.
    std::memmove(doc->name, target, len);
    doc->name[len] = '\0';
    zstate->zoptset.reset();
    zstate->stmt_name_count = 0;
    // A stop asked for before the save began is not the save's.
    zstate->interrupt = 0;
    document_write(nullptr, 0, 1, true, true, flag != 0);
    zstate->interrupt = 0;
    int done = msgcode_ok() ? 1 : 0;
    if (done) {
        facade_doc_set_name(doc, target);
    } else {
        // A failed save leaves both names as they were.
        std::memcpy(doc->name2, kept, DOC_NAME_LEN);
        std::memcpy(doc->name, kept_name, DOC_NAME_LEN);
        facade_failure_note(zstate->msgcode.data());
    }
    msgcode_clear();
    return done;
}

namespace {
char last_failure[MSGCODE_LEN + 1] = "      ";
char unread_designs[RESTORE_MESSAGE_LEN + 1] = "";
}

void facade_unread_note(const char* names)
{
    std::snprintf(unread_designs, sizeof unread_designs, "%s", names);
}

const char* facade_unread_get()
{
    return unread_designs;
}

void facade_failure_note(const char* code)
{
    std::memcpy(last_failure, code, MSGCODE_LEN);
    last_failure[MSGCODE_LEN] = '\0';
}

// The code of the evaluation that failed, kept for CCadApp::GetLastFailure
// so that a host can say why ("UIDIVZ"), as ExeCommand's caller can.
static void facade_failure_note_eval()
{
    char code[MSGCODE_LEN];
    expr_eval_failure_get(code);
    facade_failure_note(code);
}

void facade_failure_get(char* code)
{
    std::memcpy(code, last_failure, MSGCODE_LEN + 1);
}

void facade_command_run(zdoc_tag* doc, zview_tag* view, const char* command, char* code)
{
    facade_frame frame(doc, view);
    // A stop asked for while no command ran is not this command's.
    zstate->interrupt = 0;
    // The place of an earlier failure is not this command's either.
    zstate->error_place.line = 0;
    zstate->error_place.source[0] = '\0';
    zstate->error_place.file_count = 0;
    // Typed command text may come as UTF-8, as command files may; plain
    // ASCII, the common case, needs no copy.
    const char* run = command != nullptr ? command : "";
    std::string text;
    for (const char* c = run; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) {
            text = run;
            text.resize(static_cast<size_t>(codepage_text_from_utf8(text.data(), static_cast<int>(text.size()))));
            run = text.c_str();
            break;
        }
    command_run_entry(run, code);
    zstate->interrupt = 0;
}

int facade_error_place(int outward, char* source, int size, int* line)
{
    if (line != nullptr)
        *line = 0;
    if (source != nullptr && size > 0)
        source[0] = '\0';
    if (zstate == nullptr || outward < 0)
        return 0;
    const zerror_place& place = zstate->error_place;
    int count = place.file_count < 0 ? 0 : (place.file_count > LEVEL_COUNT ? LEVEL_COUNT : place.file_count);
    if (outward >= count)
        return 0;
    const zerror_file& file = place.files[static_cast<size_t>(count - 1 - outward)];
    // The file the error is in has a line of text; a file that read another
    // may be compiled code, which has none.
    if (file.name[0] == '\0' || (outward == 0 && file.line <= 0))
        return 0;
    if (line != nullptr)
        *line = file.line;
    if (source != nullptr && size > 0) {
        std::strncpy(source, file.name.data(), static_cast<size_t>(size) - 1);
        source[size - 1] = '\0';
        // Stored names may be blank-padded.
        for (int i = static_cast<int>(std::strlen(source)) - 1; i >= 0 && source[i] == ' '; --i)
            source[i] = '\0';
    }
    return 1;
}

int facade_var_get_real(zdoc_tag* doc, const char* name, float* value)
{
    facade_frame frame(doc, nullptr);
    int found = var_get_real(doc, name, value);
    msgcode_clear();
    return found;
}

int facade_var_get_text(zdoc_tag* doc, const char* name, char* text)
{
    facade_frame frame(doc, nullptr);
    int found = var_get_string(doc, name, text);
    msgcode_clear();
    return found;
}

int facade_var_get_int(zdoc_tag* doc, const char* name, int missing)
{
    float value = 0.0f;
    if (facade_var_get_real(doc, name, &value) == 0)
        return missing;
    return static_cast<int>(value);
}

bool facade_var_exists(zdoc_tag* doc, const char* name)
{
    facade_frame frame(doc, nullptr);
    bool found = var_exists(doc, name);
    msgcode_clear();
    return found;
}

int facade_var_set_real(zdoc_tag* doc, const char* name, float value)
{
    facade_frame frame(doc, nullptr);
    int done = var_set_real(doc, name, value);
    msgcode_clear();
    return done;
}

int facade_var_set_text(zdoc_tag* doc, const char* name, const char* text)
{
    facade_frame frame(doc, nullptr);
    int done = var_set_string(doc, name, text);
    msgcode_clear();
    return done;
}

int facade_expr_eval_real(zdoc_tag* doc, zview_tag* view, const char* text, float* value)
{
    facade_frame frame(doc, view);
    int ok = expr_eval_real_doc(doc, view, text, value);
    if (ok == 0)
        facade_failure_note_eval();
    msgcode_clear();
    return ok;
}

int facade_expr_eval_text(zdoc_tag* doc, zview_tag* view, const char* text, char* result)
{
    int ok = expr_eval_text_doc(doc, view, text, result);
    if (ok == 0)
        facade_failure_note_eval();
    current_doc_set(nullptr);
    current_view_set(nullptr);
    msgcode_clear();
    return ok;
}

void facade_overlays_get(zdoc_tag* doc, zview_tag* view, zoverlaysused* table)
{
    facade_frame frame(doc, view);
    overlays_used_get(doc, view != nullptr ? &view->filter : nullptr, table);
    msgcode_clear();
}

void facade_overlays_apply(zdoc_tag* doc, zview_tag* view, const zoverlaysused* table)
{
    facade_frame frame(doc, view);
    overlays_used_set(doc, table, &view->filter, true);
    msgcode_clear();
}

int facade_overlay_count(zdoc_tag* doc)
{
    facade_frame frame(doc, nullptr);
    return overlay_count(doc);
}

int facade_overlay_order(zdoc_tag* doc, int16_t* numbers)
{
    facade_frame frame(doc, nullptr);
    return overlays_in_plot_order(doc, numbers);
}

int facade_printitem_count(zdoc_tag* doc)
{
    facade_frame frame(doc, nullptr);
    int16_t count = 0;
    printitem_count_get(doc, &count);
    return count;
}

void facade_printitem_name(zdoc_tag* doc, int n, char* name)
{
    facade_frame frame(doc, nullptr);
    printitem_name_at(doc, n, name);
}

int facade_printitem_overlays(zdoc_tag* doc, int n, char* text)
{
    facade_frame frame(doc, nullptr);
    return printitem_overlay_text(doc, n, text);
}

int facade_printitem_index(zdoc_tag* doc, const char* name)
{
    facade_frame frame(doc, nullptr);
    return printitem_index_by_name(doc, name);
}

zsize_tag facade_plot_size(zdoc_tag* doc, zview_tag* view)
{
    zsize_tag box{-1.0f, 1.0f, -1.0f, 1.0f};
    facade_frame frame(doc, view);
    zsize_tag found{};
    if (itemref_extent(&view->cur, &view->filter, &found) != 0)
        box = found;
    // Dimensions kept aside in TEMPDIMS lie outside the layers the view
    // shows; the plot size still takes them in while the view has kept some.
    if (view->temp_dims != 0 && doc->root != nullptr)
        if (zitemtree* kept = section_find_child(doc, doc->root, "TEMPDIMS"))
            extent_union(&kept->extent, &box);
    msgcode_clear();
    return box;
}

void facade_output_clear(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    output_section_clear(doc);
}

void facade_output_build(zdoc_tag* doc, zview_tag* view, int layer_count, char** layer_paths,
                         zprocoptparams* process, zsampleoptparams* sample, const ztransform_tag& side)
{
    facade_frame frame(doc, view);
    // The host gets no findings back: the table lives for this call.
    zcodegroups groups{};
    output_section_build(layer_count, layer_paths, process, sample, &side, &groups, nullptr);
    codegroups_free(&groups);
    if (!msgcode_ok()) {
        facade_failure_note(zstate->msgcode.data());
        return;
    }
    zitemref out{};
    if (!xform_is_identity_tol(&side) && doc_path_resolve(doc, ":TEMPOUTPUT", &out))
        section_transform_items(side, out.section);
    msgcode_clear();
}

zseldata* facade_filter_new()
{
    zseldata* filter = new zseldata{};
    filter_init(filter);
    return filter;
}

void facade_filter_delete(zseldata* filter)
{
    if (filter == nullptr)
        return;
    filter_reset(filter);
    delete filter;
}

void facade_scanning_set(zdoc_tag* doc, bool on)
{
    if (doc != nullptr)
        doc_explode_cache_free(doc);
    zstate->flags.exported_scan = on ? 1 : 0;
}

void facade_scan_filter_init(zdoc_tag* doc, zview_tag* view, int start, zseldata* filter)
{
    facade_frame frame(doc, view);
    filter_reset(filter);
    if (start == 0 && view != nullptr)
        filter_copy(&view->filter, filter);
    msgcode_clear();
}

zscandata* facade_scan_start(zdoc_tag* doc, zview_tag* view, int start, const zseldata* filter,
                             bool special)
{
    facade_frame frame(doc, view);
    zitemref ref{};
    if (start == 2) {
        if (!output_section_ensure(doc, &ref)) {
            msgcode_clear();
            return nullptr;
        }
    } else if (start == 0 && view != nullptr) {
        itemref_copy(&view->cur, &ref);
    } else {
        itemref_copy(&doc->pos, &ref);
    }
    zchainnode* steps = nullptr;
    if (special)
        scan_step_insert(12, &steps);
    zscandata* scan = nullptr;
    const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    if (msgcode_ok())
        proc_scan_setup(&ref, filter, nullptr, 1, identity, steps, 0, &scan);
    if (scan == nullptr)
        pipeline_free(&steps);
    msgcode_clear();
    return scan;
}

void facade_scan_dimtext(zscandata* scan, int mode)
{
    scan->dimtext_mode = static_cast<int16_t>(mode);
}

zitem* facade_scan_next(zdoc_tag* doc, zview_tag* view, zscandata** scan)
{
    facade_frame frame(doc, view);
    zitem* item = nullptr;
    // The scan uses its step list but leaves it to its starter.
    zchainnode* steps = (*scan)->pipeline;
    if (proc_scan_next(scan, &item) == nullptr) {
        if (item != nullptr)
            item_free(&item);
        *scan = nullptr;
        pipeline_free(&steps);
    }
    msgcode_clear();
    return item;
}

void facade_scan_skip(zdoc_tag* doc, zview_tag* view, zscandata* scan)
{
    facade_frame frame(doc, view);
    scan_skip_section(scan);
    msgcode_clear();
}

void facade_scan_end(zdoc_tag* doc, zview_tag* view, zscandata** scan)
{
    if (*scan == nullptr)
        return;
    facade_frame frame(doc, view);
    zchainnode* steps = (*scan)->pipeline;
    scan_end(scan);
    *scan = nullptr;
    pipeline_free(&steps);
    msgcode_clear();
}

void facade_scan_path(zdoc_tag* doc, zview_tag* view, const zscandata* scan, char* text)
{
    facade_frame frame(doc, view);
    bool was = filter_path_absolute();
    filter_path_absolute_set(true);
    int len = 0;
    scan_path_relative(scan, text, &len, FACADE_TEXT_LEN);
    text[len < FACADE_TEXT_LEN ? len : FACADE_TEXT_LEN - 1] = '\0';
    filter_path_absolute_set(was);
    msgcode_clear();
}

void facade_scan_extent(zdoc_tag* doc, int kind, zsize_tag* box)
{
    facade_frame frame(doc, nullptr);
    zitemref ref{};
    bool found = true;
    if (kind == 2)
        found = doc_path_resolve(doc, ":TEMPOUTPUT", &ref) && ref.section != nullptr;
    else
        itemref_copy(&doc->pos, &ref);
    if (found && kind == 2) {
        *box = ref.section->extent;
    } else if (found) {
        zseldata all{};
        filter_init(&all);
        zsize_tag found_box{};
        if (itemref_extent(&ref, &all, &found_box) != 0)
            *box = found_box;
    }
    msgcode_clear();
}

bool facade_layer_of_section(zdoc_tag* doc, const char* section, char* name, bool* overlay,
                             int* layer_class)
{
    name[0] = '\0';
    *overlay = false;
    *layer_class = 0;
    int n = 0;
    if (doc->kind == 3 || doc->kind == 6) {
        for (int i = 0; i < mfg_layer_class_count(); ++i) {
            if (std::strcmp(section, mfg_layer_section_name(i)) == 0) {
                std::snprintf(name, KVDLib::KVD_NAME_MAX + 1, "%s", section);
                return true;
            }
        }
        if (std::strncmp(section, "L1O", 3) == 0 && std::sscanf(section + 3, "%d", &n) == 1 && n > 0 &&
            n <= facade_overlay_count(doc)) {
            char var[48];
            std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", n);
            char text[FACADE_TEXT_LEN];
            if (facade_var_get_text(doc, var, text) && text[0] != '\0') {
                text_format(name, KVDLib::KVD_NAME_MAX + 1, "%s", text);
                *overlay = true;
                return true;
            }
        }
        return false;
    }
    if (std::strcmp(section, "S") == 0) {
        std::strcpy(name, "S");
        return true;
    }
    if (section[0] != 'O' || std::sscanf(section + 1, "%d", &n) != 1)
        return false;
    zoverlaysused table;
    facade_overlays_get(doc, nullptr, &table);
    if (n <= 0 || n > table.count)
        return false;
    std::snprintf(name, KVDLib::KVD_NAME_MAX + 1, "%s", table.names[n]);
    *overlay = true;
    *layer_class = table.classes[n];
    return true;
}

int facade_overlay_new(zdoc_tag* doc, zview_tag* view, const char* name, int layer_class)
{
    facade_frame frame(doc, view);
    int n = overlay_add(doc, view, name, layer_class, true);
    msgcode_clear();
    return n;
}

int facade_rule_generic_type(zdoc_tag* doc, int16_t type)
{
    facade_frame frame(doc, nullptr);
    const zruletype* entry = rule_type_find(doc, type);
    msgcode_clear();
    return entry != nullptr ? entry->gentp : 0;
}

void facade_colour_cmyk(zdoc_tag* doc, int n, float* cyan, float* magenta, float* yellow, float* black)
{
    facade_frame frame(doc, nullptr);
    zcolourentry entry{};
    colour_entry_get(doc, false, n, &entry);
    *cyan = entry.cyan;
    *magenta = entry.magenta;
    *yellow = entry.yellow;
    *black = entry.black;
    msgcode_clear();
}

int facade_log_dump(zdoc_tag* doc, const char* path)
{
    facade_frame frame(doc, nullptr);
    msgcode_clear();
    int done = doc_log_dump(doc, path);
    msgcode_clear();
    return done;
}

void facade_side_flip(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    layout_apply_edit(doc, view, LAYOUT_EDIT_SIDE);
    msgcode_clear();
    ruletypes_flip_widths(doc);
    msgcode_clear();
}

int facade_paste_last_line(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    int last = paste_last_line(doc);
    msgcode_clear();
    return last;
}

// The layers are taken from the sections directly under the root, not under
// whatever section the document is in: the copy command that receives the
// list names them from the root ("(:,1,3)"), so numbers read under another
// section would copy other layers.
std::string facade_layers_selected(zdoc_tag* doc, zview_tag* view)
{
    facade_frame frame(doc, view);
    std::string numbers;
    std::vector<zitemtree*> sections;
    section_entries(doc->root, true, &sections);
    for (zitemtree* s : sections) {
        if (s->header == nullptr || s->first < 100 || s->first > 10100)
            continue;
        char name[SECTION_NAME_LEN + 1];
        std::memcpy(name, s->header->name, SECTION_NAME_LEN);
        name[SECTION_NAME_LEN] = '\0';
        for (int i = SECTION_NAME_LEN - 1; i >= 0 && name[i] == ' '; --i)
            name[i] = '\0';
        if (view != nullptr && !filter_plots_section(doc, &view->filter, name))
            continue;
        if (!numbers.empty())
            numbers += ",";
        numbers += std::to_string(s->first / 100);
    }
    msgcode_clear();
    return numbers;
}

bool facade_doc_write_paste(zdoc_tag* doc, zview_tag* view, const zblockio* stream, int flag)
{
    facade_frame frame(doc, view);
    msgcode_clear();
    zstate->zoptset.reset();
    zstate->stmt_name_count = 0;
    document_write(stream, 1, 0, false, true, flag != 0);
    bool done = msgcode_ok();
    msgcode_clear();
    return done;
}

int32_t facade_doc_serial(zdoc_tag* doc)
{
    return doc != nullptr ? doc->serial : 0;
}

int facade_mfg_layer_count()
{
    return mfg_layer_class_count();
}

void facade_mfg_layer_name(zdoc_tag* doc, int layer, bool user, char* name)
{
    facade_frame frame(doc, nullptr);
    name[0] = '\0';
    if (user)
        mfg_user_layer_name(doc, layer, name);
    else
        mfg_layer_class_name(doc, layer, name);
    msgcode_clear();
}

std::string facade_mfg_layer_section(zdoc_tag* doc, int layer, bool user)
{
    facade_frame frame(doc, nullptr);
    if (user) {
        char path[16];
        return mfg_user_layer_path(doc, layer, path) != 0 ? std::string(path) : std::string();
    }
    const char* name = mfg_layer_section_name(layer);
    return name != nullptr ? std::string(":") + name : std::string();
}

void facade_filter_layer_classes(zseldata* filter, int* flags, bool set)
{
    constexpr int classes = 25;
    uint8_t bytes[classes] = {};
    if (set) {
        for (int i = 0; i < classes; ++i)
            bytes[i] = flags[i] != 0 ? 1 : 0;
        filter_layer_classes_set(filter, bytes, classes);
        return;
    }
    filter_layer_classes_get(filter, bytes, classes);
    for (int i = 0; i < classes; ++i)
        flags[i] = bytes[i];
}

bool facade_filter_sections_plotted(zdoc_tag* doc, const zseldata* filter, const std::string& section)
{
    facade_frame frame(doc, nullptr);
    const char* path = section.c_str();
    uint8_t flag = 0;
    filter_sections_plotted(filter, &path, &flag, 1);
    msgcode_clear();
    return flag != 0;
}

void facade_filter_sections_select(zdoc_tag* doc, zseldata* filter, const std::vector<std::string>& sections,
                                   bool exact)
{
    facade_frame frame(doc, nullptr);
    std::vector<const char*> paths;
    std::vector<uint8_t> flags(sections.size(), 1);
    for (const std::string& s : sections)
        paths.push_back(s.c_str());
    filter_sections_select(filter, paths.data(), flags.data(), static_cast<int>(paths.size()));
    if (exact && !sections.empty() && filter_find_key(filter, CK_LINES) == nullptr)
        filter_ranges_put_first(filter, criterion_range_new(CK_LINES, 0, 0));
    msgcode_clear();
}

void facade_overlays_apply_filter(zdoc_tag* doc, const zoverlaysused* table, zseldata* filter)
{
    facade_frame frame(doc, nullptr);
    overlays_used_set(doc, table, filter, true);
    msgcode_clear();
}
