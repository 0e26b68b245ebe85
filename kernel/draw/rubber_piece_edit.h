// Editing commands on an ejection-rubber piece: the command text may name the
// piece after the command's word; it is found before the edit and rebuilt,
// with its copies, after it. The rubber tooling above fills the calls.

#pragma once

#include <initializer_list>

struct zdoc_tag;
struct zitemtree;

// Filled by kernel/tooling's hook install; null calls do nothing.
struct zrubbereditcalls {
    // The piece named after the word (path out), its edit begun; or null.
    zitemtree* (*piece_of_command)(zdoc_tag* doc, const char* word, char* path, int path_size);
    // Rebuilds the piece and its copies, empties the pending copies.
    void (*piece_update)(zdoc_tag* doc, zitemtree* piece);
    // Empties the pending copies.
    void (*copies_clear)();
};
extern zrubbereditcalls rubber_piece_edit_calls;

constexpr int RUBBER_EDIT_PATH_SIZE = 132;

// One command's edit of a rubber piece, for the time of the command: the
// first word the text names a piece after begins the edit; at the end of the
// scope the piece is rebuilt unless an error code is set (a warning keeps
// its code), and the pending copies are emptied on every way out.
struct zrubberpieceedit {
    zdoc_tag* doc = nullptr;
    bool found = false;
    char path[RUBBER_EDIT_PATH_SIZE] = {};
    zrubberpieceedit(zdoc_tag* doc, std::initializer_list<const char*> words);
    ~zrubberpieceedit();
    zrubberpieceedit(const zrubberpieceedit&) = delete;
    zrubberpieceedit& operator=(const zrubberpieceedit&) = delete;
};

// True while the copies of an edited piece wait for their update: the
// line-level change notes are then left to the rubber update.
bool rubber_piece_edit_pending();
