// Tests of DDES3 layouts restored through the restore of a file: the one-ups
// become designs of the chain, the layout's own design is absorbed, and the
// placements become sections under "L1".

#include "kernel/exchange/layout_readers.h"

#include <fstream>
#include <string>
#include <vector>

#include "kernel/files/layout_restore.h"
#include "kernel/files/open_file.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"

namespace {

const char* const kLayout =
    "DDES3.0\nM\nSIZE 0 0 100 100\n"
    "LAYOUT L O U X\nINCLUDE B x 10 0 0 1 1\nINCLUDE B x 50 0 90 -1 1\nINCLUDE C x 0 50 0 1 1\n"
    "LINE cut 0 0 100 0 101 0 P2 0\nEND\n"
    "DESIGN B I D Y\nLINE cut 0 0 10 0 101 0 P2 0\nEND\n"
    "DESIGN C I D Y\nLINE cut 0 0 20 0 101 0 P2 0\nEND\nEOF\n";

class LayoutReaders : public CommandDocTest {
protected:
    bool whole_kernel() const override { return true; }
    zdoc_tag* open(const std::string& text)
    {
        std::ofstream(path("LAY.D3"), std::ios::binary) << text;
        zdoc_tag* d = new_doc("LAY.D3");
        std::snprintf(d->name, sizeof d->name, "%s", path("LAY.D3").c_str());
        msgcode_clear();
        zrestorereq req;
        file_open_by_name(d, path("LAY.D3").c_str(), req);
        return d;
    }
    static std::vector<std::string> chain(zdoc_tag* d)
    {
        std::vector<std::string> names;
        for (zdoc_tag* n = d->next; n != nullptr; n = n->next)
            names.push_back(n->name);
        return names;
    }
};

TEST_F(LayoutReaders, ADdes3LayoutBecomesALayoutOfItsOneUps)
{
    zdoc_tag* d = open(kLayout);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(chain(d), (std::vector<std::string>{"B", "C"}));
    float n = 0.0f;
    var_get_real(d, "LAY.N1UPS", &n);
    EXPECT_EQ(n, 2.0f);
    zitemtree* l1 = section_find_named("L1", 2, d->root);
    ASSERT_NE(l1, nullptr);
    std::vector<std::string> got;
    section_entries_each(l1, [&](zitemtree* e) {
        std::string s(e->header->name, SECTION_NAME_LEN);
        s.erase(s.find_last_not_of(' ') + 1);
        zplacement* p = e->header->placement;
        got.push_back(s + " " + std::to_string(e->first) + " " + std::to_string(e->header->sclass) + " " +
                      (p != nullptr && p->doc != nullptr ? p->doc->name : "-"));
        return true;
    });
    // The layout's own design is copied into its section; the one-ups stay placed.
    EXPECT_EQ(got, (std::vector<std::string>{"N1 100 1000 -", "N2 200 1 B", "N3 300 1 B", "N4 400 1 C"}));
    zitemtree* n1 = section_find_named("N1", 2, l1);
    ASSERT_NE(n1, nullptr);
    EXPECT_NE(n1->left, nullptr);
    msgcode_clear();
}

TEST_F(LayoutReaders, WithoutAReaderTheKindHasNoDriver)
{
    zlayout_reader_hooks saved = layout_reader_hooks;
    layout_reader_hooks = {};
    zdoc_tag* d = open(kLayout);
    EXPECT_EQ(code(), "NODRIV");
    EXPECT_EQ(d->next, nullptr);
    layout_reader_hooks = saved;
    msgcode_clear();
}

}  // namespace
