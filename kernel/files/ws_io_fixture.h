// Test fixture of the workspace open, restore and save tests: the kernel
// started once, a scratch folder that is the current and the temporary
// directory, the console bound to a file a test can read, a current document
// with a root section, helpers that build items of every kind, and the
// comparison of two documents item for item and variable for variable.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/commands/command_table.h"
#include "kernel/files/block_access.h"
#include "kernel/files/files_hooks.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/command_test_helpers.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/run_command.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

// A fixture that makes an interpreter state of its own brings a display
// format and output words of its own; a test that starts the kernel first
// keeps the kernel's here and gives them back afterwards.
struct StartedKernelFormats {
    // Both pointers stay null until keep() has run, and give_back() then changes nothing.
    zdispfmt_rec* fmt = nullptr;
    zoutwords_rec* words = nullptr;
    // Has to run before the other fixture replaces the two globals. The kernel is started first so
    // that the globals already hold its objects when their addresses are taken; nothing is copied.
    void keep()
    {
        kernel_start_once();
        fmt = zdispfmt;
        words = zoutwords;
    }
    // Deletes the objects now in the globals if they are not the kept ones, so no one else may
    // still own or use them. The comparison protects the kernel's objects from deletion and makes
    // a second call harmless.
    void give_back()
    {
        if (fmt && zdispfmt != fmt) {
            delete zdispfmt;
            zdispfmt = fmt;
        }
        if (words && zoutwords != words) {
            delete zoutwords;
            zoutwords = words;
        }
    }
};

// A typical test fills doc_ with the builders, runs the code under test and compares the string
// lists that describe() and vars_of() make of two documents. SetUp changes process-wide things
// (interpreter state, current folder, TEMP, console) and TearDown puts them back, so tests of this
// fixture cannot run side by side in one process.
class WsIoTest : public ::testing::Test {
protected:
    // The command tests run command lines through the started kernel; the
    // others keep an interpreter state of their own, so that the kernel's run
    // mode stays as the other tests of their program expect it.
    virtual bool whole_kernel() const { return false; }

    void SetUp() override
    {
        // Taken before either branch below can replace the global, since TearDown puts this
        // pointer back.
        saved_state_ = zstate;
        if (whole_kernel()) {
            kernel_start_once();
        } else {
            // Made by the first test that needs it and kept for the life of the process. Later
            // tests reuse the same state, which is why the resets further down run for each test
            // and not just when it is made.
            static zstate_rec* own = nullptr;
            if (own == nullptr) {
                // The global is emptied first, so that what state_alloc leaves in it can be taken
                // as the fixture's own state and the saved one is left alone.
                zstate = nullptr;
                state_alloc();
                own = zstate;
                xform_identity_init();
                tokentab_init();
                // The table of command handlers, which the start-up installs.
                command_table_install();
            }
            zstate = own;
            // Without the start-up the font files and drawings that rule
            // types read still come through this folder.
            files_hooks_install();
        }
        // From here on both kinds of test share the same path. The state outlives a single test,
        // so interpreter, block files, code buffer, both message codes and the depth are brought
        // back to a known start.
        interp_reset();
        block_files_reset();
        icode_buf_reset();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        zstate->depth = 0;
        zstate->command = 376;
        wsfile_startup_reset();
        char tmpl[] = "/tmp/kvd_wsioXXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the template must be writable.
        // The name is copied to dir_ because the array ends with this function.
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir_ = d;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        // The old value is copied before setenv below, which may invalidate the pointer getenv
        // returned. had_temp_ keeps an unset variable apart from an empty one.
        const char* old = std::getenv("TEMP");
        had_temp_ = old != nullptr;
        if (had_temp_)
            old_temp_ = old;
        // Temporary files now land in the scratch folder, where save_temps_left() counts them and
        // TearDown removes them.
        setenv("TEMP", dir_.c_str(), 1);
        console_path_ = dir_ + "/console.out";
        // The call hands back the previous channel and active flag, which TearDown needs to undo
        // the capture. The capture file lies in the scratch folder, so that folder must exist by
        // now.
        console_capture_start(console_path_, &console_, &saved_channel_, &saved_active_);
        // new_doc also enters the document in docs_, so doc_ is one more pointer to it and not a
        // second owner.
        doc_ = new_doc("MAIN.KVD");
        current_doc_set(doc_);
        current_view_set(nullptr);
    }

    // Undoes SetUp in an order that matters: the current document and view go before the
    // documents, the console capture before the folder that holds its file, and the working
    // directory is left before it is deleted.
    void TearDown() override
    {
        // The globals are cleared first so that they do not point at freed documents while the
        // rest is taken down.
        current_doc_set(nullptr);
        current_view_set(nullptr);
        // Frees doc_ as well. A document the test has freed itself must have gone through
        // forget(), or it would be freed twice here.
        for (zdoc_tag* d : docs_)
            doc_free(d);
        docs_.clear();
        msgcode_clear();
        filecode_close_all();
        console_capture_stop(&console_, saved_channel_, saved_active_);
        wsfile_startup_reset();
        // The process still stands in the scratch folder; without this step the next test would
        // start in a directory that no longer exists.
        if (chdir(old_cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        // A variable that was unset before is removed again instead of being left empty.
        if (had_temp_)
            setenv("TEMP", old_temp_.c_str(), 1);
        else
            unsetenv("TEMP");
        // Done while zstate still points at the state the test used; the next line may switch to
        // another one.
        zstate->depth = 0;
        if (!whole_kernel())
            zstate = saved_state_;
    }

    // The field has six characters and no terminator, hence the explicit length. Blanks are kept,
    // so a test compares with a string of exactly six characters, six blanks meaning no code.
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    static std::string deferred() { return std::string(zstate->deferred_code.data(), 6); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A document (freed by the fixture) named name, with an empty root.
    zdoc_tag* new_doc(const char* name)
    {
        zdoc_tag* d = doc_new();
        std::strncpy(d->name, name, DOC_NAME_LEN - 1);
        d->root = section_node_new("");
        d->open = 1;
        d->in_use = 1;
        d->use_count = 1;
        d->kind = DOC_DESIGN;
        // The position refers to the root, so the root has to be in place before this call.
        itemref_init(d, d->root, &d->pos);
        // From here the fixture owns the document; TearDown frees it unless forget() is called.
        docs_.push_back(d);
        return d;
    }
    // Takes a document out of the fixture's care (the test frees it).
    void forget(zdoc_tag* d)
    {
        // Compares pointers and frees nothing. new_doc enters each document once, so there is at
        // most one match, and a pointer that is not in the list changes nothing.
        for (size_t i = 0; i < docs_.size(); ++i)
            if (docs_[i] == d)
                docs_.erase(docs_.begin() + static_cast<long>(i));
    }

    // Everything written to the console since the last call: the file is
    // closed, read, and opened again empty.
    std::string console_output()
    {
        return console_file_take(console_, console_path_);
    }

    // A file that cannot be opened gives an empty vector, the same as an empty file, so a test
    // that cares must check for existence itself.
    static std::vector<uint8_t> read_bytes(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The temporary files of saves left in the scratch folder.
    int save_temps_left() const
    {
        // grep -c prints 0 when nothing matches, though its exit status is then a failure; the
        // printed number is what counts here. A result of -1 means that no number could be read,
        // so it is not mistaken for zero files.
        FILE* p = popen(("ls '" + dir_ + "' | grep -c '^SAVE'").c_str(), "r");
        int temps = -1;
        if (p != nullptr) {
            if (std::fscanf(p, "%d", &temps) != 1)
                temps = -1;
            pclose(p);
        }
        return temps;
    }
    // Replaces an existing file completely; an empty vector leaves an empty file.
    static void write_bytes(const std::string& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs one command line as the console host would; gives the code.
    static std::string run(const std::string& text)
    {
        // The command gives its code as six characters without a terminator, so the string is
        // built with an explicit length.
        char c[6];
        command_run_entry(text.c_str(), c);
        return std::string(c, 6);
    }

    // ---- Building designs

    static zitemtree* add_section(zdoc_tag* d, zitemtree* parent, const char* name, int line, int cls = 0,
                                  int stroke = 0, float width = 0.0f)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        // The name is a fixed field padded with blanks and not a terminated string. The blanks go
        // in first and the name is laid over them, so it must not be longer than section_name_len.
        std::memset(s->name, ' ', section_name_len);
        std::memcpy(s->name, name, std::strlen(name));
        s->line = static_cast<int16_t>(line);
        s->sclass = static_cast<int16_t>(cls);
        s->stroke = static_cast<int16_t>(stroke);
        s->stroke_width = width;
        // The identity: no shift and a unit matrix, so the section's items keep their coordinates.
        s->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        zitemtree* n = itemtree_insert_item(d, &it, parent);
        // The link to the parent is set here by hand. The checks cover an insertion that gives no
        // node, in which case null goes back to the caller.
        if (n != nullptr && n->header != nullptr)
            n->header->parent = parent;
        return n;
    }
    static zitemtree* add_placed(zdoc_tag* d, zitemtree* parent, const char* name, int line, const char* file,
                                 ztransform_tag placement)
    {
        // Differs from add_section in the include mark, the file path and a placement chosen by
        // the caller. A path longer than section_path_len - 1 is cut, while the name must fit its
        // field as there.
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        std::memset(s->name, ' ', section_name_len);
        std::memcpy(s->name, name, std::strlen(name));
        s->line = static_cast<int16_t>(line);
        s->include = 1;
        std::strncpy(s->path, file, section_path_len - 1);
        s->placement = placement;
        zitemtree* n = itemtree_insert_item(d, &it, parent);
        if (n != nullptr && n->header != nullptr)
            n->header->parent = parent;
        return n;
    }
    // The insertion is given the address of this function's own copy of the pointer, so the
    // caller's pointer stays as it was. The new node is not reported; use itemtree_insert_item
    // directly when it is needed.
    static void insert(zdoc_tag* d, zitemtree* section, zitem* it) { itemtree_insert_item(d, &it, section); }

    // A straight line. The radius of -1 marks it as such: describe_node() writes a centre for a
    // radius of zero or more. The length is stored and not derived later, so it must agree with
    // the ends.
    static zitem* line(int ln, int type, float x0, float y0, float x1, float y1, int pointage = 2)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(ln);
        it->type = static_cast<int16_t>(type);
        it->pointage = static_cast<int16_t>(pointage);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    // Angles in radians, a positive sweep turning counter-clockwise. For centre (50, 50), radius
    // 50, a0 = 0 and sweep 1.5 the arc starts at (100, 50), ends near (53.537, 99.875) and has
    // length 75.
    static zitem* arc(int ln, int type, float cx, float cy, float r, float a0, float sweep)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(ln);
        it->type = static_cast<int16_t>(type);
        it->pointage = 2;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        s.start = {static_cast<float>(cx + r * std::cos(a0)), static_cast<float>(cy + r * std::sin(a0))};
        s.end = {static_cast<float>(cx + r * std::cos(a0 + sweep)), static_cast<float>(cy + r * std::sin(a0 + sweep))};
        s.length = std::fabs(sweep) * r;
        return it;
    }
    static zitem* text(int ln, const std::string& t, float x, float y, const char* calc = nullptr,
                       const char* desc = nullptr)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* p = item_as_text(it);
        p->line = static_cast<int16_t>(ln);
        p->font = 3;
        p->just = 6;
        p->size = 2.5f;
        p->angle = 0.25f;
        p->slant = 0.1f;
        p->pos = {x, y};
        p->font_ref = 0;
        p->expansion = 1.0f;
        // The length is passed along, so the text may be longer than one block of the chain;
        // build_design uses one of 303 characters. The two optional texts stay as item_new left
        // them when their argument is null.
        textblk_new(t.data(), static_cast<int>(t.size()), &p->text);
        if (calc != nullptr)
            textblk_new(calc, static_cast<int>(std::strlen(calc)), &p->text2);
        if (desc != nullptr)
            textblk_new(desc, static_cast<int>(std::strlen(desc)), &p->text3);
        plottext_measure_font(nullptr, p);   // measured as the commands that make texts measure them
        return it;
    }
    static zitem* dimension(int ln, int kind, const char* t)
    {
        zitem* it = nullptr;
        // The kind is needed twice: it selects the item made here and is stored again in dim_kind
        // below, and the two must agree.
        item_new(&it, static_cast<zitemtype>(kind));
        zdimitem* d = item_as_dim(it);
        d->line = static_cast<int16_t>(ln);
        d->type = 4;
        d->dim_kind = kind;
        d->place = {3.0f, 0.0f, 0.0f, {5.0f, 6.0f}, 0.0f, 0.0f};
        d->p1 = {0.0f, 0.0f};
        d->p2 = {10.0f, 0.0f};
        d->p3 = {0.0f, -2.0f};
        d->p4 = {10.0f, -2.0f};
        d->length1 = 1.0f;
        d->length2 = 1.5f;
        d->value = 10.0f;
        d->numfmt = 0x1032;
        d->numfmt2 = 0x2021;
        d->unit_type = 3;
        d->postype = 1;
        d->rounding = 16;
        d->suffix_mode = 1;
        d->head_type = 2;
        d->head_size = 3;
        d->length3 = 0.25f;
        // The text is kept with its length and copied without a terminator, so readers have to use
        // text_len. t must fit into the item's text field, as nothing here cuts it.
        d->text_len = static_cast<int16_t>(std::strlen(t));
        std::memcpy(d->text, t, std::strlen(t));
        // Measured as the layout of a new dimension measures it.
        char display[DIM_DISPLAY_MAX];
        int16_t n = 0;
        // The expansion reads the item, so value, formats and text must be set before it. What
        // gets measured is the expanded text, not the stored pattern such as "{V} mm", and the
        // result goes back into the item's size, width and height.
        dim_text_expand(d, display, &n);
        text_measure(nullptr, 0.0f, display, n, &d->place.size, &d->place.width, &d->place.height);
        return it;
    }
    static zitem* arrow(int ln, float sweep)
    {
        zitem* it = nullptr;
        item_new(&it, TARROW);
        zarrowitem* a = item_as_arrow(it);
        a->line = static_cast<int16_t>(ln);
        a->type = 5;
        a->start = {1.0f, 1.0f};
        a->end = {4.0f, 5.0f};
        a->head_size = 1.5f;
        a->size2 = 0.5f;
        a->sweep = sweep;
        a->flags = 4;
        return it;
    }
    // The vector (0.6, 0.8) has length 1, as 0.36 + 0.64 = 1. The mode is the part that
    // build_design varies, from 0 to 2.
    static zitem* conline(int ln, int mode)
    {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        zconline* k = item_as_conline(it);
        k->line = static_cast<int16_t>(ln);
        k->type = 6;
        k->mode = static_cast<int16_t>(mode);
        k->point = {2.0f, 3.0f};
        k->vector = {0.6f, 0.8f};
        return it;
    }
    static zitem* mask(int ln)
    {
        zitem* it = nullptr;
        item_new(&it, TMASK);
        zmaskitem* m = item_as_mask(it);
        m->line = static_cast<int16_t>(ln);
        m->type = 7;
        m->origin = {1.0f, 2.0f};
        m->direction = {1.0f, 0.0f};
        m->length1 = 5.0f;
        m->length2 = 3.0f;
        return it;
    }
    static zitem* bezier(int ln)
    {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        zbezier* b = item_as_bezier(it);
        b->line = static_cast<int16_t>(ln);
        b->type = 8;
        b->pointage = 3;
        b->subtype = 2;
        b->start = {20.0f, 20.0f};
        b->control1 = {21.0f, 25.0f};
        b->control2 = {25.0f, 25.0f};
        b->end = {26.0f, 20.0f};
        return it;
    }
    static zitem* filewin(int ln)
    {
        zitem* it = nullptr;
        item_new(&it, TFILEWIN);
        zfilewinitem* f = item_as_filewin(it);
        f->line = static_cast<int16_t>(ln);
        f->type = 9;
        f->pointage = 5;
        f->file_number = 3;
        f->position = 4;
        f->orientation = 1;
        f->scale = 2.0f;
        f->value1 = 1.5f;
        f->value2 = 0.75f;
        // A negative side, and below it a layer mask with its top bit set, show whether signs and
        // the full 32 bits survive a round trip. describe_node() prints this mask as 2147483653.
        f->side = -1;
        f->layers = 0x80000005u;
        f->window = {0.0f, 0.0f, 40.0f, 30.0f};
        textblk_new("report.txt", 10, &f->name);
        return it;
    }
    // A picture of w x h pixels at 8 bits with a pattern of bytes.
    static zitem* picture(int ln, int w, int h)
    {
        // image_alloc makes the item and its raster together and returns the pixel rows; when it
        // fails the caller gets null and no item.
        zitem* it = nullptr;
        uint8_t* rows = image_alloc(w, h, 8, 100, 0, &it);
        if (rows == nullptr)
            return nullptr;
        zimage* img = image_of_item(it);
        // Fills whole rows by stride, including bytes beyond the visible width, because the
        // checksum in describe_node() runs over them too. Bytes change in runs of five: 0 to 4
        // hold 0, 5 to 9 hold 30, 30 to 34 hold 180, and byte 35 starts at 0 again.
        for (int i = 0; i < img->stride * h; ++i)
            rows[i] = static_cast<uint8_t>((i / 5) % 7 * 30);
        it->line = static_cast<int16_t>(ln);
        return it;
    }
    static zitem* shared_picture(int ln, const zitem* other)
    {
        zitem* it = nullptr;
        item_new(&it, TIMAGE);
        zimageitem* im = item_as_image(it);
        *im = *item_as_image(other);
        // The structure copy above brought along the other item's link and text. They are cleared
        // so that the two items do not share them; the picture itself stays shared, which is the
        // point of this item. `other` must be an image item.
        im->link = nullptr;
        im->text = nullptr;
        // Set after the copy, which would otherwise overwrite it with the other item's line
        // number.
        im->line = static_cast<int16_t>(ln);
        return it;
    }
    // The short form, kind 1: a count and one width for all bridges, with no positions given.
    static void bridges(zitem* l, int count, float width)
    {
        zbridgework w{};
        w.kind = 1;
        w.count = static_cast<int16_t>(count);
        w.width = width;
        item_bridge_pattern_set(&w, l);
    }
    // The long form, kind 3, with a position and a width for each bridge. widths must not be empty
    // and needs at least as many entries as pos, and both must fit the arrays of the work record.
    // The first width also serves as the common one, and per_width says that the single ones
    // count.
    static void bridges_explicit(zitem* l, std::vector<float> pos, std::vector<float> widths)
    {
        zbridgework w{};
        w.kind = 3;
        w.count = static_cast<int16_t>(pos.size());
        w.width = widths[0];
        for (size_t i = 0; i < pos.size(); ++i) {
            w.pos[i] = pos[i];
            w.widths[i] = widths[i];
        }
        w.per_width = 1;
        bridge_pattern_intern(&w, l);
    }

    // A stored command line of a new step (first) or of the newest one.
    static void log_line(zdoc_tag* d, const char* line, int command, bool new_step)
    {
        zundojournal& j = d->journal;
        // Steps are linked newest first. Without any step in the journal one is made even when
        // new_step is false, since the line needs a place to go.
        if (new_step || j.undo == nullptr) {
            zundostep* s = undostep_new();
            s->next = j.undo;
            j.undo = s;
        }
        zundoline* e = undoline_new();
        textblk_new(line, static_cast<int>(std::strlen(line)), &e->text);
        e->command = command;
        // Lines inside a step are also put in front. Calls with A (new step), B (same step) and C
        // (new step) leave a first step with C and a second one with B, then A.
        e->next = j.undo->entries;
        j.undo->entries = e;
    }

    // A design with an item of every kind, sections and variables.
    static void build_design(zdoc_tag* d)
    {
        // Needs a document that already has a root, such as one from new_doc. The tree is root,
        // then S, then U and D beside each other in S; nearly all items go into U.
        zitemtree* root = d->root;
        zitemtree* s = add_section(d, root, "S", 100, 0, 12, 0.5f);
        zitemtree* u = add_section(d, s, "U", 200, 1200);
        zitem* l1 = line(100, 1, 0, 0, 100, 0);
        bridges(l1, 3, 2.0f);
        insert(d, u, l1);
        insert(d, u, line(200, 1, 100, 0, 100, 50));
        insert(d, u, arc(300, 2, 50, 50, 50, 0.0f, 1.5f));
        insert(d, u, line(310, 300, 0, 0, 5, 5, 4));
        // The explicit bridges have three different widths, so a writer that kept just the common
        // width would be found out.
        zitem* l2 = line(500, 1, 10, 10, 90, 10);
        bridges_explicit(l2, {10.0f, 40.0f, 70.0f}, {1.0f, 2.0f, 3.0f});
        insert(d, u, l2);
        insert(d, u, text(600, "Hello", 1, 2, "A+B", "the description"));
        // 303 characters, with an ending that differs from the rest, so that a lost or cut tail
        // shows in the comparison.
        insert(d, u, text(700, std::string(300, 'x') + "end", 3, 4));
        insert(d, u, arrow(800, 0.0f));
        insert(d, u, arrow(900, 0.5f));
        for (int k = TDISTANCE; k <= TDIAMETER; ++k)
            insert(d, u, dimension(1000 + 10 * k, k, "{V} mm"));
        insert(d, u, conline(1200, 0));
        insert(d, u, conline(1300, 1));
        insert(d, u, conline(1400, 2));
        insert(d, u, mask(1500));
        insert(d, u, bezier(1600));
        zitem* pic = picture(1700, 40, 20);
        // Made from pic while that item is still outside the tree, so both items then enter the
        // section with one picture between them.
        zitem* pic2 = shared_picture(1800, pic);
        insert(d, u, pic);
        insert(d, u, pic2);
        insert(d, u, filewin(1900));
        zitemtree* dd = add_section(d, s, "D", 300);
        insert(d, dd, line(150, 1, -5, -5, -10, -10));
        var_set_real(d, "SIDE", 1.0f);
        var_set_string(d, "NAME$", "A design");
        var_set_string(d, "LONG$", std::string(300, 'v').c_str());
        // Each record is defined before its members. Together the variables cover reals, short and
        // long strings, a record inside a record and a record with no members.
        var_define(d, "REC.");
        var_set_real(d, "REC.X", 2.5f);
        var_set_string(d, "REC.T$", std::string(600, 't').c_str());
        var_define(d, "REC.SUB.");
        var_set_real(d, "REC.SUB.Y", -4.0f);
        var_define(d, "EMPTY.");
        // Drops any code the building steps left, so that a test sees the codes of its own calls.
        msgcode_clear();
    }

    // ---- Comparing documents

    // A flat description of a tree: one line per entry, with every stored field.
    static void describe_node(const zitemtree* n, std::vector<std::string>* out, int depth);
    // Starts below the root, so the root's own header is not part of the comparison. A null root
    // gives an empty list, just like a root without entries.
    static std::vector<std::string> describe(const zitemtree* root)
    {
        std::vector<std::string> out;
        if (root != nullptr) {
            if (root->left)
                describe_node(root->left, &out, 1);
            if (root->right)
                describe_node(root->right, &out, 1);
        }
        return out;
    }
    static void describe_vars(zdoc_tag* d, zvarindex* index, const std::string& prefix, std::vector<std::string>* out)
    {
        // An index level is a chain of blocks, each with its own count. The output follows this
        // stored order, so two documents match when their variables also stand in the same order.
        for (zvarindex* b = index; b != nullptr; b = b->next)
            for (int i = 0; i < b->count; ++i) {
                char name[64] = {0};
                int end = 0;
                // The sign of the key is dropped before formatting, so keys that differ only in
                // sign give the same name. The end position is then clamped to 0..63 to keep the
                // terminator inside the buffer.
                varname_part_format(-std::abs(b->keys[i]), 1, &end, name);
                name[end < 0 ? 0 : end > 63 ? 63 : end] = '\0';
                std::string full = prefix + name;
                zvarcell c = var_slot_get(d, b->slots[i]);
                switch (varname_part_kind(b->keys[i])) {
                case VARKIND_STRING: {
                    // The buffer is static and shared by the recursive calls, which works because
                    // the text is copied into a string at once. textblk_get_len is told no size,
                    // so a text must fit into 4096 characters.
                    static char t[4096 + 1];
                    int32_t n = 0;
                    textblk_get_len(c.text, t, &n);
                    out->push_back(full + "=" + std::string(t, static_cast<size_t>(n)));
                    break;
                }
                case VARKIND_RECORD:
                    // The record gets a line of its own before its members, so an empty record
                    // shows up too. Its full name becomes the prefix of the level below, with no
                    // separator added.
                    out->push_back(full);
                    describe_vars(d, c.index, full, out);
                    break;
                default: {
                    char v[32];
                    // Nine significant digits are enough to tell any two floats apart, so this
                    // comparison is exact, unlike the three decimals used for most item fields.
                    std::snprintf(v, sizeof v, "=%.9g", c.real);
                    out->push_back(full + v);
                }
                }
            }
    }
    static std::vector<std::string> vars_of(zdoc_tag* d)
    {
        std::vector<std::string> out;
        describe_vars(d, d->vars.root, "", &out);
        return out;
    }

    // The current document of the test, made in SetUp; docs_ owns it.
    zdoc_tag* doc_ = nullptr;
    // The scratch folder without a closing slash; path() adds the slash.
    std::string dir_;

private:
    // The documents that TearDown will free.
    std::vector<zdoc_tag*> docs_;
    std::string old_cwd_;
    bool had_temp_ = false;
    std::string old_temp_;
    std::string console_path_;
    iostat* console_ = nullptr;
    // The interpreter state found at the start of SetUp. It is put back unless the test runs on
    // the whole kernel.
    zstate_rec* saved_state_ = nullptr;
    // This and the flag below are the console's condition before the capture, kept for
    // console_capture_stop.
    iohandle saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
};

// Each node takes one of three ways: a plain inner node is passed through, a node with a header
// gives a section line followed by its children one level deeper, and a leaf gives one line for
// its item. Left goes before right, so the lines come out in tree order.
inline void WsIoTest::describe_node(const zitemtree* n, std::vector<std::string>* out, int depth)
{
    // Reused for each piece of a line, so a piece must be appended to s before the next one is
    // formatted. snprintf cuts a piece that is longer than the buffer.
    char b[512];
    auto pts = [&](const char* tag, zcoord_tag p) {
        char t[64];
        std::snprintf(t, sizeof t, " %s(%.3f,%.3f)", tag, p.x, p.y);
        return std::string(t);
    };
    // The static buffer is copied into a new string on return, so several calls within one
    // expression do not disturb each other. A chain must fit into 4096 characters.
    auto chain = [](const ztextstrblk_tag* c) {
        static char t[4097];
        int32_t k = 0;
        textblk_get_len(c, t, &k);
        return std::string(t, static_cast<size_t>(k));
    };
    // These nodes merely hold the tree together and are passed at the same depth. Two trees with
    // the same entries but a different inner shape therefore give equal descriptions.
    if (n->kind != TREE_LEAF && n->header == nullptr) {
        if (n->left)
            describe_node(n->left, out, depth);
        if (n->right)
            describe_node(n->right, out, depth);
        return;
    }
    std::string d(static_cast<size_t>(depth), '>');
    if (n->header != nullptr) {
        const zsection_header* h = n->header;
        // The name field is padded and has no terminator, so the precision of 10 stops the read at
        // its end.
        std::snprintf(b, sizeof b, "%s %d section '%.10s' class %d stroke %d width %.3f", d.c_str(), n->first, h->name,
                      h->sclass, h->stroke, h->stroke_width);
        std::string s = b;
        if (h->placement != nullptr) {
            const ztransform_tag& t = h->placement->xform;
            std::snprintf(b, sizeof b, " places %s at %.3f %.3f %.3f %.3f %.3f %.3f",
                          h->placement->doc ? h->placement->doc->name : "-", t.tx, t.ty, t.a, t.b, t.c, t.d);
            s += b;
        }
        out->push_back(s);
        // A placed section ends with its own line. What lies below it is not described, so a
        // comparison covers the name of the placed document and its transformation but not its
        // contents.
        if (n->kind != TREE_PLACED) {
            if (n->left)
                describe_node(n->left, out, depth + 1);
            if (n->right)
                describe_node(n->right, out, depth + 1);
        }
        return;
    }
    const zitem* it = n->item;
    std::snprintf(b, sizeof b, "%s %d kind %d type %d p %d sub %d", d.c_str(), it->line, it->kind, it->type,
                  it->pointage, it->subtype);
    std::string s = b;
    switch (it->kind) {
    case TLINE: {
        const zlineitem* l = item_as_line(it);
        std::snprintf(b, sizeof b, " r %.3f sw %.4f len %.3f", l->seg.radius, l->seg.sweep, l->seg.length);
        s += b + pts("s", l->seg.start) + pts("e", l->seg.end);
        // A straight line has radius -1 and no meaningful centre, so a difference there must not
        // fail a comparison.
        if (l->seg.radius >= 0)
            s += pts("c", l->seg.centre);
        // The pattern is unpacked into a work record so that its contents are compared and not the
        // address where it is stored. Positions are listed for kind 3, the form that gives them
        // one by one.
        if (l->bridges != nullptr) {
            zbridgework w{};
            bridge_pattern_of_item(it, &w);
            std::snprintf(b, sizeof b, " bridges k%d n%d w%.3f pw%d", w.kind, w.count, w.width, w.per_width);
            s += b;
            for (int i = 0; i < w.count && w.kind == 3; ++i) {
                std::snprintf(b, sizeof b, " %.3f/%.3f", w.pos[i], w.widths[i]);
                s += b;
            }
        }
        break;
    }
    case TPLOTTEXT: {
        const zplottext* t = item_as_text(it);
        std::snprintf(b, sizeof b, " size %.3f ang %.3f sl %.3f ref %.3f exp %.3f rep %d", t->size, t->angle, t->slant,
                      t->font_ref, t->expansion, t->spare);
        s += b + pts("at", t->pos) + " '" + chain(t->text) + "' '" + chain(t->text2) + "' '" + chain(t->text3) + "'";
        break;
    }
    case TARROW: {
        const zarrowitem* a = item_as_arrow(it);
        std::snprintf(b, sizeof b, " head %.3f s2 %.3f sw %.3f f %d", a->head_size, a->size2, a->sweep, a->flags);
        s += b + pts("s", a->start) + pts("e", a->end);
        break;
    }
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: {
        // The four dimension kinds share one structure. The measured width and height of the text
        // are not written, so a difference in them goes unnoticed here.
        const zdimitem* m = item_as_dim(it);
        std::snprintf(b, sizeof b, " v %.3f f %x %x u %d pt %d sz %.3f a %.3f sl %.3f l %.3f %.3f %.3f r %d sx %d ht %d hs %d '%.*s'",
                      m->value, m->numfmt, m->numfmt2, m->unit_type, m->postype, m->place.size, m->place.angle,
                      m->place.slant, m->length1, m->length2, m->length3, m->rounding, m->suffix_mode, m->head_type,
                      m->head_size, m->text_len, m->text);
        s += b + pts("t", m->place.pos) + pts("1", m->p1) + pts("2", m->p2) + pts("3", m->p3) + pts("4", m->p4);
        break;
    }
    case TCONLINE: {
        const zconline* k = item_as_conline(it);
        s += " mode " + std::to_string(k->mode) + pts("p", k->point) + pts("v", k->vector);
        break;
    }
    case TMASK: {
        const zmaskitem* m = item_as_mask(it);
        std::snprintf(b, sizeof b, " %.3f %.3f", m->length1, m->length2);
        s += b + pts("o", m->origin) + pts("d", m->direction);
        break;
    }
    case TBEZIER: {
        const zbezier* z = item_as_bezier(it);
        s += pts("s", z->start) + pts("1", z->control1) + pts("2", z->control2) + pts("e", z->end);
        break;
    }
    case TIMAGE: {
        const zimageitem* im = item_as_image(it);
        // Either pointer may be null; the line then simply lacks its raster part, which still
        // differs from the line of an item that has one.
        const zimage* img = im->picture ? im->picture->raster : nullptr;
        std::snprintf(b, sizeof b, " px %.0f %.0f dpi %.0f pl %.3f %.3f %.3f %.3f %.3f %.3f", im->pixels.x, im->pixels.y,
                      im->dpi.x, im->placement.tx, im->placement.ty, im->placement.a, im->placement.b, im->placement.c,
                      im->placement.d);
        s += b;
        for (const zcoord_tag& c : im->corners)
            s += pts("c", c);
        if (img != nullptr) {
            // The checksum depends on the order of the bytes: 1, 2 gives 33 and 2, 1 gives 63.
            // Overflow wraps, which is well defined for an unsigned type.
            unsigned long sum = 0;
            for (int i = 0; i < img->stride * img->height; ++i)
                sum = sum * 31 + img->rows[i];
            std::snprintf(b, sizeof b, " raster %dx%d b%d sum %lu", img->width, img->height, img->bits, sum);
            s += b;
        }
        break;
    }
    case TFILEWIN: {
        const zfilewinitem* f = item_as_filewin(it);
        // The string made by chain() lives until the end of this statement, long enough for its
        // c_str() to be printed.
        std::snprintf(b, sizeof b, " fn %d pos %d or %d sc %.3f v %.3f %.3f side %d layers %u w %.1f %.1f %.1f %.1f '%s'",
                      f->file_number, f->position, f->orientation, f->scale, f->value1, f->value2, f->side, f->layers,
                      f->window.x0, f->window.y0, f->window.x1, f->window.y1, chain(f->name).c_str());
        s += b;
        break;
    }
    // An item of another kind is described by the common fields alone.
    default: break;
    }
    out->push_back(s);
}
