// Tests of the loop stages of processed scans: lines outside groups, group
// fills and outlines, texts and special rules measured against the regions
// of the document's current section.

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/textchain.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/output/loop_stages.h"
#include "kernel/output/proc_stages.h"
#include "kernel/ruletypes/ruletype_table.h"

// Runs whole processed scans with a loop stage in the chain and compares the sections that come
// out. SetUp puts a square from 0 to 100 at the document's second position, where loop_stage_init
// looks for its reference, and adds a separate source section to be scanned. run() scans src_
// through a given chain, keeps the items in out_ and condenses them into short strings. A test may
// point src_ at another section before the call and may look at out_ until the next run or
// TearDown frees it.
class LoopStageTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        doc_->in_use = 1;
        // The reference: a square of 100 in section R, the document's second position.
        ref_ = add_section(doc_->root, 100, "R");
        square(ref_, 0, 0, 100);
        itemref_init(doc_, ref_, &doc_->pos2);
        src_ = add_section(doc_->root, 200, "D");
    }
    void TearDown() override
    {
        itemlist_free(&out_);
        // The table is freed through doc_, so the base class is torn down last.
        ruletypes_table_free(doc_);
        ScanTest::TearDown();
    }
    // Each side starts where the one before it ended and the fourth returns to the first corner,
    // so the four lines form one closed loop. Their line numbers run from line to line + 30, which
    // keeps them distinct.
    void square(zitemtree* section, float x0, float y0, float size, int line = 100)
    {
        add_line(section, line, x0, y0, x0 + size, y0);
        add_line(section, line + 10, x0 + size, y0, x0 + size, y0 + size);
        add_line(section, line + 20, x0 + size, y0 + size, x0, y0 + size);
        add_line(section, line + 30, x0, y0 + size, x0, y0);
    }
    zitemtree* group(zitemtree* parent, int line, int cls, int stroke)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        s->sclass = static_cast<int16_t>(cls);
        s->stroke = static_cast<int16_t>(stroke);
        s->stroke_width = 0.5f;
        s->placement = kIdentity;
        field_name(s->name, "G");
        zitemtree* n = itemtree_insert_item(doc_, &it, parent);
        // The tree node can have a header with a stroke field of its own, so the code is set there
        // as well as in the item.
        if (n->header) n->header->stroke = static_cast<int16_t>(stroke);
        return n;
    }
    // The sections the stage hands out, as "name/class/stroke:lines".
    std::vector<std::string> run(zchainnode* p)
    {
        itemlist_free(&out_);
        zitemref ref;
        itemref_init(doc_, src_, &ref);
        zscandata* s = nullptr;
        proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
        zitem* it = nullptr;
        while (s && proc_scan_next(&s, &it)) {
            if (!it) continue;
            // The link is cleared so that only this one item is appended to out_.
            it->link = nullptr;
            itemlist_append(&out_, it);
        }
        if (s) scan_end(&s);
        std::vector<std::string> got;
        std::string* open = nullptr;
        int lines = 0;
        for (const zitem* i = out_; i; i = i->link) {
            if (i->kind == TSECTION) {
                // The name field is ten characters padded with blanks, so the length is given and
                // the blanks are cut off. The enclosing section thus shows as an empty name,
                // "/0/0".
                std::string n(item_as_section(i)->name, 10);
                while (!n.empty() && n.back() == ' ') n.pop_back();
                got.push_back(n + "/" + std::to_string(i->sclass) + "/" + std::to_string(item_as_section(i)->stroke));
                // The pointer is taken anew after each push_back, because growth of the vector
                // moves its strings.
                open = &got.back();
                lines = 0;
            } else if (i->kind == TLINE && open != nullptr) {
                ++lines;
                // The old count is cut off before the new one is added, so ":1" becomes ":2". A
                // section without lines keeps no colon, as beziers are not counted.
                if (open->find(':') != std::string::npos) open->erase(open->find(':'));
                *open += ":" + std::to_string(lines);
            }
        }
        return got;
    }
    zitemtree* ref_ = nullptr;
    zitemtree* src_ = nullptr;
    zitem* out_ = nullptr;
};

// Each case builds its own content and a chain with a single loop stage. An empty want means that
// not even the enclosing section appears: the open lines and the square from 10 to 30 lie wholly
// within the reference, so OUTSIDE leaves nothing, and the group and text far away fail the box
// test of INSIDE.
TEST_F(LoopStageTest, LinesGroupsAndTextsAgainstTheReferenceRegion)
{
    struct Case {
        const char* what;
        int stage;
        int content;   // 0 open lines inside, 1 group square, 2 group far away, 3 text far away
        int stroke;
        std::vector<std::string> want;
    } cases[] = {
        {"lines, INSIDE", STAGE_INSIDE, 0, 0, {"/0/0", "F1/0/0:2"}},
        {"lines, OUTSIDE", STAGE_INSIDE + 1, 0, 0, {}},
        // The fill is the square; the outline is the band the stroke draws,
        // its outer loop and its hole.
        {"fill and outline", STAGE_INSIDE, 1, 11, {"/0/0", "F1/1500/10:4", "F2/1500/10", "F3/1500/10"}},
        {"fill only", STAGE_INSIDE, 1, 10, {"/0/0", "F1/1500/10:4"}},
        {"outline only", STAGE_INSIDE, 1, 1, {"/0/0", "F1/1500/10", "F2/1500/10"}},
        {"outside fill", STAGE_INSIDE + 1, 1, 10, {}},
        {"group far away", STAGE_INSIDE, 2, 11, {}},
        {"text far away", STAGE_INSIDE, 3, 0, {}},
    };
    int at = 300;
    for (const Case& c : cases) {
        // The section gets a fresh line number, from 300 up in steps of 100, since SetUp already
        // uses 100 and 200.
        src_ = add_section(doc_->root, at, "D");
        at += 100;
        if (c.content == 0) {
            add_line(src_, 100, 10, 10, 20, 10);
            add_line(src_, 200, 20, 10, 20, 20);
        } else if (c.content == 1 || c.content == 2) {
            // The square of 20 spans 10 to 30 within the reference, or 200 to 220, clear of its
            // edge at 100.
            const float x = c.content == 1 ? 10.0f : 200.0f;
            square(group(src_, 100, 1500, c.stroke), x, x, 20);
        } else {
            zitem* it = nullptr;
            item_new(&it, TPLOTTEXT);
            zplottext* t = item_as_text(it);
            t->line = 100;
            t->font = 1;
            t->just = 6;
            t->size = 5;
            t->pos = {300, 300};
            t->width = 10;
            t->height = 5;
            t->expansion = 1;
            textblk_new("AB", 2, &t->text);
            add(src_, it);
        }
        zchainnode* p = nullptr;
        scan_step_insert(static_cast<int16_t>(c.stage), &p);
        std::vector<std::string> got = run(p);
        // Band outlines are compared without their number of lines.
        for (size_t i = 0; i < got.size() && i < c.want.size(); ++i)
            if (c.want[i].find(':') == std::string::npos && got[i].find(':') != std::string::npos)
                got[i].erase(got[i].find(':'));
        EXPECT_EQ(got, c.want) << c.what;
        // An empty result must come from the geometry, not from a scan that stopped with a message
        // code.
        EXPECT_TRUE(msgcode_ok()) << c.what << " " << code();
        msgcode_clear();
        pipeline_free(&p);
    }
}

// A zipper line outside groups is replaced by its actual lines before it is
// clipped, unless the chain's loop stage was told not to expand.
TEST_F(LoopStageTest, SpecialRulesAreExpandedUnlessTheStageIsToldNot)
{
    char name[64];
    const std::vector<std::pair<std::string, std::string>> members = {
        {"TCODE", "41"}, {"GENTP", "1"}, {"NAME$", "ZIP"}, {"RULHT", "23.8"}, {"ZIPPER", "10"}, {"BASE", "4"},
        {"RUN", "3"},    {"LAND", "2"},  {"WIDTH", "2"},   {"BURNTP", "2"},   {"BLEND", "0"}};
    var_define(doc_, "TYPES.");
    var_define(doc_, "TYPES.TP1.");
    for (const auto& m : members) {
        std::snprintf(name, sizeof name, "TYPES.TP1.%s", m.first.c_str());
        var_define(doc_, name);
        // Names ending in '$' hold strings; the other members are stored as numbers.
        if (m.first.back() == '$') var_set_string(doc_, name, m.second.c_str());
        else var_set_real(doc_, name, std::stof(m.second));
    }
    var_define(doc_, "TYPES.NTYPE");
    var_set_real(doc_, "TYPES.NTYPE", 1);
    msgcode_clear();
    // The last argument is the line's type, 41, which matches the TCODE member above and so
    // selects the zipper rule. The line runs from 10 to 90 at height 50, inside the reference, so
    // clipping takes nothing away.
    add(src_, line_item(100, 10, 50, 90, 50, 41));

    zchainnode* p = nullptr;
    scan_step_insert(STEP_STRETCH, &p);
    pipeline_step_state(p)->stretch = zstretchstep{1, 1, 0.0254f};
    scan_step_insert(STAGE_INSIDE, &p);
    std::vector<std::string> got = run(p);
    ASSERT_EQ(got.size(), 2u);
    // Only one line went in, so a count above 10 shows that it was replaced by its pieces.
    EXPECT_GT(std::stoi(got[1].substr(got[1].find(':') + 1)), 10) << got[1];

    // The stretch step in front is passed over; the loop stage behind it keeps the rule.
    loop_stage_no_expand(p);
    EXPECT_EQ(p->step, STEP_STRETCH);
    // Only the loop stage may carry the flag; the step in front stays as it was.
    EXPECT_EQ(p->flags, 0);
    EXPECT_NE(p->next->flags, 0);
    // The same chain is run again. The name starts over at F1, and the single line shows that the
    // flag outlasted the first scan.
    EXPECT_EQ(run(p), (std::vector<std::string>{"/0/0", "F1/0/0:1"}));
    ASSERT_NE(out_, nullptr);
    for (const zitem* i = out_; i; i = i->link)
        if (i->kind == TLINE) { EXPECT_EQ(i->type, 41); }
    pipeline_free(&p);
}

// Without a current document the loop stages get no record: "UWSCUR".
TEST_F(LoopStageTest, NoCurrentDocumentStopsTheScan)
{
    add_line(src_, 100, 10, 10, 20, 10);
    zchainnode* p = nullptr;
    scan_step_insert(STAGE_INSIDE, &p);
    // The document is taken away only after the source line is in place, so the setup of the scan
    // is the first step to miss it.
    current_doc_set(nullptr);
    zitemref ref;
    itemref_init(doc_, src_, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, nullptr, nullptr, 1, kIdentity, p, 0, &s);
    EXPECT_EQ(code(), "UWSCUR");
    if (s) scan_end(&s);
    msgcode_clear();
    // The current document is put back before the chain is freed and before TearDown runs.
    current_doc_set(doc_);
    pipeline_free(&p);
}
