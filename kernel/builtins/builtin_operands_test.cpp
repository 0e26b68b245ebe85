// Operands of several stack values, the section-line reference text, the
// shared design lists (stripping classes, rubber types, crease positions,
// connected points, the blanking frame), the I-code page kept across a call,
// the command-text services and the unit kinds of expression nodes.

#include "kernel/builtins/builtin_operands.h"
#include "kernel/draw/hatch_read.h"

#include <cstring>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/builtins/unit_analysis.h"
#include "kernel/draw/hatch_group_fixture.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/token_tables.h"
#include "kernel/model/filter.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/parse_only.h"

namespace {

// Holds the blank message code, six characters wide like "UILDAT", so a comparison of code() with
// it proves that a call left no message behind.
const char* const OK = "      ";

// Adds two builders to the common fixture, for trees of more than one section. The tests fill the
// stacks with stacks(), call a service, then look at its result, at the message code and at what
// is left on the stacks. Since a code stays set until it is cleared, msgcode_clear() comes before
// a step whose code is checked afresh.
class OperandsTest : public ItemBuiltinsTest {
protected:
    // The node is named and linked under its parent before its class is written. The default class
    // 0 is the one that rule_length_sum counts as main design.
    zitemtree* sub(zitemtree* parent, const char* name, int line, int cls = 0)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        return n;
    }
    // The line number is in hundredths and must fit 16 bits. The insertion gets the address of the
    // parameter, so a change it makes to the pointer does not reach the caller.
    void put(zitemtree* section, zitem* item, int line)
    {
        item->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &item, section);
    }
};

TEST_F(OperandsTest, SegmentsCirclesAndLines)
{
    // Nine different values, so that a swapped pair would show: 1, 2 are the start, 3, 4 the end,
    // 5, 6 the centre, then radius 7, length 8 and sweep 9 from the top.
    stacks({1, 2, 3, 4, 5, 6, 7, 8, 9});
    zitem* s = vstack_pop_segment();
    ASSERT_NE(s, nullptr);
    const zgeomline_tag& g = item_as_line(s)->seg;
    EXPECT_EQ(g.start.x, 1);
    EXPECT_EQ(g.end.y, 4);
    EXPECT_EQ(g.centre.y, 6);
    EXPECT_EQ(g.radius, 7);
    EXPECT_EQ(g.length, 8);
    EXPECT_EQ(g.sweep, 9);
    EXPECT_EQ(zstate->value_top, 0);
    item_free(&s);
    // Three reals are too few for a segment. The failed pop must take none of them, so the stack
    // top stays at 3.
    stacks({1, 2, 3});
    msgcode_clear();
    EXPECT_EQ(vstack_pop_segment(), nullptr);
    EXPECT_EQ(code(), "CICODE");
    EXPECT_EQ(zstate->value_top, 3);

    zitem* p = point_segment_new({3, 4});
    EXPECT_EQ(item_as_line(p)->seg.radius, -1);
    EXPECT_EQ(item_as_line(p)->seg.end.y, 4);
    EXPECT_EQ(item_as_line(p)->seg.length, 0);
    item_free(&p);

    add(line(0, 0, 5, 0), 100);
    // With mode 1 the construction item stands for a circle: its point (1,1) is the centre and the
    // length of its vector (2,0) is the radius 2 expected below.
    zitem* circle = make(TCONLINE);
    circle->mode = 1;
    item_as_conline(circle)->point = {1, 1};
    item_as_conline(circle)->vector = {2, 0};
    add(circle, 200);
    add(make(TPLOTTEXT), 300);
    zgeomline_tag seg{};
    // Starts at neither 0 nor 1, so the check for 0 proves that the call wrote it.
    int con = -1;
    stacks({1}, {":S"});
    msgcode_clear();
    EXPECT_TRUE(centre_operand_pop(&seg, &con));
    EXPECT_EQ(con, 0);
    EXPECT_EQ(seg.end.x, 5);
    stacks({2}, {":S"});
    EXPECT_TRUE(centre_operand_pop(&seg, &con));
    EXPECT_EQ(con, 1);
    EXPECT_EQ(seg.radius, 2);
    EXPECT_EQ(seg.centre.x, 1);
    // The same circle that centre_operand_pop just took is no line or arc, so here it is refused.
    stacks({2}, {":S"});
    EXPECT_FALSE(line_operand_pop(&seg));
    EXPECT_EQ(code(), "UILDAT");
    stacks({3}, {":S"});
    msgcode_clear();
    EXPECT_FALSE(centre_operand_pop(&seg, &con));
    EXPECT_EQ(code(), "UILDAT");
    // The path was taken off the text stack although the item's kind was refused.
    EXPECT_EQ(zstate->text_top, 0);
}

TEST_F(OperandsTest, SectionLineOperandAndItsReferenceText)
{
    // The real 12.5 becomes 1250 hundredths. No item is added at that line here: the operand names
    // a place in the section, and only the path has to resolve.
    stacks({12.5f}, {":S"});
    msgcode_clear();
    zitemref ref{};
    int line = 0;
    ASSERT_TRUE(vstack_pop_section_line(&ref, &line));
    EXPECT_EQ(line, 1250);
    EXPECT_EQ(ref.section, section_);
    // Only the opening bracket is there yet. The text stays half built until
    // section_line_text_close rewrites it with the line and the closing bracket.
    EXPECT_EQ(top_text(), "(:S");
    EXPECT_EQ(zstate->value_top, 0);
    // The line is passed anew and need not be the one popped: 1300 is written as 13.00.
    section_line_text_close(&ref, 1300);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(top_text(), "(S,13.00)");  // relative to the view's position, the root

    struct row {
        float r;
        const char* code;
    };
    // In hundredths, 12.501 is 1250.1, which is 0.1 from a whole line where 0.02 is allowed;
    // 300.02 is 30002, past 30000; -0.002 is -0.2, below the range. Zero is the lowest line
    // accepted.
    for (const row& r : {row{12.501f, "UILINV"}, row{300.02f, "UILINV"}, row{-0.002f, "UILINV"},
                         row{0.0f, OK}}) {
        stacks({r.r}, {":S"});
        msgcode_clear();
        vstack_pop_section_line(&ref, &line);
        EXPECT_EQ(code(), r.code) << r.r;
    }
    // The shift that would pass the text area is refused and writes nothing.
    std::string big(TEXT_STACK_USABLE - 2, 'A');
    // The two texts hold 2 + (TEXT_STACK_USABLE - 2) characters and so fill the area exactly,
    // leaving no room for the one "(".
    stacks({1}, {"XY", big});
    msgcode_clear();
    EXPECT_FALSE(vstack_pop_section_line(&ref, &line));
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(top_text(), big);
    // A reference text that would pass the text area is refused; the text stays.
    std::string filler(TEXT_STACK_USABLE - 5, 'F');
    // Filler and "S" leave four places free. The "(" still fits, but "(S,13.00)" has nine
    // characters and would end four places past the area, so only the second step fails.
    stacks({1}, {filler, "S"});
    msgcode_clear();
    ASSERT_TRUE(vstack_pop_section_line(&ref, &line));
    EXPECT_EQ(top_text(), "(S");
    section_line_text_close(&ref, 1300);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(top_text(), "(S");
    // Without a document.
    current_doc_set(nullptr);
    stacks({1}, {":S"});
    msgcode_clear();
    EXPECT_FALSE(vstack_pop_section_line(&ref, &line));
    EXPECT_EQ(code(), "UWSCUR");
}

TEST_F(OperandsTest, FramePointStrippingClassesAndRubberTypes)
{
    zcoord_tag out{};
    // A missing frame section is reported by the result alone, without a message code.
    EXPECT_FALSE(blank_point_from_frame(doc_, 0, {5, 5}, &out));
    EXPECT_EQ(code(), OK);
    // The line spans x 10 to 50 and y 20 to 60, which puts the frame's middle at x 30 and its
    // bottom at y 20. The point (40,30) therefore becomes (10,10).
    zitemtree* inner = sub(sub(sub(doc_->root, "BLKFRAME", 900), "FRAME", 100), "INNER", 100);
    put(inner, line(10, 20, 50, 60), 100);
    ASSERT_TRUE(blank_point_from_frame(doc_, 0, {40, 30}, &out));
    EXPECT_FLOAT_EQ(out.x, 10);  // 40 - (20 + 10)
    EXPECT_FLOAT_EQ(out.y, 10);

    tokentab_init();
    doc_->open = 1;
    doc_->in_use = 1;  // variables are kept for documents in use
    // The outer record is defined before its members. C4 is left out on purpose, so that the
    // search by name meets a gap before C5.
    for (const char* record : {"STCOM.", "STCOM.C1.", "STCOM.C2.", "STCOM.C3.", "STCOM.C5."})
        ASSERT_GE(var_define(doc_, record), 1) << record << code();
    ASSERT_EQ(var_set_string(doc_, "STCOM.C1.W$", "Alpha"), 1) << code();
    char v[4097];
    ASSERT_EQ(var_get_string(doc_, "STCOM.C1.W$", v), 1);
    EXPECT_STREQ(v, "Alpha");
    var_set_string(doc_, "STCOM.C2.W$", "Beta");
    var_set_string(doc_, "STCOM.C3.W$", "Gamma");
    var_set_string(doc_, "STCOM.C5.W$", "Delta");
    EXPECT_EQ(stripping_class_by_name(doc_, "gAMMA", 5), 703);
    EXPECT_EQ(stripping_class_by_name(doc_, "Delta", 5), 0);  // past the first missing one
    // A leading part of a name is no match; the whole of "Gamma" is needed.
    EXPECT_EQ(stripping_class_by_name(doc_, "Gam", 3), 0);
    EXPECT_EQ(code(), OK);

    // Class 702 occurs twice and 705 once, which gives two entries in ascending order; 800 lies
    // outside 701..799. The sections are found outside :MSTRIP because the document is not yet a
    // layout.
    zitemtree* strips = sub(doc_->root, "STRIPS", 1000);
    sub(strips, "A", 100, 702);
    sub(strips, "B", 200, 705);
    sub(strips, "C", 300, 702);
    sub(strips, "D", 400, 800);
    const zmstripclasses* list = mstrip_class_list_get();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->classes[0], 702);
    EXPECT_EQ(list->sections[0], 2);
    EXPECT_EQ(list->classes[1], 705);
    EXPECT_EQ(mstrip_class_list_get(), list);  // cached for its document
    // The cache is tied to the document, not to its kind, so changing the kind would still give
    // the old list. It has to be freed before the next call, and the pointer in list must not be
    // used after that.
    doc_->kind = DOC_LAYOUT;
    mstrip_class_list_free();
    EXPECT_EQ(mstrip_class_list_get(), nullptr);  // a layout without :MSTRIP
    EXPECT_EQ(code(), OK);
    mstrip_class_list_free();

    // X has no RT number and RT0 is not above 0, so neither uses up a place in the count: RT3 is
    // the first and RT12 the second, although it is the fourth section.
    zitemtree* rubber = sub(doc_->root, "RUBBER", 1100);
    sub(rubber, "RT3", 100);
    sub(rubber, "X", 200);
    sub(rubber, "RT0", 300);
    sub(rubber, "RT12", 400);
    EXPECT_EQ(rubber_type_nth(1), 3);
    EXPECT_EQ(rubber_type_nth(2), 12);
    EXPECT_EQ(rubber_type_nth(3), 0);
}

TEST_F(OperandsTest, CreasePositions)
{
    // Builds a rule and sets its type before adding it, since crease_positions picks its rules by
    // type and length.
    auto crease = [&](float x0, float y0, float x1, float y1, int type, int at) {
        zitem* l = line(x0, y0, x1, y1);
        l->type = static_cast<int16_t>(type);
        add(l, at);
    };
    crease(10, 0, 10, 100, 2, 100);
    crease(40, 0, 40, 100, 8, 200);
    crease(40.002f, 0, 40.002f, 50, 2, 300);  // within 0.005 of 40
    crease(25, 0, 25, 0.05f, 2, 400);         // too short
    crease(30, 0, 30, 100, 1, 500);           // a cut, no crease
    crease(0, 0, 60, 0, 1, 600);              // widens the extent
    float p[CREASE_POSITIONS_MAX];
    ASSERT_EQ(crease_positions(doc_, false, false, p), 4);
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{0, 10, 40, 60}));
    ASSERT_EQ(crease_positions(doc_, false, true, p), 4);
    // Measured back from the last position, 60: 60-60, 60-40, 60-10 and 60-0 give 0, 20, 50 and
    // 60, ascending again.
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{0, 20, 50, 60}));
    // The two extremes, here y 0 and 100, are given even when no crease runs in the wanted
    // direction.
    ASSERT_EQ(crease_positions(doc_, true, false, p), 2);  // no horizontal creases
    EXPECT_EQ(std::vector<float>(p, p + 2), (std::vector<float>{0, 100}));
}

TEST_F(OperandsTest, ConnectedPointsOfARectangle)
{
    add(line(0, 0, 10, 0), 100);
    add(line(10, 0, 10, 5), 200);
    add(line(10, 5, 0, 5), 300);
    add(line(0, 5, 0, 0), 400);
    add(line(50, 50, 60, 60), 500);  // not connected
    // The seed of the search. From (0,0) the first and fourth lines lead to (10,0) and (0,5), and
    // from there the second and third both lead to (10,5), which may be held only once.
    zitem* points = point_segment_new({0, 0});
    zitemref ref{};
    itemref_init(doc_, section_, &ref);
    connected_points_collect(&ref, &points);
    std::vector<std::pair<float, float>> got;
    for (zitem* p = points; p; p = p->link)
        got.emplace_back(item_as_line(p)->seg.start.x, item_as_line(p)->seg.start.y);
    // Sorted because the order in which points join the list is not part of what is checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::pair<float, float>>{{0, 0}, {0, 5}, {10, 0}, {10, 5}}));
    itemlist_free(&points);
}

TEST_F(OperandsTest, ICodePageKeptAcrossACall)
{
    // The writer's current page decides which page is kept, so it is set before the keep.
    zstate->writer.page = ICODE_MEM_FIRST_PAGE;
    uint8_t* page = icode_page(ICODE_MEM_FIRST_PAGE);
    std::memset(page, 7, ICODE_PAGE_SIZE);
    zicodepagekeep keep;
    icode_page_keep(&keep);
    // Takes the place of a call that writes over the page. The first and last bytes are then
    // checked to show that the whole page came back.
    std::memset(page, 0, ICODE_PAGE_SIZE);
    icode_page_restore(&keep);
    EXPECT_EQ(page[0], 7);
    EXPECT_EQ(page[ICODE_PAGE_SIZE - 1], 7);
}

TEST_F(OperandsTest, CommandTextServices)
{
    // The command text starts at index 1 and cmdlen counts its characters. The services below use
    // this text for their own parsing, so "KEEP" must be found unchanged after them.
    std::memcpy(zstate->cmdtext.data() + 1, "KEEP", 4);
    zstate->cmdlen = 4;

    const char* expr = "A+2*A";
    // Both positions count from 0 and are inclusive: 0..2 takes "3*4". With 0..1 an unfinished
    // "3*" is left, which gives 0 and no message code.
    EXPECT_FLOAT_EQ(expr_text_eval_keep("3*4", 1 - 1, 2), 12);  // positions 0..2 of the text
    EXPECT_EQ(expr_text_eval_keep("3*", 0, 1), 0);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(zstate->cmdlen, 4);
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, 4), "KEEP");

    char text[64];
    std::strcpy(text, expr);
    int length = 5;
    // Both places are replaced and the length grows from 5 to 13. The result is read by that
    // length, not up to a terminator.
    EXPECT_EQ(expression_var_replace(false, "A", text, &length, 64, "LONGB"), 1);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "LONGB+2*LONGB");
    // The text cannot be parsed, which gives 2 instead of 1, and with the first argument false no
    // code is left.
    std::strcpy(text, "A+(");
    length = 3;
    EXPECT_EQ(expression_var_replace(false, "A", text, &length, 64, "B"), 2);
    EXPECT_EQ(code(), OK);
    std::strcpy(text, expr);
    length = 5;
    // The result would need 13 characters in a room of 8. The text must stay as it was, and with
    // the first argument true the code remains set.
    EXPECT_EQ(expression_var_replace(true, "A", text, &length, 8, "LONGB"), 2);  // past its room
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(std::string(text, 5), expr);
    msgcode_clear();
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, 4), "KEEP");

    // The text of the code that the parse of an unknown command word sets.
    cmdtext_parse_options("NOSUCHWORD 1");
    // The code is taken from a real parse instead of being written down here, so the expected text
    // follows the message tables.
    const std::string failure = code();
    ASSERT_NE(failure, OK);
    msgcode_clear();
    // Set again after the direct parse, so that the last check of this test speaks for
    // cmdline_check alone.
    std::memcpy(zstate->cmdtext.data() + 1, "KEEP", 4);
    zstate->cmdlen = 4;
    char expected[MESSAGE_TEXT_MAX];
    int16_t expected_length = 0;
    message_lookup(failure.c_str(), expected, &expected_length);
    char message[MESSAGE_TEXT_MAX];
    int n = -1;
    EXPECT_EQ(cmdline_check("NOSUCHWORD 1", message, sizeof message, &n), 0);
    EXPECT_EQ(std::string(message, static_cast<size_t>(n)), std::string(expected, static_cast<size_t>(expected_length)));
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(cmdline_check("NOSUCHWORD 1", message, sizeof message, &n), 0);  // the parse repeats
    // Room for three characters and the terminator: the message is cut, and n gives the cut
    // length, not the full one.
    char tiny[4];
    EXPECT_EQ(cmdline_check("NOSUCHWORD 1", tiny, sizeof tiny, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::strlen(tiny), 3u);
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, 4), "KEEP");
}

TEST_F(OperandsTest, UnitKindsOfExpressionNodes)
{
    // Builds a node with its operands linked in order. Only the new node is written, so one
    // operand can serve several parents below.
    auto node = [](int kind, std::initializer_list<expr_node*> operands, int ival = 0) {
        expr_node* n = expr_node_alloc();
        n->kind = kind;
        n->value.ival = ival;
        for (expr_node* o : operands)
            n->link[n->count++] = o;
        return n;
    };
    expr_node* var = node(EK_NUMVAR, {});
    expr_node* length = node(146, {});          // LENgth
    expr_node* literal = node(328, {});
    expr_node* sys_len = node(EK_SYSVALUE, {}, 120);
    expr_node* sys_other = node(EK_SYSVALUE, {}, 50);
    EXPECT_EQ(expr_node_unit_kind(var), 0);
    EXPECT_EQ(expr_node_unit_kind(length), 4);
    EXPECT_EQ(expr_node_unit_kind(sys_len), 4);
    EXPECT_EQ(expr_node_unit_kind(sys_other), 6);
    // Kinds combine by what the operands are: equal kinds 4 and 4 or 2 and 2 keep their kind, two
    // variables of kind 0 give 1, a variable with a literal gives 5, and the system value of kind
    // 6 gives 6 next to a variable.
    EXPECT_EQ(expr_node_unit_kind(literal), 2);
    EXPECT_EQ(expr_node_unit_kind(node(310, {var, literal})), 5);    // L and P
    EXPECT_EQ(expr_node_unit_kind(node(310, {var, var})), 1);
    EXPECT_EQ(expr_node_unit_kind(node(312, {length, literal})), 3);
    EXPECT_EQ(expr_node_unit_kind(node(310, {length, length})), 4);
    EXPECT_EQ(expr_node_unit_kind(node(310, {literal, literal})), 2);
    EXPECT_EQ(expr_node_unit_kind(node(310, {var, sys_other})), 6);
    EXPECT_EQ(expr_node_unit_kind(node(0, {})), 2);

    zunitfactortrack track{};
    // The first factor is remembered with its node. 25.40001 counts as the same factor, so only
    // 1.0 sets changed, and second becomes the literal that brought it, not the length between
    // them.
    unit_factor_track(&track, 25.4f, var);
    unit_factor_track(&track, 25.40001f, length);
    EXPECT_EQ(track.changed, 0);
    unit_factor_track(&track, 1.0f, literal);
    EXPECT_EQ(track.changed, 1);
    EXPECT_EQ(track.first, var);
    EXPECT_EQ(track.second, literal);
}

TEST_F(OperandsTest, HatchRecordsCompareByStyle)
{
    zhatchdesc a;
    hatchdesc_init(&a);
    std::strcpy(a.name.data(), "Brick");
    a.spacing = 2;
    a.hatch_angle = 30;
    std::strcpy(a.rule_type.data(), "7");
    zhatchdesc b = a;
    // Names that differ in case only and a spacing off by 0.004 still compare equal, even with the
    // last argument true; a spacing off by 0.01 does not.
    std::strcpy(b.name.data(), "BRICK");
    b.spacing = 2.004f;
    EXPECT_TRUE(hatch_record_equal(&a, &b, true));
    EXPECT_FALSE(hatch_record_equal(&a, nullptr, false));
    b.spacing = 2.01f;
    EXPECT_FALSE(hatch_record_equal(&a, &b, false));
    b = a;
    b.hatch_angle = 30.01f;
    EXPECT_FALSE(hatch_record_equal(&a, &b, false));
    b = a;
    a.hatch_angle = 0;
    b.hatch_angle = -360;  // moved up by 360: 0
    EXPECT_TRUE(hatch_record_equal(&a, &b, false));
    b = a;
    std::strcpy(b.rule_type.data(), "8");
    EXPECT_FALSE(hatch_record_equal(&a, &b, false));
    b = a;
    // This field counts only when the last argument is true, so the same pair is equal in one call
    // and different in the other.
    b.extra_b = 3;
    EXPECT_TRUE(hatch_record_equal(&a, &b, false));
    EXPECT_FALSE(hatch_record_equal(&a, &b, true));
    // Solid fills: spacing and angles are not compared.
    a.no_hatch_lines = 1;
    a.has_fill = 1;
    b = a;
    b.spacing = 7;
    b.hatch_angle = 45;
    EXPECT_TRUE(hatch_record_equal(&a, &b, false));
    // Pattern hatches compare the file ignoring case.
    a = b;
    a.pattern = 1;
    a.no_hatch_lines = 0;
    std::strcpy(a.pattern_file.data(), "tiles.kvd");
    b = a;
    std::strcpy(b.pattern_file.data(), "TILES.KVD");
    // For a pattern hatch the differing rule type no longer matters, unlike the line hatch above,
    // where "7" against "8" was enough to differ.
    std::strcpy(b.rule_type.data(), "9");
    EXPECT_TRUE(hatch_record_equal(&a, &b, false));
}

TEST_F(OperandsTest, HatchListKeepsDistinctRecordsOfItsDocument)
{
    hatch_group_spec brick;
    brick.name = "Brick";
    hatch_group_spec other = brick;
    other.angle_deg = 60;
    // H1 and H2 have the same style and share one record; H3 differs by its angle of 60 and
    // becomes the second, so three groups give a count of 2.
    hatch_group_build(doc_, section_, "H1", 100, brick);
    hatch_group_build(doc_, section_, "H2", 200, brick);
    hatch_group_build(doc_, section_, "H3", 300, other);
    // A group whose section is empty is passed over with its content.
    zitemtree* empty = itemtree_node_new();
    section_name_insert(empty, "E", 400, section_);
    const zhatchlist* list = hatch_list_get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    EXPECT_NEAR(list->records[1].hatch_angle, 60, 1e-4);
    EXPECT_EQ(hatch_list_get(), list);
    // The cached list would not show the groups added next, so it is dropped to force a new build.
    // The second call finds nothing to free.
    hatch_list_free();
    hatch_list_free();

    // The hundredth distinct record is refused; the list keeps 99.
    for (int i = 0; i < 100; ++i) {
        hatch_group_spec s;
        s.name = "N" + std::to_string(i);
        hatch_group_build(doc_, section_, ("G" + std::to_string(i)).c_str(), 1000 + i * 10, s);
    }
    // With Brick in its two angles and N0 to N99 the section holds 102 distinct styles. The list
    // stays usable when the limit is met, and the code tells that it is incomplete.
    list = hatch_list_get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, HATCH_LIST_MAX);
    EXPECT_EQ(code(), "UILSPA");
    hatch_list_free();
}

TEST_F(OperandsTest, RuleLengthsOfThePrintedSections)
{
    // A has class 0 and length 10, B has 20, C has 30 and the section D inside it 5, which makes
    // 65 in all. The plot text in C adds nothing.
    zitemtree* a = sub(doc_->root, "A", 200);
    zitemtree* b = sub(doc_->root, "B", 300, 5);
    zitemtree* c = sub(doc_->root, "C", 400, 5);
    put(a, line(0, 0, 10, 0), 100);
    put(b, line(0, 0, 20, 0), 100);
    put(c, line(0, 0, 0, 30), 100);
    zitemtree* deep = sub(c, "D", 200);
    put(deep, line(0, 0, 0, 5), 100);
    put(c, make(TPLOTTEXT), 300);
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    zitemref in_c{};
    section_path_find(":C:D", 4, &root, &in_c);  // the nodes made above may have moved
    ASSERT_EQ(code(), OK);
    const int16_t b_only[] = {300};
    const int16_t c_only[] = {400};
    EXPECT_FLOAT_EQ(rule_length_sum(&root, nullptr, nullptr, 0, false), 65);
    EXPECT_FLOAT_EQ(rule_length_sum(&root, nullptr, b_only, 1, false), 30);   // A is the main design
    // A list of orders with a count of 0 is not the same as no list: no section is printed, so
    // only the main design in A counts, 10 instead of 65.
    EXPECT_FLOAT_EQ(rule_length_sum(&root, nullptr, c_only, 0, false), 10);
    EXPECT_FLOAT_EQ(rule_length_sum(&in_c, nullptr, b_only, 1, false), 0);
    EXPECT_FLOAT_EQ(rule_length_sum(&in_c, nullptr, c_only, 1, false), 5);
    zseldata filter{};
    filter_from_texts("0..2,100..", "2", &filter);
    EXPECT_FLOAT_EQ(rule_length_sum(&root, &filter, nullptr, 0, false), 0);  // no rule of type 2
    filter_reset(&filter);
    EXPECT_EQ(code(), OK);
    // Without special rule types the expanded lengths are the lengths.
    EXPECT_FLOAT_EQ(rule_length_sum(&root, nullptr, nullptr, 0, true), 65);
    EXPECT_EQ(code(), OK);
}

}  // namespace
