// Flattened one-ups: one output document per design and print type, the
// "L1" placements and their names, the layout's paths beside the one-up they
// cut, unique document names, the tables' limits, and a model that maps the
// flattened documents back onto the layout.

#include "kernel/output/oneup_flatten.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "KVDLib/outputs_options.h"
#include "kernel/geom/extent.h"
#include "kernel/model/filter.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/output/output_section.h"
#include "kernel/output/output_test_fixture.h"

namespace {

// The fixture carries one layout from placement to inspection: a test embeds designs and places
// them in d_, build() turns the layout into output sections, and child() and flattened() look up
// what came out. process_ points into options_, so a test can change an option between two builds.
class OneupFlattenTest : public OutputTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first because doc_, from which both the view and the options are
        // taken, is used right after it. The short line check and the two one-up sequence settings
        // are then zeroed, so the expected listings do not depend on them.
        OutputTest::SetUp();
        view_ = doc_->GetZView();
        current_view_set(view_);
        filter_reset(&view_->filter);
        filter_init(&view_->filter);
        options_ = std::make_unique<KVDLib::COutputsOptions>(doc_.get(), KVDLib::CADOUTPUT_PLOT);
        options_->GetOuptutStrucuters(&process_, &sample_);
        process_->short_line_check = 0;
        process_->oneup_seq_mode = 0;
        process_->oneup_seq_order = 0;
    }
    void TearDown() override
    {
        // The steps of SetUp are undone while the document still stands: output section, filter
        // and current view are dealt with before the base fixture's TearDown.
        output_section_clear(d_);
        filter_reset(&view_->filter);
        current_view_set(nullptr);
        OutputTest::TearDown();
    }
    zitemtree* build()
    {
        const ztransform_tag identity = xform_identity;
        zcodegroups groups{};
        // The layout is built under the identity transform, so coordinates in the result can be
        // compared with those passed to place(). The code groups are freed at once, since the
        // tests look at the section tree and the documents. A path that does not resolve gives
        // null, which callers check with ASSERT_NE.
        output_section_build(0, nullptr, process_, nullptr, &identity, &groups, nullptr);
        codegroups_free(&groups);
        zitemref ref{};
        return doc_path_resolve(d_, ":TEMPOUTPUT", &ref) ? ref.section : nullptr;
    }
    static zitemtree* child(zitemtree* section, const char* name)
    {
        // The first child with the name wins, and null means there is none. The cast is needed
        // because the children are walked as const while the tests pass the section on to
        // functions that change it.
        for (const zitemtree* c : children(section))
            if (name_of(c) == name)
                return const_cast<zitemtree*>(c);
        return nullptr;
    }
    std::vector<zdoc_tag*> flattened()
    {
        std::vector<zdoc_tag*> v;
        // The walk starts behind the layout document and picks by kind, so embedded designs in the
        // same chain are not counted. The result keeps the chain's order, on which docs[0] and
        // docs[1] below rely.
        for (zdoc_tag* d = d_->next; d != nullptr; d = d->next)
            if (d->kind == OUTPUT_DOC_KIND)
                v.push_back(d);
        return v;
    }

    zview_tag* view_ = nullptr;
    std::unique_ptr<KVDLib::COutputsOptions> options_;
    zprocoptparams* process_ = nullptr;
    zsampleoptparams* sample_ = nullptr;
};

TEST_F(OneupFlattenTest, TwoPlacementsAndALayoutCut)
{
    // The box is 100 wide and the placements start at x 0 and 200, so they cannot overlap. The
    // layout's own cut from x 10 to 20 therefore lies over the first one alone.
    embed("BOX.KVD", 100.0f, 50.0f);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 200, 0);
    // A layout cut over the left one-up.
    add_line(d_, add_section(d_->root, "CUTS", 2000), 100, 10, 10, 20, 10, 1);

    zitemtree* out = build();
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(flattened().size(), 1u);
    zdoc_tag* box = flattened()[0];
    EXPECT_EQ(box->use_count, 2);
    EXPECT_EQ(box->print_type, 1);
    ASSERT_NE(child(out, "L1"), nullptr);
    EXPECT_EQ(listing(child(out, "L1")), "N1G100@100 N2G200@110");
    // The one-up's groups are 1.., the layout cut's 0: it stays in "STRIP".
    EXPECT_EQ(listing(out), "L1@100 STRIP@300");
    output_section_clear(d_);
    EXPECT_TRUE(flattened().empty());

    // The same layout is built again with optimization on. The cut now has to leave "STRIP" and
    // show up as K1@101, straight after the one-up it lies over (N1 at 100) and before N2 at 110.
    process_->plot_optimization = 1;
    out = build();
    EXPECT_EQ(code(), "      ");
    ASSERT_EQ(flattened().size(), 1u);
    // In this mode the design's own cuts are expected one level deeper, collected in a "GROUP0"
    // section under "S" of the flattened document.
    zitemtree* s = section_find_child(flattened()[0], flattened()[0]->root, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(listing(s), "GROUP0@50");
    EXPECT_EQ(listing(child(out, "L1")), "N1G0@100 K1@101 N2G0@110");
    EXPECT_EQ(listing(out), "L1@100");
}

TEST_F(OneupFlattenTest, OneDocumentPerDesignAndPrintOrders)
{
    embed("BOX.KVD");
    embed("LID.KVD");
    // Three placements of two designs: BOX comes with print types 1 and 2, LID with type 1. The
    // differing type alone must not split BOX, so two documents are expected, with use counts 2
    // and 1.
    place("BOX.KVD", 100, 0, 0, 1);
    place("BOX.KVD", 200, 200, 0, 2);   // another print type on the same orders
    place("LID.KVD", 300, 400, 0, 1);
    build();
    EXPECT_EQ(code(), "      ");
    const std::vector<zdoc_tag*> docs = flattened();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_STREQ(docs[0]->name, "BOX.KVD");
    EXPECT_EQ(docs[0]->use_count, 2);
    EXPECT_STREQ(docs[1]->name, "LID.KVD");
    EXPECT_EQ(docs[1]->use_count, 1);
    // The flattened document has the same name as the design it was made from, so the link back to
    // that design is checked through source and not by name alone.
    EXPECT_NE(docs[0]->source, nullptr);
    EXPECT_STREQ(docs[0]->source->name, "BOX.KVD");
    // Without flattening the one-ups are copied as they are.
    output_section_clear(d_);
    // The option was left as COutputsOptions supplies it for the builds above, which relied on
    // flattening being on. Clearing the old output first keeps its documents out of the second
    // count.
    process_->flatten_layout = 0;
    zitemtree* out = build();
    EXPECT_TRUE(flattened().empty());
    EXPECT_EQ(listing(out), "STRIP@300");
}

TEST_F(OneupFlattenTest, NamesOfFlattenedDocumentsAreMadeUnique)
{
    // Each row lists the names before and after. In the row A, A, A1 the first round gives A1, A2,
    // A1; now A1 occurs twice, so those two become A11 and A12 while A2 stays. The lower-case row
    // shows that ".kvd" is not split off as an extension: the number goes behind it.
    const struct {
        std::vector<const char*> names;
        std::vector<const char*> after;
    } rows[] = {
        {{"BOX.KVD", "BOX.KVD", "BOX.KVD"}, {"BOX1.KVD", "BOX2.KVD", "BOX3.KVD"}},
        {{"A", "B", "A"}, {"A1", "B", "A2"}},
        {{"box.kvd", "box.kvd"}, {"box.kvd1", "box.kvd2"}},
        {{"SOLO.KVD"}, {"SOLO.KVD"}},
        // A name made by the renaming meets a design of that name: counted again.
        {{"A", "A", "A1"}, {"A11", "A2", "A12"}},
        {{"BOX.KVD", "BOX.KVD", "BOX1.KVD"}, {"BOX11.KVD", "BOX2.KVD", "BOX12.KVD"}},
    };
    for (const auto& r : rows) {
        zdoc_tag* chain = nullptr;
        for (const char* n : r.names) {
            zdoc_tag* d = doc_new();
            std::snprintf(d->name, sizeof d->name, "%s", n);
            outdoc_list_append(d, &chain);
        }
        outdoc_names_unique(chain);
        size_t i = 0;
        for (zdoc_tag* d = chain; d != nullptr; d = d->next)
            EXPECT_STREQ(d->name, r.after[i++]);
        while (chain != nullptr) {
            // The successor is read before the document is freed, and the link is cleared so that
            // each document is released on its own.
            zdoc_tag* next = chain->next;
            chain->next = nullptr;
            doc_free(chain);
            chain = next;
        }
    }
    // A stem as long as the name field gives way to the number.
    zdoc_tag* chain = nullptr;
    // DOC_NAME_LEN - 5 letters and the four characters of ".KVD" make DOC_NAME_LEN - 1, which with
    // the terminating zero fills the name field exactly.
    const std::string longname = std::string(DOC_NAME_LEN - 5, 'X') + ".KVD";
    for (int k = 0; k < 2; ++k) {
        zdoc_tag* d = doc_new();
        std::snprintf(d->name, sizeof d->name, "%s", longname.c_str());
        outdoc_list_append(d, &chain);
    }
    outdoc_names_unique(chain);
    const std::string second = chain->next->name;
    // The length has not changed although a digit was added, so one X was given up for the "2" and
    // the extension survived whole.
    EXPECT_EQ(second.size(), static_cast<size_t>(DOC_NAME_LEN - 1));
    EXPECT_EQ(second.substr(second.size() - 5), "2.KVD");
    while (chain != nullptr) {
        zdoc_tag* next = chain->next;
        chain->next = nullptr;
        doc_free(chain);
        chain = next;
    }
}

TEST_F(OneupFlattenTest, PathsGoBesideTheOneUpTheyCutAndOthersStay)
{
    embed("BOX.KVD", 100.0f, 50.0f);
    place("BOX.KVD", 100, 0, 0);
    place("BOX.KVD", 200, 200, 0);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    zitemtree* l1 = child(out, "L1");
    ASSERT_NE(l1, nullptr);
    // The one-ups' group is 1: the box is one path, "G1".
    struct row {
        int type;
        int tool;
        float x;
        bool stays;
    };
    const row rows[] = {
        {1, 1, 210, false},   // a cut of group 1 over the right one-up
        {12, 1, 10, true},    // a rule of class 2 over a one-up stays
        {1, 0, 10, true},     // a group no one-up has, without a one-up to fall back on
    };
    zoutpath* paths = nullptr;
    for (const row& r : rows) {
        // Each path is a horizontal stroke 10 long at y 10. The boxes cover x 0 to 100 and 200 to
        // 300, so x 210 lies over the right placement and x 10 over the left one.
        zoutpath* p = path(line(r.x, 10, r.x + 10, 10, r.type), r.tool);
        outpathlist_append(p, &paths);
    }
    // Starting from -1 proves that the call itself stored the 1 checked below.
    int32_t first = -1;
    oneup_paths_assign(l1, &paths, &first);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(first, 1);
    // The cut that moved became K2, numbered one behind its one-up: N2 stands at 110, so K2 gets
    // 111. The rule of class 2 and the path of group 0 make up the two left in the list.
    EXPECT_EQ(listing(l1), "N1G100@100 N2G200@110 K2@111");
    int left = 0;
    for (zoutpath* p = paths; p != nullptr; p = p->next)
        ++left;
    EXPECT_EQ(left, 2);
    outpathlist_free(&paths);

    // A group outside the table stays in the list, with "UILSPA".
    paths = path(line(10, 10, 20, 10, 1), 150);
    oneup_paths_assign(l1, &paths, &first);
    EXPECT_EQ(code(), "UILSPA");
    // The code is cleared after it was checked, so that it does not reach the later steps of the
    // fixture.
    msgcode_clear();
    ASSERT_NE(paths, nullptr);
    EXPECT_EQ(paths->next, nullptr);
    outpathlist_free(&paths);
}

TEST_F(OneupFlattenTest, PlacementsPastTheTableKeepTheirPathsInTheList)
{
    embed("BOX.KVD", 10.0f, 10.0f);
    place("BOX.KVD", 100, 0, 0);
    zitemtree* out = build();
    ASSERT_NE(out, nullptr);
    zitemtree* l1 = child(out, "L1");
    ASSERT_NE(l1, nullptr);
    zdoc_tag* box = flattened().at(0);
    // 1,201 more placements in a row, the last far to the right.
    for (int k = 1; k <= ONEUP_PLACEMENTS_MAX; ++k) {
        zitem* sec = item_new_section();
        // Line numbers go up by ten, as build() numbers its placements, which leaves room for a
        // section at line + 1 beside each. The value must fit in 16 bits.
        sec->line = static_cast<int16_t>(100 + 10 * k);
        std::memcpy(item_as_section(sec)->name, "P         ", 10);
        // Placements are 20 apart and the box is 10 wide, so there is a gap of 10 between
        // neighbours. The cut from far_x + 2 to far_x + 8 can therefore belong to the last one
        // only.
        item_as_section(sec)->placement = ztransform_tag{20.0f * k, 0, 1, 0, 0, 1};
        section_place_doc(sec, l1, box);
        // The item was merely the pattern for the placement; the test still owns it and frees it
        // in each round.
        item_free(&sec);
    }
    const float far_x = 20.0f * ONEUP_PLACEMENTS_MAX;
    zoutpath* paths = path(line(far_x + 2, 2, far_x + 8, 2, 1), 1);
    int32_t first = 0;
    oneup_paths_assign(l1, &paths, &first);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    // The cut over the last placement is not put beside it.
    ASSERT_NE(l1, nullptr);
    bool beside_last = false;
    // A cut put beside the last placement would show as a section one line behind it, the way
    // K2@111 follows N2G200@110 in the test above.
    for (const zitemtree* c : children(l1))
        beside_last = beside_last || c->first == 100 + 10 * ONEUP_PLACEMENTS_MAX + 1;
    EXPECT_FALSE(beside_last);
    outpathlist_free(&paths);
}

// The segments of lines by rule code, each with its ends in a fixed order.
struct zseg {
    int type;
    float x0, y0, x1, y1;
};

zseg seg_of(const zitem* it, const ztransform_tag& t)
{
    const zgeomline_tag& g = item_as_line(it)->seg;
    zcoord_tag a{}, b{};
    xform_apply_point(g.start.x, g.start.y, &t, &a);
    xform_apply_point(g.end.x, g.end.y, &t, &b);
    // The ends are ordered by x, and by y where x agrees within 0.001, so two segments drawn in
    // opposite directions compare equal. From (5, 50) to (5.0005, 0) the x values count as equal,
    // y decides and the ends are swapped.
    if (b.x < a.x - 0.001f || (std::fabs(b.x - a.x) <= 0.001f && b.y < a.y))
        std::swap(a, b);
    return {it->type, a.x, a.y, b.x, b.y};
}

// Each segment of one list matched once by a segment of the other.
bool same_segments(std::vector<zseg> a, std::vector<zseg> b)
{
    if (a.size() != b.size())
        return false;
    for (const zseg& s : a) {
        auto it = std::find_if(b.begin(), b.end(), [&](const zseg& o) {
            return o.type == s.type && std::fabs(o.x0 - s.x0) <= 0.005f && std::fabs(o.y0 - s.y0) <= 0.005f &&
                   std::fabs(o.x1 - s.x1) <= 0.005f && std::fabs(o.y1 - s.y1) <= 0.005f;
        });
        if (it == b.end())
            return false;
        // A matched segment is taken out, so a segment that occurs twice in one list must occur
        // twice in the other. This is why both lists are passed by value. The tolerance of 0.005
        // leaves room for float rounding, which near 2000 comes in steps of about 0.0001.
        b.erase(it);
    }
    return true;
}

TEST_F(OneupFlattenTest, FlattenedDocumentsMappedByTheirPlacementsGiveTheLayoutsCuts)
{
    // The seed is fixed, so a failing layout comes back on the next run with the same library.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> where(0.0f, 2000.0f);
    std::uniform_int_distribution<int> turn(0, 7);
    zdoc_tag* box = embed("BOX.KVD", 100.0f, 50.0f);
    // The added lines lie off-centre, and one is slanted, so a wrong turn or a missing mirror
    // moves them to another place instead of mapping the design onto itself.
    add_line(box, section_find_child(box, box->root, "S"), 500, 30, 0, 30, 50, 2);
    zdoc_tag* lid = embed("LID.KVD", 40.0f, 70.0f);
    add_line(lid, section_find_child(lid, lid->root, "S"), 500, 0, 20, 40, 20, 2);
    add_line(lid, section_find_child(lid, lid->root, "S"), 600, 10, 30, 20, 40, 1);
    for (int k = 1; k <= 12; ++k) {
        // Turns by quarter turns, half of them mirrored.
        const int q = turn(rng);
        const float c[4] = {1, 0, -1, 0};
        const float sn[4] = {0, 1, 0, -1};
        ztransform_tag t{0, 0, c[q % 4], -sn[q % 4], sn[q % 4], c[q % 4]};
        if (q >= 4) {
            t.a = -t.a;
            t.c = -t.c;
        }
        place(k % 3 == 0 ? "LID.KVD" : "BOX.KVD", 100 * k, where(rng), where(rng), 1, &t);
    }

    // The layout's cutting segments as a scan of its "L1" gives them.
    std::vector<zseg> layout;
    zitemref l1ref{};
    ASSERT_TRUE(doc_path_resolve(d_, ":L1", &l1ref));
    zscandata* scan = nullptr;
    zseldata all{};
    filter_init(&all);
    proc_scan_setup(&l1ref, &all, nullptr, 0, xform_identity, nullptr, 2, &scan);
    zitem* it = nullptr;
    // The scan may deliver a null item without being at its end, hence the skip. Items it does
    // deliver belong to the loop and are freed after use.
    while (scan != nullptr && proc_scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (it->kind == TLINE)
            layout.push_back(seg_of(it, xform_identity));
        item_free(&it);
    }
    filter_reset(&all);
    // Two empty lists would match, so the comparison below means something only if the scan found
    // cuts.
    ASSERT_FALSE(layout.empty());

    zitemtree* out = build();
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(flattened().size(), 2u);
    std::vector<zseg> mapped;
    for (const zitemtree* e : children(child(out, "L1"))) {
        if (e->kind != TREE_PLACED)
            continue;
        // Items inside a flattened document are in the design's own coordinates. The placement's
        // transform takes them to the layout, where they must meet the scanned segments.
        const zplacement* p = e->header->placement;
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->doc, nullptr);
        zitem* items = nullptr;
        section_item_list(p->doc->root, &items);
        for (zitem* i = items; i != nullptr; i = i->link)
            if (i->kind == TLINE)
                mapped.push_back(seg_of(i, p->xform));
    }
    EXPECT_EQ(mapped.size(), layout.size());
    EXPECT_TRUE(same_segments(layout, mapped));
}

}  // namespace
