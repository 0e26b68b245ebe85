// Tests of the DXF export: the writer's exact lines for the cases that need
// them, and whole exports through "SAVe ... DXF" read back by ezdxf, whose
// entities must carry the values of the design's stored floats.

#include "kernel/exchange/dxf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/exchange/export_drive.h"
#include "kernel/exchange/export_out.h"
#include "kernel/exchange/export_rule_fixture.h"
#include "kernel/exchange/export_tables.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/text_measure.h"

#ifndef KVD_SOURCE_DIR
#define KVD_SOURCE_DIR "."
#endif

namespace {

constexpr double PI = 3.14159265358979323846;

// Fixture for both ways of checking an export. Tests build items by hand and then either drive the
// writer directly and compare bytes through slurp, or run a whole save on a document and compare
// what oracle reports from the finished file.
class DxfExport : public CommandDocTest {
protected:
    void TearDown() override
    {
        // The environment outlives a single test, so the variable is removed here; a layer table
        // named by one test would otherwise filter and recolour the exports of those that run
        // later in the process.
        unsetenv("DXFOUTDEF");
        CommandDocTest::TearDown();
    }

    // Makes a text item that belongs to the caller until put hands it to a section. The block must
    // be in place before the measuring, which works out the extents from the text, size and
    // expansion set above it.
    zitem* text_item(const char* text, float x, float y, float size, int just = 6)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->font = 0;
        t->just = static_cast<int16_t>(just);
        t->size = size;
        t->pos = {x, y};
        t->expansion = 1.0f;
        textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
        plottext_measure(doc_, t);
        return it;
    }
    // Builds a distance dimension as the model would store it: p3 and p4 lie 5 below the measured
    // points and the value is their plain distance, so {0,0} to {50.8,0} gives 50.8. The text box
    // width is a fixed 10 and is not measured.
    static zitem* distance_item(zcoord_tag p1, zcoord_tag p2, zcoord_tag t, float size)
    {
        zitem* it = nullptr;
        item_new(&it, TDISTANCE);
        zdimitem* d = item_as_dim(it);
        d->dim_kind = TDISTANCE;
        d->p1 = p1;
        d->p2 = p2;
        d->p3 = {p1.x, p1.y - 5};
        d->p4 = {p2.x, p2.y - 5};
        d->place.pos = t;
        d->place.size = size;
        d->place.width = 10;
        d->place.height = size;
        d->value = std::hypot(p2.x - p1.x, p2.y - p1.y);
        return it;
    }
    // The line number decides where the item stands in its section, and therefore its place in the
    // exported file. Tests do not free an item after this call.
    zitemtree* put(zitemtree* section, int line, zitem* it)
    {
        it->line = static_cast<int16_t>(line);
        return itemtree_insert_item(doc_, &it, section);
    }
    // Reads in binary so that line ends and bytes above 0x7F reach the comparison unchanged. A
    // file that cannot be opened gives an empty string, which then fails the comparison.
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The lines ezdxf reads from the file (see testdata/dxf_oracle.py).
    std::vector<std::string> oracle(const std::string& file)
    {
        // Standard error is joined to the output, so when the script stops with an error its last
        // message is the last line collected and can be shown in the failure text below.
        std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/exchange/testdata/dxf_oracle.py '" + file +
                          "' 2>&1";
        std::vector<std::string> lines;
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr)
            return lines;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string l(buf);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            lines.push_back(l);
        }
        // The exit status is the sign that ezdxf accepted the file. The expectation is not fatal,
        // so the lines read so far still go back to the caller.
        EXPECT_EQ(pclose(p), 0) << "ezdxf could not read " << file << ": "
                                << (lines.empty() ? std::string() : lines.back());
        return lines;
    }
    // Splits at white space, which works for layer names because the exporter turns their blanks
    // into "_". A name with a blank would shift the words after it.
    static std::vector<std::string> words(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<std::string> w;
        std::string s;
        while (in >> s)
            w.push_back(s);
        return w;
    }
};

// Joins group codes and values with a bare line feed after each, the line end the writer is
// expected to produce.
std::string lines_of(const std::vector<const char*>& l)
{
    std::string s;
    for (const char* x : l)
        s += std::string(x) + "\n";
    return s;
}

// Drives the writer without a document save, so that the whole file can be compared to the last
// character, including cases that the driver would treat in its own way.
TEST_F(DxfExport, WriterLinesForTheEdgeCases)
{
    std::string file = path("W.DXF");
    char code[7] = "      ";
    dxf_out_open(file.c_str(), "", nullptr, code);
    ASSERT_EQ(std::string(code, 6), "      ");
    dxf_out_tables(nullptr, nullptr, 0.0f);
    // A full turn has to come out as a CIRCLE, which has no start or end angle.
    zitem* circle = arc_item(1, 2, 3, 0.0f, static_cast<float>(2 * PI));
    // DXF arcs run counterclockwise, so this clockwise quarter from 0 to -90 degrees is written
    // with its ends exchanged: group 50 holds the -90 end and group 51 the 0 end.
    zitem* cw = arc_item(0, 0, 10, 0.0f, static_cast<float>(-PI / 2));
    // The length is only 0.001, and the line must still be written.
    zitem* tiny = CommandDocTest::line_item(0, 5, 5, 5.001f, 5);
    // One string covers the escapes together: leading blanks stay, doubled quotes become one, {o}
    // becomes %%d, +/- becomes %%p, the two line end characters become two blanks and the trailing
    // blanks go.
    zitem* text = text_item("  \"\"Q\"\" 10{o} +/-0.1\r\nX  ", 0, 0, 0.0f);
    for (zitem* it : {circle, cw, tiny, text})
        dxf_out_entity(doc_, nullptr, it);
    dxf_out_close(nullptr, code);
    EXPECT_EQ(std::string(code, 6), "      ");
    // Without layers or dimensions the file starts directly at the ENTITIES section, and a unit of
    // 0 leaves the coordinates unscaled. The text carries colour 20 because its item has no rule
    // type from 1 to 14.
    std::string want = lines_of({"  0", "SECTION", "  2", "ENTITIES",
                                 "  0", "CIRCLE", "  8", "0", "  6", "CONTINUOUS", " 62", "1",
                                 " 10", "1.000000", " 20", "2.000000", " 40", "3.000000",
                                 "  0", "ARC", "  8", "0", "  6", "CONTINUOUS", " 62", "1",
                                 " 10", "0.000000", " 20", "0.000000", " 40", "10.000000",
                                 " 50", "-90.000016", " 51", "0.000000",
                                 "  0", "LINE", "  8", "0", "  6", "CONTINUOUS", " 62", "1",
                                 " 10", "5.000000", " 20", "5.000000", " 11", "5.001000", " 21", "5.000000",
                                 "  0", "TEXT", "  8", "0", "  6", "CONTINUOUS", " 62", "20",
                                 " 10", "0.000000", " 20", "0.000000", " 40", "0.000000",
                                 "  1", "  \"Q\" 10%%d %%p0.1  X", " 72", "0",
                                 "  0", "ENDSEC", "  0", "EOF"});
    EXPECT_EQ(slurp(file), want);
    for (zitem* it : {circle, cw, tiny, text}) {
        // item_free takes the address of a pointer, so it gets a copy and the loop variable stays
        // as it was.
        zitem* x = it;
        item_free(&x);
    }
}

// A text keeps every byte of the code page: "\xE9" and "\x80" (the euro sign)
// go out as they are, where a mask of seven bits made "i" of the first and
// ended the text at the second; a byte the code page gives no character is
// written as the character "\U+0081". The HEADER names the code page.
TEST_F(DxfExport, TextsKeepTheirBytesInTheNamedCodePage)
{
    std::string file = path("C.DXF");
    char code[7] = "      ";
    dxf_out_open(file.c_str(), "", nullptr, code);
    // A layer is passed because the HEADER with the code page belongs to the tables part; the test
    // above shows that no HEADER appears when both lists are null.
    zitem* layer = text_item("CUTS", 0, 0, 1.0f);
    dxf_out_tables(layer, nullptr, 0.0f);
    // The literal is split after \x80 because a hex escape takes in every hex digit that follows,
    // and the "5" would become part of it. The "z" after \x81 needs no split, as it is not a hex
    // digit.
    zitem* text = text_item("caf\xE9 \x80" "5 a\x81z \xFF", 0, 0, 0.0f);
    dxf_out_entity(doc_, nullptr, text);
    dxf_out_close(nullptr, code);
    EXPECT_EQ(std::string(code, 6), "      ");
    const std::string out = slurp(file);
    EXPECT_NE(out.find(lines_of({"  0", "SECTION", "  2", "HEADER", "  9", "$DWGCODEPAGE", "  3", "ANSI_1252",
                                 "  0", "ENDSEC"})),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(lines_of({"  1", "caf\xE9 \x80" "5 a\\U+0081z \xFF", " 72", "0"})), std::string::npos) << out;
    for (zitem* it : {layer, text}) {
        zitem* x = it;
        item_free(&x);
    }
}

// Checks the scaling to inches together with the matching of layer table entries, using lengths
// that divide evenly: 25.4 becomes 1, 50.8 becomes 2 and the text size 2.54 becomes 0.1.
TEST_F(DxfExport, InchTablesAndLayerTable)
{
    std::string file = path("I.DXF");
    char code[7] = "      ";
    dxf_out_open(file.c_str(), "", nullptr, code);
    zitem* dim = distance_item({0, 0}, {50.8f, 0}, {25.4f, 10}, 2.54f);
    dim->type = 3;
    dxf_out_tables(nullptr, dim, 25.4f);
    zitem* a = CommandDocTest::line_item(0, 0, 0, 25.4f, 0, 1);
    zitem* b = CommandDocTest::line_item(0, 0, 0, 0, 50.8f, 2);
    zitem* c = CommandDocTest::line_item(0, 0, 0, 0, 50.8f, 30);
    zdxfoutdef* table = new zdxfoutdef{};
    // First entry: rule type 1 on whatever layer is current. Colour -1 and line type "*" keep the
    // item's own values, and the item moves to the layer CUTS.
    table->in_code = 1;
    std::strcpy(table->in_layer, "*");
    table->out_colour = -1;
    std::strcpy(table->out_line_type, "*");
    std::strcpy(table->out_layer, "CUTS");
    table->next = new zdxfoutdef{};
    // Second entry: an in_code of -1 accepts any rule type, but only on layer "0". It sets colour
    // 5 and DASHED, and "*" keeps the layer.
    table->next->in_code = -1;
    std::strcpy(table->next->in_layer, "0");
    table->next->out_colour = 5;
    std::strcpy(table->next->out_line_type, "DASHED");
    std::strcpy(table->next->out_layer, "*");
    dxf_out_layer_set("OTHER LAYER");
    dxf_out_entity(doc_, table, b);   // no entry matches the layer "OTHER_LAYER": not written
    // Matches the first entry by its rule type although the current layer is OTHER_LAYER, and is
    // therefore written on CUTS.
    dxf_out_entity(doc_, table, a);
    dxf_out_layer_set("0");
    // Rule type 30 fails the first entry, but with layer "0" current it matches the second. The
    // dimension after it takes the same way.
    dxf_out_entity(doc_, table, c);
    dxf_out_entity(doc_, table, dim);
    dxf_out_close(&table, code);
    EXPECT_EQ(table, nullptr);
    std::string text = slurp(file);
    // The LAYER table holds the layer "0" the dimension styles are drawn on.
    EXPECT_NE(text.find(lines_of({"  0", "TABLE", "  2", "LAYER", " 70", "1", "  0", "LAYER", "  2", "0"})),
              std::string::npos);
    // Group 140 is the text size in inches, 2.54 / 25.4 = 0.1, and group 143 carries the factor
    // 25.4 itself.
    EXPECT_NE(text.find(lines_of({"140", "0.100000", "141", "0.000000", "142", "0.000000", "143", "25.400000"})),
              std::string::npos);
    EXPECT_NE(text.find(lines_of({"  0", "LINE", "  8", "CUTS", "  6", "CONTINUOUS", " 62", "1", " 10", "0.000000",
                                  " 20", "0.000000", " 11", "1.000000", " 21", "0.000000"})),
              std::string::npos);
    EXPECT_NE(text.find(lines_of({"  0", "LINE", "  8", "0", "  6", "DASHED", " 62", "5"})), std::string::npos);
    size_t lines = 0;
    // Searches for the entity name alone on its line. Exactly two may appear, for a and c; a third
    // would mean that b was written although no entry matches it.
    for (size_t p = text.find("\nLINE\n"); p != std::string::npos; p = text.find("\nLINE\n", p + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    // The first point is p2, 50.8 / 25.4 = 2, and the second the text position, 25.4 / 25.4 = 1
    // and 10 / 25.4 = 0.393701. The text "<>" stands for the measured value.
    EXPECT_NE(text.find(lines_of({"  0", "DIMENSION", "  8", "0", "  6", "DASHED", " 62", "5", "  2", "*LP_Dims",
                                  "  3", "DIMSTYLE1", " 10", "2.000000", " 20", "0.000000", " 11", "1.000000",
                                  " 21", "0.393701", " 70", "128", "  1", "<>"})),
              std::string::npos);
    // Freed only after the close, since the writer holds on to the dimension list until then.
    for (zitem* it : {a, b, c, dim}) {
        zitem* x = it;
        item_free(&x);
    }
}

// A failed open must leave the channel in a state where the remaining calls of an export can still
// be made in their usual order.
TEST_F(DxfExport, OpenFailureAndChannelCodes)
{
    char code[7] = "      ";
    dxf_out_open(path("no/such/dir/X.DXF").c_str(), "", nullptr, code);
    EXPECT_EQ(std::string(code, 6), "XE----");
    // Writing after the failed open has to do nothing, and the close below must still report the
    // code of the open instead of blanks.
    out_line("ignored");
    dxf_out_close(nullptr, code);
    EXPECT_EQ(std::string(code, 6), "XE----");
}

// One design drawn through SAVe ... DXF and read back by ezdxf.
class DxfRoundTrip : public DxfExport {
protected:
    // One entity as the oracle should print it. An empty values list, as for TEXT, limits the
    // comparison to kind, layer and colour.
    struct expected {
        std::string kind;
        std::string layer;
        int colour;
        std::vector<double> values;   // as the oracle prints them
        double tol_scale;
    };
    // Filled in the order the items are built; compare sorts it into the order of the file.
    std::vector<expected> want_;
    // Serves as a set of the layer names that must be in the LAYER table; the number stored with
    // each is not looked at.
    std::map<std::string, int> layers_;

    // Works out the expected entity in double precision from the item's stored floats, so rounding
    // already present in the design does not count as an export error. The factor s turns
    // millimetres into the output unit.
    void expect_line(const char* layer, const zitem* it, double s)
    {
        const zgeomline_tag& g = item_as_line(it)->seg;
        // Rule types 1 to 14 are their own colour and others become 20, so a line of type 30 is
        // expected in colour 20.
        int c = it->type >= 1 && it->type <= 14 ? it->type : 20;
        // A negative radius marks a straight line; its centre and sweep mean nothing.
        if (g.radius < 0) {
            want_.push_back({"LINE", layer, c, {g.start.x * s, g.start.y * s, g.end.x * s, g.end.y * s}, s});
        } else if (std::fabs(std::fabs(g.sweep) - 2 * PI) < 1e-5) {
            // A full turn in either sense, within 1e-5 radians, is expected as a circle.
            want_.push_back({"CIRCLE", layer, c, {g.centre.x * s, g.centre.y * s, g.radius * s}, s});
        } else {
            double a = std::atan2(static_cast<double>(g.start.y) - g.centre.y,
                                  static_cast<double>(g.start.x) - g.centre.x);
            double b = std::atan2(static_cast<double>(g.end.y) - g.centre.y,
                                  static_cast<double>(g.end.x) - g.centre.x);
            // A counterclockwise arc starts at its own start and a clockwise one at its end. An
            // arc from 0.3 with a sweep of -0.9 is therefore expected to start at -0.6. The end
            // angle is not compared.
            double start = g.sweep > 0 ? a : b;
            want_.push_back({"ARC", layer, c, {g.centre.x * s, g.centre.y * s, g.radius * s, start}, s});
        }
    }

    // Fills two sections with a mix of lines, arcs, a circle and a text, and notes what each
    // should become. The design itself stays in millimetres; s scales only the expected values, as
    // the save command does the scaling of the file.
    void build(double s)
    {
        // Items of the section "S" are expected on layer "0", those of "CUTS2" on a layer of that
        // name.
        zitemtree* sec = add_section(doc_->root, "S", 100);
        zitemtree* cut = add_section(doc_->root, "CUTS2", 200);
        int line = 10;
        // The expectation is taken before the item goes into the tree, while the pointer is still
        // the test's own. Line numbers rise by 10, so the order of building is the order within a
        // section.
        auto keep = [&](zitemtree* where, const char* layer, zitem* it) {
            expect_line(layer, it, s);
            put(where, line, it);
            line += 10;
        };
        keep(sec, "0", CommandDocTest::line_item(0, 0.1f, 0.2f, 100.3f, 0.7f, 1));
        keep(sec, "0", CommandDocTest::line_item(0, 100.3f, 0.7f, 99.9f, 80.05f, 2));
        keep(cut, "CUTS2", CommandDocTest::line_item(0, -3.3f, 7.7f, 12.125f, -40.5f, 30));
        // Both senses of an arc in every quadrant.
        for (int q = 0; q < 4; ++q) {
            float a0 = static_cast<float>(q * PI / 2 + 0.3);
            keep(sec, "0", arc_item(10.5f, -20.25f, 7.3f, a0, 1.1f, 3));
            keep(cut, "CUTS2", arc_item(-5.5f, 3.75f, 12.7f, a0, -0.9f, 4));
        }
        keep(sec, "0", arc_item(33.3f, 44.4f, 5.5f, 0.0f, static_cast<float>(2 * PI), 5));
        // Dropped by the driver: rule type 99. A line shorter than 0.005 is
        // written, as every line is.
        put(sec, line, CommandDocTest::line_item(0, 0, 0, 50, 50, 99));
        line += 10;
        keep(sec, "0", CommandDocTest::line_item(0, 1, 1, 1.003f, 1, 1));
        zitem* t = text_item("DIM +/- 1", 20, 30, 5.0f);
        put(sec, line, t);
        line += 10;
        // Only the kind, layer and colour 20 of the text are checked here; its position and height
        // are not.
        want_.push_back({"TEXT", "0", 20, {}, s});
        layers_["0"] = 1;
        layers_["CUTS2"] = 1;
    }

    // Reads the file through ezdxf and compares entities pairwise with want_. Layer lines are set
    // apart first, and layers beyond the expected ones are allowed.
    void compare(const std::string& file)
    {
        std::vector<std::string> got = oracle(file);
        std::map<std::string, int> seen_layers;
        std::vector<std::vector<std::string>> ents;
        for (const std::string& l : got) {
            std::vector<std::string> w = words(l);
            if (w.empty())
                continue;
            if (w[0] == "LAYER" && w.size() > 1)
                seen_layers[w[1]] = 1;
            else if (w[0] != "LAYER")
                ents.push_back(w);
        }
        for (const auto& l : layers_)
            EXPECT_EQ(seen_layers.count(l.first), 1u) << l.first;
        // Sections are written one after the other, each in line order.
        std::stable_sort(want_.begin(), want_.end(),
                         [](const expected& a, const expected& b) { return a.layer == "0" && b.layer != "0"; });
        // Fatal, because the loop indexes both lists together. An entity too many, such as the
        // line of type 99, is also caught here.
        ASSERT_EQ(ents.size(), want_.size());
        for (size_t i = 0; i < ents.size(); ++i) {
            const expected& e = want_[i];
            const std::vector<std::string>& w = ents[i];
            ASSERT_GE(w.size(), 3u);
            EXPECT_EQ(w[0], e.kind) << i;
            EXPECT_EQ(w[1], e.layer) << i;
            EXPECT_EQ(std::stoi(w[2]), e.colour) << i;
            for (size_t k = 0; k < e.values.size(); ++k) {
                ASSERT_LT(3 + k, w.size());
                double v = std::stod(w[3 + k]);
                if (e.kind == "ARC" && k == 3) {
                    // Degrees as written, back to radians; compared modulo a turn.
                    double r = v / (180.0 / PI);
                    // The difference is brought into the range of half a turn either way, so
                    // 325.62 degrees in the file agrees with an expected -0.6 radians, although
                    // the numbers are a full turn apart.
                    double d = std::remainder(r - e.values[k], 2 * PI);
                    EXPECT_LT(std::fabs(d), 1e-6) << i << " start angle " << v;
                } else {
                    // Coordinates are written with six decimals, so rounding alone can account for
                    // up to 0.0000005.
                    EXPECT_NEAR(v, e.values[k], 1e-6) << i << " value " << k;
                }
            }
        }
    }
};

TEST_F(DxfRoundTrip, MillimetresReadBackByEzdxf)
{
    build(1.0);
    ASSERT_EQ(run("SAVe OUT.DXF DXF"), "      ");
    compare(path("OUT.DXF"));
    // The output is written beside the target and renamed over it, and no such temporary file may
    // remain.
    EXPECT_EQ(save_temps_left(), 0);
}

TEST_F(DxfRoundTrip, InchesReadBackByEzdxf)
{
    // The same design in inches: an x of 100.3 is expected as 3.948819.
    build(1.0 / 25.4);
    ASSERT_EQ(run("SAVe OUT.DXF DXF INCH"), "      ");
    compare(path("OUT.DXF"));
}

// Saves one design twice, first with its dimensions kept as DIMENSION entities and then, with a
// text and an arrow added, taken apart into plain entities.
TEST_F(DxfRoundTrip, KeptDimensionsAndTheirStyle)
{
    zitemtree* sec = add_section(doc_->root, "S", 100);
    put(sec, 10, distance_item({0, 0}, {40, 0}, {20, 8}, 3.5f));
    put(sec, 20, distance_item({0, 0}, {0, 30}, {-8, 15}, 3.5f));
    ASSERT_EQ(run("SAVe D.DXF DXF DIMension"), "      ");
    std::vector<std::string> got = oracle(path("D.DXF"));
    int dims = 0;
    for (const std::string& l : got) {
        std::vector<std::string> w = words(l);
        if (!w.empty() && w[0] == "DIMENSION") {
            ++dims;
            ASSERT_GE(w.size(), 6u);
            EXPECT_EQ(w[1], "0");
            EXPECT_EQ(w[3], "*LP_Dims");
            // Both dimensions have the size 3.5 and so share a single style.
            EXPECT_EQ(w[4], "DIMSTYLE1");
        }
    }
    EXPECT_EQ(dims, 2);
    // Without DIMension they are exploded: lines and texts of rule type 20
    // (colour 20), and a text of two rows becomes two TEXT entities.
    put(sec, 30, text_item("ROW 1{NL}ROW 2", 0, 60, 5.0f));
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    zarrowitem* a = item_as_arrow(arrow);
    a->type = 45;   // a user rule type: its pieces draw as "Dimensions and text"
    a->start = {60, 0};
    a->end = {90, 0};
    a->head_size = 3;
    a->flags = 1;   // straight sides, no base line
    put(sec, 40, arrow);
    ASSERT_EQ(run("SAVe D2.DXF DXF"), "      ");
    std::map<std::string, int> kinds;
    for (const std::string& l : oracle(path("D2.DXF"))) {
        std::vector<std::string> w = words(l);
        if (w.size() < 3 || w[0] == "LAYER")
            continue;
        ++kinds[w[0]];
        EXPECT_EQ(w[1], "0") << l;
        EXPECT_EQ(w[2], "20") << l;
    }
    // Asked with count, which adds no entry to the map, unlike the index operator used below.
    EXPECT_EQ(kinds.count("DIMENSION"), 0u);
    EXPECT_EQ(kinds["TEXT"], 2 + 2);      // two values, two rows
    // Heads of curved sides, two per end; the dimension pieces of zero end
    // length are points; the extension line both share at the origin is drawn once.
    EXPECT_EQ(kinds["ARC"], 2 * 2 * 2);
    EXPECT_EQ(kinds["POINT"], 2 * 2);
    EXPECT_EQ(kinds["LINE"], 3 + 3);       // and the arrow's shaft and two sides
    EXPECT_EQ(save_temps_left(), 0);
}

TEST_F(DxfRoundTrip, SpecialRulesAreWrittenAsTheirPieces)
{
    // Two lines of a perforation that continue each other form one chain, so
    // the pattern runs on across the joint; a plain line after them ends it.
    define_perforation(doc_, 41, 6, 2, 3);
    zitemtree* sec = add_section(doc_->root, "S", 100);
    zitem* a = CommandDocTest::line_item(0, 0, 0, 20, 0, 41);
    zitem* b = CommandDocTest::line_item(0, 20, 0, 20, 17, 41);
    zitem* plain = CommandDocTest::line_item(0, 0, 30, 40, 30, 1);
    // The pieces are made from copies before the lines go into the document, and serve as the
    // expected result. Expanding both lines in one call lets them form the chain that the export
    // should also see.
    zitem* pieces = expanded_copies(doc_, {a, b});
    ASSERT_NE(pieces, nullptr);
    int n = 0;
    for (zitem* p = pieces; p != nullptr; p = p->link, ++n)
        expect_line("0", p, 1.0);
    // Two lines left unexpanded would give just two entities and agree with an export that did
    // nothing, so more than two pieces are required.
    ASSERT_GT(n, 2);
    expect_line("0", plain, 1.0);
    // expect_line has copied the numbers it needs, so the pieces can go before the export runs.
    itemlist_free(&pieces);
    put(sec, 10, a);
    put(sec, 20, b);
    put(sec, 30, plain);
    ASSERT_EQ(run("SAVe P.DXF DXF"), "      ");
    compare(path("P.DXF"));
}

TEST_F(DxfRoundTrip, LayerNamesAreCutAndCarryNoLineEnds)
{
    // This variable supplies the layer name for the section O1, in place of the section's own
    // name.
    var_set_string(doc_, "O1N$", "PRINT/LAYER\r\n0123456789012345678901234567890123456789");
    zitemtree* o = add_section(doc_->root, "O1", 100);
    put(o, 10, CommandDocTest::line_item(0, 0, 0, 10, 0, 1));
    ASSERT_EQ(run("SAVe L.DXF DXF"), "      ");
    std::vector<std::string> got = oracle(path("L.DXF"));
    // The "/" and both line end characters have become "_". PRINT_LAYER is 11 characters, the two
    // line ends make 13, and 18 digits fill it up to the limit of 31.
    std::string name = "PRINT_LAYER__012345678901234567";
    ASSERT_EQ(name.size(), 31u);
    bool in_table = false, on_line = false;
    for (const std::string& l : got) {
        std::vector<std::string> w = words(l);
        // Requiring exactly two words also shows that no blank is left in the name. The cut name
        // must be the same in the table and on the line, or the entity would refer to a layer that
        // is not defined.
        in_table = in_table || (w.size() == 2 && w[0] == "LAYER" && w[1] == name);
        on_line = on_line || (w.size() > 1 && w[0] == "LINE" && w[1] == name);
    }
    EXPECT_TRUE(in_table);
    EXPECT_TRUE(on_line);
}

}  // namespace
