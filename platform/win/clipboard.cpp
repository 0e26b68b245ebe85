// Clipboard stand-in: a table of registered format names and, per format,
// the global memory block the clipboard holds, all in process memory.

#include "platform/win/clipboard.h"

#include <map>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Keeps one clipboard for the whole process: an open flag, a list of format names and a map from
// format number to memory block. Emptying and setting work only between a successful OpenClipboard
// and CloseClipboard, while registering a name and reading a block need no open clipboard. Closing
// clears just the flag, so the blocks stay readable until they are replaced, emptied or freed at
// process end.
constexpr UINT first_private_format = 0xC000;

struct clipboard_state {
    bool open = false;
    std::vector<std::string> names;      // format first_private_format + i
    std::map<UINT, HGLOBAL> data;
    // What the clipboard still holds at the end of the process goes with it.
    ~clipboard_state()
    {
        for (auto& entry : data)
            GlobalFree(entry.second);
    }
};

clipboard_state& state()
{
    static clipboard_state s;
    return s;
}

void free_all(clipboard_state& s)
{
    for (auto& entry : s.data)
        GlobalFree(entry.second);
    s.data.clear();
}

}  // namespace

BOOL OpenClipboard(HWND)
{
    clipboard_state& s = state();
    if (s.open)
        return 0;
    s.open = true;
    return 1;
}

BOOL CloseClipboard()
{
    clipboard_state& s = state();
    if (!s.open)
        return 0;
    s.open = false;
    return 1;
}

BOOL EmptyClipboard()
{
    clipboard_state& s = state();
    if (!s.open)
        return 0;
    free_all(s);
    return 1;
}

UINT RegisterClipboardFormatA(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    clipboard_state& s = state();
    // The number comes from the position in the list, so names may only be appended: the first
    // gets 0xC000, the second 0xC001.
    for (size_t i = 0; i < s.names.size(); ++i)
        if (strcasecmp(s.names[i].c_str(), name) == 0)
            return first_private_format + static_cast<UINT>(i);
    s.names.emplace_back(name);
    return first_private_format + static_cast<UINT>(s.names.size() - 1);
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    clipboard_state& s = state();
    if (!s.open || format == 0)
        return nullptr;
    auto found = s.data.find(format);
    if (found != s.data.end()) {
        // Setting the same block again must not free it, as it goes back into the map below; null
        // data just frees the old block and drops the format.
        if (found->second != data)
            GlobalFree(found->second);
        s.data.erase(found);
    }
    if (data != nullptr)
        s.data[format] = static_cast<HGLOBAL>(data);
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    clipboard_state& s = state();
    auto found = s.data.find(format);
    return found == s.data.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    return state().data.count(format) > 0 ? 1 : 0;
}
