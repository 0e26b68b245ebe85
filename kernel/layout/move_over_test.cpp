// Tests of MOVEOVER: die sections retype the moved lines, user layers keep
// them; the single knife goes to the nearest one-up's knife section; lines
// go into the section of a one-up's design in its coordinates, or into a new
// design file placed as the next one-up and registered in the file list;
// every refusal moves nothing.

#include "kernel/layout/move_over.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "kernel/files/save.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/layout/layout_new_design.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/placed_list.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_build.h"
#include "kernel/core/textchain.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class MoveOver : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        char pattern[] = "/tmp/moveoverXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        searchlistnode* node = nullptr;
        newsearchlistnode(&node);
        std::snprintf(node->dir, io_path_max, "%s/", dir_.c_str());
        node->kind = search_work;
        setsearchdirs(node);
    }
    void TearDown() override
    {
        placed_list_free(placed_list());
        for (searchlistnode* n = getsearchdirs(); n != nullptr;) {
            searchlistnode* next = n->next;
            freesearchlistnode(&n);
            n = next;
        }
        setsearchdirs(nullptr);
        std::system(("rm -rf '" + dir_ + "'").c_str());
        LayoutTest::TearDown();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    // Section "A" of the layout's root at line 5000 holding three lines of
    // rule type 5, pointage 3, at y = 0, 1, 2 from x0 to x0 + 10.
    zitemtree* source(float x0 = 1000.0f)
    {
        zitemtree* a = add_section(d_->root, "A", 5000);
        for (int k = 1; k <= 3; ++k) {
            zitem* it = line_item(100 * k, x0, static_cast<float>(k - 1), x0 + 10, static_cast<float>(k - 1), 5);
            it->pointage = 3;
            itemtree_insert_item(d_, &it, a);
        }
        return a;
    }
    static std::vector<zitem*> items(zitemtree* section)
    {
        std::vector<zitem*> out;
        zitem* list = nullptr;
        if (section != nullptr)
            section_item_list(section, &list);
        for (zitem* it = list; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            out.push_back(it);
            it = next;
        }
        return out;
    }
    zitemtree* at(zdoc_tag* d, const char* path)
    {
        zitemref ref{};
        zitemtree* s = doc_path_resolve(d, path, &ref) ? ref.section : nullptr;
        msgcode_clear();
        return s;
    }
    // The template workspace in the search folder: a design whose
    // ":S:U:U1" is empty.
    void template_file()
    {
        save_template(true);

    }
    // Saves the template in the search folder, with or without its U1.
    void save_template(bool with_u1)
    {
        char old[4096] = "";
        ASSERT_NE(getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        zdoc_tag* t = embed("NEWDESDOC.KVD", 10, 10);
        if (with_u1) {
            zitemtree* u = add_section(top_section_named(t->root, "S"), "U", 9000);
            add_section(u, "U1", 15000);
        }
        workspace_save(t, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(code(), "      ");
        doc_free(t);
        ASSERT_EQ(chdir(old), 0);
    }
    std::string dir_;
};

TEST_F(MoveOver, DieSectionsRetypeUserLayersKeep)
{
    const struct {
        const char* position;
        const char* path;
        int type, pointage;
    } cases[] = {
        {"DIE:BAL", ":DIE:BAL", 1, 2},
        {"STRIP", ":STRIP", 93, 3},
        {"dIE:fixed", ":DIE:FIXED", 12, 2},
        {"L1O1", ":L1O1", 5, 3},
    };
    for (const auto& c : cases) {
        zitemtree* a = source();
        ASSERT_EQ(run(std::string("MOVEOVER (:A,1)..(:A,3) POSition \"") + c.position + "\""), "      ")
            << c.position;
        EXPECT_TRUE(items(a).empty()) << c.position;
        std::vector<zitem*> got = items(at(d_, c.path));
        ASSERT_EQ(got.size(), 3u) << c.position;
        for (zitem* it : got) {
            EXPECT_EQ(it->type, c.type) << c.position;
            EXPECT_EQ(it->pointage, c.pointage) << c.position;
        }
        section_delete_line(d_->root, 5000);
        zitemtree* dest = at(d_, c.path);
        while (dest != nullptr && dest->header != nullptr && dest->header->parent != d_->root &&
               dest->header->parent != nullptr)
            dest = dest->header->parent;
        if (dest != nullptr)
            section_delete_line(d_->root, dest->first);
    }
}

TEST_F(MoveOver, SingleKnifeGoesToTheNearerOneup)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 300, 0);
    place("A.KVD", 300, 600, 0);
    itemtree_refresh_embed_boxes(l1_);
    // Between N2 (centre 350) and N3 (centre 650), overlapping neither.
    zitemtree* a = source(520);
    ASSERT_EQ(run("MOVEOVER (:A,1)..(:A,3) POSition \"single knife\""), "      ");
    EXPECT_TRUE(items(a).empty());
    zitemtree* knife = at(d_, ":L1:KNIFE3");
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->first, 301);
    std::vector<zitem*> got = items(knife);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->type, 1);
    EXPECT_EQ(got[0]->pointage, 3);

    int line = 0;
    int group = 0;
    zsize_tag inside{};
    inside.xmin = 350;
    inside.xmax = 360;
    inside.ymin = 10;
    inside.ymax = 20;
    nearest_oneup(inside, &line, &group);   // overlaps N2
    EXPECT_EQ(group, 2);
    EXPECT_EQ(line, 200);
}

// A group section of "L1" that places no design still counts by the distance
// of its box: only the overlap test asks for a one-up. N1 (centre 50) and a
// plain section N2 whose line runs at x 1000..1010: lines at 990..995 go to
// group 2.
TEST_F(MoveOver, NearestGroupCountsASectionWithoutADesignByDistance)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    zitemtree* n2 = add_section(l1_, "N2", 200);
    add_line(d_, n2, 100, 1000, 0, 1010, 0);
    zsize_tag near{};
    near.xmin = 990;
    near.xmax = 995;
    near.ymin = 0;
    near.ymax = 5;
    int line = 0;
    int group = 0;
    nearest_oneup(near, &line, &group);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(line, 200);
}

TEST_F(MoveOver, IntoTheSectionOfAOneupsDesign)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 300, 0);
    zitemtree* src = source(310);
    ASSERT_EQ(run("MOVEOVER (:A,1)..(:A,2) ONEUP \"n2\" POSition \":S\" TYPe 7"), "      ");
    EXPECT_EQ(items(src).size(), 1u);
    std::vector<zitem*> got = items(at(a, ":S"));
    ASSERT_EQ(got.size(), 6u);   // the rectangle and the two moved lines
    const zitem* moved = got[4];
    EXPECT_EQ(moved->type, 7);
    EXPECT_NEAR(item_as_line(const_cast<zitem*>(moved))->seg.start.x, 10.0f, 1e-4);  // 310 less the placement
    ASSERT_NE(*placed_list(), nullptr);
    EXPECT_EQ((*placed_list())->doc, a);
}

// Every picked item leaves the layout, so texts picked with the lines come
// along unchanged rather than being dropped.
TEST_F(MoveOver, PickedTextsComeAlongUnchanged)
{
    zitemtree* a = source();
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    it->line = 400;
    it->type = 45;
    zplottext* t = item_as_text(it);
    t->size = 10.0f;
    t->pos = {1000, 5};
    textblk_new("AB", 2, &t->text);
    itemtree_insert_item(d_, &it, a);
    ASSERT_EQ(run("MOVEOVER (:A,1)..(:A,4) POSition \"DIE:BAL\""), "      ");
    EXPECT_TRUE(items(a).empty());
    std::vector<zitem*> got = items(at(d_, ":DIE:BAL"));
    ASSERT_EQ(got.size(), 4u);
    int texts = 0;
    for (zitem* g : got) {
        if (g->kind != TPLOTTEXT)
            continue;
        ++texts;
        EXPECT_EQ(g->type, 45);
        EXPECT_FLOAT_EQ(item_as_text(g)->pos.x, 1000.0f);
    }
    EXPECT_EQ(texts, 1);
}

TEST_F(MoveOver, RefusalsMoveNothing)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    zitemtree* src = source();
    FILE* f = std::fopen((dir_ + "/OLD.KVD").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const struct {
        const char* command;
        const char* code;
    } cases[] = {
        {"MOVEOVER (:A,1)..(:A,3)", "UIDMIS"},
        {"MOVEOVER (:A,1)..(:A,3) ONEUP \"N9\" POSition \":S\"", "USNNOT"},
        {"MOVEOVER (:A,1)..(:A,3) ONEUP \"N1\" POSition \":NOSUCH\"", "USNNOT"},
        {"MOVEOVER (:A,1)..(:A,3) ONEUP \"OLD.KVD\"", "UFAEXT"},
        {"MOVEOVER (:A,1)..(:A,3) ONEUP \"NEW.KVD\"", "UFANEX"},   // no template yet
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        EXPECT_EQ(items(src).size(), 3u) << c.command;
    }
    EXPECT_NE(std::fopen((dir_ + "/NEW.KVD").c_str(), "r") != nullptr, true);
    EXPECT_EQ(l1_count_oneups(d_), 1);

    // A template without ":S:U:U1" makes no design: the new file goes again.
    save_template(false);
    EXPECT_EQ(run("MOVEOVER (:A,1)..(:A,3) ONEUP \"NEW.KVD\""), "USNNOT");
    EXPECT_EQ(items(src).size(), 3u);
    EXPECT_EQ(std::fopen((dir_ + "/NEW.KVD").c_str(), "r"), nullptr);
    EXPECT_EQ(doc_find_by_name(d_, "NEW.KVD"), nullptr);
    msgcode_clear();
    EXPECT_EQ(l1_count_oneups(d_), 1);

    // A template that is no workspace: the load fails, the copy goes again.
    FILE* t = std::fopen((dir_ + "/NEWDESDOC.KVD").c_str(), "w");
    ASSERT_NE(t, nullptr);
    std::fputs("not a workspace", t);
    std::fclose(t);
    const std::string failed = run("MOVEOVER (:A,1)..(:A,3) ONEUP \"NEW.KVD\"");
    EXPECT_NE(failed, "      ");
    EXPECT_EQ(items(src).size(), 3u);
    EXPECT_EQ(std::fopen((dir_ + "/NEW.KVD").c_str(), "r"), nullptr);
    EXPECT_EQ(l1_count_oneups(d_), 1);
}

// The name of a new design and its template are checked before anything is
// taken: with nothing picked an existing file still gives "UFAEXT" and a
// missing template "UFANEX"; with the template, nothing picked makes an
// empty design placed as the next one-up and registered.
TEST_F(MoveOver, NewDesignIsCheckedAndMadeWhenNothingIsPicked)
{
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    zitemtree* src = source();
    FILE* f = std::fopen((dir_ + "/OLD.KVD").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(run("MOVEOVER (:A,7)..(:A,9) ONEUP \"OLD.KVD\""), "UFAEXT");
    EXPECT_EQ(run("MOVEOVER (:A,7)..(:A,9) ONEUP \"NEW.KVD\""), "UFANEX");
    EXPECT_EQ(l1_count_oneups(d_), 1);

    template_file();
    ASSERT_EQ(run("MOVEOVER (:A,7)..(:A,9) ONEUP \"NEW.KVD\""), "      ");
    EXPECT_EQ(items(src).size(), 3u);
    zitemtree* n = section_find_line(l1_, 200);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->header->name, 10), "N2        ");
    ASSERT_NE(n->header->placement, nullptr);
    ASSERT_NE(n->header->placement->doc, nullptr);
    zitemtree* u1 = at(n->header->placement->doc, ":S:U:U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_TRUE(items(u1).empty());
    char name[4097] = "";
    var_get_string(d_, "LAY.FIL1.NAME$", name);
    EXPECT_STREQ(name, "NEW.KVD");
    float area = -1.0f;
    var_get_real(d_, "LAY.FIL1.AREA", &area);
    EXPECT_EQ(area, 0.0f);
    msgcode_clear();
}

TEST_F(MoveOver, NewDesignBecomesTheNextOneupAndIsRegistered)
{
    template_file();
    embed("A.KVD", 100, 50);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 700, 200, 0);
    var_define(d_, "LAY.");
    var_set_real(d_, "LAY.N1UPS", 3);
    d_->unit = 25.4f;
    // A closed 100 x 50 rectangle: 5000 square millimetres.
    zitemtree* a = add_section(d_->root, "A", 5000);
    add_line(d_, a, 100, 0, 0, 100, 0, 5);
    add_line(d_, a, 200, 100, 0, 100, 50, 5);
    add_line(d_, a, 300, 100, 50, 0, 50, 5);
    add_line(d_, a, 400, 0, 50, 0, 0, 5);
    ASSERT_EQ(run("MOVEOVER (:A,1)..(:A,4) ONEUP \"PIECE.KVD\""), "      ");
    EXPECT_TRUE(items(a).empty());
    zitemtree* n = section_find_line(l1_, 800);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->header->name, 10), "N8        ");
    ASSERT_NE(n->header->placement, nullptr);
    zdoc_tag* design = n->header->placement->doc;
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(items(at(design, ":S:U:U1")).size(), 4u);
    float v = 0;
    var_get_real(d_, "LAY.N1UPS", &v);
    EXPECT_EQ(v, 4.0f);
    var_get_real(d_, "LAY.FIL4.AREA", &v);
    EXPECT_NEAR(v, 5000.0 / 645.16, 1e-3);
    char name[4097] = "";
    var_get_string(d_, "LAY.FIL4.NAME$", name);
    EXPECT_STREQ(name, "PIECE.KVD");
    EXPECT_TRUE(var_exists(d_, "LAY.FIL4.TIME$"));
    msgcode_clear();
}

TEST_F(MoveOver, NewDesignMakesL1WhenMissing)
{
    template_file();
    // The document may hold twin "L1" sections at line 100: all go.
    for (zitemtree* l1 = l1_section(d_); l1 != nullptr; l1 = l1_section(d_)) {
        ASSERT_TRUE(section_delete_line(d_->root, l1->first));
    }
    l1_ = nullptr;
    add_section(d_->root, "Z", 9000);
    zitemtree* a = source();
    ASSERT_EQ(run("MOVEOVER (:A,1) ONEUP \"PIECE.KVD\""), "      ");
    EXPECT_EQ(items(a).size(), 2u);
    zitemtree* l1 = l1_section(d_);
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1->first, 9100);
    EXPECT_NE(section_find_line(l1, 100), nullptr);
}

TEST_F(MoveOver, ReplayRefusesANewDesign)
{
    template_file();
    zitemtree* a = source();
    zstate->replay_mode = 1;
    EXPECT_EQ(run("MOVEOVER (:A,1) ONEUP \"PIECE.KVD\""), "UIREPL");
    zstate->replay_mode = 0;
    EXPECT_EQ(items(a).size(), 3u);
}

}  // namespace
