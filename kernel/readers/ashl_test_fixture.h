// Helpers of the ASHL reader's tests: the drawings the test writer
// (testdata/ashl_writer.py) makes, a pool for reading single fields, byte
// streams in memory and the messages the reader shows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/readers/ashl_container.h"
#include "kernel/readers/ashl_document.h"
#include "platform/win/msgbox.h"

// The path of a drawing the test writer made (written once per run).
std::string ashl_fixture(const char* name);

// Makes a pool current for the life of the scope and frees it after.
struct ashl_pool_scope {
    vtlPool pool;
    vtlPool* previous;
    ashl_pool_scope()
    {
        vtlPoolInit(&pool);
        previous = vtlPoolSetCurrent(&pool);
    }
    ~ashl_pool_scope()
    {
        vtlPoolSetCurrent(previous);
        vtlPoolFreeAll(&pool);
    }
};

// A stream over bytes in memory with a bare context for field reads.
struct ashl_bytes {
    std::vector<unsigned char> data;
    FILE* file = nullptr;
    io_buf* f = nullptr;
    vtlDoc doc{};
    explicit ashl_bytes(std::vector<unsigned char> bytes) : data(std::move(bytes))
    {
        if (data.empty())
            data.push_back(0);   // a stream needs one byte; read it away
        file = fmemopen(data.data(), data.size(), "rb");
        f = vtlStreamContext(file, &doc);
    }
    ~ashl_bytes()
    {
        vtlReleaseContext(f);
        std::fclose(file);
    }
};

// Collects the texts of the message boxes shown while it lives.
struct ashl_alerts {
    std::vector<std::string> texts;
    ashl_alerts()
    {
        msgbox_sink_set([](void* user, const char* text, const char*, UINT) {
            static_cast<ashl_alerts*>(user)->texts.push_back(text);
        }, this);
    }
    ~ashl_alerts()
    {
        msgbox_sink_set(nullptr, nullptr);
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& t : texts)
            n += t == text;
        return n;
    }
};

// The nine-byte form of a real.
void ashl_put_real9(std::vector<unsigned char>& out, double d);
