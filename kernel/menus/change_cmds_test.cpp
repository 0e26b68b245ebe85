// CHAnge and CHANGETEXt on a small design, given their options through the
// option state or typed (filter words before TO, changes after it): line types, corners, bridges and widths of lines, colours of
// texts through their sections, option conflicts, and the exact text match
// of CHANGETEXt.

#include "kernel/menus/change_cmds.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/geom/segment.h"
#include "kernel/layout/layout_record.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/bridge_pattern.h"

namespace {

using namespace kwno;
using Opts = std::vector<std::pair<int, std::vector<float>>>;

// Exercises the handlers of CHAnge and CHANGETEXt on a small document and reads the outcome back
// from items, sections and the message code. Options reach a handler in two ways: options() and
// change() place them straight on the interpreter's stacks, while run() takes a typed command. The
// option state is global, so options() has to reset it before each direct handler call. Within a
// case the changes add up: later steps start from the types, sections or placements that earlier
// ones left.
class ChangeCmd : public DrawCmdTest {
protected:
    // Sets the option state of command cmd (positional text when given).
    void options(int cmd, const Opts& opts, const char* text = nullptr, const char* text2 = nullptr)
    {
        // Stack tops and marks return to 0 together, so nothing left from an earlier command can
        // be taken for an argument of this one.
        zstate->command = cmd;
        zstate->zoptset.reset();
        zstate->value_top = 0;
        zstate->text_top = 0;
        zstate->value_mark = 0;
        zstate->text_mark = 0;
        zstate->stmt_name_count = 0;
        // A text is pushed first and then recorded under its option. The positional text is
        // therefore recorded before the text for TEXt goes on the stack, which keeps the two
        // apart.
        if (text != nullptr) {
            textstack_push(text, static_cast<int>(std::strlen(text)));
            optarg_record(K_POSITIONAL);
        }
        if (text2 != nullptr) {
            textstack_push(text2, static_cast<int>(std::strlen(text2)));
            optarg_record(K_TEXT);
        }
        // Values follow the same order: {K_WIDTH, {3}} pushes 3 and then records K_WIDTH. An empty
        // list, as with K_CORNER, pushes nothing but is still recorded, so the option counts as
        // given.
        for (const auto& o : opts) {
            for (float v : o.second)
                optval_push_real(v);
            optarg_record(o.first);
        }
        // Cleared last, so that a code from the setup is not read as the handler's result.
        msgcode_clear();
    }
    std::string change(const Opts& opts, const char* include = nullptr)
    {
        // The reset has to come before the INClude text is pushed; in the other order it would
        // wipe that text.
        options(cmdno::C_CHANGE, opts);
        if (include != nullptr) {
            textstack_push(include, static_cast<int>(std::strlen(include)));
            optarg_record(K_INCLUDE);
        }
        change_cmd(doc_, &view_);
        // The code is taken as six characters, not as a terminated string. A blank first character
        // means that no code was set and gives the empty string, which the cases compare with for
        // success.
        std::string c(zstate->msgcode.data(), 6);
        return c[0] == ' ' ? std::string() : c;
    }

    static zbridgework pattern(const zitem* it)
    {
        // The record starts zeroed, so a count or kind that is not filled in reads as 0.
        zbridgework w{};
        bridge_pattern_of_item(it, &w);
        return w;
    }
    zitem* line_at(int line)
    {
        // Gives the first item with that line number. The cases search again after each command
        // instead of keeping the pointer, and those that dereference the result at once rely on
        // the line being there.
        for (zitem* it : items())
            if (it->line == line)
                return it;
        return nullptr;
    }
    void put_text_in(zitemtree* section, int line, const char* text)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        it->line = static_cast<int16_t>(line);
        zplottext* t = item_as_text(it);
        t->size = 2.5f;
        t->expansion = 1.0f;
        t->just = 6;
        textblk_set(&t->text, text, static_cast<int>(std::strlen(text)));
        itemtree_insert_item(doc_, &it, section);
    }
    static std::string text_of(const zitem* it)
    {
        // The length comes back separately, so the string is built from buffer and length and does
        // not depend on a terminator.
        char buf[256];
        int16_t len = 0;
        textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
};

// CORner applies to arcs only: the arc gets pattern kind 4, the straight line keeps kind 0, and
// the mix of both kinds is no error.
TEST_F(ChangeCmd, CornerLeavesStraightLinesAndMarksArcs)
{
    put_line(100, 0, 0, 100, 0);
    put_arc(200, 0, 0, 10, 0, 1.0f);
    ASSERT_EQ(change({{K_CORNER, {}}}), "");
    EXPECT_EQ(pattern(line_at(100)).kind, 0);
    EXPECT_EQ(pattern(line_at(200)).kind, 4);
}

// Giving an item the type it already has counts as a change for type 45 but not for type 2. The
// spec is read and applied directly here, because the changed flag cannot be seen through the
// whole command.
TEST_F(ChangeCmd, RepeatedTypeCountsOnlyInTheUserRange)
{
    put_line(100, 0, 0, 10, 0, 45);
    put_line(200, 0, 5, 10, 5, 2);
    zchangespec spec{};
    options(cmdno::C_CHANGE, {{K_TYPE, {45}}});
    change_spec_read(doc_, &spec);
    bool changed = false;
    change_line_attrs(doc_, line_at(100), &changed, &spec);
    EXPECT_TRUE(changed);
    options(cmdno::C_CHANGE, {{K_TYPE, {2}}});
    // The same record can be used again because change_spec_read clears it before filling it.
    change_spec_read(doc_, &spec);
    // Reset by hand, since the flag would otherwise still be true from the line before.
    changed = false;
    change_line_attrs(doc_, line_at(200), &changed, &spec);
    EXPECT_FALSE(changed);

    // Through the whole command both lines end with type 45, the one that had it and the one that
    // had 2.
    ASSERT_EQ(change({{K_TYPE, {45}}}), "");
    EXPECT_EQ(line_at(100)->type, 45);
    EXPECT_EQ(line_at(200)->type, 45);
}

// Typed, the words before TO filter and those after it change: "TYPes"
// picks the lines, the second "TYPe" gives their new type.
TEST_F(ChangeCmd, TypedFilterBeforeToAndChangesAfterIt)
{
    put_line(100, 0, 0, 10, 0, 5);
    put_line(200, 0, 5, 10, 5, 2);
    ASSERT_EQ(run("CHAnge TYPes 5 TO TYPe 45"), "");
    EXPECT_EQ(line_at(100)->type, 45);
    EXPECT_EQ(line_at(200)->type, 2);
    // With no word before TO there is no filter on the type, so both lines change although their
    // types are now 45 and 2.
    ASSERT_EQ(run("CHAnge TO TYPe 7 POIntage 3"), "");
    EXPECT_EQ(line_at(100)->type, 7);
    EXPECT_EQ(line_at(200)->type, 7);
    EXPECT_EQ(line_at(200)->pointage, 3);
}

TEST_F(ChangeCmd, BridgeAtBothEndsOfALine)
{
    put_line(100, 0, 0, 100, 0);
    // Value 254 puts a bridge at each end. With a width of 3 the centres lie half a width inside
    // the ends: 3 / 2 = 1.5 and 100 - 1.5 = 98.5.
    ASSERT_EQ(change({{K_BRIDGE, {254}}, {K_WIDTH, {3}}}), "");
    zbridgework w = pattern(line_at(100));
    ASSERT_EQ(w.count, 2);
    EXPECT_NEAR(w.pos[0], 1.5f, 0.005f);
    EXPECT_NEAR(w.pos[1], 98.5f, 0.005f);
    EXPECT_NEAR(w.width, 3.0f, 0.005f);
}

TEST_F(ChangeCmd, WidthZeroAloneRemovesAllBridges)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 0, 5, 100, 5);
    // Both lines first get three bridges, so that the removal below has something to remove.
    ASSERT_EQ(change({{K_BRIDGE, {3}}, {K_WIDTH, {2}}}), "");
    ASSERT_EQ(pattern(line_at(100)).count, 3);
    // A width of 0 with no bridge option beside it takes the bridges away and also resets the
    // pattern kind, not just the width.
    ASSERT_EQ(change({{K_WIDTH, {0}}}), "");
    for (int line : {100, 200}) {
        zbridgework w = pattern(line_at(line));
        EXPECT_EQ(w.count, 0);
        EXPECT_EQ(w.kind, 0);
    }
}

TEST_F(ChangeCmd, BadOptionCombinationsChangeNothing)
{
    put_line(100, 0, 0, 100, 0);
    struct Case {
        Opts opts;
        const char* code;
    };
    // The value counts are chosen to miss the accepted ones: seven numbers for BNUMDEF, three for
    // BRIINSET, and twelve for BWIDDEF, which make six pairs.
    const Case cases[] = {
        {{{K_CORNER, {}}, {K_BRIDGE, {2}}}, "UIKCON"},
        {{{K_BLEND, {}}, {K_WIDTH, {2}}}, "UIKCON"},
        {{{K_BNUMDEF, {1, 2, 3, 4, 5, 6, 7}}}, "UIDMIS"},
        {{{K_BRIINSET, {1, 2, 3}}}, "UIDMIS"},
        {{{K_BWIDDEF, {1, 10, 2, 20, 3, 30, 4, 40, 5, 50, 6, 60}}}, "UIDVAL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(change(c.opts), c.code);
    // All five calls work on the same line, so one look at the end is enough to see that it still
    // has no bridges.
    EXPECT_EQ(pattern(line_at(100)).count, 0);
}

// Section A holds a single text and can carry the colour itself. U fails on both counts, its name
// and its two entries, so there the text has to move into a section of its own.
TEST_F(ChangeCmd, LoneTextColoursItsSectionOrMovesIntoAColourSection)
{
    zitemtree* a = section_node_new("A");
    section_name_insert(a, "A", 100, doc_->root);
    put_text_in(a, 100, "alone");
    zitemtree* u = section_node_new("U");
    section_name_insert(u, "U", 200, doc_->root);
    put_text_in(u, 300, "moved");
    put_text_in(u, 400, "second");
    ASSERT_EQ(change({{K_LEVEL, {2}}, {K_CMYK, {10, 90, 90, 5}}}), "");
    // Only the lower bound of the class is checked, not the number the colour is given.
    EXPECT_GE(a->header->sclass, 1000);
    std::vector<zitem*> in_a = items_of(a);
    ASSERT_EQ(in_a.size(), 1u);
    EXPECT_EQ(in_a[0]->kind, TPLOTTEXT);

    zitemtree* colour = section_find_line(u, 300);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(colour->header, nullptr);
    // Section names are blank-padded to ten characters, so the six of COLOR3 are compared together
    // with four blanks.
    EXPECT_EQ(std::string(colour->header->name, 10), "COLOR3    ");
    EXPECT_GE(colour->header->sclass, 1000);
    std::vector<zitem*> inner = items_of(colour);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->line, 100);
    EXPECT_EQ(text_of(inner[0]), "moved");
}

// The three texts differ only in case or by one added letter, so a comparison that ignored case or
// accepted a prefix would change more than the first.
TEST_F(ChangeCmd, ChangetextMatchesExactly)
{
    put_text_in(doc_->root, 100, "Flap");
    put_text_in(doc_->root, 200, "FLAP");
    put_text_in(doc_->root, 300, "Flaps");
    options(cmdno::C_CHANGETEXT, {}, "Flap", "Lid");
    changetext_cmd(doc_, &view_);
    ASSERT_TRUE(msgcode_ok());
    std::vector<zitem*> its = items();
    // The count shows that the text was replaced and not added beside the old one; the indexes
    // below rely on the items coming in line order.
    ASSERT_EQ(its.size(), 3u);
    EXPECT_EQ(text_of(its[0]), "Lid");
    EXPECT_EQ(text_of(its[1]), "FLAP");
    EXPECT_EQ(text_of(its[2]), "Flaps");
}

TEST_F(ChangeCmd, FileWindowsTakeTheirOptionsAndDropBadOnesQuietly)
{
    ASSERT_EQ(run("FILEWIN WINDOW 0,0,40,30 FILENUM 3"), "");
    put_line(200, 0, 0, 10, 0, 5);
    ASSERT_EQ(change({{K_FILENUM, {7}}, {K_ORIENT, {2}}}), "");
    zitemtree* e = section_find_line(doc_->root, 100);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->item->kind, TFILEWIN);
    EXPECT_EQ(item_as_filewin(e->item)->file_number, 7);
    EXPECT_EQ(item_as_filewin(e->item)->orientation, 2);
    EXPECT_EQ(line_at(200)->type, 5);
    // A value the window cannot keep leaves it as it was and ends nothing.
    EXPECT_EQ(change({{K_FILENUM, {300}}}), "");
    e = section_find_line(doc_->root, 100);
    EXPECT_EQ(item_as_filewin(e->item)->file_number, 7);
}

// On the current section of a design with its outline section, LAYERs keeps
// the changes out of locked overlays.
TEST_F(ChangeCmd, LayersLeaveLockedOverlaysOnTheCurrentSection)
{
    // The kind decides where the outline section is looked for: in a design it is U1 inside U
    // inside S, the path built further down.
    doc_->kind = DOC_DESIGN;
    zitemtree* main = section_node_new("S");
    section_name_insert(main, "S", 100, doc_->root);
    zitemtree* overlay = section_node_new("O1");
    section_name_insert(overlay, "O1", 200, doc_->root);
    auto line_in = [](zitemtree* sec, int line, float y) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zcoord_tag p0{0, y}, p1{10, y};
        seg_set_line(&item_as_line(it)->seg, &p0, &p1);
        return std::make_pair(sec, it);
    };
    // The loop copies each pair because the elements of an initializer list are const, and the
    // insert needs the address of a pointer it can change.
    for (auto p : {line_in(main, 100, 1), line_in(overlay, 100, 2)})
        itemtree_insert_item(doc_, &p.second, p.first);
    var_set_real(doc_, "ZNOL", 1.0f);
    // The lock is set before the first change, so the first command shows that it has no effect
    // while the outline section is missing.
    doc_->layer_locks[1] = 1;
    auto type_in = [](zitemtree* sec) { return section_items(sec).front()->type; };

    // Without the outline section every line is changed.
    ASSERT_EQ(change({{K_LEVEL, {3}}, {K_TYPE, {7}}, {K_LAYERS, {1}}}), "");
    EXPECT_EQ(type_in(main), 7);
    EXPECT_EQ(type_in(overlay), 7);

    zitemtree* u = section_node_new("U");
    section_name_insert(u, "U", 900, main);
    zitemtree* u1 = section_node_new("U1");
    section_name_insert(u1, "U1", 100, u);
    ASSERT_TRUE(change_outline_section_test(doc_));
    // The new type 9 tells this run from the previous one: the overlay keeps 7, the value it got
    // while the lock did not count.
    ASSERT_EQ(change({{K_LEVEL, {3}}, {K_TYPE, {9}}, {K_LAYERS, {1}}}), "");
    EXPECT_EQ(type_in(main), 9);
    EXPECT_EQ(type_in(overlay), 7);
    // Without LAYERs the lock does not apply.
    ASSERT_EQ(change({{K_LEVEL, {3}}, {K_TYPE, {9}}}), "");
    EXPECT_EQ(type_in(overlay), 9);
}

TEST_F(ChangeCmd, ClassChangeMarksTheLayoutForARebuild)
{
    zitemtree* a = section_node_new("A");
    section_name_insert(a, "A", 100, doc_->root);
    put_text_in(a, 100, "x");
    doc_->kind = DOC_LAYOUT;
    zlayout* l = layout_get(doc_);
    // The value only has to differ from 0. A stroke change must leave it alone, while a class
    // change must set it to 0.
    l->computed_run = 500;
    ASSERT_EQ(change({{K_LEVEL, {2}}, {K_STROKE, {1}}}), "");
    EXPECT_EQ(l->computed_run, 500);
    ASSERT_EQ(change({{K_LEVEL, {2}}, {K_CLASS, {7}}}), "");
    EXPECT_EQ(a->header->sclass, 7);
    EXPECT_EQ(l->computed_run, 0);
}

// A longer text between the ends of a distance dimension is made smaller
// until it fits; a text that fits keeps its size.
TEST_F(ChangeCmd, ChangetextFitsADimensionTextBetweenItsEnds)
{
    ASSERT_EQ(run("DIStance (0,0) (30,0)"), "");
    auto dim = [this]() -> zdimitem* {
        for (zitem* it : items())
            if (it->kind == TDISTANCE)
                return item_as_dim(it);
        return nullptr;
    };
    ASSERT_NE(dim(), nullptr);
    const float size = dim()->place.size;
    ASSERT_GT(dim()->length1, 0.0f);
    char text[64];
    int16_t len = 0;
    // The text is read from the dimension itself, because CHANGETEXt needs an exact match and the
    // measured text is not written out here.
    dim_text_expand(dim(), text, &len);
    ASSERT_TRUE(msgcode_ok());
    // The temporary string lives until the call ends, and by then options() has pushed its
    // characters.
    options(cmdno::C_CHANGETEXT, {}, std::string(text, len).c_str(), "AB");
    changetext_cmd(doc_, &view_);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_FLOAT_EQ(dim()->place.size, size);

    options(cmdno::C_CHANGETEXT, {}, "AB", "A LONGER LABEL");
    changetext_cmd(doc_, &view_);
    ASSERT_TRUE(msgcode_ok()) << std::string(zstate->msgcode.data(), 6);
    // Looked up again, because laying out the dimension may replace the item.
    zdimitem* d = dim();
    ASSERT_NE(d, nullptr);
    dim_text_expand(d, text, &len);
    EXPECT_EQ(std::string(text, len), "A LONGER LABEL");
    EXPECT_LT(d->place.size, size);
    // With steps of 0.96, 25 tries leave about 0.36 of the size; a 26th would give about 0.346 and
    // fall below the bound.
    EXPECT_GE(d->place.size, 0.35f * size);
    EXPECT_GT(d->length1, 0.0f);
    EXPECT_GT(d->length2, 0.0f);
}

// INClude after TO places another design in a section that places one, with
// the same transform; a design that cannot be loaded leaves it as it was.
TEST_F(ChangeCmd, IncludeSwapsThePlacedDesign)
{
    // Both designs are built in memory under their names, each with one line from (0,0) to (10,4),
    // so the commands can find them by name.
    for (const char* name : {"BOX.KVD", "LID.KVD"}) {
        zdoc_tag* d = doc_open_named(doc_, name);
        ASSERT_NE(d, nullptr);
        d->root = section_node_new("");
        d->open = 1;
        d->in_use = 1;
        d->unit = 1.0f;
        d->kind = DOC_DESIGN;
        itemref_init(d, d->root, &d->pos);
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = 100;
        zcoord_tag a{0, 0}, b{10, 4};
        seg_set_line(&item_as_line(it)->seg, &a, &b);
        itemtree_insert_item(d, &it, d->root);
    }
    msgcode_clear();
    zdoc_tag* box = doc_find_by_name(doc_, "BOX.KVD");
    zdoc_tag* lid = doc_find_by_name(doc_, "LID.KVD");
    zitem* entry = item_new_section();
    zsectitem* si = item_as_section(entry);
    si->line = 100;
    std::memcpy(si->name, "P         ", 10);
    si->include = 1;
    std::strncpy(si->path, "BOX.KVD", sizeof si->path - 1);
    // A shift by (5, 7) with an identity matrix; the shift is what the checks after the swap look
    // for.
    si->placement = ztransform_tag{5, 7, 1, 0, 0, 1};
    box->use_count++;
    box->placed = 2;   // loaded for this placement: freed with its last use
    zitemtree* p = section_place_doc(entry, doc_->root, box);
    // The entry still belongs to the test after the placement and is freed here; the checks go
    // through the node p.
    item_free(&entry);

    ASSERT_EQ(run("CHAnge LEVel 2 TO INClude \"LID.KVD\""), "");
    ASSERT_NE(p->header->placement, nullptr);
    EXPECT_EQ(p->header->placement->doc, lid);
    EXPECT_FLOAT_EQ(p->header->placement->xform.tx, 5.0f);
    EXPECT_FLOAT_EQ(p->header->placement->xform.ty, 7.0f);
    // The swap took away the only use of BOX.KVD, so the document must be gone from the list.
    EXPECT_EQ(doc_find_by_name(doc_, "BOX.KVD"), nullptr);
    // The INClude before TO selects by the design placed.
    ASSERT_EQ(run("CHAnge LEVel 2 INClude \"BOX.KVD\" TO INClude \"BOX.KVD\""), "");
    // P now places LID.KVD, so the filter for BOX.KVD passes nothing and the placement stays.
    EXPECT_EQ(p->header->placement->doc, lid);

    // Any code will do; what matters is that the old placement survives the failed load.
    EXPECT_NE(run("CHAnge LEVel 2 TO INClude \"/nonexistent/NONE.KVD\""), "");
    EXPECT_EQ(p->header->placement->doc, lid);
}

}  // namespace
