// The key tables against the help screens and the dispatcher: every key a row describes is
// described on a help screen, names its key there, and reaches that row when typed; and the
// undo steps of the keys are named from their rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/cell_table.h"
#include "sheet_screen.h"
#include "ui/help.h"
#include "ui/menus.h"
#include "ui/prompt_keys.h"
#include "ui/term.h"

namespace {

// How the help screens write a key.
std::string written_key(int key) {
    switch (key) {
    case ' ': return "SPACE";
    case ctrl('I'): return "TAB";
    case ctrl('M'): return "RETURN";
    case KEY_ESC: return "ESC";
    case TERM_KEY_HOME: return "HOME";
    case TERM_KEY_NPAGE: return "PgDn";
    case TERM_KEY_PPAGE: return "PgUp";
    default: break;
    }
    if (is_control_key(key)) return std::string("^") + static_cast<char>(key + 64);
    return std::string(1, static_cast<char>(key));
}

// The word stands alone in the line: "x" is not named by "Mix", nor "^" by "^N".
bool names_word(const char *line, const std::string &word) {
    auto separates = [](char c) { return c == ' ' || c == ',' || c == '\0'; };
    for (const char *at = strstr(line, word.c_str()); at != nullptr;
         at = strstr(at + 1, word.c_str()))
        if ((at == line || separates(at[-1])) && separates(at[word.size()])) return true;
    return false;
}

// The screen whose lines hold the line, and the more line right after it; -1 when none.
int screen_showing(const key_help &h) {
    for (int s = 0; s < 16; s++)
        for (int l = 0; help_screens[s][l] != nullptr; l++)
            if (strcmp(help_screens[s][l], h.line) == 0 &&
                (h.more == nullptr || (help_screens[s][l + 1] != nullptr &&
                                       strcmp(help_screens[s][l + 1], h.more) == 0)))
                return s;
    return -1;
}

void expect_described(const key_help &h, const std::string &name) {
    if (h.place == help_place::none) return;
    ASSERT_NE(h.line, nullptr) << name;
    EXPECT_GE(screen_showing(h), 0) << name << ": " << h.line;
    EXPECT_TRUE(names_word(h.line, name)) << name << ": " << h.line;
}

TEST(KeyTables, EveryDescribedSheetKeyIsOnAHelpScreenAndReachesItsRow) {
    for (size_t i = 0; i < sheet_key_count; i++) {
        const sheet_key &k = sheet_keys[i];
        std::string name = written_key(k.key);
        for (const key_help &h : k.help)
            expect_described(h, name);
        EXPECT_EQ(find_sheet_key(k.key), &k) << name;
        // The command-line keys are looked up first: a row there would hide this one.
        EXPECT_EQ(find_prompt_key(k.key), nullptr) << name;
        // A row with a word names its step; the others leave it to what they run.
        EXPECT_EQ(k.step_word != nullptr, k.step != step_name::by_command) << name;
    }
    for (size_t i = 0; i < prompt_key_count; i++) {
        const prompt_key &k = prompt_keys[i];
        std::string name = written_key(k.key);
        expect_described(k.help, name);
        EXPECT_EQ(find_prompt_key(k.key), &k) << name;
    }
}

TEST(KeyTables, EveryLineEditorKeyIsOnTheLineEditorScreen) {
    for (size_t i = 0; i < edit_key_count; i++) {
        const edit_key &k = edit_keys[i];
        std::string name = written_key(k.key);
        expect_described(k.help, name);
        EXPECT_EQ(screen_showing(k.help), 5) << name;
        EXPECT_EQ(find_edit_key(k.key), &k) << name;
    }
}

// Each command of the row and column menu is on its screen as "ir, ic", and its key typed on
// the sheet asks the command's question.
TEST(KeyTables, RowColumnCommandsAreDescribedAndAskTheirQuestion) {
    for (size_t i = 0; i < line_command_count; i++) {
        const line_command &c = line_commands[i];
        std::string key(1, static_cast<char>(c.key));
        std::string written = "     " + key + "r, " + key + "c";
        EXPECT_EQ(screen_showing(c.help), 7) << key;
        EXPECT_EQ(std::string(c.help.line).compare(0, written.size(), written), 0) << c.help.line;
        EXPECT_EQ(c.merge != nullptr, c.help.more != nullptr) << key << ": m is described";

        // The keyboard ends before an answer: the question stays.
        fresh_screen();
        type_keys(key);
        std::string asked = std::string(c.word) + " row/column:  r: row  c: column";
        if (c.merge != nullptr) asked += "  m: merge";
        EXPECT_EQ(last_message(), asked) << key;
    }
}

// A key action is one undo step named by its row, whatever its count.
TEST(KeyTables, KeyActionsNameTheirUndoSteps) {
    struct {
        const char *setup; // typed first, then the key action and u
        const char *action;
        const char *undone;
    } cases[] = {
        {"=5\r", "3+", "Undone: let A0"},
        {"=5\r", "-", "Undone: let A0"},
        {"=5\rl=6\rh", "2x", "Undone: erase A0:B0"},
        {"=5\rm", "l3c", "Undone: copy B0:D0"},
        {"=5\r", "dr", "Undone: delete row 0"},
        {"=5\rl=A0\rh", "2vr", "Undone: value rows 0:1"},
    };
    for (auto &c : cases) {
        fresh_screen();
        craction = 0;
        type_keys(c.setup);
        type_keys(c.action);
        type_keys("u");
        EXPECT_STREQ(last_message(), c.undone) << c.action;
    }
}

} // namespace
