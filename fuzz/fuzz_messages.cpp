// Fuzz target of the message-file reader: the input is the message file that
// "ERRORFILE" names; a few codes are looked up in it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "kernel/runtime/messages.h"
#include "kernel/core/zstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate = state.get();
    msgcode_clear();

    char path[] = "/tmp/kvd_fuzz_msgXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    setenv("ERRORFILE", path, 1);

    // The first code of the input, when it has six characters, and fixed ones.
    char first[7] = "UILCON";
    if (size >= 6)
        std::memcpy(first, data, 6);
    const char* codes[] = {first, "UILCON", "UFANEX", "UIVUND", "PVABCD", "ZMEXIT"};
    char text[MESSAGE_TEXT_MAX];
    for (const char* code : codes) {
        int16_t len = -1;
        message_text(code, text, &len);
        if (len < 0 || len > MESSAGE_TEXT_MAX)
            std::abort();
    }
    unsetenv("ERRORFILE");
    std::remove(path);
    return 0;
}
