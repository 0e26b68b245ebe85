// Font files read as workspaces: the file opened by its bare name through the
// search directories and its reader prepared, then its variables or one of
// its outline sections read into a scratch document of the caller.

#include "kernel/files/font_file.h"

#include <cstdio>

#include "kernel/files/block_access.h"
#include "kernel/files/embedded.h"
#include "kernel/files/restore.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/icode_buffer.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Opens the font file (normalised name) through the search directories and
// prepares its reader; null with the file service's code. The caller keeps
// the code writer's state across the open and close (the close resets it).
// Font files are named by workspaces, so only the bare name of the file is
// used (found through the search directories); a folder part is dropped.
zwsfile* font_file_open(const char* normalised)
{
    if (font_file_busy()) {
        msgcode_set("UIFACC");
        return nullptr;
    }
    char bare[WS_NAME_MAX + 1];
    if (!embedded_bare_name(normalised, bare)) {
        msgcode_set("UFANEX");
        setfilenamerr(normalised);
        return nullptr;
    }
    zwsfile* ws = nullptr;
    searchlistnode* found = nullptr;
    wsfile_open(bare, true, nullptr, &found, &ws, 0);
    if (ws == nullptr)
        return nullptr;
    if (!msgcode_ok() || restore_reader_prepare(ws, nullptr) == 0) {
        if (msgcode_ok())
            msgcode_set("UIFWSP");
        restore_tables_release();
        wsfile_close(&ws);
        return nullptr;
    }
    return ws;
}

void font_file_close(zwsfile** ws)
{
    restore_tables_release();
    wsfile_close(ws);
}

}  // namespace

bool font_file_busy()
{
    return zstate != nullptr && wsfile_is_open();
}

void font_file_variables_read(zdoc_tag* scratch, const char* normalised)
{
    zicodewriter writer = zstate->writer;
    zwsfile* ws = font_file_open(normalised);
    if (ws == nullptr)
        return;
    variables_restore(scratch, ws, nullptr);
    font_file_close(&ws);
    zstate->writer = writer;
}

void font_file_section_read(zdoc_tag* scratch, const char* normalised, int code, zitem** out)
{
    *out = nullptr;
    zicodewriter writer = zstate->writer;
    zwsfile* ws = font_file_open(normalised);
    if (ws != nullptr) {
        char path[24];
        std::snprintf(path, sizeof path, ":C%d ", code);
        section_seek_path(scratch, path, ws, nullptr);
        zitem* head = nullptr;
        zitem* tail = nullptr;
        int depth = 0;
        while (msgcode_ok()) {
            zitem* it = nullptr;
            item_read_next(scratch, &it, ws);
            if (it == nullptr)
                break;
            if (head == nullptr && it->kind != TSECTION) {
                item_free(&it);
                break;
            }
            itemlist_append_tail(it, &head, &tail);
            if (it->kind == TSECTION) {
                ++depth;
            } else if (it->kind == TNULL && --depth == 0) {
                break;
            }
        }
        if (!msgcode_ok() || head == nullptr || depth != 0)
            itemlist_free(&head);
        *out = head;
        font_file_close(&ws);
    }
    zstate->writer = writer;
}
