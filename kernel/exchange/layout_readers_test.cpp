// Tests of DDES, DDES3 and CFF2 layouts restored through the restore of a
// file and through REStore: the one-ups become designs of the chain, the
// layout's own design is absorbed, the placements become sections under "L1";
// LPFLAT and a single design read one document; a reader's code stops the
// one-ups.

#include "kernel/exchange/layout_readers.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/memory_blockio.h"
#include "kernel/files/layout_restore.h"
#include "kernel/files/open_file.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/block_file.h"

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
    // A current document with no file open, for REStore.
    zdoc_tag* fresh()
    {
        zdoc_tag* d = new_doc("");
        itemtree_free(&d->root);
        d->open = 0;
        current_doc_set(d);
        return d;
    }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // The sections under "L1": name, line, class and the placed design.
    static std::vector<std::string> placed(zdoc_tag* d)
    {
        std::vector<std::string> got;
        zitemtree* l1 = d->root != nullptr ? section_find_named("L1", 2, d->root) : nullptr;
        if (l1 == nullptr)
            return got;
        section_entries_each(l1, [&](zitemtree* e) {
            std::string s(e->header->name, SECTION_NAME_LEN);
            s.erase(s.find_last_not_of(' ') + 1);
            zplacement* p = e->header->placement;
            got.push_back(s + " " + std::to_string(e->first) + " " + std::to_string(e->header->sclass) + " " +
                          (p != nullptr && p->doc != nullptr ? p->doc->name : "-"));
            return true;
        });
        return got;
    }
    static float real_of(zdoc_tag* d, const char* name)
    {
        float v = -99.0f;
        if (var_get_real(d, name, &v) != 1)
            v = -99.0f;
        msgcode_clear();
        return v;
    }
    static std::string text_of(zdoc_tag* d, const char* name)
    {
        std::vector<char> buf(4097, '\0');
        if (var_get_string(d, name, buf.data()) < 0)
            buf[0] = '\0';
        msgcode_clear();
        return buf.data();
    }
    // The names of the sections right under the section.
    static std::vector<std::string> children(zitemtree* section)
    {
        std::vector<std::string> got;
        if (section == nullptr)
            return got;
        section_entries_each(section, [&](zitemtree* e) {
            if (e->header != nullptr) {
                std::string s(e->header->name, SECTION_NAME_LEN);
                got.push_back(s.erase(s.find_last_not_of(' ') + 1));
            }
            return true;
        });
        return got;
    }
};

// Three designs; the layout places each once and once a design the file does
// not hold. DDES placements turn, they never mirror.
std::string ddes_file(bool with_x)
{
    return std::string("DDES2 die\nM\n"
                       "*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nEND\n"
                       "*\nB\nLINE 0 0 20 0 101 0.7112 0 0\nEND\n"
                       "*\nC\nLINE 0 0 30 0 102 0.7112 0 0\nEND\n"
                       "%\nSHEET\nA\n0 0 1 1 0 0 0 0 0\nB\n200 0 1 1 0 0 90 0 0\n") +
           (with_x ? "X\n0 300 1 1 0 0 0 0 0\n" : "") + "C\n400 0 1 1 0 0 0 0 0\nEND\nEOF\n";
}

TEST_F(LayoutReaders, ADdesLayoutGivesAChainDocumentAndASectionForEachOneUp)
{
    write("KEEP.TUN", "M\n");
    write("LAY.DES", ddes_file(true));
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore LAY.DES LPLAYOUT TUNE 'KEEP.TUN' WSIDE 1 WGRAIN 2"), "      ");
    EXPECT_EQ(chain(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(real_of(d, "LAY.N1UPS"), 3.0f);
    EXPECT_EQ(real_of(d, "CSHT"), 1.0f);
    EXPECT_EQ(text_of(d, "LAY.UNIT$"), "M");
    // X keeps its line (300) and makes no section.
    EXPECT_EQ(placed(d), (std::vector<std::string>{"N1 100 1 A", "N2 200 1 B", "N3 400 1 C"}));
    for (const char* v : {"LAY.FIL1.NG1", "LAY.FIL2.NS1", "LAY.FIL3.NG1"})
        EXPECT_EQ(real_of(d, v), 1.0f) << v;
    EXPECT_EQ(real_of(d, "LAY.FIL1.YLD"), 0.0f);
    // Unturned side and grain, the geometry of each one-up in its design.
    for (zdoc_tag* n = d->next; n != nullptr; n = n->next) {
        EXPECT_EQ(real_of(n, "SIDE"), 1.0f) << n->name;
        EXPECT_EQ(real_of(n, "GRAIN"), 2.0f) << n->name;
        zitemref ref{};
        EXPECT_TRUE(doc_path_resolve(n, ":S:U:U1:D:D1", &ref)) << n->name;
        msgcode_clear();
    }
    // Codes 101 and 102 at pointage 2, two integers of ten characters each.
    EXPECT_EQ(real_of(d, "DDES.NATTR"), 2.0f);
    EXPECT_EQ(text_of(d, "DDES.L1$"), "101       2         ");
    EXPECT_EQ(text_of(d, "DDES.L2$"), "102       2         ");
    EXPECT_EQ(d->format_code, DOCFMT_DDES);
}

TEST_F(LayoutReaders, IncludeTextsNameTheFirstOneUpsOfADdesLayout)
{
    write("KEEP.TUN", "M\n");
    write("LAY.DES", ddes_file(false));
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore LAY.DES LPLAYOUT TUNE 'KEEP.TUN' INClude FIRST SECOND"), "      ");
    EXPECT_EQ(chain(d), (std::vector<std::string>{"FIRST", "SECOND", "C"}));
    EXPECT_EQ(placed(d), (std::vector<std::string>{"N1 100 1 FIRST", "N2 200 1 SECOND", "N3 300 1 C"}));
}

TEST_F(LayoutReaders, ALayoutIsReadFromTheRestoresOwnStream)
{
    // No file of the name exists; the reader passes over the stream once for
    // the designs, once for the copies and once for every one-up.
    write("KEEP.TUN", "M\n");
    const std::string bytes = ddes_file(false);
    memory_blockio::g_bytes.assign(bytes.begin(), bytes.end());
    memory_blockio::g_at = 0;
    zdoc_tag* d = fresh();
    zrestorereq req;
    req.stream = &memory_blockio::g_io;
    const std::string tune = path("KEEP.TUN");
    req.tuning = tune.c_str();
    req.arrange = true;
    file_open_by_name(d, "NOWHERE.DES", req);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(chain(d), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(placed(d), (std::vector<std::string>{"N1 100 1 A", "N2 200 1 B", "N3 300 1 C"}));
}

TEST_F(LayoutReaders, DdesFlatOrSingleDesignReadsOneDocument)
{
    write("KEEP.TUN", "M\n");
    // A flat layout reads every design its copies name: X is left out here.
    write("LAY.DES", ddes_file(false));
    struct Case {
        const char* command;
        std::vector<std::string> groups;   // the sections under ":S:D" (flat) or the root
        bool flat;
    } cases[] = {
        {"REStore LAY.DES LPLAYOUT LPFLAT TUNE 'KEEP.TUN'", {"D1"}, true},
        {"REStore LAY.DES ONEUP 'C' TUNE 'KEEP.TUN'", {"D1"}, false},
        {"REStore LAY.DES TUNE 'KEEP.TUN'", {"D1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        zdoc_tag* d = fresh();
        ASSERT_EQ(run(c.command), "      ");
        EXPECT_EQ(d->next, nullptr);
        EXPECT_FALSE(var_exists(d, "LAY.N1UPS"));
        msgcode_clear();
        zitemref ref{};
        if (c.flat) {
            ASSERT_TRUE(doc_path_resolve(d, ":S:D", &ref));
            EXPECT_EQ(children(ref.section), c.groups);
            // Every copy of the layout that names a design: A, B and C.
            int lines = 0;
            zitemtree* d1 = section_find_named("D1", 2, ref.section);
            ASSERT_NE(d1, nullptr);
            for (int l = 100; l <= 20000; l += 100)
                lines += section_find_line(d1, l) != nullptr ? 1 : 0;
            EXPECT_EQ(lines, 3);
        } else {
            EXPECT_EQ(children(d->root), c.groups);
        }
    }
    // ONEUP names the design that is read: C's line of 30.
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore LAY.DES ONEUP 'C' TUNE 'KEEP.TUN'"), "      ");
    zitemtree* d1 = section_find_named("D1", 2, d->root);
    ASSERT_NE(d1, nullptr);
    EXPECT_FLOAT_EQ(item_as_line(section_find_line(d1, 100)->item)->seg.length, 30.0f);
    EXPECT_EQ(real_of(d, "DDES.NATTR"), 1.0f);
}

TEST_F(LayoutReaders, TheFirstReaderCodeStopsTheOneUpsAndMakesNoLayout)
{
    // The third design's name begins the layout's, which comes first: its
    // read ends on the layout with "DDISLO".
    write("KEEP.TUN", "M\n");
    write("CUT.DES", "DDES2 die\nM\n"
                     "*\nA\nLINE 0 0 10 0 101 0.7112 0 0\nEND\n"
                     "*\nB\nLINE 0 0 20 0 101 0.7112 0 0\nEND\n"
                     "%\nSHEET\nA\n0 0 1 1 0 0 0 0 0\nSH\n0 100 1 1 0 0 0 0 0\nEND\n"
                     "*\nSH\nLINE 0 0 30 0 101 0.7112 0 0\nEND\nEOF\n");
    zdoc_tag* d = new_doc("");
    std::snprintf(d->name, sizeof d->name, "%s", path("CUT.DES").c_str());
    current_doc_set(d);
    msgcode_clear();
    layout_restore_ddes(d, nullptr, false, path("KEEP.TUN").c_str(), "", true);
    EXPECT_EQ(code(), "DDISLO");
    // The one-ups made stay; nothing of the layout is made.
    EXPECT_EQ(chain(d), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(placed(d).empty());
    EXPECT_FALSE(var_exists(d, "LAY.N1UPS"));
    msgcode_clear();
    // Through the command the code comes back and the document is left empty.
    zdoc_tag* e = fresh();
    EXPECT_EQ(run("REStore CUT.DES LPLAYOUT TUNE 'KEEP.TUN'"), "DDISLO");
    EXPECT_TRUE(placed(e).empty());
    msgcode_clear();
}

TEST_F(LayoutReaders, AMirroredFirstPlacementTurnsTheSideAndGrainOfItsOneUp)
{
    // B is first placed mirrored (scale -1 in x), C straight.
    write("MIR.D3", "DDES3.0\nM\nSIZE 0 0 100 100\n"
                    "LAYOUT L O U X\nINCLUDE B x 50 0 0 -1 1\nINCLUDE B x 10 0 0 1 1\nINCLUDE C x 0 50 0 1 1\n"
                    "END\n"
                    "DESIGN B I D Y\nLINE cut 0 0 10 0 101 0 P2 0\nEND\n"
                    "DESIGN C I D Y\nLINE cut 0 0 20 0 101 0 P2 0\nEND\nEOF\n");
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore MIR.D3 WSIDE 1 WGRAIN 2"), "      ");
    ASSERT_EQ(chain(d), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(real_of(d->next, "SIDE"), -1.0f);
    EXPECT_EQ(real_of(d->next, "GRAIN"), 1.0f);
    EXPECT_EQ(real_of(d->next->next, "SIDE"), 1.0f);
    EXPECT_EQ(real_of(d->next->next, "GRAIN"), 2.0f);
}

// P1 is called by nothing, P2 twice, P3 once; ZZ, when called, is no block
// of the file. P.PAR is a parameter file without AUX lines.
std::string cff2_file(bool call_zz)
{
    return std::string("junk\n$BOF\nV2\n"
                       "MAIN\nLL,0,0\nUR,500,400\nC,P2,0,0,0,1,1\nC,P3,100,0,0,1,1\nT,0,0,0,5,5,0,3,3\nLABEL\n"
                       "L,2,1,0,0,0,9,0,0,0\nC,P2,200,0,0,1,1\n") +
           (call_zz ? "C,ZZ,0,0,0,1,1\n" : "") +
           "END\nSUB,P1\nL,3,1,0,0,0,5,0,0,0\nEND\nSUB,P2\nL,2,1,0,0,0,10,0,0,0\nEND\n"
           "SUB,P3\nL,2,1,0,0,0,1,0,0,0\nEND\n";
}

TEST_F(LayoutReaders, ACff2LayoutPlacesTheBlocksAsDesignsOfTheChain)
{
    write("P.PAR", "PAR\n");
    struct Case {
        bool call_zz;
        const char* command;
        std::vector<std::string> chain;
    } cases[] = {
        // Every block is a one-up; the call of ZZ places nothing.
        {true, "REStore LAY.CF2 LPLAYOUT TUNE 'P.PAR' WSIDE -1 WGRAIN 1", {"P1", "P2", "P3"}},
        // Only the called blocks are.
        {false, "REStore LAY.CF2 LPLAYOUT LPONEUP TUNE 'P.PAR' WSIDE -1 WGRAIN 1", {"P2", "P3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        write("LAY.CF2", cff2_file(c.call_zz));
        zdoc_tag* d = fresh();
        ASSERT_EQ(run(c.command), "      ");
        EXPECT_EQ(chain(d), c.chain);
        EXPECT_EQ(placed(d), (std::vector<std::string>{"N1 100 1 P2", "N2 200 1 P3", "N3 300 1 P2"}));
        EXPECT_EQ(real_of(d, "LAY.N1UPS"), static_cast<float>(c.chain.size()));
        const std::string p2 = "LAY.FIL" + std::to_string(c.chain[0] == "P2" ? 1 : 2);
        EXPECT_EQ(real_of(d, (p2 + ".NG1").c_str()), 2.0f);
        EXPECT_EQ(real_of(d, (p2 + ".NS1").c_str()), 2.0f);
        // The text and the line of the main block become overlays.
        EXPECT_EQ(real_of(d, "OLAY.SHT1.N"), 2.0f);
        EXPECT_EQ(real_of(d, "SSIZE.MAXX"), 500.0f);
        for (zdoc_tag* n = d->next; n != nullptr; n = n->next) {
            EXPECT_EQ(real_of(n, "SIDE"), -1.0f) << n->name;   // no turn for CFF2 one-ups
            EXPECT_EQ(real_of(n, "GRAIN"), 1.0f) << n->name;
            EXPECT_NE(n->root, nullptr);
        }
        // Type, aux and pointage of each line attribute, ten characters each.
        EXPECT_GE(real_of(d, "CFF2.NATTR"), 1.0f);
        EXPECT_EQ(text_of(d, "CFF2.L1$"), "1         0         2         ");
        EXPECT_EQ(d->format_code, DOCFMT_CFF2);
    }
    // A called block that the file does not hold stops the one-ups.
    write("LAY.CF2", cff2_file(true));
    zdoc_tag* d = fresh();
    EXPECT_EQ(run("REStore LAY.CF2 LPLAYOUT LPONEUP TUNE 'P.PAR'"), "UIFEOF");
    EXPECT_TRUE(placed(d).empty());
    msgcode_clear();
}

TEST_F(LayoutReaders, Cff2FlatOrSingleBlockReadsOneDocument)
{
    write("LAY.CF2", cff2_file(true));
    write("P.PAR", "PAR\n");
    struct Case {
        const char* command;
        std::vector<std::string> top;   // sections under the root
    } cases[] = {
        {"REStore LAY.CF2 LPLAYOUT LPFLAT TUNE 'P.PAR'", {"S"}},
        {"REStore LAY.CF2 TUNE 'P.PAR'", {"S"}},
        {"REStore LAY.CF2 ONEUP 'P3' TUNE 'P.PAR'", {"D1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        zdoc_tag* d = fresh();
        ASSERT_EQ(run(c.command), "      ");
        EXPECT_EQ(d->next, nullptr);
        EXPECT_EQ(children(d->root), c.top);
        EXPECT_FALSE(var_exists(d, "LAY.N1UPS"));
        EXPECT_GE(real_of(d, "CFF2.NATTR"), 1.0f);
        msgcode_clear();
    }
}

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


// A DDES3 layout with lines of its own, a second design named "_W" and two
// one-ups, C placed mirrored: the layout's own design is counted out of
// "LAY.N1UPS" and dropped from the chain, both "_" designs are copied into
// their sections, and only C turns its side and grain.
TEST_F(LayoutReaders, ADdes3LayoutAbsorbsItsUnderscoreDesignsAndTurnsItsMirroredOneUp)
{
    write("OWN.D3", "DDES3.0\nM\nSIZE 0 0 100 100\n"
                    "LAYOUT L O U X\nINCLUDE _W x 0 0 0 1 1\nINCLUDE B x 10 0 0 1 1\nINCLUDE C x 0 50 0 -1 1\n"
                    "LINE cut 0 0 100 0 101 0 P2 0\nEND\n"
                    "DESIGN _W I D Y\nLINE cut 0 0 5 0 101 0 P2 0\nEND\n"
                    "DESIGN B I D Y\nLINE cut 0 0 10 0 101 0 P2 0\nEND\n"
                    "DESIGN C I D Y\nLINE cut 0 0 20 0 101 0 P2 0\nEND\nEOF\n");
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore OWN.D3 WSIDE 1 WGRAIN 2"), "      ");
    EXPECT_EQ(real_of(d, "LAY.N1UPS"), 3.0f);
    EXPECT_EQ(placed(d), (std::vector<std::string>{"N1 100 1000 -", "N2 200 1000 -", "N3 300 1 B", "N4 400 1 C"}));
    zitemtree* l1 = section_find_named("L1", 2, d->root);
    ASSERT_NE(l1, nullptr);
    for (const char* n : {"N1", "N2"}) {
        zitemtree* s = section_find_named(n, 2, l1);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_NE(s->left, nullptr) << n << " holds the copy of its design";
    }
    msgcode_clear();
    std::vector<std::string> names = chain(d);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()), (std::vector<std::string>{"B", "C"}));
    EXPECT_NE(names.front().rfind("_", 0), std::string::npos) << "the own design is dropped, \"_W\" stays";
    zdoc_tag* b = doc_find_by_name(d, "B");
    zdoc_tag* c = doc_find_by_name(d, "C");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(real_of(b, "SIDE"), 1.0f);
    EXPECT_EQ(real_of(b, "GRAIN"), 2.0f);
    EXPECT_EQ(real_of(c, "SIDE"), -1.0f);
    EXPECT_EQ(real_of(c, "GRAIN"), 1.0f);
    EXPECT_EQ(real_of(d, "LAY.FIL4.NG1"), 1.0f);
    EXPECT_EQ(real_of(d, "LAY.FIL4.NS1"), 1.0f);
}

}  // namespace
