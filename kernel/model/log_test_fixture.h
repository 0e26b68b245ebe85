// Test fixture of the command-log tests: a workspace-file test whose document
// has an empty journal, the token tables made and no command being run; the
// journal is emptied again afterwards.

#pragma once

#include "kernel/files/files_test_fixture.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"

class LogWsFileTest : public WsFileTest {
protected:
    void SetUp() override
    {
        WsFileTest::SetUp();
        tokentab_init();
        zstate->command = 376;
        undojournal_init(&doc()->journal);
        doc()->compact_mark = nullptr;
    }
    void TearDown() override
    {
        undo_history_clear(doc(), &doc()->journal);
        WsFileTest::TearDown();
    }
};
