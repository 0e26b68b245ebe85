// The automation stand-in's own machinery: strings, creation by identifier,
// the check of every call against the object's method table, and the two
// kinds of exception a call raises.

#include "platform/kelx/dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kelx/kelx_control.h"

namespace {

TEST(KelxDispatch, StringsKeepTheirLengthAndPreallocatedOnesAreZero)
{
    BSTR s = SysAllocStringLen(nullptr, 256);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 256u);
    EXPECT_EQ(s[0], 0);
    // Index 256 is one past the counted length: the terminator that SysAllocStringLen adds.
    EXPECT_EQ(s[256], 0);
    SysFreeString(s);
    BSTR t = bstr_from_utf8("Größe");
    // Length counts UTF-16 units: the text is seven bytes in UTF-8 but five units here.
    EXPECT_EQ(SysStringLen(t), 5u);
    char* back = nullptr;
    bstr_to_utf8(t, &back);
    EXPECT_STREQ(back, "Größe");
    std::free(back);
    SysFreeString(t);
    SysFreeString(nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(KelxDispatch, CallsAreCheckedAgainstTheMethodTable)
{
    // Scripts and the call log are shared by the whole process, so entries left by an earlier test
    // would upset the count of five checked below.
    kelx_reset();
    {
        COleDispatchDriver control;
        COleException e;
        EXPECT_FALSE(control.CreateDispatch("No.Such.Object", &e));
        EXPECT_EQ(e.m_sc, CO_E_CLASSSTRING);
        ASSERT_TRUE(control.CreateDispatch("Vextrel-X.KelXCtrl.1", &e));
        EXPECT_EQ(kelx_live_objects(), 1);

        // Starts at a value the call does not return, so reading 1 afterwards proves that the
        // status was written.
        int16_t status = -5;
        int32_t type = 0;
        control.InvokeHelper(10, DISPATCH_METHOD, VT_I2, &status, reinterpret_cast<const unsigned char*>("\x43"), &type);
        EXPECT_EQ(status, 1) << "no design open";
        struct Bad {
            DISPID id;
            const char* params;
            SCODE want;
        };
        const Bad bad[] = {
            {10, "\x03", DISP_E_TYPEMISMATCH},    // by value where a reference is due
            {10, "", DISP_E_BADPARAMCOUNT},
            {1, "", DISP_E_MEMBERNOTFOUND},       // a method no builtin calls
        };
        for (const Bad& b : bad) {
            try {
                // The variadic argument must match the list: the row with a type code passes an
                // int, the rows with an empty list pass nothing.
                if (b.params[0] != 0)
                    control.InvokeHelper(b.id, DISPATCH_METHOD, VT_I2, &status,
                                         reinterpret_cast<const unsigned char*>(b.params), 3);
                else
                    control.InvokeHelper(b.id, DISPATCH_METHOD, VT_I2, &status,
                                         reinterpret_cast<const unsigned char*>(b.params));
                ADD_FAILURE() << "no exception for " << b.id;
            } catch (const COleException& e) {
                EXPECT_EQ(e.m_sc, b.want) << b.id;
            }
        }
        // A scripted DISP_E_EXCEPTION surfaces as COleDispatchException; another failing status
        // would surface as COleException.
        kelx_script_raise(KELX_CONTROL, 3, DISP_E_EXCEPTION, "Kelx", "Größe");
        try {
            control.InvokeHelper(3, DISPATCH_METHOD, VT_I2, &status, reinterpret_cast<const unsigned char*>(""));
            ADD_FAILURE() << "no exception";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_strSource, "Kelx");
            // The literal is split because a hex escape takes all hex digits that follow, and the
            // final e would be read as part of it.
            EXPECT_EQ(e.m_strDescription, "Gr\xF6\xDF" "e") << "in the code page";
        }
        // One good call, three rejected ones and the scripted one make five; CreateDispatch adds
        // no entry.
        EXPECT_EQ(kelx_call_log().size(), 5u) << "every call is logged, failed ones too";
        EXPECT_EQ(kelx_call_log()[0].object, "control");
    }
    // The inner block has ended, so the driver's destructor has released the control.
    EXPECT_EQ(kelx_live_objects(), 0) << "the driver gave its reference up";
    COleDispatchDriver empty;
    EXPECT_THROW(empty.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const unsigned char*>("")),
                 COleException);
    kelx_reset();
}

}  // namespace
