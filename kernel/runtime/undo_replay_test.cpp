// Tests of change recording and of the replay of a redone step: ranges of old
// and new lines with their merging and saved copies, item references noted as
// changed, marker entries applied and applied again, saved values swapped,
// and command lines handed to the command fetch.

#include "kernel/runtime/undo_apply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/draw/refset.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/undo_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {

constexpr int CMD_BEGINUNDO = 20;

class UndoReplayTest : public UndoDocTest {
protected:
    zitemtree* add_line(zitemtree* section, int line, zdoc_tag* doc = nullptr)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {0, 0};
        s.end = {static_cast<float>(line), 1};
        s.radius = -1.0f;
        s.length = static_cast<float>(line);
        return itemtree_insert_item(doc ? doc : doc_, &it, section);
    }
    zitemtree* add_section(zitemtree* parent, const char* name, int line)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        return n;
    }
    zitemref ref_of(zitemtree* section)
    {
        zitemref r{};
        itemref_init(doc_, section, &r);
        return r;
    }
    // A step opened with a marker entry, recording on.
    zundoline* marker_step()
    {
        undo_step_open(doc_);
        EXPECT_EQ(undo_step_marker(doc_), 1);
        return doc_->journal.undo->entries;
    }
    static std::string path_of(const zundorange* r)
    {
        char buf[256];
        int16_t len = 0;
        textblk_get(r->path, buf, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
    static std::vector<int> lines_of(const zitem* stream)
    {
        std::vector<int> v;
        for (const zitem* it = stream; it; it = it->link)
            v.push_back(it->kind == TNULL ? -1 : it->line);
        return v;
    }
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
};

TEST_F(UndoReplayTest, OldLinesKeepCopiesFromTheFirstEntryAtOrAfterEachEnd)
{
    for (int l : {100, 300})
        add_line(doc_->root, l);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    change_note_old_range_ref(&r, 100, 200);
    ASSERT_NE(e->old_ranges, nullptr);
    // No line before 100 in a newly met section: the range runs from 0.
    EXPECT_EQ(e->old_ranges->first, 0);
    EXPECT_EQ(e->old_ranges->last, 200);
    EXPECT_EQ(lines_of(e->old_ranges->items), (std::vector<int>{100, 300}));
    EXPECT_EQ(path_of(e->old_ranges), ":");

    // A sub-section is saved with its contents and closed by a null item,
    // in a range of its own (newest first).
    zitemtree* sub = add_section(doc_->root, "S", 400);
    add_line(sub, 100);
    change_note_old_range_ref(&r, 400, 400);
    ASSERT_NE(e->old_ranges, nullptr);
    EXPECT_EQ(lines_of(e->old_ranges->items), (std::vector<int>{400, 100, -1}));
    EXPECT_EQ(e->old_ranges->first, 400);
    ASSERT_NE(e->old_ranges->next, nullptr);
}

// Undoing a reversal of lines 100..300: the saved copies go back in their
// old order and numbering, a line without an entry in between is skipped.
TEST_F(UndoReplayTest, ARangeRestoreUndoesAReversal)
{
    constexpr int CMD_REVERSE = 297;
    zitemtree* s = add_section(doc_->root, "S", 100);
    for (int l : {100, 200, 300})
        add_line(s, l);
    zundoline* e = marker_step();
    zitemref r = ref_of(s);
    change_note_old_range_ref(&r, 100, 300);
    ASSERT_NE(e->old_ranges, nullptr);
    // The reversal: the items of lines 100 and 300 change places.
    zitemtree* a = section_find_line(s, 100);
    zitemtree* b = section_find_line(s, 300);
    std::swap(a->item, b->item);
    a->item->line = 100;
    b->item->line = 300;
    ASSERT_EQ(item_as_line(section_find_line(s, 100)->item)->seg.end.x, 300.0f);
    undo_range_restore(doc_, CMD_REVERSE, e->old_ranges);
    EXPECT_EQ(code(), "      ");
    std::vector<std::pair<int, float>> got;
    for (int line = line_next(s, 0); line < LINE_NONE_AFTER; line = line_next(s, line)) {
        zitemtree* at = section_find_line(s, line);
        ASSERT_NE(at, nullptr);
        got.emplace_back(line, item_as_line(at->item)->seg.end.x);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, float>>{{100, 100.0f}, {200, 200.0f}, {300, 300.0f}}));
}

TEST_F(UndoReplayTest, NewLinesInOrderMergeIntoOneRange)
{
    for (int l : {100, 400, 500})
        add_line(doc_->root, l);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    change_note_new_range_ref(&r, 400, 400);
    change_note_new_range_ref(&r, 500, 500);
    ASSERT_NE(e->new_ranges, nullptr);
    EXPECT_EQ(e->new_ranges->first, 400);
    EXPECT_EQ(e->new_ranges->last, 500);
    EXPECT_EQ(e->new_ranges->next, nullptr);
    EXPECT_EQ(e->new_ranges->items, nullptr);
}

TEST_F(UndoReplayTest, ALastLineEndsTheMergeAndNothingIsRecordedWhileOff)
{
    add_line(doc_->root, 400);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    change_note_new_range_ref(&r, 400, 400);
    EXPECT_EQ(doc_->journal.next_line, LINE_NONE_AFTER);
    add_line(doc_->root, 500);
    change_note_new_range_ref(&r, 500, 500);
    ASSERT_NE(e->new_ranges, nullptr);
    ASSERT_NE(e->new_ranges->next, nullptr);
    EXPECT_EQ(e->new_ranges->next->first, 500);

    doc_->journal.recording = 0;
    change_note_old_range_ref(&r, 400, 400);
    EXPECT_EQ(e->old_ranges, nullptr);
}

TEST_F(UndoReplayTest, ItemReferencesAreNotedAsOldRangesInListOrder)
{
    for (int l : {100, 200, 300, 700, 800})
        add_line(doc_->root, l);
    zitemtree* sub = add_section(doc_->root, "B", 900);
    add_line(sub, 100);
    zundoline* e = marker_step();

    zrefset* list = nullptr;
    itemref_node_new(&list);
    list->ref = ref_of(doc_->root);
    zlinerange* a = nullptr;
    itemref_range_new(&a);
    a->first = 100;
    a->last = 100;
    zlinerange* b = nullptr;
    itemref_range_new(&b);
    b->first = 700;
    b->last = 800;
    a->next = b;
    list->ranges = a;
    itemref_node_new(&list->next);
    list->next->ref = ref_of(sub);
    itemref_range_new(&list->next->ranges);
    list->next->ranges->first = 100;
    list->next->ranges->last = 100;

    itemrefs_note_changes(list);
    itemref_set_free(&list);
    // Old ranges are kept newest first.
    ASSERT_NE(e->old_ranges, nullptr);
    const zundorange* r = e->old_ranges;
    EXPECT_EQ(path_of(r), ":B");
    EXPECT_EQ(lines_of(r->items), (std::vector<int>{100}));
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->first, 700);
    EXPECT_EQ(lines_of(r->items), (std::vector<int>{700, 800}));
    r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->first, 0);
    EXPECT_EQ(lines_of(r->items), (std::vector<int>{100}));
    EXPECT_EQ(r->next, nullptr);
}

TEST_F(UndoReplayTest, AMarkerEntryUndoesAndRedoesItsLines)
{
    for (int l : {100, 200, 300})
        add_line(doc_->root, l);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    // Line 200 was changed (its old copy saved) and 300 added.
    change_note_old_range_ref(&r, 200, 200);
    section_find_line(doc_->root, 200)->item->type = 7;
    change_note_new_range_ref(&r, 300, 300);
    doc_->journal.recording = 0;

    apply_undo_step(doc_, e);
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(section_find_line(doc_->root, 300), nullptr);
    ASSERT_NE(section_find_line(doc_->root, 200), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 200)->item->type, 7);
    // Turned round: the line it replaced and the deleted line are saved (the
    // replaced one first), the restored line is new.
    ASSERT_NE(e->old_ranges, nullptr);
    EXPECT_EQ(lines_of(e->old_ranges->items), (std::vector<int>{200}));
    ASSERT_NE(e->old_ranges->next, nullptr);
    EXPECT_EQ(lines_of(e->old_ranges->next->items), (std::vector<int>{300}));
    ASSERT_NE(e->new_ranges, nullptr);
    EXPECT_EQ(e->new_ranges->first, 200);
    EXPECT_EQ(e->new_ranges->last, 200);

    // Applied again (REDO), the changed line comes back changed, not lost.
    apply_undo_step(doc_, e);
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_NE(section_find_line(doc_->root, 300), nullptr);
    ASSERT_NE(section_find_line(doc_->root, 200), nullptr);
    EXPECT_EQ(section_find_line(doc_->root, 200)->item->type, 7);

    // And a third time gives the first state again.
    apply_undo_step(doc_, e);
    EXPECT_EQ(section_find_line(doc_->root, 300), nullptr);
    ASSERT_NE(section_find_line(doc_->root, 200), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 200)->item->type, 7);
}

// The copy of an old range runs through the first line after its end; when
// the range goes on there, that line is not copied again, even after another
// document's journal has copied a range in between.
TEST_F(UndoReplayTest, AContinuedRangeCopiesNoLineTwiceAfterAnotherDocumentsRange)
{
    for (int l : {100, 300, 500})
        add_line(doc_->root, l);
    zdoc_tag* other = doc_new();
    struct Freed {
        zdoc_tag* doc;
        ~Freed() { doc_free(doc); }
    } freed{other};
    other->in_use = 1;
    other->unit = 1.0f;
    other->root = section_node_new("");
    for (int l : {100, 200, 300})
        add_line(other->root, l, other);
    zundoline* e = marker_step();
    undo_step_open(other);
    ASSERT_EQ(undo_step_marker(other), 1);
    zitemref r = ref_of(doc_->root);
    zitemref ro{};
    itemref_init(other, other->root, &ro);

    // 150..250 holds no line: its copy runs through line 300.
    change_note_old_range_ref(&r, 150, 250);
    change_note_old_range_ref(&ro, 200, 200);
    // The range goes on at 300, the line its journal expects next.
    ASSERT_EQ(doc_->journal.next_line, 300);
    change_note_old_range_ref(&r, 300, 300);
    ASSERT_NE(e->old_ranges, nullptr);
    EXPECT_EQ(e->old_ranges->next, nullptr);
    EXPECT_EQ(e->old_ranges->first, 150);
    EXPECT_EQ(e->old_ranges->last, 300);
    EXPECT_EQ(lines_of(e->old_ranges->items), (std::vector<int>{300}));
    ASSERT_NE(other->journal.undo->entries->old_ranges, nullptr);
    EXPECT_EQ(lines_of(other->journal.undo->entries->old_ranges->items), (std::vector<int>{200}));

    // UNDO after line 300 is deleted brings it back once.
    doc_->journal.recording = 0;
    ASSERT_TRUE(section_delete_line(doc_->root, 300));
    apply_undo_step(doc_, e);
    EXPECT_TRUE(msgcode_ok()) << code();
    int count = 0;
    line_count_in_range(doc_->root, 1, 30000, &count);
    EXPECT_EQ(count, 3);
}

TEST_F(UndoReplayTest, OldCopiesLeaveOutTheLinesTheEntryAdded)
{
    for (int l : {100, 200})
        add_line(doc_->root, l);
    zitemtree* sub = add_section(doc_->root, "S", 900);
    add_line(sub, 100);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    zitemref rs = ref_of(sub);
    // Line 300 and sub-section line 200 are added, then changed; a range
    // delete of 150..250 copies up to the next line, which is the added 300;
    // the sub-section is changed as a whole. The references stay good while
    // the root's tree grows around the sub-section.
    add_line(doc_->root, 300);
    change_note_new_range_ref(&r, 300, 300);
    add_line(sub, 200);
    change_note_new_range_ref(&rs, 200, 200);
    change_note_old_range_ref(&r, 300, 300);
    section_find_line(doc_->root, 300)->item->type = 7;
    change_note_old_range_ref(&r, 150, 250);
    ASSERT_TRUE(section_delete_line(doc_->root, 200));
    change_note_old_range_ref(&r, 900, 900);
    doc_->journal.recording = 0;
    std::vector<int> saved;
    for (const zundorange* o = e->old_ranges; o; o = o->next)
        for (int l : lines_of(o->items))
            saved.push_back(l);
    // Newest first: the sub-section without its added line 200, line 200.
    EXPECT_EQ(saved, (std::vector<int>{900, 100, -1, 200}));

    apply_undo_step(doc_, e);
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(section_find_line(doc_->root, 300), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 200), nullptr);
    zitemtree* back = section_find_line(doc_->root, 900);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(section_find_line(back, 200), nullptr);
    EXPECT_NE(section_find_line(back, 100), nullptr);
}

TEST_F(UndoReplayTest, ADeletedSubSectionComesBackWithItsContents)
{
    add_line(doc_->root, 100);
    zitemtree* sub = add_section(doc_->root, "S", 400);
    add_line(sub, 100);
    zitemtree* inner = add_section(sub, "T", 200);
    add_line(inner, 300);
    add_line(doc_->root, 500);
    zundoline* e = marker_step();
    zitemref r = ref_of(doc_->root);
    change_note_old_range_ref(&r, 400, 400);
    doc_->journal.recording = 0;
    ASSERT_TRUE(section_delete_line(doc_->root, 400));
    apply_undo_step(doc_, e);
    ASSERT_TRUE(msgcode_ok()) << code();
    zitemtree* back = section_find_line(doc_->root, 400);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->header, nullptr);
    EXPECT_EQ(std::string(back->header->name, 10), "S         ");
    EXPECT_NE(section_find_line(back, 100), nullptr);
    zitemtree* t = section_find_line(back, 200);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->header, nullptr);
    EXPECT_NE(section_find_line(t, 300), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 500), nullptr);
    int count = 0;
    line_count_in_range(doc_->root, 1, 30000, &count);
    EXPECT_EQ(count, 3);
}

TEST_F(UndoReplayTest, TheFetchTakesReplayedEntriesUntilTheListIsEmpty)
{
    for (int l : {100, 200})
        add_line(doc_->root, l);
    var_set_real(doc_, "X", 5.0f);
    ASSERT_TRUE(msgcode_ok()) << code();

    // A step being redone: a marker entry that deletes line 200, a saved
    // value of X, and a command line.
    undo_step_open(doc_);
    zundojournal& j = doc_->journal;
    zundoline* marker = undoline_new();
    marker->cur_line = LINE_NONE_AFTER;
    zundorange* range = undorange_new();
    textblk_new(":", 1, &range->path);
    range->first = 200;
    range->last = 200;
    marker->new_ranges = range;
    zundoline* saved = undoline_new();
    saved->saved_value = 1;
    std::memcpy(zstate->cmdtext.data() + 1, "X", 1);
    zstate->cmdlen = 1;
    varname_parse(1, 1, &saved->var);
    saved->var.kind = 0;
    saved->value_real = 3.0f;
    zundoline* command = undoline_new();
    const char* text = "BEGINUNDO";
    textblk_new(text, static_cast<int>(std::strlen(text)), &command->text);
    marker->next = saved;
    saved->next = command;
    j.replay_list = marker;
    j.replay = 1;
    j.replay_level = 1234;
    msgcode_clear();

    uint8_t replay = 0;
    command_fetch(&replay);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(replay, 1);
    EXPECT_EQ(zstate->command, CMD_BEGINUNDO);
    EXPECT_EQ(section_find_line(doc_->root, 200), nullptr);
    float x = 0;
    var_get_real(doc_, "X", &x);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(saved->value_real, 5.0f);
    EXPECT_EQ(zstate->levels[0].position, 1234);
    // The entries went back to the open step, newest first; the command
    // entry records what its command changes.
    EXPECT_EQ(j.undo->entries, command);
    EXPECT_EQ(command->next, saved);
    EXPECT_EQ(command->command, CMD_BEGINUNDO);
    EXPECT_EQ(j.recording, 1);
    EXPECT_EQ(j.replay, 0);

    // Nothing left: the next fetch of the replay ends it.
    j.replay = 1;
    command_fetch(&replay);
    EXPECT_EQ(replay, 0);
    EXPECT_EQ(zstate->fetch_kind, 1);
    EXPECT_EQ(j.replay, 0);
}

TEST_F(UndoReplayTest, AReplayedCommandOfNoKnownWordStopsWithItsCode)
{
    undo_step_open(doc_);
    zundoline* command = undoline_new();
    textblk_new("NOSUCHWORD 1", 12, &command->text);
    doc_->journal.replay_list = command;
    doc_->journal.replay = 1;
    uint8_t replay = 0;
    command_fetch(&replay);
    EXPECT_EQ(replay, 1);
    EXPECT_EQ(code(), "UICNAM");
    msgcode_clear();
}

}  // namespace

namespace {

// Undoing SHOWLAYER hides the layer's section again (class 99): a current
// overlay that it hides is current no more; another class leaves it.
TEST_F(UndoReplayTest, AClassPutBackHidesTheCurrentOverlay)
{
    for (int hidden : {0, 1}) {
        zitemtree* o1 = add_section(doc_->root, "O1", 200);
        o1->header->sclass = 3;
        var_set_real(doc_, "ZNOL", 1.0f);
        var_set_real(doc_, "CUROL", 1.0f);
        doc_->current_overlay = 1;
        zundoline* e = undoline_new();
        const char* text = hidden ? "SHOWLAYER O1" : "HIDELAYER O1 CLASS 5";
        textblk_new(text, static_cast<int>(std::strlen(text)), &e->text);
        zundorange* r = undorange_new();
        textblk_new(":O1", 3, &r->path);
        undo_class_restore(doc_, e, r, !hidden);
        EXPECT_EQ(o1->header->sclass, hidden ? 99 : 5);
        float curol = -1;
        var_get_real(doc_, "CUROL", &curol);
        EXPECT_EQ(doc_->current_overlay, hidden ? 0 : 1);
        EXPECT_EQ(curol, hidden ? 0.0f : 1.0f);
        EXPECT_TRUE(msgcode_ok()) << code();
        undorange_list_free(&r);
        undoline_list_free(doc_, &e);
        section_delete_line(doc_->root, 200);
    }
}

}  // namespace
