// DDES3 and DDES die files, and the score tuning of ASHL imports.
// ddes3_restore reads a design of 200,000 segments (ten rule kinds, so that
// no D section passes its line limit) in its two passes; ddes_layout_build
// places 1,000 copies of 20 designs of a DDES2 file, each design read once.
// The peer of each, in the same run, reads the same file line by line with
// fgets and does nothing else. scoretuning_parse reads a tuning file of
// 2,000 entries; its peer parses the same file into a DOM with the same
// parser settings and reads nothing from it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

#include "kernel/core/zstate.h"
#include "kernel/exchange/score_tuning.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/readers/ddes3_read.h"
#include "kernel/readers/ddes_read.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

// Writes large input files under /tmp and times the kernel's readers on them, next to plainer
// passes over the same bytes. A file function keeps its path in a static string, so the file is
// written on the first call and then shared by the reader benchmark and its peer. The path is
// fetched before the timed loop, which keeps the writing out of the figures. Results are checked
// through the message code or against counts derived from the constants here, so generators and
// constants must change together. main deletes the shared files once the benchmarks have run.
constexpr int SEGMENTS = 200000;
constexpr int DESIGNS = 20;
constexpr int DESIGN_LINES = 200;
constexpr int COPIES = 1000;
constexpr int TUNING_ENTRIES = 2000;

std::string temp_file(const char* tag)
{
    // The tag keeps the files of one run apart, and the process id keeps two runs at the same time
    // from writing over each other.
    return std::string("/tmp/kvd_bench_") + tag + "_" + std::to_string(getpid());
}

const std::string& ddes3_file()
{
    static std::string path;
    // A non-empty path means that the file is already on disk; later callers get the same file
    // back without writing it again.
    if (!path.empty())
        return path;
    path = temp_file("d3");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "DDES3.0\nM\nSIZE 0 0 1000 1000\nDESIGN A O U X\n");
    // Unit segments in rows of 1,000: i = 123456 runs from (456,123) to (457,123) and gets rule
    // kind P7. The kinds take turns, so each of the ten gets 20,000 segments.
    for (int i = 0; i < SEGMENTS; ++i)
        std::fprintf(f, "LINE cut %d %d %d %d 101 0 P%d 0\n", i % 1000, i / 1000, i % 1000 + 1, i / 1000,
                     1 + i % 10);
    std::fprintf(f, "END\nEOF\n");
    std::fclose(f);
    return path;
}

const std::string& ddes_file()
{
    static std::string path;
    if (!path.empty())
        return path;
    // The path is set before the file is filled, so a second call returns at once; callers must
    // not use the file until the first call has returned.
    path = temp_file("des");
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "DDES2 bench\nM\n");
    for (int d = 0; d < DESIGNS; ++d) {
        std::fprintf(f, "*\nDESIGN%02d\n", d);
        // Parallel lines one unit apart, from (i,0) to (i,10). With 20 designs of 200 lines the
        // file holds 4,000 LINE records, however many copies are placed.
        for (int i = 0; i < DESIGN_LINES; ++i)
            std::fprintf(f, "LINE %d 0 %d 10 101 0.7112 0 0\n", i, i);
        std::fprintf(f, "END\n");
    }
    // 50 copies of each design.
    std::fprintf(f, "%%\nSHEET\n");
    // The names must be the ones written in the loop above, as the sheet refers to its designs by
    // name. The 5 and 10 multiply to 50, which over 20 designs gives COPIES; changing either
    // number makes the count check in BM_DdesLayoutBuild fail.
    for (int d = 0; d < DESIGNS; ++d)
        std::fprintf(f, "DESIGN%02d\n%d 0 5 10 500 300 0 0 0\n", d, d * 3000);
    std::fprintf(f, "END\n");
    std::fclose(f);
    return path;
}

// Opening and closing lie inside the timed loop, as the readers compared with it also have to open
// their file on every pass.
void read_lines(const std::string& path, benchmark::State& state)
{
    char buf[4096];
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "r");
        size_t n = 0;
        // A line longer than 4,095 characters would come back in pieces and be counted more than
        // once; the generated lines are far shorter.
        while (std::fgets(buf, sizeof buf, f) != nullptr)
            ++n;
        std::fclose(f);
        // Without this use of n the compiler could drop the counting as dead work.
        benchmark::DoNotOptimize(n);
    }
}

void BM_Ddes3Restore(benchmark::State& state)
{
    kernel_start_once();
    const std::string& path = ddes3_file();
    zdoc_tag* doc = doc_new();
    // The restore is handed no path of its own; it gets the file name through the document.
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    for (auto _ : state) {
        // The message code outlives a call, so it is cleared first; the test after the restore
        // then speaks for this pass alone.
        msgcode_clear();
        ddes3_restore(doc, nullptr, nullptr, 0, false);
        if (!msgcode_ok())
            state.SkipWithError("restore failed");
    }
    // One document serves all passes, so its tree is released only here, before the document
    // record itself.
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    state.counters["segments"] = SEGMENTS;
}
BENCHMARK(BM_Ddes3Restore)->Unit(benchmark::kMillisecond);

void BM_Ddes3FileLines(benchmark::State& state) { read_lines(ddes3_file(), state); }
BENCHMARK(BM_Ddes3FileLines)->Unit(benchmark::kMillisecond);

void BM_DdesLayoutBuild(benchmark::State& state)
{
    kernel_start_once();
    const std::string& path = ddes_file();
    // The layout build also wants a tuning file. This one holds a single line, M, and belongs to
    // this benchmark alone, which is why it is removed below and not in main.
    const std::string tune = temp_file("tun");
    if (FILE* f = std::fopen(tune.c_str(), "w")) {
        std::fputs("M\n", f);
        std::fclose(f);
    }
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", path.c_str());
    msgcode_clear();
    // The list is made once, outside the timing; the loop measures only the building from it.
    zddeslayoutlist* list = ddes_layout_list(path.c_str(), nullptr);
    // 20 designs at 50 copies must give 1,000 entries. Any other count means that the sheet was
    // read differently from how ddes_file wrote it, and the time would stand for other work.
    if (list->count != COPIES)
        state.SkipWithError("layout list");
    for (auto _ : state) {
        msgcode_clear();
        ddes_layout_build(doc, nullptr, list, tune.c_str(), true);
        if (!msgcode_ok())
            state.SkipWithError("layout build failed");
    }
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    std::remove(tune.c_str());
    state.counters["copies"] = COPIES;
}
BENCHMARK(BM_DdesLayoutBuild)->Unit(benchmark::kMillisecond);

void BM_DdesFileLines(benchmark::State& state) { read_lines(ddes_file(), state); }
BENCHMARK(BM_DdesFileLines)->Unit(benchmark::kMillisecond);

// 2,000 entries: line-type maps, cross-hatch maps, font maps, special rules
// and layer names, 400 of each.
const std::string& tuning_file()
{
    static std::string path;
    if (!path.empty())
        return path;
    path = temp_file("tuning") + ".xml";
    FILE* f = std::fopen(path.c_str(), "w");
    // Five groups share the total evenly, so TUNING_ENTRIES should stay a multiple of 5; the parse
    // benchmark compares its line-type count with the same quotient.
    const int each = TUNING_ENTRIES / 5;
    std::fprintf(f, "<?xml version=\"1.0\"?>\n<SCORE_TUNING>\n<SPECIAL_RULE_LIST>\n");
    for (int i = 0; i < each; ++i)
        std::fprintf(f, "  <SPECIAL_RULE name=\"Rule %d\" gentype=\"-4\" label=\"R%d\" defstring1=\"10 0 2 0.5\" "
                        "defstring2=\"5\" defstring3=\"23.8 0 0 0\"/>\n", i, i);
    std::fprintf(f, "</SPECIAL_RULE_LIST>\n<LINE_TYPE_MAPPING>\n");
    // spname points back to the special rule of the same number written above. For i = 57 the
    // entry maps type 157, color 9 to type 17 with "Rule 57".
    for (int i = 0; i < each; ++i)
        std::fprintf(f, "  <LINE_TYPE_MAP><IN_ATTS type=\"%d\" color=\"%d\" pointage=\"2\"/>"
                        "<OUT_ATTS type=\"%d\" pointage=\"1.5\" spname=\"Rule %d\"/></LINE_TYPE_MAP>\n",
                     100 + i, i % 16, i % 40, i);
    std::fprintf(f, "</LINE_TYPE_MAPPING>\n<MAIN_MODEL><LAYER_SKIP_LIST>\n");
    for (int i = 0; i < each; ++i)
        std::fprintf(f, "  <LAYER name=\"Layer %d\"/>\n", i);
    std::fprintf(f, "</LAYER_SKIP_LIST></MAIN_MODEL>\n<CROSS_HATCH_MAPPING>\n");
    for (int i = 0; i < each; ++i)
        std::fprintf(f, "  <CROSS_HATCH_MAP name=\"Hatch %d\" angle=\"%d\" width=\"2.5\" type=\"4\"/>\n", i, i % 180);
    std::fprintf(f, "</CROSS_HATCH_MAPPING>\n<FONT_MAPPING>\n");
    for (int i = 0; i < each; ++i)
        std::fprintf(f, "  <FONT_MAP name=\"Font %d\" newname=\"TTF R\"/>\n", i);
    std::fprintf(f, "</FONT_MAPPING>\n</SCORE_TUNING>\n");
    std::fclose(f);
    return path;
}

void BM_ScoreTuningParse(benchmark::State& state)
{
    const std::string& path = tuning_file();
    for (auto _ : state) {
        // A fresh record for each pass, so entries do not pile up and the count test sees one
        // parse only. Init and free are part of the measured time.
        zscoretuning st{};
        scoretuning_init(&st);
        if (!scoretuning_parse(&st, path.c_str()) || st.line_types.count != TUNING_ENTRIES / 5)
            state.SkipWithError("parse failed");
        scoretuning_free(&st);
    }
    state.counters["entries"] = TUNING_ENTRIES;
}
BENCHMARK(BM_ScoreTuningParse)->Unit(benchmark::kMillisecond);

void BM_ScoreTuningDomOnly(benchmark::State& state)
{
    using namespace XERCES_CPP_NAMESPACE;
    const std::string& path = tuning_file();
    for (auto _ : state) {
        // Start and stop of the XML library are inside the loop, so their cost is part of this
        // peer's time.
        XMLPlatformUtils::Initialize();
        {
            // The inner block ends the lives of the parser, its document and the input source
            // before Terminate; Xerces objects must not be destroyed after the library has been
            // shut down.
            XercesDOMParser parser;
            HandlerBase handler;
            SecurityManager security;
            security.setEntityExpansionLimit(1000);
            parser.setDoSchema(false);
            parser.setDoNamespaces(false);
            parser.setValidationScheme(XercesDOMParser::Val_Never);
            parser.setLoadExternalDTD(false);
            parser.setDisableDefaultEntityResolution(true);
            // The parser only keeps pointers to the security manager and the error handler, so
            // both must live until parse has returned.
            parser.setSecurityManager(&security);
            parser.setErrorHandler(&handler);
            XMLCh* name = XMLString::transcode(path.c_str());
            LocalFileInputSource source(name);
            // The transcoded name belongs to the caller and is given back through
            // XMLString::release; the input source holds its own copy of the path by then.
            XMLString::release(&name);
            parser.parse(source);
            // The document stays owned by the parser and goes away with it, so it is not released
            // here.
            benchmark::DoNotOptimize(parser.getDocument());
        }
        XMLPlatformUtils::Terminate();
    }
}
BENCHMARK(BM_ScoreTuningDomOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the files can be deleted after the last
// benchmark.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The file functions serve here as a lookup of the cached paths. If a filter left a benchmark
    // out, its file is first written by this call and then removed.
    std::remove(ddes3_file().c_str());
    std::remove(ddes_file().c_str());
    std::remove(tuning_file().c_str());
    return 0;
}
