// Helpers the command tests of several folders share: running one command
// line for its code, the items of a section in line order, and sending the
// console into a file and taking what a test wrote there.

#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/run_command.h"
#include "platform/tessoranio/tessoranio.h"

// Runs one command line; the code it ends with, "" for success.
inline std::string command_line_code(const char* text)
{
    char code[7] = {0};
    command_run_entry(text, code);
    std::string c(code, 6);
    return c[0] == ' ' || c[0] == '\0' ? std::string() : c;
}

// The items of a section in line order (owned by the tree).
inline std::vector<zitem*> section_items(zitemtree* section)
{
    std::vector<zitem*> out;
    zitem* head = nullptr;
    section_item_list(section, &head);
    for (zitem* it = head; it; it = it->link)
        out.push_back(it);
    return out;
}

// Sends the console's lines into the file at path through a new channel
// (*console); the channel and switch it replaces are kept for the stop.
inline void console_capture_start(const std::string& path, iostat** console, iohandle* saved_channel,
                                  uint8_t* saved_active)
{
    newiostat(console);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice(path.c_str(), 1, *console, status);
    openio(0, 1, 1, 0, *console, status);
    *saved_channel = zstate->console.channel;
    *saved_active = zstate->console.active;
    zstate->console.channel = *console;
    zstate->console.active = 1;
    zstate->console.len = 0;
}

// Puts the console back as console_capture_start found it and closes the
// capture's channel (the file stays).
inline void console_capture_stop(iostat** console, iohandle saved_channel, uint8_t saved_active)
{
    zstate->console.len = 0;
    zstate->console.channel = saved_channel;
    zstate->console.active = saved_active;
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    closeio(*console, status);
    deliostat(console);
}

// Everything written to the console file since the last call: the file is
// closed, read, and opened again empty.
inline std::string console_file_take(iostat* console, const std::string& path)
{
    console_flush_line();
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    closeio(console, status);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    openio(0, 1, 1, 0, console, status);
    return ss.str();
}
