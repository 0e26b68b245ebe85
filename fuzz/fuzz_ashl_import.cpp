// Fuzz target of the ASHL import: the input is a drawing written to a
// temporary file and imported into a new design with the built-in score
// tuning (layers into sections and overlays, texts, hatches, ellipses,
// dimensions, bridges), then the design is freed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/readers/ashl_import.h"
#include "kernel/runtime/kernel_startup.h"
#include "platform/win/msgbox.h"

namespace {

void quiet(void*, const char*, const char*, UINT) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    kernel_start_once();
    msgbox_sink_set(quiet, nullptr);
    char path[] = "/tmp/fuzz_ashl_import_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    FILE* f = fdopen(fd, "wb");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    msgcode_clear();
    zstate->interrupt = 0;
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    doc->unit = (size & 1) != 0 ? 25.4f : 1.0f;
    doc->root = section_node_new("");
    itemref_init(doc, doc->root, &doc->pos);
    std::snprintf(doc->name, sizeof doc->name, "%s", path);
    current_doc_set(doc);
    char code[7] = "      ";
    ashl_import(doc, "", code);
    current_doc_set(nullptr);
    doc_free(doc);
    unlink(path);
    msgcode_clear();
    msgbox_sink_set(nullptr, nullptr);
    return 0;
}
