// Tests of run-time library loading: the known codecs load once and give
// their entry points; any other name, a path among them, loads nothing.

#include "platform/win/module.h"

#include <gtest/gtest.h>

TEST(Module, KnownLibrariesLoadOnceAndGiveTheirEntryPoints)
{
    for (const char* name : {"jpeg62.dll", "LIBPNG16.DLL"}) {
        HMODULE lib = LoadLibraryA(name);
        ASSERT_NE(lib, nullptr) << name;
        EXPECT_EQ(LoadLibraryA(name), lib) << name;
        EXPECT_EQ(GetProcAddress(lib, "no_such_entry_point"), nullptr);
        EXPECT_EQ(GetProcAddress(lib, nullptr), nullptr);
    }
    EXPECT_NE(GetProcAddress(LoadLibraryA("jpeg62.dll"), "jpeg_std_error"), nullptr);
    EXPECT_NE(GetProcAddress(LoadLibraryA("libpng16.dll"), "png_image_free"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "png_image_free"), nullptr);
}

TEST(Module, OtherNamesLoadNothing)
{
    for (const char* name : {"", "kernel32.dll", "libjpeg.so.62", "/lib/x86_64-linux-gnu/libc.so.6",
                             "../jpeg62.dll", "jpeg62.dll.so"})
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}
