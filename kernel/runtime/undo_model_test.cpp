// Model check of UNDO and REDO: random runs of line edits (adds, deletes,
// changes, range deletes, moves, new sub-sections, variable sets) in nested
// sections, recorded through the change hooks into steps that are ended,
// continued or undone and redone at random. After every UNDO the document
// must equal its picture before the step, after every REDO its picture after
// it, and the item trees must stay well formed.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/draw/section_delete_lines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_apply.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/undo_test_fixture.h"
#include "kernel/core/zstate.h"

namespace {

// Same value as UNDO_CMD_OLDVAR in undo_journal.h, one of the codes the journal treats apart. The
// variable edit puts it in zstate->command while the old value is saved.
constexpr int32_t CMD_OLDVAR = 241;

// Holds the edits, the pictures and the tree check that the test loop combines. An edit picks a
// section, changes the tree or V and tells the change hooks, in a fixed order: old ranges are
// noted while the old lines still stand, new ranges once the new lines are in the tree. Node
// pointers are not kept from one edit to the next; sections_of walks the tree again each time.
class UndoModel : public UndoDocTest {
protected:
    void SetUp() override
    {
        UndoDocTest::SetUp();
        // V exists before any step opens, so picture() has a value to read and the first variable
        // edit has an old value to save.
        ASSERT_EQ(var_set_real(doc_, "V", 0.0f), 1);
        msgcode_clear();
    }

    zitemref ref_of(zitemtree* section)
    {
        zitemref r{};
        itemref_init(doc_, section, &r);
        return r;
    }

    // The caller passes a fresh next_x_ as x. That number is what the picture shows for a line, so
    // two lines with the same line number but different origins can be told apart.
    zitem* line_item(int line, float x)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x, 0};
        s.end = {x + 1.0f, 1};
        s.radius = -1.0f;
        s.length = 1.0f;
        return it;
    }

    // The picture of a section: each entry with its line and geometry, and
    // sub-sections with their names and contents.
    static void dump(const zitemtree* section, std::ostringstream& out)
    {
        std::vector<zitemtree*> entries;
        // The upper bound of 30000 lies far above the numbers used here: random lines end at 2000,
        // and moves append in steps of 10.
        section_entries_collect(section, 0, 30000, &entries);
        for (zitemtree* e : entries) {
            out << e->first;
            if (e->item) {
                const zgeomline_tag& g = item_as_line(e->item)->seg;
                // Only start.x goes into the picture, so an edit that altered another field of the
                // segment would not show in the comparison. The starting document gives "100@1
                // 200@2 300@3 V=0"; a sub-section at 120 gives "120[A1 100@4 200@5 ] ".
                out << "@" << g.start.x;
            } else {
                out << "[" << std::string(e->header->name, 2) << " ";
                dump(e, out);
                out << "]";
            }
            out << " ";
        }
    }
    std::string picture()
    {
        std::ostringstream out;
        dump(doc_->root, out);
        float v = 0;
        var_get_real(doc_, "V", &v);
        msgcode_clear();
        out << "V=" << v;
        return out.str();
    }

    // The tree below a section is well formed: ranges, parents, header
    // parents, and strictly rising lines (the model makes no twins).
    static void tree_check(const zitemtree* node, const zitemtree* section, int* last,
                           std::string* fault)
    {
        if (!fault->empty())
            return;
        // Left comes before right because last carries the highest line seen so far from one
        // subtree to the next. A section node may lack either child, as an empty section does;
        // inner nodes are held to two children further down.
        for (const zitemtree* c : {node->left, node->right}) {
            if (!c)
                continue;
            if (c->parent != node) {
                *fault = "child without its parent link";
                return;
            }
            if (c->header) {
                if (c->header->parent != section)
                    *fault = "section entry whose header names another parent";
                if (c->first <= *last)
                    *fault = "line " + std::to_string(c->first) + " after " + std::to_string(*last);
                *last = c->first;
                // Line numbers start again in a sub-section, so it gets its own counter and
                // becomes the section its entries must name. The 0 also means that a first line of
                // 0 or less is reported.
                int inner = 0;
                tree_check(c, c, &inner, fault);
            } else if (c->kind == TREE_LEAF) {
                if (c->first <= *last)
                    *fault = "line " + std::to_string(c->first) + " after " + std::to_string(*last);
                *last = c->first;
            } else {
                if (!c->left || !c->right) {
                    *fault = "inner node without two children";
                    return;
                }
                // An inner node must span exactly from its left child's first line to its right
                // child's last. Children holding 100..200 and 300..300 require 100..300 in the
                // parent.
                if (c->first != c->left->first || c->last != c->right->last)
                    *fault = "inner node range out of date";
                // An inner node belongs to the same section as its parent node, so section and
                // last are passed on unchanged.
                tree_check(c, section, last, fault);
            }
        }
    }
    std::string tree_fault()
    {
        std::string fault;
        int last = 0;
        tree_check(doc_->root, doc_->root, &last, &fault);
        return fault;
    }

    // Every section of the document, found afresh (nodes move when trees split).
    void sections_of(zitemtree* section, std::vector<zitemtree*>* out)
    {
        out->push_back(section);
        std::vector<zitemtree*> entries;
        section_entries_collect(section, 0, 30000, &entries);
        for (zitemtree* e : entries)
            if (e->header)
                sections_of(e, out);
    }

    // A line number not used in the section, or 0.
    int free_line(zitemtree* s)
    {
        // Candidates are the multiples of 10 from 10 to 2000. After 50 taken ones the search gives
        // up, so 0 means that no free line was hit, not that none exists.
        for (int tries = 0; tries < 50; tries++) {
            int line = 10 * static_cast<int>(rng_() % 200 + 1);
            if (!section_find_line(s, line))
                return line;
        }
        return 0;
    }
    int some_line(zitemtree* s)
    {
        std::vector<zitemtree*> entries;
        section_entries_collect(s, 0, 30000, &entries);
        if (entries.empty())
            return 0;
        // The entry may be a sub-section as well as a line: the single delete then removes it with
        // its contents, while the change in place has to test for an item first.
        return entries[rng_() % entries.size()]->first;
    }
    // True when the section lies inside (or is) an entry of `holder` with a line in lo..hi.
    static bool inside(const zitemtree* section, const zitemtree* holder, int lo, int hi)
    {
        for (const zitemtree* s = section; s && s->header; s = s->header->parent)
            if (s->header->parent == holder && s->first >= lo && s->first <= hi)
                return true;
        return false;
    }

    // Copies of the entries of lo..hi (sub-sections with their contents) as
    // an item stream, as the move commands collect them.
    static zitem* collect(zitemtree* s, int lo, int hi)
    {
        // The range record serves only to receive the copies. The item list passes to the caller,
        // who must hand it to put_stream or free it.
        zundorange tmp{};
        int first = line_find_from(s, lo);
        if (first > hi)
            return nullptr;
        int last = line_find_before(s, hi);
        saved_items_copy_range(&tmp, s, first, last, true);
        return tmp.items;
    }
    // Inserts the stream at lines from..; each top-level line noted as new.
    void put_stream(zitemtree* dest, zitem* stream, int from, int step)
    {
        // The stream is flat: a TSECTION item opens a level and a TNULL item closes it. The stack
        // keeps the sections to return to, so each TNULL needs an earlier TSECTION.
        std::vector<zitemtree*> open;
        zitemtree* cur = dest;
        int line = from;
        while (stream) {
            zitem* it = stream;
            stream = it->link;
            it->link = nullptr;
            if (it->kind == TNULL) {
                cur = open.back();
                open.pop_back();
                item_free(&it);
                continue;
            }
            // Taken before cur changes, so a section item directly in dest counts as top level
            // itself. Only top-level entries are renumbered. From 310 in steps of 10, a line, a
            // section and a line become 310, 320 and 330, while the section's own lines stay 100
            // and 200.
            bool top = cur == dest;
            if (top) {
                it->line = static_cast<int16_t>(line);
                line += step;
            }
            // The number is read now because the insert calls below take the item through its
            // pointer, and the range note still needs it.
            int at = it->line;
            if (it->kind == TSECTION) {
                saved_item_release(it);
                zitemtree* node = itemtree_node_for_item_cur(&it);
                itemtree_insert(node, cur);
                open.push_back(cur);
                cur = node;
            } else {
                itemtree_add_item_cur(&it, cur);
            }
            // One note for a section's own line stands for its whole contents; the lines inside it
            // are not noted separately.
            if (top) {
                zitemref r = ref_of(dest);
                change_note_new_range_ref(&r, at, at);
            }
        }
    }

    // One random edit inside the open step; returns a word for the trace.
    std::string edit()
    {
        // Collected anew for every edit, since earlier edits may have moved nodes. The root is in
        // the list, so it is never empty and the modulo is valid.
        std::vector<zitemtree*> all;
        sections_of(doc_->root, &all);
        zitemtree* s = all[rng_() % all.size()];
        zitemref r = ref_of(s);
        char text[96];
        std::string where = s->header && s != doc_->root ? std::string(s->header->name, 2) + ":" : ":";
        return where + edit_in(s, r, all, text);
    }
    // The text buffer must hold at least 96 characters, the size given to each snprintf. Words
    // such as "none" or "full" mean that the edit changed nothing; the step around it is still
    // ended and counted.
    std::string edit_in(zitemtree* s, zitemref& r, std::vector<zitemtree*>& all, char* text)
    {
        switch (rng_() % 8) {
        case 0:
        case 1: {  // add a line
            int line = free_line(s);
            if (!line)
                return "full";
            zitem* it = line_item(line, static_cast<float>(next_x_++));
            itemtree_add_item_cur(&it, s);
            change_note_new_range_ref(&r, line, line);
            std::snprintf(text, 96, "add %d", line);
            return text;
        }
        case 2: {  // delete one line
            int line = some_line(s);
            if (!line)
                return "none";
            // Noted before the delete, while the line can still be copied for UNDO.
            change_note_old_range_ref(&r, line, line);
            section_delete_line(s, line);
            std::snprintf(text, 96, "delete %d", line);
            return text;
        }
        case 3: {  // change a line in place
            int line = some_line(s);
            zitemtree* e = line ? section_find_line(s, line) : nullptr;
            if (!e || !e->item)
                return "none";
            change_note_old_range_ref(&r, line, line);
            item_as_line(e->item)->seg.start.x = static_cast<float>(next_x_++);
            std::snprintf(text, 96, "change %d", line);
            return text;
        }
        case 4: {  // range delete, the ends anywhere
            // With b = a + 0..590 the range may be one line, cover many or hit nothing; neither
            // end need exist. No range is noted here beside the call, unlike the single delete.
            int a = 10 * static_cast<int>(rng_() % 200 + 1), b = a + 10 * static_cast<int>(rng_() % 60);
            section_delete_lines(&r, a, b);
            std::snprintf(text, 96, "range delete %d..%d", a, b);
            return text;
        }
        case 5: {  // move a range to the end of a section outside it
            int a = 10 * static_cast<int>(rng_() % 200 + 1), b = a + 10 * static_cast<int>(rng_() % 40);
            zitemtree* dest = all[rng_() % all.size()];
            if (inside(dest, s, a, b))
                return "none";
            // Copies are taken before the delete removes the originals.
            zitem* stream = collect(s, a, b);
            if (!stream)
                return "none";
            section_delete_lines(&r, a, b);
            // Resolve the destination again: the delete may have moved its node.
            std::vector<zitemtree*> now;
            sections_of(doc_->root, &now);
            zitemtree* to = nullptr;
            for (zitemtree* n : now)
                if (n->header == dest->header)
                    to = n;
            if (!to) {
                // The delete has already happened and stays part of the step; only the copies,
                // still owned here, have to be freed.
                saved_items_free(&stream);
                return "lost";
            }
            // Worked out after the delete, so in a move within one section the new lines follow
            // those that remain. With 100, 200 and 300, moving 100..200 leaves 300, and the copies
            // become 310 and 320.
            int from = line_last(to) + 10;
            put_stream(to, stream, from, 10);
            std::snprintf(text, 96, "move %d..%d to %d", a, b, from);
            return text;
        }
        case 6: {  // a new sub-section with two lines
            // The count includes the root, so a section is added only while there are at most
            // eight in all, which bounds the nesting too.
            if (all.size() > 8)
                return "enough";
            int line = free_line(s);
            if (!line)
                return "full";
            // Names have exactly two characters, A1 to Z1, as dump() and edit() read two
            // characters from the header.
            char name[3] = {static_cast<char>('A' + sections_made_ % 26), '1', '\0'};
            sections_made_++;
            zitemtree* sub = itemtree_node_new();
            section_name_insert(sub, name, line, s);
            for (int l : {100, 200}) {
                zitem* it = line_item(l, static_cast<float>(next_x_++));
                itemtree_add_item_cur(&it, sub);
            }
            // Noted after the two inner lines are in, and only for the line in the parent: the new
            // range covers the sub-section as a whole.
            change_note_new_range_ref(&r, line, line);
            std::snprintf(text, 96, "section %d", line);
            return text;
        }
        default: {  // set the variable, its old value kept as OLDVAR keeps it
            // The OLDVAR code is in force only during the save, which must come before V is set.
            // The former code is put back so that later edits of the step do not run under it.
            int32_t command = zstate->command;
            zstate->command = CMD_OLDVAR;
            undo_save_variable_text(doc_, "V");
            zstate->command = command;
            var_set_real(doc_, "V", static_cast<float>(next_x_++));
            msgcode_clear();
            return "set V";
        }
        }
    }

    std::mt19937 rng_;
    int next_x_ = 1;
    int sections_made_ = 0;
};

// The pictures on both sides of one step. The same pair travels between the undo and redo lists:
// UNDO is checked against before, REDO against after.
struct Step {
    std::string before, after;
};

TEST_F(UndoModel, UndoAndRedoGiveBackThePicturesOfRandomEdits)
{
    for (uint32_t seed = 1; seed <= 40 && !HasFailure(); seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A fresh document each run.
        TearDown();
        // The framework has already set up one document, so the body tears that down and sets up
        // another for each seed; the last one is left to the framework's own TearDown.
        SetUp();
        rng_.seed(seed);
        next_x_ = 1;
        // These lines go in without a step or a range note, so no UNDO may take them away.
        for (int l : {100, 200, 300}) {
            zitem* it = line_item(l, static_cast<float>(next_x_++));
            itemtree_add_item_cur(&it, doc_->root);
        }
        // These two lists model the history the document should have: the newest step is at the
        // back of each.
        std::vector<Step> undo, redo;
        std::vector<std::string> trace;
        for (int round = 0; round < 60 && !HasFailure(); round++) {
            // Six rounds in ten edit, two undo and two redo, so both lists are often empty and
            // those cases get tested as well.
            int what = static_cast<int>(rng_() % 10);
            if (what < 6) {
                Step st{picture(), ""};
                cmd_beginundo(doc_);
                // A new step ends the chance to redo, so the model forgets its redo list and a
                // following REDO must change nothing.
                redo.clear();
                undo_step_marker(doc_);
                int edits = 1 + static_cast<int>(rng_() % 3);
                std::string line = "step:";
                for (int k = 0; k < edits; k++) {
                    // About half of the later edits open a new entry and the others share the
                    // previous one, so ranges are recorded both apart and together within a step.
                    if (k > 0 && rng_() % 2)
                        undo_step_marker(doc_);   // a new entry
                    line += " " + edit();
                    std::string fault = tree_fault();
                    ASSERT_EQ(fault, "") << line;
                }
                // A continued step joins the one before it. If that ran from P0 to P1 and this one
                // ends at P2, the model keeps one pair, P0 and P2, and a single UNDO must go back
                // to P0. With no earlier step nothing is added, and the next UNDO must leave the
                // picture as it is.
                bool cont = rng_() % 4 == 0;
                undo_step_end(doc_, cont);
                doc_->journal.recording = 0;
                st.after = picture();
                if (!cont)
                    undo.push_back(st);
                else if (!undo.empty())
                    undo.back().after = st.after;
                trace.push_back(line + (cont ? " (continued)" : ""));
            } else if (what < 8) {
                std::string now = picture();
                cmd_undo(doc_, 1);
                msgcode_clear();
                trace.push_back("UNDO");
                // With no step left UNDO must be without effect, and the model lists stay as they
                // are.
                if (undo.empty()) {
                    EXPECT_EQ(picture(), now);
                    continue;
                }
                Step st = undo.back();
                undo.pop_back();
                std::string got = picture();
                // The trace is put together only when the comparison fails, as the message operand
                // is not evaluated otherwise.
                EXPECT_EQ(got, st.before) << [&] {
                    std::string t;
                    for (auto& l : trace)
                        t += l + "\n";
                    return t;
                }();
                redo.push_back(st);
            } else {
                std::string now = picture();
                cmd_redo(doc_);
                msgcode_clear();
                trace.push_back("REDO");
                if (redo.empty()) {
                    EXPECT_EQ(picture(), now);
                    continue;
                }
                Step st = redo.back();
                redo.pop_back();
                EXPECT_EQ(picture(), st.after) << [&] {
                    std::string t;
                    for (auto& l : trace)
                        t += l + "\n";
                    return t;
                }();
                undo.push_back(st);
            }
            // Equal pictures do not prove sound links or ranges, so the tree is checked separately
            // after each edit step and each UNDO or REDO that had a step to act on.
            std::string fault = tree_fault();
            ASSERT_EQ(fault, "") << trace.back();
        }
    }
}

}  // namespace
