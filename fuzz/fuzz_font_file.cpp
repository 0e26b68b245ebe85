// Fuzz target of the stroke-font loader: the input is a font file (a
// workspace file, padded to whole blocks) written to a scratch folder, which
// is made the search folder the font files are found in (fonts are opened by
// their bare names), and loaded as a font; then the outlines of a few characters are read from it,
// texts are measured and the metrics measured on its outlines, and the
// loaded fonts are dropped.


#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/files/block_access.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/font_data.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The scratch folder of this process, made once and made the one search
// folder; its font file is rewritten for every input and found there by its
// bare name. The current folder stays as it is, so libFuzzer's crash files
// land where -artifact_prefix names them.
const std::string& font_dir()
{
    static std::string dir;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/kvd_fontfuzzXXXXXX";
        char* d = mkdtemp(&tmpl[0]);
        if (d != nullptr && std::strlen(d) + 2 < io_path_max) {
            dir = d;
            searchlistnode* node = nullptr;   // kept for the life of the process
            newsearchlistnode(&node);
            std::snprintf(node->dir, sizeof node->dir, "%s/", d);
            node->kind = search_work;
            setsearchdirs(node);
        }
    }
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
    kernel_start_once();
    const std::string& dir = font_dir();
    if (dir.empty())
        return 0;
    const std::string path = dir + "/FUZZ.FT";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    static const uint8_t zeros[1024] = {};
    std::fwrite(zeros, 1, (1024 - size % 1024) % 1024, f);
    std::fclose(f);

    block_files_reset();
    icode_buf_reset();
    wsfile_startup_reset();
    msgcode_clear();
    zstate->interrupt = 0;

    zfontdata* font = font_data_load("FUZZ.FT", "");
    if (font != nullptr) {
        for (const char* c : {"A", "[", "/", "5", "6"}) {
            zitem* outline = nullptr;
            glyph_outline_get(c, font, &outline);
        }
        text_range_width(font, 0.1f, "AB/56", 0, 5, 2.5f);
        font_metrics_measure(font);
    }
    font_data_release_all();
    filecode_close_all();
    msgcode_clear();
    return 0;
}
