// A host that knows only the installed library: it makes a new design, runs
// an unknown command and prints the message code with its text from the
// installed message file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"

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
    return ok == 0 && std::strcmp(code, "UICNAM") == 0 && !text.empty() ? 0 : 1;
}
