// The vi-style command-line editor over input_line: the four modes, the edit-mode commands
// with their motions, the history ring with browsing and search, one-level undo and the "."
// repeat of the keys typed since the last change command.
#include "ui/line_editor.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "model/alloc.h"
#include "model/globals.h"
#include "model/host.h"
#include "model/journal.h"
#include "model/text_width.h"
#include "sheet/parse.h"
#include "ui/keyloop.h"

namespace {

enum editor_mode { INSERT_MODE, EDIT_MODE, REPLACE_MODE, SEARCH_MODE };

// A line kept by the editor (a history slot, the undo copy, the search pattern). Its
// capacity grows to the stored length plus 40 whenever a longer text arrives.
struct kept_line {
    char *text;
    size_t capacity;
};

void keep(kept_line &kept, const char *text) {
    size_t length = strlen(text);
    if (kept.text == nullptr || length + 1 > kept.capacity) {
        kept.capacity = length + 40;
        kept.text = static_cast<char *>(velaxrealloc(kept.text, kept.capacity));
    }
    memcpy(kept.text, text, length + 1);
}

void forget(kept_line &kept) {
    if (kept.text != nullptr) velaxfree(kept.text);
    kept = kept_line{};
}

constexpr int HISTORY_SIZE = 10;
constexpr int REPEAT_KEYS = 199;

// What the editor keeps between keys and between lines.
struct editor_state {
    editor_mode mode = INSERT_MODE;
    char mode_char = '.';

    kept_line history[HISTORY_SIZE] = {};
    int history_recent = -1; // slot of the most recent line
    int history_high = -1;   // highest slot used so far
    int history_browse = -1; // slot shown while browsing, -1 when not browsing

    kept_line undo_line = {};
    int undo_pos = 0;

    kept_line search_pattern = {};

    // The keys recorded since the last change command, ended by a 0. Recording writes at
    // repeat_at; a replay reads from repeat_at and sets it back to the start when done.
    int repeat_keys[REPEAT_KEYS + 1] = {};
    int repeat_at = 0;
    bool replaying = false;
    bool repeat_running = false;
    // Recording runs from a change command until the line ends. The keys typed into the next
    // line are not added to it, so "." there repeats the last change of the line before.
    bool recording = false;
};
editor_state ed;

constexpr int MAX_LINE = INPUT_LINE_SIZE - 1;

int line_length() {
    return static_cast<int>(strlen(input_line));
}

// Typed text may be UTF-8, one character in several bytes. The cursor stays on the first byte
// of a character, and deleting or replacing takes whole characters, so that no character is
// ever cut in half.
bool continues_character(int byte) {
    return (byte & 0xc0) == 0x80;
}

// How many bytes follow a character's first byte.
int bytes_following(int first) {
    if ((first & 0xe0) == 0xc0) return 1;
    if ((first & 0xf0) == 0xe0) return 2;
    if ((first & 0xf8) == 0xf0) return 3;
    return 0;
}

int byte_at(int p) {
    return static_cast<unsigned char>(input_line[p]);
}

// The position after the character at p (p itself at the end of the line). Characters are
// read as the screen reads them, so the cursor moves over what is shown: a byte that is not
// UTF-8 is a character of its own.
int next_char(int p) {
    size_t rest = strlen(input_line + p);
    if (rest == 0) return p;
    return p + ::next_char(input_line + p, rest).bytes;
}

// The start of the character before position p (p > 0). A byte alone cannot say where the
// characters before it begin, so they are read from the start of the line.
int previous_char(int p) {
    int at = 0;
    for (;;) {
        int next = next_char(at);
        if (next >= p || next == at) return at;
        at = next;
    }
}

bool is_blank(int c) {
    return c == ' ' || c == '\t';
}
bool is_word(int c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}
// Runs of word characters and runs of other non-blank characters are separate words.
int kind_of(int c) {
    return is_blank(c) ? 0 : is_word(c) ? 1 : 2;
}

void record_key(int key) {
    if (!ed.recording || ed.replaying || key == KEY_CTRL_J || key <= 0 ||
        ed.repeat_at >= REPEAT_KEYS)
        return;
    ed.repeat_keys[ed.repeat_at++] = key;
    ed.repeat_keys[ed.repeat_at] = 0;
}

// The starred commands: keep the line for u and start a new recording with this key.
void save_for_undo(int key) {
    keep(ed.undo_line, input_line);
    ed.undo_pos = edit_pos;
    if (!ed.replaying) {
        ed.repeat_at = 0;
        ed.repeat_keys[0] = 0;
        ed.recording = true;
        record_key(key);
    }
}

// The argument key of f, t, r, c and d: taken from the recording during a replay, otherwise
// read and recorded. -1 when the keyboard has ended.
int argument_key() {
    if (ed.replaying) {
        if (ed.repeat_keys[ed.repeat_at] != 0) return ed.repeat_keys[ed.repeat_at++];
        ed.replaying = false;
        ed.repeat_at = 0;
        int key = read_answer_key([] {});
        return keyboard_gone() ? -1 : key;
    }
    int key = read_answer_key([] {});
    if (keyboard_gone()) return -1;
    record_key(key);
    return key;
}

// The line ends: nothing more is recorded, and the ctrl-M that entered it is not kept, so that
// a repeat on the next line never enters that line by itself.
void end_recording() {
    if (ed.replaying) return;
    ed.recording = false;
    if (ed.repeat_at > 0 && ed.repeat_keys[ed.repeat_at - 1] == KEY_CTRL_M)
        ed.repeat_keys[--ed.repeat_at] = 0;
}

void set_mode(editor_mode m, char shown) {
    ed.mode = m;
    ed.mode_char = shown;
}

void begin_insert() {
    set_mode(INSERT_MODE, 'i');
}

void begin_edit() {
    set_mode(EDIT_MODE, 'e');
    ed.history_browse = -1;
    if (edit_pos > 0 && edit_pos >= line_length()) edit_pos = previous_char(edit_pos);
}

void open_empty_line() {
    input_line[0] = '\0';
    edit_pos = 0;
}

// Removes the characters from `from` up to but excluding `to`.
void remove_chars(int from, int to) {
    int length = line_length();
    if (to > length) to = length;
    if (from < 0) from = 0;
    if (from >= to) return;
    memmove(input_line + from, input_line + to, static_cast<size_t>(length - to + 1));
}

void delete_under_cursor() {
    int length = line_length();
    if (edit_pos >= length && length > 0) edit_pos = previous_char(length);
    remove_chars(edit_pos, next_char(edit_pos));
    if (edit_pos > 0 && edit_pos >= line_length()) edit_pos = previous_char(edit_pos);
}

void backspace() {
    if (edit_pos <= 0) return;
    bool at_end = edit_pos >= line_length();
    edit_pos = previous_char(edit_pos);
    delete_under_cursor();
    if (at_end) edit_pos = line_length();
}

// Puts the byte c at the cursor, replacing the character there or extending the line. The
// further bytes of a character typed in several are added after its first.
void overwrite_char(int c) {
    if (edit_pos < 0) open_empty_line();
    if (!continues_character(c)) remove_chars(edit_pos, next_char(edit_pos));
    insert_char(c);
}

int forward_word(int p, bool end_allowed) {
    int length = line_length();
    if (p < length && is_blank(input_line[p])) {
        while (p < length && is_blank(input_line[p]))
            p++;
        if (p == length && p > 0) p = previous_char(p);
        return p;
    }
    if (p < length) {
        int kind = kind_of(input_line[p]);
        while (p < length && kind_of(input_line[p]) == kind)
            p++;
    }
    while (p < length && is_blank(input_line[p]))
        p++;
    if (p == length && p > 0 && !end_allowed) p = previous_char(p);
    return p;
}

int back_word(int p) {
    int length = line_length();
    auto skip_blanks_left = [&] {
        p--;
        while (p > 0 && is_blank(input_line[p]))
            p--;
    };
    if (p < length && is_blank(input_line[p])) {
        if (p > 0) skip_blanks_left();
    } else if (p > 0) {
        int before = input_line[p - 1];
        if (is_blank(before) || kind_of(before) != kind_of(input_line[p])) skip_blanks_left();
    }
    if (is_word(input_line[p])) {
        while (p > 0 && is_word(input_line[p]))
            p--;
    } else {
        while (p > 0 && !is_word(input_line[p]) && !is_blank(input_line[p]))
            p--;
    }
    // The loops stop one short of the run; step back onto its first character.
    if (p > 0 && p != length && p + 1 != length) p++;
    return p;
}

// The first c at or after the cursor, or -1.
int find_char(int c) {
    if (c <= 0) return -1;
    for (int p = edit_pos < 0 ? 0 : edit_pos; input_line[p] != '\0'; p++)
        if (static_cast<unsigned char>(input_line[p]) == c) return p;
    return -1;
}

void abandon_line() {
    end_recording();
    range_selecting = false;
    // A number given up here must not be entered by a later arrow key into another line.
    number_entry = false;
    edit_pos = -1;
    clear_message();
}

void store_in_history() {
    ed.history_recent = (ed.history_recent + 1) % HISTORY_SIZE;
    if (ed.history_recent > ed.history_high) ed.history_high = ed.history_recent;
    keep(ed.history[ed.history_recent], input_line);
}

void enter_line() {
    set_mode(INSERT_MODE, 'i');
    if (edit_pos < 0) {
        // ctrl-M on the sheet starts an empty command line.
        open_empty_line();
        return;
    }
    range_selecting = false;
    store_in_history();
    end_recording();
    edit_pos = 0;
    journal_describe_line(input_line);
    parse_line();
    if (last_line_failed) {
        // Nothing of the line was performed: it stays open for correcting, the cursor where the
        // error was found.
        int length = line_length();
        edit_pos = parse_failed_at > length ? length : parse_failed_at;
        return;
    }
    edit_pos = -1;
}

// Older (k) and newer (j) history lines. false when the browse position did not move.
bool step_older() {
    if (ed.history_recent < 0) return false;
    int at = ed.history_browse;
    if (at < 0) {
        at = ed.history_recent;
    } else if (at == 0) {
        if (ed.history_recent != ed.history_high) at = ed.history_high;
    } else if (at != (ed.history_recent + 1) % (ed.history_high + 1)) {
        at--;
    }
    bool moved = at != ed.history_browse;
    ed.history_browse = at;
    return moved;
}

void step_newer() {
    if (ed.history_recent < 0) return;
    if (ed.history_browse < 0)
        ed.history_browse = ed.history_recent;
    else if (ed.history_browse != ed.history_recent)
        ed.history_browse = (ed.history_browse + 1) % (ed.history_high + 1);
}

void show_history_line() {
    if (ed.history_browse >= 0)
        snprintf(input_line, sizeof input_line, "%s", ed.history[ed.history_browse].text);
    else
        input_line[0] = '\0';
    edit_pos = 0;
}

// Steps to older lines until one holds the pattern; without one it stops on the oldest.
void search_history() {
    if (ed.search_pattern.text == nullptr || ed.search_pattern.text[0] == '\0') return;
    while (step_older()) {
        show_history_line();
        if (strstr(input_line, ed.search_pattern.text) != nullptr) return;
    }
    show_history_line();
}

void start_search() {
    snprintf(input_line, sizeof input_line, "/");
    edit_pos = 1;
    ed.history_browse = -1;
    set_mode(SEARCH_MODE, '/');
}

void run_search() {
    if (edit_pos <= 0) {
        edit_pos = 0;
        set_mode(EDIT_MODE, 'e');
        return;
    }
    keep(ed.search_pattern, input_line + 1);
    search_history();
    // The mode character keeps showing "/" until another mode is chosen.
    ed.mode = EDIT_MODE;
}

void undo() {
    if (ed.undo_line.text == nullptr || ed.undo_line.text[0] == '\0') return;
    char saved[INPUT_LINE_SIZE];
    snprintf(saved, sizeof saved, "%s", input_line);
    int saved_pos = edit_pos;
    snprintf(input_line, sizeof input_line, "%s", ed.undo_line.text);
    edit_pos = ed.undo_pos;
    keep(ed.undo_line, saved);
    ed.undo_pos = saved_pos;
}

void repeat_recorded() {
    if (ed.repeat_running) return;
    ed.repeat_running = true;
    ed.replaying = true;
    ed.repeat_at = 0;
    while (ed.replaying && ed.repeat_keys[ed.repeat_at] != 0)
        editor_key(ed.repeat_keys[ed.repeat_at++]);
    ed.replaying = false;
    ed.repeat_at = 0;
    ed.repeat_running = false;
}

// Where the motion key of d or c leads from the cursor; -1 for no motion.
int motion_target(int motion) {
    switch (motion) {
    case 'b': return back_word(edit_pos);
    case 'w': return forward_word(edit_pos, true);
    case 'h': return edit_pos > 0 ? previous_char(edit_pos) : 0;
    case 'l': return next_char(edit_pos);
    case 'f': {
        // The found character goes too; without one the character under the cursor goes.
        int found = find_char(argument_key());
        return next_char(found >= 0 ? found : edit_pos);
    }
    case 't': {
        int found = find_char(argument_key());
        return found > edit_pos ? found : next_char(edit_pos);
    }
    default: return -1;
    }
}

void delete_motion() {
    int target = motion_target(argument_key());
    if (target < 0) return;
    int from = target < edit_pos ? target : edit_pos;
    int to = target < edit_pos ? edit_pos : target;
    remove_chars(from, to);
    edit_pos = from;
}

void last_char() {
    int length = line_length();
    edit_pos = length > 0 ? previous_char(length) : 0;
}

void left() {
    if (edit_pos > 0) edit_pos = previous_char(edit_pos);
}

void right() {
    if (next_char(edit_pos) < line_length()) edit_pos = next_char(edit_pos);
}

void to_char() {
    int found = find_char(argument_key());
    if (found >= 0) edit_pos = found;
}

void before_char() {
    int found = find_char(argument_key());
    if (found >= 0) {
        if (found > 0 && found != edit_pos) found = previous_char(found);
        edit_pos = found;
    }
}

// r: the character typed, all of its bytes, takes the place of the one under the cursor.
void replace_char() {
    int c = argument_key();
    if (c > 0 && c < 256) {
        int at = edit_pos < 0 ? 0 : edit_pos;
        overwrite_char(c);
        for (int more = bytes_following(c); more > 0; more--) {
            int next = argument_key();
            if (next < 0 || !continues_character(next)) break;
            insert_char(next);
        }
        edit_pos = at;
    }
}

void delete_to_end() {
    input_line[edit_pos] = '\0';
    if (edit_pos > 0) edit_pos = previous_char(edit_pos);
}

void newer_line() {
    step_newer();
    show_history_line();
}

void older_line() {
    step_older();
    show_history_line();
}

// The lines of the help screen that several keys share.
constexpr const char *left_right_help =
    "     h l SPACE ^H  Left, right.      0 $   To the start, the end.";
constexpr const char *word_char_help =
    "     w b           Word forward, back.  f c, t c  To (before) character c.";
constexpr const char *insert_help =
    "     i a           Insert before, after the cursor.  I A  At start, end.";
constexpr const char *delete_char_help =
    "     x X           Delete the character under, before the cursor.";
constexpr const char *replace_help =
    "     r c           Replace one character by c.   R  Replace mode.";
constexpr const char *delete_motion_help =
    "     d m  c m      Delete (change) to the motion m: b f h l t w.";
constexpr const char *undo_repeat_help =
    "     u             Undo the last change.   .  Repeat the last change.";
constexpr const char *history_help =
    "     k -  j +      Older, newer line of the history (the last 10 lines).";
constexpr const char *search_help =
    "     / text        Search the history for text.   n  Search again.";
constexpr const char *enter_help = "     RETURN        Enter the line.   ESC q  Abandon the line.";

constexpr help_place here = help_place::editor;

} // namespace

// The order of the rows is the order of their lines on the help screen.
constinit const edit_key edit_keys[] = {
    {'h', left, false, true, {here, left_right_help, nullptr}},
    {KEY_CTRL_H, left, false, true, {here, left_right_help, nullptr}},
    {'l', right, false, true, {here, left_right_help, nullptr}},
    {' ', right, false, true, {here, left_right_help, nullptr}},
    {'0', [] { edit_pos = 0; }, false, true, {here, left_right_help, nullptr}},
    {'$', last_char, false, true, {here, left_right_help, nullptr}},
    {'w',
     [] { edit_pos = forward_word(edit_pos, false); },
     false,
     true,
     {here, word_char_help, nullptr}},
    {'b', [] { edit_pos = back_word(edit_pos); }, false, true, {here, word_char_help, nullptr}},
    {'f', to_char, false, true, {here, word_char_help, nullptr}},
    {'t', before_char, false, true, {here, word_char_help, nullptr}},
    {'i', begin_insert, true, true, {here, insert_help, nullptr}},
    {'a',
     [] {
         edit_pos = next_char(edit_pos);
         begin_insert();
     },
     true,
     true,
     {here, insert_help, nullptr}},
    {'I',
     [] {
         edit_pos = 0;
         begin_insert();
     },
     true,
     true,
     {here, insert_help, nullptr}},
    {'A',
     [] {
         edit_pos = line_length();
         begin_insert();
     },
     true,
     true,
     {here, insert_help, nullptr}},
    {'x', delete_under_cursor, true, true, {here, delete_char_help, nullptr}},
    {'X', backspace, true, true, {here, delete_char_help, nullptr}},
    // r alone opens a line when none is open.
    {'r', replace_char, true, false, {here, replace_help, nullptr}},
    {'R', [] { set_mode(REPLACE_MODE, 'R'); }, false, true, {here, replace_help, nullptr}},
    {'D',
     delete_to_end,
     true,
     true,
     {here, "     D             Delete to the end of the line.", nullptr}},
    {'d', delete_motion, true, true, {here, delete_motion_help, nullptr}},
    {'c',
     [] {
         delete_motion();
         begin_insert();
     },
     true,
     true,
     {here, delete_motion_help, nullptr}},
    {'u', undo, false, true, {here, undo_repeat_help, nullptr}},
    {'.', repeat_recorded, false, true, {here, undo_repeat_help, nullptr}},
    {'k', older_line, false, true, {here, history_help, nullptr}},
    {'-', older_line, false, true, {here, history_help, nullptr}},
    {'j', newer_line, false, true, {here, history_help, nullptr}},
    {'+', newer_line, false, true, {here, history_help, nullptr}},
    {'/', start_search, false, true, {here, search_help, nullptr}},
    {'n', search_history, false, true, {here, search_help, nullptr}},
    {KEY_CTRL_M, enter_line, false, false, {here, enter_help, nullptr}},
    {KEY_ESC, abandon_line, false, false, {here, enter_help, nullptr}},
    {'q', abandon_line, false, false, {here, enter_help, nullptr}},
};
const size_t edit_key_count = sizeof edit_keys / sizeof edit_keys[0];

const edit_key *find_edit_key(int key) {
    for (const edit_key &k : edit_keys)
        if (k.key == key) return &k;
    return nullptr;
}

namespace {

// Edit mode: a change is saved for undo before it is made.
void edit_mode_key(int key) {
    const edit_key *k = find_edit_key(key);
    if (k == nullptr || (k->needs_line && edit_pos < 0)) return;
    if (k->saves_line) save_for_undo(key);
    k->run();
}

// Insert, replace and search modes: typing, backspace, ESC and ctrl-M.
void typing_key(int key) {
    if (ed.mode != SEARCH_MODE) record_key(key);
    switch (key) {
    case KEY_CTRL_M:
        // A search abandoned with ctrl-G leaves the mode behind, but no line to search with.
        if (ed.mode == SEARCH_MODE && edit_pos >= 0)
            run_search();
        else
            enter_line();
        return;
    case KEY_CTRL_H: backspace(); return;
    case KEY_ESC: begin_edit(); return;
    default: break;
    }
    // A line holds characters only: keys beyond a byte have nothing to insert.
    if (key <= 0 || key > 255) return;
    if (ed.mode == REPLACE_MODE)
        overwrite_char(key);
    else
        insert_char(key);
}

} // namespace

void editor_key(int key) {
    if (ed.mode == EDIT_MODE)
        edit_mode_key(key);
    else
        typing_key(key);
}

// A prompt has been written: a new line begins.
void start_insert_mode() {
    end_recording();
    begin_insert();
}

void start_edit_mode() {
    end_recording();
    begin_edit();
}

void insert_char(int ch) {
    if (edit_pos < 0) open_empty_line();
    int length = line_length();
    if (ch <= 0 || ch > 255) return;
    if (edit_pos > length) edit_pos = length;
    // A character that does not fit is dropped whole: its first byte when the rest would not
    // fit either, its further bytes when the first was dropped.
    if (length + 1 + bytes_following(ch) > MAX_LINE) return;
    if (continues_character(ch) && (edit_pos == 0 || byte_at(edit_pos - 1) < 0x80)) return;
    memmove(input_line + edit_pos + 1, input_line + edit_pos,
            static_cast<size_t>(length - edit_pos + 1));
    input_line[edit_pos++] = static_cast<char>(ch);
}

void insert_text(const char *text) {
    if (edit_pos < 0) open_empty_line();
    for (const char *p = text; *p != '\0'; p++)
        insert_char(static_cast<unsigned char>(*p));
}

char editor_mode_char() {
    return ed.mode_char;
}

void reset_line_editor() {
    for (kept_line &slot : ed.history)
        forget(slot);
    forget(ed.undo_line);
    forget(ed.search_pattern);
    ed = editor_state{};
}
