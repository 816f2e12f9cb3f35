/* The command language: one line is one command, performed the moment its last token has been
 * read. Expressions are built into trees from the bottom up, so each command's action receives
 * a finished tree. Data files are sequences of these same lines. */

%{
#include <cstring>
#include <vector>

#include "edit/cell_commands.h"
#include "edit/rowcol.h"
#include "edit/sort.h"
#include "edit/undo.h"
#include "eval/dates.h"
#include "eval/eval.h"
#include "io/files.h"
#include "io/listing.h"
#include "sheet/chart_command.h"
#include "lang/functions_table.h"
#include "lang/set_command.h"
#include "model/alloc.h"
#include "model/area.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/expr.h"
#include "model/globals.h"
#include "model/journal.h"
#include "model/host.h"
#include "model/names.h"
#include "recalc/recalc.h"
#include "sheet/filekind.h"
#include "sheet/lexer.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"

#define yylex lexer

/* The parser holds at most 150 states; deeper nesting ends in "Parser stack overflow". Bison
 * gives up as soon as a state fills the last slot of its stacks, so they have one slot more.
 * The stacks live in the parser's own frame, so reads of data files may nest parses. */
#define YYINITDEPTH 151
#define YYMAXDEPTH 151
#define YYSTACK_USE_ALLOCA 0

static void yyerror(lexer_state *lex, const char *message);
static void set_toggle(const option_def &o, bool on);
static cell_ref ref_at(int row, int column, int fixed);
static expr_node *range_of(expr_node *from, expr_node *to);
static expr_node *single(expr_node *ref);
static expr_node *range_function(int op, expr_node *range);
static cell_ref taken_ref(expr_node *ref);
static range_ref taken_range(expr_node *range);
static range_ref anchor_rectangle();
static char *label_or_null(cell_ref r);
static void drop_lookahead();
static expr_node *checked(expr_node *tree);
static void output(int command, char *name, const range_ref *range);
static void define(char *name, cell_ref first, cell_ref second, bool is_range);
enum option_action { OPTION_ON, OPTION_OFF, OPTION_CHOICE, OPTION_NUMBER };
static void want_option(option_action action, long row, long value);
static void set_wanted_options();
static void want_sort_key(long column, bool descending);
static void sort_by_wanted_keys(expr_node *range);

/* Drops a look-ahead token already read and ends the line, so that nothing after the command
 * is examined once a file has been read or written. */
#define END_LINE_HERE() (drop_lookahead(), lex->ended = true)
/* The parses of the file's lines have used the look-ahead variables and released what they
 * held; this line is over. */
#define AFTER_NESTED_READ() (yychar = YYEMPTY, lex->ended = true)
%}

%code requires {
#include "model/expr.h"
struct lexer_state;
struct named_range;
/* The value of the token just read, set by the lexer and taken by the parser. */
#define yylval token_value
}

/* Every value is one word, so the parser's stacks move words. A cell or a range the parser
 * carries is a node: a reference node for a cell, a range node for a range, whose operator is
 * OP_RANGE until a function takes it. */
%union {
    long ival; /* a whole word, as the parser reads it back */
    double fval;
    char *sval;
    const named_range *name;
    expr_node *enode;
}

/* Each parse reads its own line: the lexer's state is the parser's argument. */
%param {lexer_state *lex}

%define parse.error simple
/* A reduction waits for a token that may follow it: a command is performed only once the end of
 * its line has been read, so a line with an error anywhere performs none of it. */
%define lr.default-reduction accepting
/* The grouping comes from the precedence declarations alone: no conflict is left to chance. */
%expect 0

%token <sval> STRING_LIT
%token <ival> INTEGER COLUMN
%token <fval> REAL
%token <name> NAMED_RANGE NAMED_CELL
%token UNINTELLIGIBLE

/* Command words: only the first word of a line. */
%token S_FORMAT S_FMT S_LABEL S_LEFTSTRING S_RIGHTSTRING S_GET S_PUT S_MERGE S_LET S_WRITE
%token S_TBL S_COPY S_SHOW S_ERASE S_FILL S_LOCK S_UNLOCK S_GOTO S_DEFINE S_UNDEFINE S_VALUE
%token S_MDIR S_HIDE S_SET S_UNDO S_REDO S_SORT S_INSERT S_DELETE S_DUPLICATE S_PULL
/* chart carries the rest of its line, whose words the chart reads itself. */
%token <sval> S_CHART

/* Expression words: every later word. */
%token K_ERROR K_INVALID K_FIXED K_PI K_DESC K_ROW K_COLUMN K_MERGE
/* Function words, one kind for each form of arguments, carrying the function's operator code
 * (see lang/functions_table.h). */
%token <ival> FN_NONE FN_ONE FN_TWO FN_THREE FN_THREE_ALT FN_RANGE FN_RANGE_OR_LIST
%token <ival> FN_VALUE_RANGE FN_VALUE_RANGE_N
/* Option words, by how set spells them; the value is the row of the options table. */
%token <ival> K_TOGGLE K_TOGGLE_TILDE K_CHOICE K_NUMBER_OPTION K_STYLE_OPTION
/* A table style's word; the value is the style. */
%token <ival> K_TBL

%type <enode> expr term expr_list var range var_or_range
%type <sval> name_arg
%type <fval> signed_number
%type <ival> toggle_word

%destructor { velaxfree($$); } <sval>
%destructor { free_expression($$); } <enode>

/* Loosest to tightest. "!" stands with the comparisons for its "!=" pair. */
%left '?' ':'
%left '|'
%left '&'
%nonassoc '<' '=' '>' '!'
%left '+' '-' '#'
%left '*' '/' '%'
%left '^'

%%

command:
      %empty
    | S_LET var_or_range '=' expr           { cell *c = taken_range($2).from.target;
                                              assign_number(c, checked($4)); }
    | S_LABEL var_or_range '=' expr         { cell *c = taken_range($2).from.target;
                                              assign_text(c, checked($4), alignment::centred); }
    | S_LEFTSTRING var_or_range '=' expr    { cell *c = taken_range($2).from.target;
                                              assign_text(c, checked($4), alignment::left); }
    | S_RIGHTSTRING var_or_range '=' expr   { cell *c = taken_range($2).from.target;
                                              assign_text(c, checked($4), alignment::right); }
    | S_FORMAT COLUMN INTEGER INTEGER       { set_column_format($2, $2, $3, $4, 0); }
    | S_FORMAT COLUMN INTEGER INTEGER INTEGER
                                            { set_column_format($2, $2, $3, $4, $5); }
    | S_FORMAT COLUMN ':' COLUMN INTEGER INTEGER
                                            { set_column_format($2, $4, $5, $6, 0); }
    | S_FORMAT COLUMN ':' COLUMN INTEGER INTEGER INTEGER
                                            { set_column_format($2, $4, $5, $6, $7); }
    | S_GET name_arg                        { END_LINE_HERE(); read_file($2, read_mode::replace);
                                              velaxfree($2); AFTER_NESTED_READ(); }
    | S_MERGE name_arg                      { END_LINE_HERE(); read_file($2, read_mode::merge);
                                              velaxfree($2); AFTER_NESTED_READ(); }
    | S_MDIR name_arg                       { set_macro_dir($2); }
    | S_PUT name_arg                        { END_LINE_HERE(); output(S_PUT, $2, nullptr); }
    | S_PUT name_arg range                  { END_LINE_HERE(); range_ref r = taken_range($3);
                                              output(S_PUT, $2, &r); }
    | S_WRITE name_arg                      { output(S_WRITE, $2, nullptr); }
    | S_WRITE name_arg range                { range_ref r = taken_range($3);
                                              output(S_WRITE, $2, &r); }
    | S_TBL name_arg                        { output(S_TBL, $2, nullptr); }
    | S_TBL name_arg range                  { range_ref r = taken_range($3);
                                              output(S_TBL, $2, &r); }
    | S_SHOW COLUMN ':' COLUMN              { show_columns($2, $4); }
    | S_SHOW INTEGER ':' INTEGER            { show_rows($2, $4); }
    | S_HIDE COLUMN                         { hide_column($2); }
    | S_HIDE INTEGER                        { hide_row($2); }
    /* The row and column commands, written as their steps are named: "delete rows 4:6". */
    | S_INSERT K_ROW INTEGER                { insert_lines(true, $3, $3); }
    | S_INSERT K_ROW INTEGER ':' INTEGER    { insert_lines(true, $3, $5); }
    | S_INSERT K_COLUMN COLUMN              { insert_lines(false, $3, $3); }
    | S_INSERT K_COLUMN COLUMN ':' COLUMN   { insert_lines(false, $3, $5); }
    | S_DELETE K_ROW INTEGER                { delete_lines(true, $3, $3); }
    | S_DELETE K_ROW INTEGER ':' INTEGER    { delete_lines(true, $3, $5); }
    | S_DELETE K_COLUMN COLUMN              { delete_lines(false, $3, $3); }
    | S_DELETE K_COLUMN COLUMN ':' COLUMN   { delete_lines(false, $3, $5); }
    | S_DUPLICATE K_ROW INTEGER             { duplicate_line_at(true, $3); }
    | S_DUPLICATE K_COLUMN COLUMN           { duplicate_line_at(false, $3); }
    | S_HIDE K_ROW INTEGER                  { hide_lines_at(true, $3, $3); }
    | S_HIDE K_ROW INTEGER ':' INTEGER      { hide_lines_at(true, $3, $5); }
    | S_HIDE K_COLUMN COLUMN                { hide_lines_at(false, $3, $3); }
    | S_HIDE K_COLUMN COLUMN ':' COLUMN     { hide_lines_at(false, $3, $5); }
    | S_SHOW K_ROW INTEGER                  { show_rows($3, $3); }
    | S_SHOW K_ROW INTEGER ':' INTEGER      { show_rows($3, $5); }
    | S_SHOW K_COLUMN COLUMN                { show_columns($3, $3); }
    | S_SHOW K_COLUMN COLUMN ':' COLUMN     { show_columns($3, $5); }
    | S_PULL K_ROW                          { pull_cells('r'); }
    | S_PULL K_COLUMN                       { pull_cells('c'); }
    | S_PULL K_MERGE                        { pull_cells('m'); }
    | S_COPY range var_or_range             { range_ref to = taken_range($2);
                                              range_ref from = taken_range($3);
                                              copy_range(to.from.target, to.to.target,
                                                         from.from.target, from.to.target); }
    | S_ERASE                               { range_ref r = anchor_rectangle();
                                              erase_range(r.from.target, r.to.target); }
    | S_ERASE var_or_range                  { range_ref r = taken_range($2);
                                              erase_range(r.from.target, r.to.target); }
    | S_VALUE                               { range_ref r = anchor_rectangle();
                                              value_area(r.from.target->row(),
                                                         r.from.target->column(),
                                                         r.to.target->row(), r.to.target->column()); }
    | S_VALUE var_or_range                  { range_ref r = taken_range($2);
                                              value_area(r.from.target->row(),
                                                         r.from.target->column(),
                                                         r.to.target->row(), r.to.target->column()); }
    | S_FILL signed_number signed_number    { range_ref r = anchor_rectangle();
                                              fill_range(r.from.target, r.to.target, $2, $3); }
    | S_FILL var_or_range signed_number signed_number
                                            { range_ref r = taken_range($2);
                                              fill_range(r.from.target, r.to.target, $3, $4); }
    | S_FMT var_or_range STRING_LIT         { range_ref r = taken_range($2);
                                              format_range(r.from.target, r.to.target, $3);
                                              velaxfree($3); }
    | S_LOCK                                { range_ref r = anchor_rectangle();
                                              lock_range(r.from.target, r.to.target); }
    | S_LOCK var_or_range                   { range_ref r = taken_range($2);
                                              lock_range(r.from.target, r.to.target); }
    | S_UNLOCK                              { range_ref r = anchor_rectangle();
                                              unlock_range(r.from.target, r.to.target); }
    | S_UNLOCK var_or_range                 { range_ref r = taken_range($2);
                                              unlock_range(r.from.target, r.to.target); }
    | S_GOTO var_or_range                   { cell *c = taken_range($2).from.target;
                                              goto_cell(c->row(), c->column()); }
    | S_GOTO STRING_LIT                     { search_text($2); }
    | S_GOTO signed_number                  { search_number($2, NO_ERROR); }
    | S_GOTO error_word
    | S_GOTO                                { repeat_search(); }
    | S_DEFINE name_arg                     { range_ref r = anchor_rectangle();
                                              define($2, r.from, r.to,
                                                     r.from.target != r.to.target); }
    | S_DEFINE name_arg var                 { cell_ref r = taken_ref($3);
                                              define($2, r, r, false); }
    | S_DEFINE name_arg range               { range_ref r = taken_range($3);
                                              define($2, r.from, r.to, true); }
    | S_UNDEFINE var_or_range               { range_ref r = taken_range($2);
                                              undefine_name(r.from.target, r.to.target); }
    | S_SET option_list                     { set_wanted_options(); }
    | S_UNDO                                { undo_steps(1); }
    | S_UNDO INTEGER                        { undo_steps($2); }
    | S_REDO                                { redo_steps(1); }
    | S_REDO INTEGER                        { redo_steps($2); }
    | S_CHART                               { run_chart_command($1); }
    | S_SORT range sort_keys                { sort_by_wanted_keys($2); }
    | error
    ;

error_word:
      K_ERROR                               { search_number(0.0, ERROR); }
    | K_INVALID                             { search_number(0.0, INVALID); }
    ;

/* The keys of a sort are gathered and the sort done once the whole line has been read. */
sort_keys:
      sort_key
    | sort_keys ',' sort_key
    ;

sort_key:
      COLUMN                                { want_sort_key($1, false); }
    | COLUMN K_DESC                         { want_sort_key($1, true); }
    ;

option_list:
      %empty
    | option_list option
    ;

/* The options of a line are set together once the whole line has been read. */
option:
      toggle_word                           { want_option(OPTION_ON, $1, 0); }
    | '!' toggle_word                       { want_option(OPTION_OFF, $2, 0); }
    | '~' K_TOGGLE_TILDE                    { want_option(OPTION_OFF, $2, 0); }
    | K_CHOICE                              { want_option(OPTION_CHOICE, $1, 0); }
    | K_NUMBER_OPTION '=' INTEGER           { want_option(OPTION_NUMBER, $1, $3); }
    | K_STYLE_OPTION '=' INTEGER            { want_option(OPTION_NUMBER, $1, $3); }
    | K_STYLE_OPTION '=' K_TBL              { want_option(OPTION_NUMBER, $1, $3); }
    ;

toggle_word:
      K_TOGGLE
    | K_TOGGLE_TILDE
    ;

/* A cell is created the moment its reference is read; a line that ends in an error takes away
 * the empty cells it made. */
var:
      COLUMN INTEGER                        { $$ = new_ref_node(OP_REF, ref_at($2, $1, 0)); }
    | '$' COLUMN INTEGER                    { $$ = new_ref_node(OP_REF, ref_at($3, $2, COL_FIXED)); }
    | COLUMN '$' INTEGER                    { $$ = new_ref_node(OP_REF, ref_at($3, $1, ROW_FIXED)); }
    | '$' COLUMN '$' INTEGER                { $$ = new_ref_node(OP_REF,
                                                                ref_at($4, $2, ROW_FIXED | COL_FIXED)); }
    | NAMED_CELL                            { $$ = new_ref_node(OP_REF, $1->from); }
    ;

range:
      var ':' var                           { $$ = range_of($1, $3); }
    | NAMED_RANGE                           { $$ = new_range_node(OP_RANGE,
                                                                  range_ref{$1->from, $1->to}); }
    ;

var_or_range:
      range
    | var                                   { $$ = single($1); }
    ;

name_arg:
      STRING_LIT
    | var                                   { $$ = label_or_null(taken_ref($1)); }
    ;

signed_number:
      INTEGER                               { $$ = $1; }
    | REAL
    | '-' signed_number                     { $$ = -$2; }
    | '+' signed_number                     { $$ = $2; }
    ;

expr:
      term
    | expr '+' expr                         { $$ = new_node(OP_ADD, $1, $3); }
    | expr '-' expr                         { $$ = new_node(OP_SUB, $1, $3); }
    | expr '*' expr                         { $$ = new_node(OP_MUL, $1, $3); }
    | expr '/' expr                         { $$ = new_node(OP_DIV, $1, $3); }
    | expr '%' expr                         { $$ = new_node(OP_MOD, $1, $3); }
    | expr '^' expr                         { $$ = new_node(OP_POWER, $1, $3); }
    | expr '#' expr                         { $$ = new_node(OP_CONCAT, $1, $3); }
    | expr '&' expr                         { $$ = new_node(OP_AND, $1, $3); }
    | expr '|' expr                         { $$ = new_node(OP_OR, $1, $3); }
    | expr '<' expr                         { $$ = new_node(OP_LT, $1, $3); }
    | expr '=' expr                         { $$ = new_node(OP_EQ, $1, $3); }
    | expr '>' expr                         { $$ = new_node(OP_GT, $1, $3); }
    | expr '<' '=' expr                     { $$ = new_node(OP_NOT, nullptr,
                                                            new_node(OP_GT, $1, $4)); }
    | expr '>' '=' expr                     { $$ = new_node(OP_NOT, nullptr,
                                                            new_node(OP_LT, $1, $4)); }
    | expr '!' '=' expr                     { $$ = new_node(OP_NOT, nullptr,
                                                            new_node(OP_EQ, $1, $4)); }
    | expr '<' '>' expr                     { $$ = new_node(OP_NOT, nullptr,
                                                            new_node(OP_EQ, $1, $4)); }
    | expr '?' expr ':' expr                { $$ = new_node(OP_COND, $1,
                                                            new_node(OP_ALT, $3, $5)); }
    ;

term:
      var
    | INTEGER                               { $$ = new_number_node(OP_NUMBER, $1); }
    | REAL                                  { $$ = new_number_node(OP_NUMBER, $1); }
    | INTEGER '_' INTEGER '_' INTEGER       { $$ = new_number_node(OP_NUMBER,
                                                                   date_constant($1, $3, $5)); }
    | STRING_LIT                            { $$ = new_string_node($1); }
    | K_PI                                  { $$ = new_number_node(OP_NUMBER, 3.141592653589793); }
    | '(' expr ')'                          { $$ = $2; }
    | '-' term                              { $$ = new_node(OP_NEG, nullptr, $2); }
    | '+' term                              { $$ = $2; }
    | '!' term                              { $$ = new_node(OP_NOT, nullptr, $2); }
    | '~' term                              { $$ = new_node(OP_NOT, nullptr, $2); }
    | K_FIXED term                          { $$ = new_node(OP_FIXED, nullptr, $2); }
    | '@' K_PI                              { $$ = new_number_node(OP_NUMBER, 3.141592653589793); }
    | '@' FN_NONE                           { $$ = new_node($2, nullptr, nullptr); }
    | '@' FN_ONE '(' expr ')'               { $$ = new_node($2, nullptr, $4); }
    | '@' FN_TWO '(' expr ',' expr ')'      { $$ = new_node($2, $4, $6); }
    | '@' FN_THREE '(' expr ',' expr ',' expr ')'
                                            { $$ = new_node($2, $4, new_node(OP_PAIR, $6, $8)); }
    | '@' FN_THREE_ALT '(' expr ',' expr ',' expr ')'
                                            { $$ = new_node($2, $4, new_node(OP_ALT, $6, $8)); }
    | '@' FN_RANGE '(' var_or_range ')'     { $$ = range_function($2, $4); }
    | '@' FN_RANGE_OR_LIST '(' var_or_range ')'
                                            { $$ = range_function($2, $4); }
    | '@' FN_RANGE_OR_LIST '(' expr ',' expr_list ')'
                                            { $$ = new_node(list_form_op($2), $6, $4); }
    | '@' FN_VALUE_RANGE '(' expr ',' var_or_range ')'
                                            { $$ = new_node($2, $4,
                                                            range_function($2 | OP_RANGE, $6)); }
    | '@' FN_VALUE_RANGE_N '(' expr ',' var_or_range ',' expr ')'
                                            { $$ = new_node($2, new_node(OP_PAIR, $4, $8),
                                                            range_function($2 | OP_RANGE, $6)); }
    ;

expr_list:
      expr                                  { $$ = new_node(OP_LIST, nullptr, $1); }
    | expr_list ',' expr                    { $$ = new_node(OP_LIST, $1, $3); }
    ;

%%

bool parse_error_shown;
bool last_line_failed;
int parse_failed_at;
line_origin parse_origin;

static void yyerror(lexer_state *lex, const char *message) {
    /* The only other message the generated parser gives is for its stacks running out. */
    report_parse_error(*lex, strcmp(message, "syntax error") == 0 ? "Syntax error"
                                                             : "Parser stack overflow");
}

/* Turning on an option that lets a file do more (external functions) from a data file being
 * read needs the reader's consent first. */
static void set_toggle(const option_def &o, bool on) {
    if (on && o.asks_when_read && !allowed_while_reading()) return;
    set_toggle_option(o, on);
}

static void drop_lookahead() {
    if (yychar == STRING_LIT) velaxfree(yylval.sval);
    yychar = YYEMPTY;
}

/* What the line being parsed has asked for so far: the options to set at its end and the
 * places where naming a cell made a record. Lines of a file read by a line nest, so each parse
 * keeps to the entries after the ones its enclosing parse made. */
struct pending_option {
    option_action action;
    long row, value;
};
static std::vector<pending_option> wanted_options;
static std::vector<cell *> made_records;
static std::vector<sort_key> wanted_keys;
static size_t options_from, records_from;
/* Set when a token of the line being parsed was in error. */
static bool line_in_error;

static void want_option(option_action action, long row, long value) {
    wanted_options.push_back(pending_option{action, row, value});
}

static void set_wanted_options() {
    for (size_t i = options_from; i < wanted_options.size(); i++) {
        const pending_option &o = wanted_options[i];
        const option_def &def = option_table[o.row];
        switch (o.action) {
        case OPTION_ON: set_toggle(def, true); break;
        case OPTION_OFF: set_toggle(def, false); break;
        case OPTION_CHOICE: choose_option(def); break;
        case OPTION_NUMBER: set_number_option(def, static_cast<int>(o.value)); break;
        }
    }
}

static void want_sort_key(long column, bool descending) {
    wanted_keys.push_back(sort_key{static_cast<int>(column), descending});
}

/* A sort line reads no file, so its keys are the last ones gathered. */
static void sort_by_wanted_keys(expr_node *range) {
    range_ref r = taken_range(range);
    sort_rows(r.from.target, r.to.target, wanted_keys.data(), wanted_keys.size());
    wanted_keys.clear();
}

static cell_ref ref_at(int row, int column, int fixed) {
    cell_ref r;
    r.fixed = fixed;
    cell scratch;
    bool empty = cell_view(row, column, scratch) == nullptr;
    r.target = cell_at(row, column);
    if (empty) made_records.push_back(r.target);
    return r;
}

/* A line in error leaves no trace: the records it made by naming empty cells go again. */
static void unmake_line_records() {
    for (size_t i = made_records.size(); i-- > records_from;)
        unmake_record(made_records[i]);
}

/* A range node with the corners of two reference nodes. */
static expr_node *range_between(const expr_node *from, const expr_node *to) {
    return new_range_node(OP_RANGE, range_ref{reference_of(from), reference_of(to)});
}

static expr_node *range_of(expr_node *from, expr_node *to) {
    expr_node *range = range_between(from, to);
    free_expression(from);
    free_expression(to);
    return range;
}

static expr_node *single(expr_node *ref) {
    expr_node *range = range_between(ref, ref);
    free_expression(ref);
    return range;
}

/* A range node becomes the range operand of a function. */
static expr_node *range_function(int op, expr_node *range) {
    range->op = op;
    return range;
}

/* The cell or range a node carries; the node is released. */
static cell_ref taken_ref(expr_node *ref) {
    cell_ref r = reference_of(ref);
    free_expression(ref);
    return r;
}

static range_ref taken_range(expr_node *range) {
    range_ref r = range_of(range);
    free_expression(range);
    return r;
}

/* The rectangle from the range anchor to the cursor, for commands written without a range. */
static range_ref anchor_rectangle() {
    range_ref r;
    r.from = ref_at(range_anchor_row, range_anchor_col, 0);
    r.to = ref_at(cursor_row, cursor_col, 0);
    return r;
}

/* define: a name read back as a keyword is marked, so that it is never written for its cells.
 * The name is released. */
static void define(char *name, cell_ref first, cell_ref second, bool is_range) {
    bool keyword = is_expression_word(name, static_cast<int>(strlen(name)));
    named_range *n = define_name(name, first, second, is_range, keyword);
    if (n != nullptr && !is_range) label_named_cell(n);
}

/* put, write and tbl: the rectangle of the range with its corners in order, whichever way it
 * was written, or the whole used sheet. Nothing is written while a file is being read unless
 * the user allows it (a save asks for itself). The name is released. */
static void output(int command, char *name, const range_ref *range) {
    area box{0, 0, max_used_row, max_used_col};
    if (range != nullptr) box = sorted_area(range->from.target, range->to.target);
    if (command == S_PUT) {
        write_file(name, box.r1, box.c1, box.r2, box.c2);
    } else if (allowed_while_reading()) {
        if (command == S_WRITE) printfile(name, box.r1, box.c1, box.r2, box.c2);
        else write_table(name, box.r1, box.c1, box.r2, box.c2);
    }
    velaxfree(name);
}

/* A formula of a file being read that calls @ext would run a program the moment it is
 * evaluated: it asks first, as every command of a file that runs programs does. Refused,
 * external functions are turned off, so the formula is kept but runs nothing. */
static expr_node *checked(expr_node *tree) {
    if (reading_file && extfun && calls_external(tree) && !allowed_while_reading()) extfun = 0;
    return tree;
}

static char *label_or_null(cell_ref r) {
    return velaxstrdup(r.target->label != nullptr ? r.target->label : "NULL_STRING");
}

bool parse_line() {
    input_line[INPUT_LINE_SIZE - 1] = '\0';
    return parse_text(input_line);
}

bool parse_text(const char *text) {
    // A line may read a file whose lines are parsed in turn: each parse reads its own text.
    lexer_state lex{text};
    size_t enclosing_options = options_from, enclosing_records = records_from;
    bool enclosing_error = line_in_error;
    line_in_error = false;
    // Refused whole, before any of it runs. The line that read the file holding it goes on.
    if (too_many_operators(text)) {
        show_message("Too many operators in one line");
        line_in_error = enclosing_error;
        last_line_failed = true;
        parse_failed_at = 0;
        return false;
    }
    options_from = wanted_options.size();
    records_from = made_records.size();
    int used_rows = max_used_row, used_cols = max_used_col;
    int result = yyparse(&lex);
    if (line_in_error) {
        unmake_line_records();
        max_used_row = used_rows;
        max_used_col = used_cols;
    }
    wanted_options.resize(options_from);
    made_records.resize(records_from);
    wanted_keys.clear();
    options_from = enclosing_options;
    records_from = enclosing_records;
    bool failed = line_in_error || result != 0;
    line_in_error = enclosing_error;
    last_line_failed = failed;
    return result == 2;
}

void perform_line(const char *line) {
    journal_begin();
    journal_describe_line(line);
    parse_text(line);
    journal_end();
}

void reset_parser() {
    parse_error_shown = false;
    last_line_failed = false;
    parse_failed_at = 0;
    parse_origin = line_origin{};
}

void report_parse_error(const lexer_state &lex, const char *message) {
    if (!line_in_error) parse_failed_at = lex.pos < 0 ? 0 : lex.pos;
    line_in_error = true;
    if (parse_error_shown) return;
    parse_error_shown = true;
    const char *text = lex.text;
    int len = static_cast<int>(strlen(text));
    int split = lex.pos < 0 ? 0 : lex.pos > len ? len : lex.pos;
    if (parse_origin.file != nullptr)
        show_message("Line %ld of \"%s\": %s: %.*s<=%s", parse_origin.line, parse_origin.file,
                     message, split, text, text + split);
    else
        show_message("%s: %.*s<=%s", message, split, text, text + split);
}
