// Plain listings and table output: the exact bytes written for small sheets, the default
// names, the question before the data file itself is overwritten, and outputs that fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "eval/eval.h"
#include "io/listing.h"
#include "model/alloc.h"
#include "model/cell_format.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Each test starts and ends with fresh_sheet, and the program name is set to "vela" because the
// table headers and trailers and the frame document's first line quote it, so every expected table
// text below depends on it.
class Listing : public testing::Test {
  protected:
    scratch_dir dir;

    void SetUp() override {
        fresh_sheet();
        snprintf(program_name, sizeof program_name, "vela");
    }
    void TearDown() override { fresh_sheet(); }

    // Output files are named under the scratch directory, so each test's files land there and not
    // in the working directory.
    std::string path(const char *name) const { return dir / name; }

    // Rows and columns are zero-based and inclusive, column 0 being A: listing(0, 0, 1, 1) covers
    // A0, B0, A1 and B1. Each default field is 10 columns wide, which is why a plain number shows
    // as "      3.14".
    std::string listing(int first_row, int first_col, int last_row, int last_col) {
        std::string file = path("out.asc");
        printfile(file.c_str(), first_row, first_col, last_row, last_col);
        return slurp(file);
    }

    // tblstyle is a global and stays set after this returns, so a later write_table in the same
    // test uses the last style given unless it sets its own.
    std::string table(int style, int first_row, int first_col, int last_row, int last_col) {
        tblstyle = style;
        std::string file = path("out.tbl");
        write_table(file.c_str(), first_row, first_col, last_row, last_col);
        return slurp(file);
    }
};

// flags: FLUSH_LEFT, CENTRED, or 0 for right-justified.
void text(const char *name, const char *label, uint16_t flags = 0) {
    cell *c = cell_named(name);
    // An earlier label is released before the new copy replaces it.
    if (c->label) velaxfree(c->label);
    c->label = velaxstrdup(label);
    // Both justification bits are cleared before the new ones are set, so passing 0 makes a
    // relabelled cell right-justified again; the cast is needed because the bit operations yield
    // int.
    c->flags = static_cast<uint16_t>((c->flags & ~(FLUSH_LEFT | CENTRED)) | flags);
}

void error_value(const char *name, error_code kind) {
    // The value is stored first so the cell exists and holds a number; setting error_kind
    // afterwards makes outputs show ERROR or INVALID in the number's place, right-justified in its
    // field.
    store_value(name, 0);
    cell_named(name)->error_kind = kind;
}

void picture(const char *name, const char *format) {
    cell *c = cell_named(name);
    set_cell_format(c, velaxstrdup(format));
}

TEST_F(Listing, NumbersAndLabelsInTheirFields) {
    // Worked fields: 3.14159 at the default two decimals fills A0 as six blanks and "3.14";
    // "Hello" flush left takes five columns and five trailing blanks; "abcd" centred in ten
    // columns leaves three blanks on each side.
    store_value("A0", 3.14159);
    text("B0", "Hello", FLUSH_LEFT);
    text("A1", "abcd", CENTRED);
    text("B1", "right");
    EXPECT_EQ(listing(0, 0, 1, 1), "      3.14Hello     \n"
                                   "   abcd        right\n");
}

TEST_F(Listing, LabelsRunOverEmptyNeighboursOnly) {
    // The right-justified 15-character label in A0 spreads into the empty B0, giving 5 blanks then
    // the label across 20 columns. In row 1 the number in B1 stops the run, and the cut keeps the
    // first 10 characters even though the label is right-justified. B3 holds an empty label, which
    // still counts as occupied and lists as 10 blanks. Column C is in the range but adds nothing
    // to any line.
    text("A0", "ABCDEFGHIJKLMNO"); // 15 characters, right-justified
    text("A1", "ABCDEFGHIJKLMNO");
    store_value("B1", 7);
    text("A2", "ABCDEFGHIJKLMNO", FLUSH_LEFT);
    text("A3", "ABCDEFGHIJKLMNO", CENTRED);
    text("B3", "");
    EXPECT_EQ(listing(0, 0, 3, 2), "     ABCDEFGHIJKLMNO\n"
                                   "ABCDEFGHIJ      7.00\n"
                                   "ABCDEFGHIJKLMNO     \n"
                                   "ABCDEFGHIJ          \n");
    // The rectangle's last column stops the run.
    EXPECT_EQ(listing(0, 0, 0, 0), "ABCDEFGHIJ\n");
}

TEST_F(Listing, RunningOverSkipsTheWidthOfHiddenColumns) {
    // Column 1 is B. A's 10 columns plus C's 10 give the flush-left label 20 columns, 15
    // characters and 5 blanks, then D's number fills its own 10.
    column_hidden[1] = 1;
    text("A0", "ABCDEFGHIJKLMNO", FLUSH_LEFT);
    store_value("D0", 1);
    // B is hidden and adds nothing; C joins the field.
    EXPECT_EQ(listing(0, 0, 0, 3), "ABCDEFGHIJKLMNO           1.00\n");
}

// Fields are measured in terminal columns: a CJK ideograph or an emoji takes two, a combining
// mark none. A cut never splits a character, and one that would cross the field's edge is
// left out for a blank, so the next column's number stays where it belongs.
TEST_F(Listing, LabelsAreMeasuredInColumns) {
    const char *han = "\xe6\xbc\xa2", *ji = "\xe5\xad\x97"; // 漢 字
    std::string kanji = std::string(han) + ji;              // 4 columns
    text("A0", kanji.c_str());
    text("A1", (kanji + kanji + kanji).c_str(), FLUSH_LEFT);     // 12 columns, cut to 10
    text("A2", ("a" + kanji + kanji + han).c_str(), FLUSH_LEFT); // 漢 would cross the edge
    text("A3", kanji.c_str(), CENTRED);
    text("A4", "\xf0\x9f\x98\x80 emoji label", FLUSH_LEFT); // 14 columns, runs over B4
    text("A5", "Cafe\xcc\x81");                             // 4 columns: the mark takes none
    text("A6", "ab\xff-");                                  // the byte is kept, one column
    text("A7", (std::string("\\") + han + "x").c_str());    // a repeated pattern
    for (const char *name : {"B0", "B1", "B2", "B3", "B5", "B6", "B7"})
        store_value(name, 7);
    std::string seven = "      7.00", hx = std::string(han) + "x";
    // Row by row: A0's 4 columns follow 6 blanks; in A2 "a" and four ideographs take 9 columns and
    // the next one would need columns 10 and 11, so one blank ends the field; A3 is centred with 3
    // blanks on each side; A4 has no number after it, so its 14 columns run into B4 and are padded
    // to 20; A7 repeats its 3-column pattern three times and pads the tenth column.
    const std::string rows[] = {
        "      " + kanji + seven,
        kanji + kanji + han + seven,
        "a" + kanji + kanji + " " + seven,
        "   " + kanji + "   " + seven,
        "\xf0\x9f\x98\x80 emoji label      ",
        "      Cafe\xcc\x81" + seven,
        "      ab\xff-" + seven,
        hx + hx + hx + " " + seven,
    };
    std::string want;
    for (const std::string &row : rows)
        want += row + "\n";
    EXPECT_EQ(listing(0, 0, 7, 1), want);
}

// What write_listing gives a terminal (a pseudo-terminal in raw mode, so the bytes come back as
// they were written).
std::string listed_to_terminal(int first_row, int first_col, int last_row, int last_col) {
    // Opening the master with O_NOCTTY keeps it from becoming the test process's controlling
    // terminal, and grantpt and unlockpt must succeed before the slave named by ptsname can be
    // opened. Any failure returns "no terminal", so the comparison fails with a readable value.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
    FILE *terminal = fopen(ptsname(master), "w");
    if (terminal == nullptr) return "no terminal";
    termios mode;
    tcgetattr(fileno(terminal), &mode);
    // cfmakeraw turns off output processing, so a newline reaches the master as one byte instead
    // of a carriage return and newline pair.
    cfmakeraw(&mode);
    tcsetattr(fileno(terminal), TCSANOW, &mode);
    write_listing(terminal, first_row, first_col, last_row, last_col);
    // Closing the only slave descriptor before reading lets the loop end: once the written bytes
    // are drained, read on the master returns zero or an error instead of blocking.
    fclose(terminal);
    std::string got;
    char block[512];
    for (ssize_t n; (n = read(master, block, sizeof block)) > 0;)
        got.append(block, static_cast<size_t>(n));
    close(master);
    return got;
}

// A listing to a terminal shows control characters as the screen does and keeps the columns
// aligned by their stand-ins' width; a listing to a file keeps the bytes.
TEST_F(Listing, ControlCharactersReachATerminalAsStandIns) {
    text("A0", "Total\r", FLUSH_LEFT);
    text("A1", "\x1b]0;pwned\x07", FLUSH_LEFT);
    text("A2", "x\xc2\x85\xff", FLUSH_LEFT);
    for (const char *name : {"B0", "B1", "B2"})
        store_value(name, 350);
    const std::string number = "    350.00";
    EXPECT_EQ(listed_to_terminal(0, 0, 2, 1), "Total^M   " + number + "\n^[]0;pwned" + number +
                                                  "\nx\xef\xbf\xbd?       " + number + "\n");
    EXPECT_EQ(listing(0, 0, 2, 1), "Total\r    " + number + "\n\x1b]0;pwned\x07" + number +
                                       "\nx\xc2\x85\xff       " + number + "\n");
}

// A mark at the start of a field joins the character before it, even when that character was
// laid out before text further left (a label over its own number).
TEST_F(Listing, MarkJoinsAnEarlierCharacter) {
    // A0 holds both a number and a label, so "x" and the number share the first field. B0 begins
    // with a combining mark, which is written right after A0's last character "0" and takes no
    // column, so "y" and nine blanks fill B's 10.
    store_value("A0", 7);
    text("A0", "x", FLUSH_LEFT);
    text("B0", "\xcc\x81y", FLUSH_LEFT);
    EXPECT_EQ(listing(0, 0, 0, 1), "x     7.00\xcc\x81y         \n");
}

TEST_F(Listing, RepeatLabelsFillTheColumn) {
    // A pattern made only of a mark has zero width, so the field becomes 10 blanks instead of
    // repeating it.
    text("A1", "\\\xcc\x81"); // a pattern of a mark alone takes no room: blanks
    store_value("B1", 7);
    EXPECT_EQ(listing(1, 0, 1, 1), "                7.00\n");
    // Worked: "\\-" fills A with 10 dashes; "\\ab" in B, narrowed to 5, gives "ababa" with the
    // last repeat cut; a lone backslash in C has no pattern and lists as a backslash after 9
    // blanks. The width is changed after the labels are set, and the listing uses the width in
    // force when it runs.
    text("A0", "\\-");
    text("B0", "\\ab", FLUSH_LEFT);
    column_width[1] = 5;
    text("C0", "\\");
    EXPECT_EQ(listing(0, 0, 0, 2), "----------ababa         \\\n");
}

TEST_F(Listing, HiddenRowsAndColumnsAreLeftOut) {
    // A hidden row is dropped with no line of its own, unlike an empty row, which still gives a
    // newline; the hidden B removes its field, so A0 and C0 sit side by side.
    store_value("A0", 1);
    store_value("B0", 2);
    store_value("C0", 3);
    store_value("A1", 4);
    store_value("A2", 5);
    column_hidden[1] = 1;
    row_hidden[1] = 1;
    EXPECT_EQ(listing(0, 0, 2, 2), "      1.00      3.00\n"
                                   "      5.00\n");
}

TEST_F(Listing, ErrorsLongNumbersAndPictures) {
    error_value("A0", ERROR);
    error_value("B0", INVALID);
    store_value("C0", 1234);
    picture("C0", "#,##0");
    // Index 3 narrows D, not C: C0's picture gives "1,234" right-justified in C's default 10,
    // while D's 8-character number passes its 4 columns uncut and ends the line.
    column_width[3] = 4;
    store_value("D0", 12345.678); // longer than its column: not cut
    store_value("A1", 5);
    picture("A1", std::string(2000, '0').c_str()); // no text fits: the field stays empty
    // With A1's field left blank, B1's number comes after 10 blanks of A and 6 of its own field.
    store_value("B1", 6);
    EXPECT_EQ(listing(0, 0, 1, 3), "     ERROR   INVALID     1,23412345.68\n"
                                   "                6.00\n");
}

TEST_F(Listing, LabelOverItsOwnNumber) {
    // "ab" leaves room in the 10 columns, so it sits at the left with the number still
    // right-justified after it; the 12-column label hides the number and runs into the empty B1,
    // padded to 20.
    store_value("A0", 3.14159);
    text("A0", "ab", FLUSH_LEFT);
    store_value("A1", 3.14159);
    text("A1", "a long label", FLUSH_LEFT);
    EXPECT_EQ(listing(0, 0, 1, 1), "ab    3.14\n"
                                   "a long label        \n");
}

TEST_F(Listing, EmptyRecordsAndRowsKeepTheirPlace) {
    // Row 0 gives 20 blanks, A's and B's empty fields, for the empty record in C0; row 1 has no
    // records and gives only a newline.
    cell_named("C0");       // an empty record extends the line to its field
    store_value("B2", 2.5); // row 1 is empty
    EXPECT_EQ(listing(0, 0, 2, 2), "                    \n"
                                   "\n"
                                   "                2.50\n");
    // A range reaching past the table's edge lists as empty default columns.
    EXPECT_EQ(listing(2, 0, 2, table_cols + 3), "                2.50\n");
}

TEST_F(Listing, WideRowsGrowTheLine) {
    // Thirty columns of 80 make a line of 2400 columns: "x" and 2319 blanks cover A to AC, then
    // AD's 80 columns hold 76 blanks and "1.00".
    for (int c = 0; c < 30; c++)
        column_width[c] = 80;
    text("A0", "x", FLUSH_LEFT);
    store_value("AD0", 1);
    std::string expected = "x" + std::string(80 * 29 - 1, ' ') + std::string(76, ' ') + "1.00\n";
    EXPECT_EQ(listing(0, 0, 0, 29), expected);
}

TEST_F(Listing, TableStyles) {
    store_value("A0", 1);
    store_value("B0", 2);
    store_value("A1", 3);
    store_value("B1", 4);
    // Style 0 separates fields with ':'; style 1 wraps the rows in .TS and .TE with one "n" per
    // column; styles 2 and 4 end every row but the last with a row break; style 3 starts each row
    // with "\+" and ends it with "\cr". Style 8 gives style 0's text. Fields keep their padded
    // width in every style.
    const struct {
        int style;
        const char *text;
    } cases[] = {
        {0, "      1.00:      2.00\n"
            "      3.00:      4.00\n"},
        {1, ".\\\" ** vela spreadsheet output \n.TS\ntab(:);\n n n.\n"
            "      1.00:      2.00\n"
            "      3.00:      4.00\n"
            ".TE\n.\\\" ** end of vela spreadsheet output\n"},
        {2, "% ** vela spreadsheet output\n\\begin{tabular}{cc}\n"
            "      1.00&      2.00\\\\\n"
            "      3.00&      4.00\n"
            "\\end{tabular}\n% ** end of vela spreadsheet output\n"},
        {3, "{\t% ** vela spreadsheet output\n\\settabs 2 \\columns\n"
            "\\+      1.00&      2.00\\cr\n"
            "\\+      3.00&      4.00\\cr\n"
            "}\n% ** end of vela spreadsheet output\n"},
        {4, "% ** vela spreadsheet output\n!begin<tabular><cc>\n"
            "      1.00&      2.00!!\n"
            "      3.00&      4.00\n"
            "!end<tabular>\n% ** end of vela spreadsheet output\n"},
        {8, "      1.00:      2.00\n"
            "      3.00:      4.00\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(table(c.style, 0, 0, 1, 1), c.text) << "style " << c.style;
}

TEST_F(Listing, TableFieldsAndEscapes) {
    text("A0", "50% off");
    text("B0", "\\-");
    store_value("C0", 2);
    text("C0", "a&b:#{x}", FLUSH_LEFT);
    error_value("A1", ERROR);
    error_value("B1", INVALID);
    // Unlike printfile, write_table keeps hidden rows and columns: row 1 and column B are still
    // written and the LaTeX header declares three columns.
    row_hidden[1] = 1;
    column_hidden[1] = 1;
    // The repeat label "\\-" gives a single dash instead of a filled field, C0's number and label
    // are joined with no separator, '%', '&', '#', '{' and '}' get backslashes only in style 2,
    // and the empty C1 leaves nothing after the last separator.
    EXPECT_EQ(table(2, 0, 0, 1, 2), "% ** vela spreadsheet output\n\\begin{tabular}{ccc}\n"
                                    "50\\% off&-&      2.00a\\&b:\\#\\{x\\}\\\\\n"
                                    "     ERROR&   INVALID&\n"
                                    "\\end{tabular}\n% ** end of vela spreadsheet output\n");
    EXPECT_EQ(table(0, 0, 0, 1, 2), "50% off:-:      2.00a&b:#{x}\n"
                                    "     ERROR:   INVALID:\n");
}

TEST_F(Listing, PutTableTextEscapesOnlyForTheTexFamily) {
    const struct {
        int style;
        const char *in, *out;
    } cases[] = {
        {2, "\\$5 [a]", "\\$5 \\[a\\]"}, {3, "x|y", "x\\|y"}, {4, "&%", "\\&\\%"},
        {1, "\\$5 [a]", "$5 [a]"},       {5, "a&b", "a&b"},   {0, "\\\\x", "\\x"},
    };
    for (const auto &c : cases) {
        tblstyle = c.style;
        EXPECT_EQ(captured([&](FILE *out) { put_table_text(out, c.in, '|'); }), c.out)
            << "style " << c.style << " " << c.in;
    }
}

TEST_F(Listing, FrameDocument) {
    store_value("B0", 1);
    text("C0", "it's");
    std::string file = path("out.mif");
    std::string expected = "<MIFFile 3.00> # generated by the vela Quillet\n"
                           "<Tbls\n"
                           " <Tbl \n"
                           "  <TblID 1> # This table's ID is 1\n"
                           "  <TblFormat \n"
                           "   <TblTag `Format A'> # Table Format Catalog\n"
                           "  > # end of TblFormat\n"
                           "  <TblNumColumns 2> # Has 2 columns\n"
                           "  <TblTitleContent\n"
                           "   <Para\n"
                           "    <PgfTag `TableTitle'> # Forces lookup in Paragraph Format Catalog\n"
                           "    <ParaLine\n"
                           "     <String `" +
                           file +
                           "'>\n"
                           "    > # end of ParaLine\n"
                           "   > # end of Para\n"
                           "  > # end of TblTitleContent\n"
                           "  <TblH # The heading\n"
                           "   <Row # The heading row\n";
    for (const char *letter : {"B", "C"})
        expected += std::string("    <Cell <CellContent <Para # Cell in column \n"
                                "       <PgfTag `CellHeading'> # in Paragraph Format Catalog\n"
                                "       <ParaLine <String `") +
                    letter +
                    "'>>\n"
                    "    >>> # end of Cell\n";
    expected += "   > # end of Row\n"
                "  > # end of TblH\n"
                "  <TblBody # The body\n"
                "   <Row # The next body row\n";
    for (const char *field : {"      1.00", "it's"})
        expected += std::string("    <Cell <CellContent <Para\n"
                                "       <PgfTag `CellBody'> # in Paragraph Format Catalog\n"
                                "       <ParaLine <String `") +
                    field +
                    "'>>\n"
                    "    >>> # end of Cell\n";
    expected += "   > # end of Row\n"
                "\n"
                "  > # end of TblBody\n"
                " ># end of Tbl\n"
                "> # end of Tbls\n"
                "<TextFlow <Para \n"
                "  <PgfTag Body> \n"
                "  <ParaLine <ATbl 1>> # Reference to table ID 1\n"
                ">>\n";
    // Style 5 writes the frame document for row 0, columns 1 to 2: the title is the output path, B
    // and C are headed by their letters, and the body row holds the cell texts, the number padded
    // as in a listing and "it's" with its apostrophe as it is.
    tblstyle = 5;
    write_table(file.c_str(), 0, 1, 0, 2);
    EXPECT_EQ(slurp(file), expected);

    // Columns past Z are headed by their letters.
    write_table(file.c_str(), 0, 27, 0, 27);
    EXPECT_NE(slurp(file).find("<ParaLine <String `AB'>>\n"), std::string::npos);
}

TEST_F(Listing, DefaultNamesFollowTheCurrentFile) {
    store_value("A0", 1);
    snprintf(current_file, sizeof current_file, "%s", path("sheet").c_str());
    // An empty name takes current_file and adds ".asc" for a listing; write_table adds one suffix
    // per style, and the check below only requires a non-empty file under each name.
    printfile("", 0, 0, 0, 0);
    EXPECT_EQ(slurp(path("sheet.asc")), "      1.00\n");
    const struct {
        int style;
        const char *suffix;
    } cases[] = {{0, ".cln"}, {1, ".tbl"}, {2, ".lat"}, {3, ".tex"}, {4, ".stx"}};
    for (const auto &c : cases) {
        tblstyle = c.style;
        write_table("", 0, 0, 0, 0);
        EXPECT_NE(slurp(path("sheet") + c.suffix), "") << c.suffix;
    }
}

TEST_F(Listing, OverwritingTheDataFileAsksFirst) {
    store_value("A0", 1);
    std::string sheet = path("sheet.vela");
    spit(sheet, "let A0 = 1\n");
    snprintf(current_file, sizeof current_file, "%s", sheet.c_str());
    forget_host_record();
    // A no and a cancelled reply must both leave the data file as it was, for a listing given the
    // file's own name and for a style-5 table whose default name equals current_file. An answer is
    // queued before each call because each one asks on its own; the final yes lets the listing
    // replace the file.
    for (reply answer : {reply::no, reply::cancelled}) {
        queue_answer(answer);
        printfile(sheet.c_str(), 0, 0, 0, 0);
        tblstyle = 5;
        queue_answer(answer);
        write_table("", 0, 0, 0, 0); // the frame style adds no suffix
        EXPECT_EQ(slurp(sheet), "let A0 = 1\n") << (answer == reply::no ? "no" : "cancelled");
    }
    queue_answer(reply::yes);
    printfile(sheet.c_str(), 0, 0, 0, 0);
    EXPECT_EQ(slurp(sheet), "      1.00\n");
}

TEST_F(Listing, OutputThatCannotBeOpened) {
    store_value("A0", 1);
    std::string file = path("missing/out.asc");
    printfile(file.c_str(), 0, 0, 0, 0);
    // The missing directory makes the open fail, and the message quotes the name as given.
    EXPECT_EQ(last_message(), "Can't create file \"" + file + "\"");
    clear_message();
    write_table(file.c_str(), 0, 0, 0, 0);
    EXPECT_EQ(last_message(), "Can't create file \"" + file + "\"");
    // Neither call creates the missing directory.
    EXPECT_NE(access(path("missing").c_str(), F_OK), 0);
    // A failed write is reported, not passed over.
    tblstyle = 1;
    // /dev/full accepts the open but its writes fail with ENOSPC, so the report carries that
    // error's text.
    write_table("/dev/full", 0, 0, 0, 0);
    EXPECT_EQ(last_message(), std::string("Can't write file \"/dev/full\": ") + strerror(ENOSPC));
}

TEST_F(Listing, OutputToAProgram) {
    store_value("A0", 1);
    text("B0", "x");
    // A name starting with "| " sends the listing to a shell command; here tr turns B0's "x" into
    // "y" and the output is redirected into a quoted file under the scratch directory.
    std::string command = "| tr x y > '" + path("piped") + "'";
    printfile(command.c_str(), 0, 0, 0, 1);
    EXPECT_EQ(slurp(path("piped")), "      1.00         y\n");
}

TEST_F(Listing, WriteAndTblCommands) {
    run_line("let A0 = 1");
    run_line("leftstring B1 = \"50% off\"");
    run_line("let C2 = 3");
    // Without a range, write lists from A0 to the last used cell, C2, so row 1 shows A1's empty
    // field before B1's flush-left label.
    run_line("write \"" + path("all.asc") + "\"");
    EXPECT_EQ(slurp(path("all.asc")), "      1.00\n"
                                      "          50% off   \n"
                                      "                          3.00\n");
    run_line("write \"" + path("part.asc") + "\" A1:B1");
    EXPECT_EQ(slurp(path("part.asc")), "          50% off   \n");
    run_line("set tblstyle = latex");
    // In LaTeX style the empty B0 and A1 leave nothing between separators, and '%' gets its
    // backslash.
    run_line("tbl \"" + path("part.lat") + "\" A0:B1");
    EXPECT_EQ(slurp(path("part.lat")), "% ** vela spreadsheet output\n\\begin{tabular}{cc}\n"
                                       "      1.00&\\\\\n"
                                       "&50\\% off\n"
                                       "\\end{tabular}\n% ** end of vela spreadsheet output\n");
}

// A display kind no command offers can still come from a hand-edited file: such numbers show
// nothing in the listing (nor on the screen), while the rest of the row is unchanged.
TEST_F(Listing, UnknownDisplayKindShowsNothing) {
    // Column A gets a display kind that formats to nothing, so A2's number leaves its 10 columns
    // blank while B2 still shows "6.00".
    run_line("format A 10 2 7");
    run_line("let A2 = 5");
    run_line("let B2 = 6");
    EXPECT_EQ(listing(2, 0, 2, 1), "                6.00\n");
}

} // namespace
