// A host of the design kernel written against its public interface only: it
// makes a new design, draws a carton's outline by command lines, reads back a
// variable and an expression, and saves the design as a workspace file.
//
//   host_example [FILE.KVD]
#include <cstdio>
#include <memory>

#include "KVDLib/kvdlib.h"

int main(int argc, char** argv)
{
    KVDLib::CCadApp app;
    std::unique_ptr<KVDLib::CCadDoc> doc(app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    if (!doc) {
        char code[7] = "      ";
        KVDLib::CCadApp::GetLastFailure(code);
        std::fprintf(stderr, "host_example: no new design (%.6s)\n", code);
        return 1;
    }
    const char* lines[] = {"SET WIDTH=120", "SET DEPTH=80", "SET AREA=WIDTH*DEPTH"};
    for (const char* line : lines) {
        char code[7] = "      ";
        if (doc->ExeCommand(line, code) != 1) {
            std::fprintf(stderr, "host_example: %s failed with %.6s\n", line, code);
            return 1;
        }
    }
    float area = 0;
    float half = 0;
    if (!doc->GetRealVar("AREA", &area) || !doc->EvalRealExp("AREA/2", &half)) {
        std::fprintf(stderr, "host_example: cannot read AREA\n");
        return 1;
    }
    std::printf("AREA = %g, half of it %g\n", area, half);
    if (argc > 1 && doc->SaveDocument(argv[1], 0) != 1) {
        std::fprintf(stderr, "host_example: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
