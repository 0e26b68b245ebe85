// Run commands: the handler that pushes the execution level of EXEcute,
// GOSUB and REAd. Reading the level's statements is the fetch's work.

#include "kernel/commands/run_commands.h"

#include <cstring>

#include "kernel/geom/xform.h"
#include "kernel/lang/exec_levels.h"
#include "kernel/lang/level.h"
#include "kernel/lang/option_access.h"
#include "kernel/lang/option_xform.h"
#include "kernel/lang/zstate.h"

namespace {

constexpr int32_t CMD_EXECUTE = 107;
constexpr int32_t CMD_GOSUB_RUN = 129;
constexpr int KW_GOSUB = 126;

}  // namespace

void run_file_cmd()
{
    zstate_rec* z = zstate;
    int32_t cmd = z->command;
    int kind = cmd == CMD_EXECUTE ? LEVEL_PROGRAM : (cmd == CMD_GOSUB_RUN ? LEVEL_GOSUB : LEVEL_READ);
    ztransform_tag xform{};
    opt_get_transform_pos(&xform);
    if (!msgcode_ok())
        return;
    const ztransform_tag* transform = kind == LEVEL_PROGRAM ? &xform : nullptr;
    char name[OPT_PATH_LEN] = {};
    opt_get_filename(OPTARG_POSITIONAL, name);
    if (!msgcode_ok())
        return;
    char label[OPT_PATH_LEN] = {};
    if (opt_given(KW_GOSUB)) {
        opt_get_filename(KW_GOSUB, label);
        if (!msgcode_ok())
            return;
    }
    if (std::strncmp(name, "UTSTDRECVY", OPT_PATH_LEN) == 0) {
        // A recovery run is an action of the kernel, not a file.
        if (!code_blank(z->saved_code))
            z->msgcode = z->saved_code;
        return;
    }
    int32_t position = 0;
    level_push(kind, transform, name, label, &position);
}
