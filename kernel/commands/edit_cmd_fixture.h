// Test fixture of the editing commands run as command lines: a started
// kernel, one current design with a root section and a current view, and
// helpers that build lines, arcs, texts, sub-sections and placed designs and
// read sections back.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/command_test_helpers.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/run_command.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "platform/tessoranio/tessoranio.h"

// Runs editing commands as text against a started kernel, with a fresh document and view for each
// test. SetUp makes doc_ and view_ current with the position at the root; the helpers then insert
// items and sections straight into the tree, and run passes a command line and returns its code.
// With no document or section given, the builders use doc_ and its root. Further documents are
// linked to doc_ through chain, so that they go when TearDown frees it. Console capture is
// optional, and TearDown ends it if a test has not.
class EditCmdTest : public ::testing::Test {
protected:
    // The kernel is started for the suite, not for each test, so whatever it holds outlasts a
    // test; SetUp and TearDown set the current document, view and code anew.
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        doc_ = make_doc("MAIN.KVD");
        current_doc_set(doc_);
        view_init(&view_);
        itemref_init(doc_, doc_->root, &view_.cur);
        view_.line_mode = 1;
        view_.cur_line = 100;
        view_.cur_point = {0.0f, 0.0f};
        current_view_set(&view_);
        msgcode_clear();
    }
    void TearDown() override
    {
        release_console();
        msgcode_clear();
        // The view and the document are detached before they are reset and freed, so that the
        // kernel is not left pointing at dead ones.
        current_view_set(nullptr);
        view_reset(&view_);
        current_doc_set(nullptr);
        doc_free(doc_);
    }

    // Console lines go to a temporary file while capture_console is on.
    void capture_console()
    {
        std::string templ = std::string(::testing::TempDir()) + "editconXXXXXX";
        // mkstemp writes the final name into templ itself, hence the writable buffer. Only the
        // name is needed from here on, so the descriptor is closed.
        int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        close(fd);
        console_path_ = templ;
        console_capture_start(console_path_, &console_, &saved_channel_, &saved_active_);
    }
    // Everything written since the last call.
    std::string console_output()
    {
        return console_file_take(console_, console_path_);
    }
    void release_console()
    {
        if (!console_)
            return;
        console_capture_stop(&console_, saved_channel_, saved_active_);
        std::remove(console_path_.c_str());
        // A null console_ marks capture as ended, so a test may release early and the call in
        // TearDown then returns at once.
        console_ = nullptr;
    }

    // A design document of the chain of the main one (or the main one).
    zdoc_tag* make_doc(const char* name)
    {
        zdoc_tag* d = doc_new();
        d->in_use = 1;
        d->open = 1;
        d->unit = 1.0f;
        d->root = section_node_new("");
        std::strncpy(d->name, name, DOC_NAME_LEN - 1);
        doc_bridge_table_init(d);
        // The reference points at d->root, so the root section has to be in place first.
        itemref_init(d, d->root, &d->pos);
        return d;
    }

    // Runs one command line; the code it ends with ("" for success).
    std::string run(const char* text)
    {
        return command_line_code(text);
    }

    static std::vector<zitem*> items_of(zitemtree* section)
    {
        return section_items(section);
    }
    static const zgeomline_tag& seg(const zitem* it) { return item_as_line(it)->seg; }
    zitem* at(int line, zitemtree* section = nullptr)
    {
        zitemtree* n = section_find_line(section ? section : doc_->root, line);
        return n ? n->item : nullptr;
    }

    // Builds a loose item that belongs to no tree until put inserts it. The line must fit 16 bits,
    // so 32767 is the highest.
    static zitem* line_item(int line, float x0, float y0, float x1, float y1, int type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        // The negative radius marks a straight segment; put_arc stores a real one.
        s.radius = -1.0f;
        // The length is stored, not worked out on reading, so it has to agree with the end points:
        // (0,0) to (3,4) gives 5.
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    zitem* put(zitem* it, zitemtree* section = nullptr, zdoc_tag* d = nullptr)
    {
        // The insert takes the pointer by address and may change it, so the item's address is kept
        // for the caller.
        zitem* keep = it;
        itemtree_insert_item(d ? d : doc_, &it, section ? section : doc_->root);
        return keep;
    }
    zitem* put_line(int line, float x0, float y0, float x1, float y1, zitemtree* section = nullptr,
                    zdoc_tag* d = nullptr)
    {
        // A document given without a section means that document's root; put alone would fall back
        // to the main root.
        return put(line_item(line, x0, y0, x1, y1), section ? section : (d ? d->root : nullptr), d);
    }
    // A w by h rectangle with its lower left corner at the origin: four lines
    // at 1.00 to 4.00, counter-clockwise from the bottom side.
    void put_rect(float w, float h)
    {
        put_line(100, 0, 0, w, 0);
        put_line(200, w, 0, w, h);
        put_line(300, w, h, 0, h);
        put_line(400, 0, h, 0, 0);
    }
    zitem* put_arc(int line, float cx, float cy, float r, float a0, float sweep, zitemtree* section = nullptr)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        // Angles are in radians. Centre (0,0), radius 10, a0 of 0 and a sweep of pi / 2 give start
        // (10,0), end (0,10) and length 15.7; a negative sweep runs clockwise and still has a
        // positive length.
        s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        s.length = std::fabs(sweep) * r;
        return put(it, section);
    }
    zitem* put_text(int line, float x, float y, zitemtree* section = nullptr)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(line);
        zplottext* t = item_as_text(it);
        t->size = 2.5f;
        t->pos = {x, y};
        t->expansion = 1.0f;
        return put(it, section);
    }
    static void name10(char* dst, const char* text)
    {
        // Names are padded with spaces and have no closing zero: "A" becomes A and nine spaces,
        // and longer text is cut at 10.
        std::memset(dst, ' ', 10);
        std::memcpy(dst, text, std::min<size_t>(std::strlen(text), 10));
    }
    zitemtree* put_section(int line, const char* name, zitemtree* parent = nullptr, zdoc_tag* d = nullptr)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        name10(s->name, name);
        s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
        return itemtree_insert_item(d ? d : doc_, &it, parent ? parent : doc_->root);
    }
    // Places `placed` (a document of the main chain) at the line.
    zitemtree* put_placed(int line, const char* name, zdoc_tag* placed, const ztransform_tag& t,
                          zitemtree* parent = nullptr)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        name10(s->name, name);
        s->include = 1;
        std::strncpy(s->path, placed->name, sizeof s->path - 1);
        s->placement = t;
        placed->use_count++;
        zitemtree* n = section_place_doc(it, parent ? parent : doc_->root, placed);
        // section_place_doc gets the pointer by value, so the item is still held here and has to
        // be freed.
        item_free(&it);
        return n;
    }
    // Links a document into the main document's chain (freed with it).
    void chain(zdoc_tag* d)
    {
        d->placed = 2;
        d->head = doc_;
        // Walking the addresses of the links treats an empty chain like a longer one. A document
        // must be added once only, since a second time would close the chain into a loop.
        zdoc_tag** tail = &doc_->next;
        while (*tail)
            tail = &(*tail)->next;
        *tail = d;
    }

    zdoc_tag* doc_ = nullptr;
    zview_tag view_{};
    std::string console_path_;
    iostat* console_ = nullptr;
    iostat* saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
};

// The loop form makes both checks one statement, so the macro works under an unbraced if. The
// point expression is evaluated twice.
#define EXPECT_PT(p, px, py)                                  \
    do {                                                       \
        EXPECT_NEAR((p).x, (px), 0.005) << "x of " #p;         \
        EXPECT_NEAR((p).y, (py), 0.005) << "y of " #p;         \
    } while (0)
