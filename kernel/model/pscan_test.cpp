// Processed scans and pipelines: agreement with plain scans, reference sets
// and their modes, the failures of the start, pipelines from PIPe, PROcess
// and STRetch, and collecting a processed scan into a tree.

#include <string>
#include <vector>

#include "kernel/draw/explode_cache.h"
#include "kernel/draw/refset.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/core/bridge_pattern.h"

namespace {

using Seq = std::vector<std::string>;

std::string describe(const zitem* it)
{
    if (it->kind == TNULL) return "N";
    if (it->kind == TSECTION) {
        // The name is taken as ten characters and loses its trailing blanks; a design's root has a
        // blank name, hence the bare "S:" in the expected lists.
        std::string t(item_as_section(it)->name, 10);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return "S:" + t;
    }
    // Whatever is neither a null item nor a section is read as a line, so describe() may be used
    // on walks of sections and lines but not on dimensions or texts.
    const zlineitem* l = item_as_line(it);
    return "L" + std::to_string(it->line) + "@" + std::to_string(static_cast<int>(l->seg.start.x));
}

// The arguments are pushed first and the option is recorded after them; the keyword must be one
// that keyword_find_cstr can find.
void give_texts(const char* keyword, std::vector<const char*> texts)
{
    for (const char* t : texts) textstack_push(t, static_cast<int>(std::strlen(t)));
    optarg_record(keyword_find_cstr(keyword));
}

void give_values(const char* keyword, std::vector<float> values)
{
    for (float v : values) valstack_push(v);
    optarg_record(keyword_find_cstr(keyword));
}

// Lists the closing node too, so an expected list for a parsed or inserted chain ends in step 0.
std::vector<int> step_codes(const zchainnode* p)
{
    std::vector<int> codes;
    for (; p; p = p->next) codes.push_back(p->step);
    return codes;
}

}  // namespace

class ProcScanTest : public ScanTest {
protected:
    // Covers the three cases a walk has to handle: a line in the root, a line in a sub-section,
    // and a line reached through a placed document.
    void design()
    {
        add_line(doc_->root, 100, 0, 0, 10, 0);
        add_section(doc_->root, 200, "S1");
        add_line(section_find_line(doc_->root, 200), 100, 20, 0, 30, 0);
        part_ = new_doc("PART.KVD");
        add_line(part_->root, 100, 1, 1, 2, 2, part_);
        ztransform_tag t = kIdentity;
        // The part's line starts at x 1, so its placed copy is expected at 1 + 50 = 51.
        t.tx = 50;
        add_placed(doc_->root, 300, "P", part_, t);
    }
    // Set by design(); it stays null in the tests that build their own contents.
    zdoc_tag* part_ = nullptr;
};

TEST_F(ProcScanTest, WithoutPipelineItMatchesAPlainScanWithCopies)
{
    design();
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 1, kIdentity, 1, &s);
    Seq plain;
    zitem* it = nullptr;
    // The scan is passed by address and tested each round, because the call may take the pointer
    // away when the walk ends.
    while (s && scan_next(&s, &it)) {
        plain.push_back(describe(it));
        item_free(&it);
    }
    zscandata* p = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &p);
    ASSERT_NE(p, nullptr);
    Seq processed;
    while (p && proc_scan_next(&p, &it)) {
        // A processed scan can report success without handing out an item, so such rounds are
        // skipped; the plain loop above has no such case.
        if (!it) continue;
        processed.push_back(describe(it));
        item_free(&it);
    }
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(processed, plain);
    // Seven entries from the contents and three sections give three "N": one after L100@20 for S1,
    // one after L100@51 for P, and the last for the root.
    EXPECT_EQ(plain, (Seq{"S:", "L100@0", "S:S1", "L100@20", "N", "S:P", "L100@51", "N", "N"}));
}

TEST_F(ProcScanTest, ReferenceSetsAndStartFailures)
{
    design();
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);

    // Mode 4 walks each (reference, range) pair in turn.
    zrefset* set = nullptr;
    itemref_node_new(&set);
    itemref_init(doc_, section_find_line(doc_->root, 200), &set->ref);
    itemref_range_new(&set->ranges);
    set->ranges->first = 100;
    set->ranges->last = 100;
    zrefset* second = nullptr;
    itemref_node_new(&second);
    itemref_init(doc_, doc_->root, &second->ref);
    itemref_range_new(&second->ranges);
    second->ranges->first = 100;
    second->ranges->last = 100;
    // The sub-section comes first and the root second, the reverse of their nesting, so the result
    // shows that the list's order decides.
    set->next = second;
    zscandata* p = nullptr;
    proc_scan_setup(&ref, nullptr, set, 1, kIdentity, nullptr, 4, &p);
    ASSERT_NE(p, nullptr);
    Seq got;
    zitem* it = nullptr;
    while (p && proc_scan_next(&p, &it)) {
        if (!it) continue;
        got.push_back(describe(it));
        item_free(&it);
    }
    EXPECT_TRUE(msgcode_ok()) << code();
    // Each pair opens and closes its own section. The range 100..100 keeps sub-section 200 and the
    // placed design 300 out of the root's part.
    EXPECT_EQ(got, (Seq{"S:S1", "L100@20", "N", "S:", "L100@0", "N"}));
    // The walk only borrowed the set, so the test frees it; compare the later test that hands it
    // over through ref_set.
    itemref_set_free(&set);

    // Mode 3 refuses a reference inside a placed design.
    itemref_node_new(&set);
    itemref_init(part_, part_->root, &set->ref);
    set->ref.placed[0] = section_find_line(doc_->root, 300);
    set->ref.placed_count = 1;
    proc_scan_setup(&ref, nullptr, set, 1, kIdentity, nullptr, 3, &p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(code(), "UISWRT");
    msgcode_clear();
    itemref_set_free(&set);

    zitemref none;
    // A reference with a document but no section gives the start nothing to walk, so it must fail
    // with a code and no scan.
    itemref_init(doc_, nullptr, &none);
    proc_scan_setup(&none, nullptr, nullptr, 1, kIdentity, nullptr, 0, &p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(code(), "UFAINC");
    msgcode_clear();
}

TEST_F(ProcScanTest, PipelinesFromOptions)
{
    zchainnode* p = nullptr;
    give_texts("PIPE", {"INSIDE", "BURN"});
    proc_scan_pipeline_parse(doc_, &p);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(step_codes(p), (std::vector<int>{13, 7, 0}));
    pipeline_free(&p);

    // Abbreviations follow the stage table; M and MO are told apart.
    zstate->zoptset.reset();
    give_texts("PIPE", {"bri", "MO", "M", "pbridges"});
    proc_scan_pipeline_parse(doc_, &p);
    // The chain runs from the last text to the first: pbridges was given last and stands at the
    // head, bri was given first and stands before the closing 0.
    EXPECT_EQ(step_codes(p), (std::vector<int>{STEP_PBRIDGES, STEP_M, STEP_MO, STEP_BRIDGES, 0}));
    pipeline_free(&p);

    zstate->zoptset.reset();
    give_texts("PIPE", {"INSIDE", "NOSUCH"});
    proc_scan_pipeline_parse(doc_, &p);
    EXPECT_EQ(code(), "UIDINV");
    // INSIDE alone would be valid, but one unknown name rejects the whole option and no partial
    // chain is left.
    EXPECT_EQ(p, nullptr);
    msgcode_clear();

    zstate->zoptset.reset();
    give_texts("PIPE", {"INSIDE"});
    // PIPE and PROCESS both describe a pipeline, so giving the two together is a duplicate even
    // though their stages differ.
    give_texts("PROCESS", {"BURN"});
    proc_scan_pipeline_parse(doc_, &p);
    EXPECT_EQ(code(), "UIKDUP");
    EXPECT_EQ(p, nullptr);
    msgcode_clear();

    // One rotation and its outcome for the factors 2 and -3. Six blanks stand for no code; x and y
    // are compared only when the parse succeeded.
    struct Case {
        float degrees;
        const char* code;
        float x, y;
    } cases[] = {{45, "UIDINV", 0, 0}, {90, "      ", 3, 2}, {180, "      ", 2, 3}, {0, "      ", 2, 3}};
    for (const Case& c : cases) {
        zstate->zoptset.reset();
        // The value stack is emptied by hand, since resetting the options does not replace this
        // step and values left by the previous case could be read as arguments.
        zstate->value_top = zstate->value_mark = 0;
        give_values("STRETCH", {2, -3});
        give_values("ROTATE", {c.degrees});
        proc_scan_pipeline_parse(doc_, &p);
        EXPECT_EQ(code(), c.code) << c.degrees;
        if (msgcode_ok()) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->step, STEP_STRETCH);
            const zstretchstep* st = pipeline_stretch_of(p);
            ASSERT_NE(st, nullptr);
            // The sign of -3 is dropped and a quarter turn swaps the axes: (2, -3) gives (3, 2) at
            // 90 degrees but (2, 3) at 0 and 180. 45 degrees has no such axis swap and is refused.
            EXPECT_FLOAT_EQ(st->x, c.x) << c.degrees;
            EXPECT_FLOAT_EQ(st->y, c.y) << c.degrees;
        } else {
            EXPECT_EQ(p, nullptr);
        }
        pipeline_free(&p);
        msgcode_clear();
    }
    zstate->zoptset.reset();
    zstate->value_top = zstate->value_mark = 0;
    // A factor of 0.001 is positive but still too small to be accepted.
    give_values("STRETCH", {0.001f, 1});
    proc_scan_pipeline_parse(doc_, &p);
    EXPECT_EQ(code(), "UIDINV");
    msgcode_clear();

    // Inserted steps go after leading stretch steps and before the rest.
    zchainnode* q = nullptr;
    scan_step_insert(STEP_STRETCH, &q);
    scan_step_insert(12, &q);
    scan_step_insert(9, &q);
    // Step 9 was inserted after 12 and yet precedes it, because each new step goes directly behind
    // the stretch steps.
    EXPECT_EQ(step_codes(q), (std::vector<int>{STEP_STRETCH, 9, 12, 0}));
    pipeline_free(&q);
}

TEST_F(ProcScanTest, BridgeStagePassesPlainItemsAndCollects)
{
    design();
    zchainnode* p = nullptr;
    scan_step_insert(STEP_BRIDGES, &p);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
    ASSERT_NE(s, nullptr);
    Seq got;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it) continue;
        got.push_back(describe(it));
        item_free(&it);
    }
    EXPECT_TRUE(msgcode_ok()) << code();
    EXPECT_EQ(got, (Seq{"S:", "L100@0", "S:S1", "L100@20", "N", "S:P", "L100@51", "N", "N"}));
    // The chain stays the test's property, so it is freed here, after the walk that used it has
    // ended.
    pipeline_free(&p);

    // Collected into a tree, a sub-section holding only construction lines goes.
    zitemtree* cons = add_section(doc_->root, 400, "CONS");
    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    con->line = 100;
    item_as_conline(con)->point = {0, 0};
    item_as_conline(con)->vector = {1, 0};
    add(section_find_line(doc_->root, 400), con);
    (void)cons;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    zitemtree* tree = nullptr;
    scan_collect_tree(0, &s, &tree, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(section_find_line(tree, 100), nullptr);
    EXPECT_NE(section_find_line(tree, 200), nullptr);
    // Section 200 survives because it holds a real line; section 400 holds nothing but the
    // construction line.
    EXPECT_EQ(section_find_line(tree, 400), nullptr);
    itemtree_free(&tree);

    zitemref cref;
    // With the construction-only section as the starting point, nothing is left to collect, so the
    // tree itself stays null.
    itemref_init(doc_, section_find_line(doc_->root, 400), &cref);
    proc_scan_setup(&cref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    scan_collect_tree(0, &s, &tree, nullptr);
    EXPECT_EQ(tree, nullptr);
}

// A line of 100 with two even bridges of width 4 is handed out as the pieces
// 0..23, 27..73 and 77..100 by a scan in bridges mode 2, by the bridge stage
// and by the splitting collection (with consecutive lines there).
TEST_F(ProcScanTest, BridgedLinesAreCutAtTheirGaps)
{
    zitem* l = line_item(100, 0, 0, 100, 0);
    zbridgework w{};
    w.kind = 1;
    w.count = 2;
    w.width = 4;
    // The pattern is attached to the line before the line goes into the tree. Two bridges divide
    // 100 into halves with centres at 25 and 75; half the width on either side gives the gaps
    // 23..27 and 73..77.
    bridge_pattern_intern(&w, l);
    add(doc_->root, l);
    // Takes the scan pointer by value, so the caller's pointer is not updated; each use below
    // therefore sets up a new scan first.
    auto spans = [](zscandata* s) {
        Seq got;
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            if (it->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                // Adding 0.5 before the cast rounds these non-negative coordinates, so 22.9999
                // still prints as 23. A trailing B marks a line that still carries its bridges.
                got.push_back(std::to_string(it->line) + ":" + std::to_string(static_cast<int>(g.start.x + 0.5f)) +
                              ".." + std::to_string(static_cast<int>(g.end.x + 0.5f)) +
                              (item_as_line(it)->bridges ? "B" : ""));
            }
            item_free(&it);
        }
        return got;
    };
    const Seq pieces{"100:0..23", "100:27..73", "100:77..100"};
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    ASSERT_NE(s, nullptr);
    // The mode is set between the setup and the first step, so it holds for the whole walk.
    s->bridges_mode = 2;
    EXPECT_EQ(spans(s), pieces);
    EXPECT_TRUE(msgcode_ok()) << code();

    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    EXPECT_EQ(spans(s), (Seq{"100:0..100B"}));  // bridges mode 0 keeps the line whole

    zchainnode* p = nullptr;
    scan_step_insert(STEP_BRIDGES, &p);
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
    EXPECT_EQ(spans(s), pieces);
    EXPECT_TRUE(msgcode_ok()) << code();
    pipeline_free(&p);

    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &s);
    zitemtree* tree = nullptr;
    scan_collect_tree(7, &s, &tree, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(msgcode_ok()) << code();
    for (int line : {100, 101, 102}) {
        zitemtree* n = section_find_line(tree, line);
        ASSERT_NE(n, nullptr) << line;
    }
    EXPECT_EQ(section_find_line(tree, 103), nullptr);
    itemtree_free(&tree);
}

TEST_F(ProcScanTest, ACodeInsideTheWalkReleasesTheOwnedSet)
{
    add_line(doc_->root, 100, 0, 0, 1, 0);
    add_placed(doc_->root, 200, "SELF", doc_, kIdentity);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zrefset* set = nullptr;
    itemref_node_new(&set);
    itemref_init(doc_, doc_->root, &set->ref);
    itemref_range_new(&set->ranges);
    set->ranges->first = 0;
    set->ranges->last = 30001;
    zscandata* p = nullptr;
    proc_scan_setup(&ref, nullptr, set, 1, kIdentity, nullptr, 4, &p);
    ASSERT_NE(p, nullptr);
    // From here on the test must not free the set, or it would be released twice.
    p->ref_set = set;  // owned by the walk, as proc_scan_start hands it over
    zitem* it = nullptr;
    int n = 0;
    while (p && proc_scan_next(&p, &it)) {
        if (it) item_free(&it);
        ++n;
    }
    EXPECT_EQ(code(), "RECINC");
    // At least one step succeeded before the code, which proves that it came from inside the walk
    // and not from the start.
    EXPECT_GT(n, 0);
    msgcode_clear();
}

TEST_F(ProcScanTest, FindingSectionsByClass)
{
    add_section(doc_->root, 100, "A", 7);
    add_section(doc_->root, 200, "B", 5);
    // C lies inside B, whose class 5 does not match; finding C shows that the search enters
    // sections it does not report.
    add_section(section_find_line(doc_->root, 200), 100, "C", 7);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    zseldata f;
    filter_init(&f);
    zclassfind find;
    scan_find_class_start(&ref, &f, nullptr, 7, &find);
    std::vector<std::string> found;
    zitemref out;
    while (scan_find_class_next(&find, &out)) {
        char n[11];
        section_name_text(out.section->header, n);
        found.push_back(n);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(msgcode_ok()) << code();
}

// Texts, arrows and dimensions come out of a processed scan as plain items
// when its dimension/text mode asks for it; mode 3 groups the pieces.
TEST_F(ProcScanTest, DimensionsExplodedByTheDimensionTextMode)
{
    add_line(doc_->root, 100, 0, 0, 40, 0);
    zitem* it = nullptr;
    item_new(&it, TDISTANCE);
    it->line = 200;
    it->type = 3;
    zdimitem* d = item_as_dim(it);
    d->dim_kind = TDISTANCE;
    d->p1 = {0, 10};
    d->p2 = {40, 10};
    // The measured points lie on y 0 and the dimension line on y 10, so extension lines are needed
    // on both sides.
    d->p3 = {0, 0};
    d->p4 = {40, 0};
    d->length1 = d->length2 = 15.0f;
    d->place.size = 2.0f;
    d->place.height = 2.0f;
    d->place.pos = {20, 10};
    d->head_type = 1;
    // The text is copied without a terminator; text_len carries its length.
    std::memcpy(d->text, "D", 1);
    d->text_len = 1;
    itemtree_insert_item(doc_, &it, doc_->root);
    zitemref ref;
    itemref_init(doc_, doc_->root, &ref);
    for (int mode : {0, 1, 3}) {
        doc_explode_cache_free(doc_);   // extension lines drawn by the last run
        zscandata* p = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, nullptr, 0, &p);
        ASSERT_NE(p, nullptr);
        p->dimtext_mode = static_cast<int16_t>(mode);
        int dims = 0, lines = 0, texts = 0, groups = 0;
        zitem* got = nullptr;
        while (p && proc_scan_next(&p, &got)) {
            if (!got) continue;
            dims += got->kind == TDISTANCE;
            lines += got->kind == TLINE;
            texts += got->kind == TPLOTTEXT;
            // The root also comes out as a section, so the group is recognised by the first letter
            // of its name.
            groups += got->kind == TSECTION && item_as_section(got)->name[0] == 'G';
            item_free(&got);
        }
        EXPECT_TRUE(msgcode_ok()) << mode << " " << code();
        if (mode == 0) {
            EXPECT_EQ(dims, 1);
            EXPECT_EQ(lines, 1);
        } else {
            EXPECT_EQ(dims, 0) << mode;
            // The sum is 1 + 2 + 4 + 2 = 9 in modes 1 and 3 alike; grouping adds a section but no
            // lines.
            EXPECT_EQ(lines, 1 + 2 + 4 + 2) << mode;   // the design's line, extension lines, heads, pieces
            EXPECT_EQ(texts, 1) << mode;
            EXPECT_EQ(groups, mode == 3 ? 1 : 0);
        }
    }
}
