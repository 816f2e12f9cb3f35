// reset_all_state: whatever a test, a fuzz input or a benchmark did to the program, the next one
// starts from the state of a new process.
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "edit/cell_commands.h"
#include "io/files.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/names.h"
#include "model/options.h"
#include "model/pipes.h"
#include "sheet/parse.h"
#include "sheet/state.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

struct start_state {
    int rows, cols;
};

start_state fresh() {
    reset_all_state();
    return {table_rows, table_cols};
}

} // namespace

TEST(ResetAllState, UndoesWhatCommandsLeftBehind) {
    start_state at_start = fresh();
    ASSERT_GT(at_start.rows, 0);
    ASSERT_GT(at_start.cols, 0);

    // A far cell grows the table; names, options, a search, a file name, a macro directory, a
    // write made to fail, a message and an unanswered question all stay behind a command.
    run_line("let AZ900 = 1");
    run_line("define \"far\" A0:AZ900");
    run_line("set !autocalc iterations = 5 tblstyle = 2");
    run_line("goto \"nowhere\"");
    run_line("mdir \"/tmp\"");
    snprintf(current_file, sizeof current_file, "%s", "old.dat");
    io_failing_write = 3;
    cursor_row = 40;
    input_line[0] = 'x';
    input_line[1] = '\0';
    edit_pos = 1;
    queue_answer(reply::yes);
    ASSERT_GT(table_rows, 900);
    ASSERT_NE(name_list, nullptr);
    ASSERT_NE(last_search.kind, search_kind::none);
    ASSERT_NE(macro_dir, nullptr);
    ASSERT_FALSE(messages_shown().empty());

    start_state again = fresh();
    EXPECT_EQ(again.rows, at_start.rows);
    EXPECT_EQ(again.cols, at_start.cols);
    EXPECT_EQ(max_used_row, 0);
    EXPECT_EQ(max_used_col, 0);
    EXPECT_EQ(cell_if_any(0, 0), nullptr);
    EXPECT_EQ(name_list, nullptr);
    for (size_t i = 0; i < option_count; i++) {
        const option_def &o = option_table[i];
        EXPECT_EQ(option_value(o), o.initial) << (o.word != nullptr ? o.word : o.keys);
    }
    EXPECT_EQ(last_search.kind, search_kind::none);
    EXPECT_EQ(macro_dir, nullptr);
    EXPECT_STREQ(current_file, "");
    EXPECT_EQ(io_failing_write, 0);
    EXPECT_EQ(cursor_row, 0);
    EXPECT_STREQ(input_line, "");
    EXPECT_EQ(edit_pos, -1);
    EXPECT_EQ(sheet_modified, 0);
    EXPECT_FALSE(parse_error_shown);
    EXPECT_STREQ(last_message(), "");
    EXPECT_TRUE(messages_shown().empty());
    EXPECT_EQ(answers_left(), 0);
}

// The records of the old sheet are used again: the new sheet takes them from the free list.
TEST(ResetAllState, NewCellsReuseTheOldRecords) {
    fresh();
    cell *old = cell_at(3, 3);
    run_line("label D3 = \"text\"");
    fresh();
    cell *again = cell_at(0, 0);
    EXPECT_EQ(again, old);
    EXPECT_EQ(again->label, nullptr);
    EXPECT_EQ(again->flags, 0);
}

// A command cut short may leave a pipe open: the reset closes it, waits for its program and
// gives SIGPIPE back its own handling.
TEST(ResetAllState, ClosesPipesLeftOpen) {
    fresh();
    struct sigaction before, during, after;
    sigaction(SIGPIPE, nullptr, &before);
    FILE *to_program = open_pipe("cat >/dev/null", "w");
    FILE *from_program = open_pipe("echo left", "r");
    ASSERT_NE(to_program, nullptr);
    ASSERT_NE(from_program, nullptr);
    sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);

    fresh();
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // Neither stream is a pipe of ours any more, and the host's record starts empty.
    EXPECT_EQ(close_pipe(to_program), -1);
    EXPECT_EQ(close_pipe(from_program), -1);
    EXPECT_TRUE(terminal_events().empty());
}
