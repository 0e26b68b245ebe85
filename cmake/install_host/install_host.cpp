// A host that knows only the installed library: it makes a new design, runs
// an unknown command and prints the message code with its text from the
// installed message file; then it draws a line, has the library write the
// item tree into a stream the host opened, and reads the dump back. The
// stream crosses the library's edge, so both must run on one C++ runtime.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "KVDLib/kvdlib.h"

namespace {

// The dump of a design holding one line, read back from a temporary file;
// empty when the file cannot be made.
std::string dump_of_one_line(KVDLib::CCadDesDoc* doc)
{
    {
        KVDLib::CCreateKvd writer(doc, false);
        writer.OutputLine(0, 0, 2.5f, 0);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvddumpXXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    close(fd);
    {
        std::ofstream out(name);
        doc->DumpItemTree(&out);
    }
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name.c_str());
    return text.str();
}

} // namespace

int main()
{
    KVDLib::CCadApp app;
    std::unique_ptr<KVDLib::CCadDoc> doc(app.CreateNewDocument(nullptr, KVDLib::CADDOC_DESIGN));
    if (!doc) {
        std::puts("no document");
        return 1;
    }
    char code[7] = "";
    int ok = doc->ExeCommand("FOO", code);
    code[6] = '\0';
    std::string text;
    std::ifstream messages(std::string(KVDLIB_DATA) + "/messages.txt");
    for (std::string line; std::getline(messages, line);)
        if (line.compare(0, 6, code) == 0)
            text = line.size() > 7 ? line.substr(7) : std::string();
    std::printf("%d %s %s\n", ok, code, text.c_str());
    const std::string dump = dump_of_one_line(static_cast<KVDLib::CCadDesDoc*>(doc.get()));
    const bool dumped = dump.find("FROM    0.000     0.000 TO    2.500     0.000") != std::string::npos &&
                        dump.find("section S") != std::string::npos;
    std::printf("dump %s\n", dumped ? "read back" : "missing");
    if (!dumped)
        std::fputs(dump.c_str(), stdout);
    return ok == 0 && std::strcmp(code, "UICNAM") == 0 && !text.empty() && dumped ? 0 : 1;
}
