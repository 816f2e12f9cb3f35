// CSV and TSV files: the fields read into cells (get, merge, the file kinds by suffix), the
// values written back, table output in the csv and tsv styles, and saving a sheet back to the
// CSV file it came from.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "edit/cell_commands.h"
#include "edit/decompile.h"
#include "io/datafile.h"
#include "io/delimited.h"
#include "io/listing.h"
#include "model/cell_table.h"
#include "model/globals.h"
#include "model/host.h"
#include "recalc/recalc.h"
#include "sheet/filekind.h"
#include "sheet/parse.h"
#include "sheet/sheet_file.h"
#include "support/env.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/sheet.h"

namespace {

// Every cell of the used sheet in table order: "A0=1.5" for a number, "B0<text" for a
// left-aligned label, "B0\"text" for any other label.
std::string cells_text() {
    // Entries are joined by single spaces, so a sheet with 1 in A0 and the left-aligned label b in
    // B0 gives "A0=1 B0<b", the form every expected cells string uses.
    std::string text;
    // Rows are the outer loop, so entries come row by row (A0 B0 A1 B1), and both bounds are
    // inclusive.
    for (int r = 0; r <= max_used_row; r++)
        for (int c = 0; c <= max_used_col; c++) {
            const cell *p = cell_if_any(r, c);
            // A cell that exists but holds neither a value nor a label is skipped, so cells made
            // only by moving the cursor add no entry.
            if (p == nullptr || (!(p->flags & HAS_VALUE) && p->label == nullptr)) continue;
            if (!text.empty()) text += ' ';
            text += std::string(column_name(c)) + std::to_string(r);
            // A cell can hold a number and a label at once; then the entry shows the number first
            // and the label after it.
            if (p->flags & HAS_VALUE) {
                char number[64];
                // The number's text comes from exact_number_text, which the cases compare as
                // written: for example "-0", "9007199254740992", or "(1e308*10)" for an infinity.
                exact_number_text(number, sizeof number, p->value);
                text += std::string("=") + number;
            }
            if (p->label != nullptr)
                text += ((p->flags & FLUSH_LEFT) ? "<" : "\"") + std::string(p->label);
        }
    return text;
}

// Writes rows 0 to max_used_row and columns A to max_used_col, with the format picked by the
// path's suffix (".csv" and ".tsv" give different text below), then returns the whole file for
// comparison.
std::string written(const std::string &path) {
    write_file(path.c_str(), 0, 0, max_used_row, max_used_col);
    return slurp(path);
}

} // namespace

// Each case's file name ends in the suffix that picks the reader, and its cells string is in the
// cells_text form. Its output is what written gives back from the same cells.
TEST(ReadDelimited, CornerCasesReadAndWrittenBack) {
    struct {
        const char *name;
        std::string input;
        const char *cells;
        std::string output; // empty: the input comes back byte for byte
    } cases[] = {
        {"plain.csv", "a,b\n1,2\n", "A0<a B0<b A1=1 B1=2", ""},
        {"quotes.csv", "\"say \"\"hi\"\"\",\"\"\"\"\n", "A0<say \"hi\" B0<\"", ""},
        {"delimiter-in-quotes.csv", "\"a,b\",c\n", "A0<a,b B0<c", ""},
        {"line-break-in-quotes.csv", "\"two\nlines\",\"x\r\ny\"\n", "A0<two lines B0<x y",
         "two lines,x y\n"},
        {"crlf.csv", "a,b\r\n1,2\r\n", "A0<a B0<b A1=1 B1=2", "a,b\n1,2\n"},
        {"cr.csv", "a,b\r1,2\r", "A0<a B0<b A1=1 B1=2", "a,b\n1,2\n"},
        {"mixed-line-ends.csv", "a\rb\r\nc\n\rd", "A0<a A1<b A2<c A4<d", "a\nb\nc\n\nd\n"},
        {"cr-in-quotes.csv", "\"x\ry\"\rz\r", "A0<x\ry A1<z", "\"x\ry\"\nz\n"},
        {"cr-ends-the-first-record.csv", "a;b\r1;2\r3,4\r", "A0<a B0<b A1=1 B1=2 A2<3,4",
         "a,b\n1,2\n\"3,4\",\n"},
        {"no-last-line-end.csv", "a,b\n1,2", "A0<a B0<b A1=1 B1=2", "a,b\n1,2\n"},
        {"byte-order-mark.csv",
         "\xEF\xBB\xBF"
         "a,1\n",
         "A0<a B0=1", "a,1\n"},
        {"ragged.csv", "a\nb,c,d\n", "A0<a A1<b B1<c C1<d", "a,,\nb,c,d\n"},
        {"empty-line.csv", "a\n\nb\n", "A0<a A2<b", ""},
        {"blank-fields.csv", "a,,  ,\" \",b\n", "A0<a E0<b", "a,,,,b\n"},
        {"semicolons.csv", "a;b\n1;\"x;y\"\n", "A0<a B0<b A1=1 B1<x;y", "a,b\n1,x;y\n"},
        {"semicolon-and-comma.csv", "a;b,c\n", "A0<a;b B0<c", ""},
        {"semicolon-only-in-quotes.csv", "\"a;b\"\nc;d\n", "A0<a;b A1<c;d", ""},
        {"formulas-stay-text.csv", "=A1+1,@sum(A0:A1),+1+2\n", "A0<=A1+1 B0<@sum(A0:A1) C0<+1+2",
         ""},
        {"numbers.csv", "1,-2.5,.5,5.,1e3,+7, 8 ,\"9\",-0,2E-2\n",
         "A0=1 B0=-2.5 C0=0.5 D0=5 E0=1000 F0=7 G0=8 H0=9 I0=-0 J0=0.02",
         "1,-2.5,0.5,5,1000,7,8,9,-0,0.02\n"},
        {"exact.csv", "0.1,123456789012345,9007199254740993.0\n",
         "A0=0.1 B0=123456789012345 C0=9007199254740992",
         "0.1,123456789012345,9.007199254740992e+15\n"},
        {"number-like-labels.csv", "01234,-01,1234567890123456,Inf,NAN,1e999,0x10,1e,.,1.2.3\n",
         "A0<01234 B0<-01 C0<1234567890123456 D0<Inf E0<NAN F0<1e999 G0<0x10 H0<1e I0<. J0<1.2.3",
         ""},
        {"digitless-words.csv", "inf,-inf,nan, inf ,+inf,infinity,-nan\n",
         "A0=(1e308*10) B0=-(1e308*10) C0=(1e308*10-1e308*10) D0=(1e308*10) E0<+inf "
         "F0<infinity G0<-nan",
         "inf,-inf,nan,inf,+inf,infinity,-nan\n"},
        {"long-integers.csv", "1.234567890123456e15,-9007199254740993.0,12345678901234567e0\n",
         "A0=1234567890123456 B0=-9007199254740992 C0=12345678901234568",
         "1.234567890123456e+15,-9.007199254740992e+15,1.2345678901234568e+16\n"},
        {"blanks-kept-in-labels.csv", "\" x \",\"\ty\"\n", "A0< x  B0<\ty", ""},
        {"not-utf-8.csv", "\xFF\xFE,caf\xC3\xA9\n", "A0<\xFF\xFE B0<caf\xC3\xA9", ""},
        {"text-after-quotes.csv", "\"a\"b,c\n", "A0<ab B0<c", "ab,c\n"},
        {"quote-never-closed.csv", "\"a,b\nc", "A0<a,b c", "\"a,b c\"\n"},
        {"tabs.tsv", "a\tb,c\n1\t\"x\ty\"\n", "A0<a B0<b,c A1=1 B1<x\ty", ""},
        {"SHOUTING.CSV", "a,b\n", "A0<a B0<b", ""},
    };
    // Each case starts from a fresh sheet and its own scratch directory, so no cells or files
    // carry over from the case before.
    for (const auto &c : cases) {
        fresh_sheet();
        scratch_dir dir;
        spit(dir / c.name, c.input);
        run_line("get \"" + dir / c.name + "\"");
        EXPECT_EQ(cells_text(), c.cells) << c.name;
        // get makes the file read the current file and leaves the sheet unmodified, so quitting
        // right after asks nothing.
        EXPECT_EQ(current_file, dir / c.name) << c.name;
        EXPECT_EQ(sheet_modified, 0) << c.name;
        std::string out = dir / (std::string("out-") + c.name);
        // An empty output field means the input itself must come back byte for byte.
        EXPECT_EQ(written(out), c.output.empty() ? c.input : c.output) << c.name;
    }
}

// Only the last suffix counts: "sheet.csv.dat" is read as commands, so its let line becomes a
// formula. file_kind_of is compared by address, and suffixes that differ only in case give the
// same kind.
TEST(ReadDelimited, OtherNamesAreDataFiles) {
    fresh_sheet();
    scratch_dir dir;
    spit(dir / "sheet.csv.dat", "let A0 = B0+2\n");
    run_line("get \"" + dir / "sheet.csv.dat" + "\"");
    EXPECT_EQ(formula_of("A0"), "B0+2");
    EXPECT_EQ(&file_kind_of("a.CsV"), &file_kind_of("b.csv"));
    EXPECT_NE(&file_kind_of("a.csv"), &file_kind_of("a.tsv"));
    EXPECT_FALSE(file_kind_of("a.csvx").values_only);
}

TEST(ReadDelimited, MessagesSayWhatChanged) {
    std::string wide;
    // MAX_COLS + 3 filled fields put 3 of them past the last column; the two empty fields after
    // them are not counted.
    for (int i = 0; i < MAX_COLS + 3; i++)
        wide += "x,";
    wide += ",\n"; // empty fields past ZZ lose nothing
    // MAX_COLS commas put "x" in field MAX_COLS + 1, one field past the last column.
    std::string one_too_wide(MAX_COLS, ',');
    one_too_wide += "x\n";
    std::string one_too_long;
    // MAX_ROWS lines of 1 fill every row. The "2" line after them is left out, and the empty line
    // is not counted, giving 1. four_too_long also adds "3,4", "5" and "6", giving 4.
    for (int i = 0; i < MAX_ROWS; i++)
        one_too_long += "1\n";
    std::string four_too_long = one_too_long + "2\n\n3,4\n5\n6\n";
    one_too_long += "2\n\n";
    struct {
        std::string input;
        const char *message;
    } cases[] = {
        {"a,b\n", ""},
        {"\"a\nb\",\"c\r\nd\ne\"\n", "3 line breaks in fields became spaces"},
        {"\"a\nb\"\n", "1 line break in a field became a space"},
        {wide, "The table can't be any wider: 3 fields left out"},
        {one_too_wide, "The table can't be any wider: 1 field left out"},
        {four_too_long, "The table can't be any longer: 4 lines left out"},
        {one_too_long, "The table can't be any longer: 1 line left out"},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        scratch_dir dir;
        spit(dir / "in.csv", c.input);
        run_line("get \"" + dir / "in.csv" + "\"");
        // The message is compared in full; a file that changes nothing leaves it empty.
        EXPECT_EQ(last_message(), std::string(c.message)) << c.message;
    }
    // The rest is read.
    EXPECT_EQ(value_of(("A" + std::to_string(MAX_ROWS - 1)).c_str()), 1);
}

TEST(ReadDelimited, WidestAndLongestSheetsFit) {
    fresh_sheet();
    scratch_dir dir;
    // MAX_COLS - 1 commas put "last" in field MAX_COLS, the last column (ZZ). The MAX_ROWS - 2
    // empty lines after it put "bottom" in the last row, MAX_ROWS - 1.
    std::string text(MAX_COLS - 1, ',');
    text += "last\n";
    for (int i = 1; i < MAX_ROWS - 1; i++)
        text += "\n";
    text += "bottom\n";
    spit(dir / "in.csv", text);
    run_line("get \"" + dir / "in.csv" + "\"");
    EXPECT_STREQ(label_of("ZZ0"), "last");
    EXPECT_STREQ(label_of(("A" + std::to_string(MAX_ROWS - 1)).c_str()), "bottom");
    EXPECT_EQ(std::string(last_message()).find("can't"), std::string::npos);
}

TEST(ReadDelimited, MergeLeavesEmptyFieldsAndLockedCellsAlone) {
    fresh_sheet();
    scratch_dir dir;
    run_line("let A0 = 1");
    run_line("let B0 = 2");
    run_line("leftstring C0 = \"kept\"");
    run_line("let D0 = 4");
    run_line("lock D0");
    run_line("rightstring E0 = \"old\"");
    run_line("label F0 = @substr(\"abc\",1,1)");
    run_line("let G0 = A0*10");
    // Field by field: 9 replaces A0. The empty and blank fields leave B0 and C0 alone. 8 meets the
    // locked D0 and is counted in the message. "new" and "text" replace E0's label and F0's label
    // formula as left-aligned text, and 5 replaces G0's formula.
    spit(dir / "in.csv", "9,,  ,8,new,text,5\n");
    // The cursor is moved away from A0, and the expected cells still begin at A0.
    cursor_row = 5;
    cursor_col = 3;
    run_line("merge \"" + dir / "in.csv" + "\"");
    // A number is set as let sets it: the label beside it stays; text as leftstring sets it.
    EXPECT_EQ(cells_text(), "A0=9 B0=2 C0<kept D0=4 E0<new F0<text G0=5");
    // Both formulas are gone, not only their shown results, so the cells now hold constants.
    EXPECT_EQ(cell_named("F0")->expression, nullptr);
    EXPECT_EQ(cell_named("G0")->expression, nullptr);
    EXPECT_EQ(last_message(), std::string("1 locked cell kept its contents"));
    // Unlike get, merge marks the sheet as modified.
    EXPECT_GT(sheet_modified, 0);
}

TEST(ReadDelimited, StartUpFileAndGetSetTheCurrentFile) {
    fresh_sheet();
    scratch_dir dir;
    spit(dir / "a.tsv", "1\t2\n");
    // A merge from start-up reads the cells but, as the check below shows, leaves current_file
    // empty.
    read_file((dir / "a.tsv").c_str(), read_mode::merge);
    EXPECT_EQ(value_of("B0"), 2);
    EXPECT_EQ(current_file, std::string()); // start-up names the file itself
    sheet_modified = 0;
    spit(dir / "b.csv", "3\n");
    // get replaces the merged cells, so only A0=3 is left.
    run_line("get \"" + dir / "b.csv" + "\"");
    EXPECT_EQ(cells_text(), "A0=3");
    EXPECT_EQ(current_file, dir / "b.csv");
}

TEST(WriteDelimited, FieldsAndQuoting) {
    fresh_sheet();
    run_line("let A0 = 1.5");
    // A0 holds both a number and a label; the CSV field is the number.
    run_line("leftstring A0 = \"beside\""); // the number is the field
    run_line("leftstring B0 = \"a,b\"");
    assign_label(cell_named("C0"), "say \"hi\"", alignment::left);
    run_line("leftstring D0 = \" lead\"");
    run_line("leftstring E0 = \"trail \"");
    // Division by zero makes F0 an ERROR cell, and G0, which reads it, INVALID; both are written
    // as those words.
    run_line("let F0 = 1/0");
    run_line("let G0 = F0+1");
    run_line("label H0 = @substr(\"xyz\",1,2)");
    run_line("let I0 = 1e300*1e10");
    run_line("leftstring A1 = \"tab\there\"");
    run_line("leftstring C1 = \"semi;colon\"");
    // Formula cells must hold their results before they are written.
    recalc_all();
    EXPECT_EQ(captured([](FILE *out) { write_csv(out, 0, 0, 1, 8); }),
              "1.5,\"a,b\",\"say \"\"hi\"\"\",\" lead\",\"trail \",ERROR,INVALID,xy,inf\n"
              "tab\there,,semi;colon,,,,,,\n");
    // In TSV the tab is what gets quoted, while a comma and a semicolon are left as they are.
    EXPECT_EQ(captured([](FILE *out) { write_tsv(out, 0, 0, 1, 2); }),
              "1.5\ta,b\t\"say \"\"hi\"\"\"\n\"tab\there\"\t\tsemi;colon\n");
}

// A number that was given comes back as it was; a formula's result is written as it is shown,
// to 15 digits. Either reads back as a number: long integers take an exponent, the numbers
// without digits are words.
TEST(WriteDelimited, NumbersReadBackAsTheyWereWrittenWithoutNoise) {
    fresh_sheet();
    scratch_dir dir;
    // A formula of constants is kept as the number it gives: the formulas read cells of row 1.
    for (const char *line :
         {"let A1 = -2312.6", "let C1 = 0.1", "let A0 = A1+0.01", "let B0 = -2312.5899999999997",
          "let C0 = C1+0.2", "let D0 = 0.1+0.2", "let E0 = 1234567890123456", "let F0 = E0*1",
          "let G0 = -E0-1", "let H0 = 123456789012345", "let I0 = 1e300*1e10", "let J0 = -I0"})
        run_line(line);
    store_value("K0", NAN);
    recalc_all();
    // A0 is a formula result, so it is written at 15 digits (-2312.59), while B0 was given and
    // keeps every digit. D0 is a formula of constants, kept as its exact sum. E0 was given and
    // keeps 16 digits, but F0 = E0*1 is written as 1.23456789012346e+15.
    EXPECT_EQ(written(dir / "out.csv"),
              "-2312.59,-2312.5899999999997,0.3,0.30000000000000004,1.234567890123456e+15,"
              "1.23456789012346e+15,-1.23456789012346e+15,123456789012345,inf,-inf,nan\n"
              "-2312.6,,0.1,,,,,,,,\n");
    // Reading the file back must give each value exactly, so the checks below use equality.
    run_line("get \"" + dir / "out.csv" + "\"");
    const struct {
        const char *cell;
        double value;
    } back[] = {
        {"A0", -2312.59},
        {"B0", -2312.5899999999997},
        {"C0", 0.3},
        {"D0", 0.1 + 0.2},
        {"E0", 1234567890123456},
        {"F0", 1.23456789012346e15},
        {"G0", -1.23456789012346e15},
        {"H0", 123456789012345},
        {"I0", HUGE_VAL},
        {"J0", -HUGE_VAL},
    };
    for (const auto &b : back)
        EXPECT_EQ(value_of(b.cell), b.value) << b.cell;
    // The word nan reads back as a number, not as a label.
    EXPECT_TRUE(std::isnan(value_of("K0")));
    EXPECT_EQ(label_of("K0"), nullptr);
}

TEST(WriteDelimited, HiddenRowsAndColumnsAndTableStyles) {
    fresh_sheet();
    scratch_dir dir;
    for (const char *line : {"let A0 = 1", "let B0 = 2", "leftstring C0 = \"a b\"", "let A1 = 4",
                             "let A2 = 7", "leftstring C2 = \"x,y\"", "hide B", "hide 1"})
        run_line(line);
    // Hidden column B and hidden row 1 are left out. The suffix alone decides between commas and
    // tabs.
    EXPECT_EQ(written(dir / "put.csv"), "1,a b\n7,\"x,y\"\n");
    EXPECT_EQ(written(dir / "put.tsv"), "1\ta b\n7\tx,y\n");
    struct {
        const char *style;
        int number;
        const char *text;
    } styles[] = {{"csv", 6, "1,a b\n7,\"x,y\"\n"}, {"tsv", 7, "1\ta b\n7\tx,y\n"}};
    for (const auto &s : styles) {
        run_line(std::string("set tblstyle = ") + s.style);
        EXPECT_EQ(tblstyle, s.number);
        EXPECT_EQ(captured(write_options_line), std::string("set tblstyle = ") + s.style + "\n");
        std::string out = dir / "table.out";
        run_line("tbl \"" + out + "\"");
        EXPECT_EQ(slurp(out), s.text) << s.style;
        // The range A2:C2 writes only row 2. The first record in both styles, "1,a b\n" and "1\ta
        // b\n", is 6 bytes, which substr(6) drops.
        run_line("tbl \"| cat > " + out + "\" A2:C2");
        EXPECT_EQ(slurp(out), std::string(s.text).substr(6)) << s.style;
    }
}

TEST(SaveBack, CurrentCsvFileAsksBeforeDroppingWhatOnlyDataFilesKeep) {
    struct {
        const char *change;
        bool asks;
    } cases[] = {
        {"let B0 = 5", false},
        {"leftstring C0 = \"text\"", false},
        {"let B0 = A0*2", true},
        {"label C0 = @substr(D0,1,1)", true},
        {"fmt A0 \"0.00\"", true},
        {"define \"first\" A0", true},
        {"lock A0", true},
        {"hide 0", true},
        {"hide B", true},
        {"format A 12 2 0", true},
        {"leftstring A0 = \"beside\"", true},
        {"set numeric", true},
        {"mdir \"/tmp\"", true},
    };
    for (const auto &c : cases) {
        fresh_sheet();
        forget_host_record();
        scratch_dir dir;
        std::string file = dir / "data.csv";
        spit(file, "1,2\n");
        run_line("get \"" + file + "\"");
        run_line(c.change);
        // The count is raised so a save is always wanted, even after a change that does not mark
        // the sheet.
        sheet_modified++; // not every change above counts as one
        queue_answer(reply::no);
        // An empty name saves to the current file, here the CSV that was read.
        int result = write_file("", 0, 0, max_used_row, max_used_col);
        // A plain number or a left-aligned label is kept by a CSV file, so the save asks nothing
        // and the queued answer stays unused.
        if (!c.asks) {
            EXPECT_EQ(result, 0) << c.change;
            EXPECT_EQ(answers_left(), 1) << c.change;
            EXPECT_EQ(sheet_modified, 0) << c.change;
            continue;
        }
        // Refusing returns -1, leaves the file and the modified count alone, makes no backup, and
        // names a .dat file beside it that would keep everything.
        EXPECT_EQ(result, -1) << c.change;
        EXPECT_EQ(answers_left(), 0) << c.change;
        EXPECT_EQ(slurp(file), "1,2\n") << c.change;
        EXPECT_FALSE(exists(dir / "#data.csv~")) << c.change;
        EXPECT_GT(sheet_modified, 0) << c.change;
        EXPECT_EQ(last_message(), "Not saved: put \"" + dir / "data.dat" + "\" keeps everything")
            << c.change;
        // Saving on quit fails the same way and keeps the user in the sheet.
        queue_answer(reply::yes);
        // Two answers are queued: yes for the question on quitting and no for the question about
        // what the CSV would drop.
        queue_answer(reply::no);
        EXPECT_TRUE(check_modified(" before exiting")) << c.change;
        EXPECT_EQ(slurp(file), "1,2\n") << c.change;
        // Yes writes the values.
        queue_answer(reply::yes);
        // Answering yes writes the values and leaves a backup of the old file.
        EXPECT_EQ(write_file("", 0, 0, max_used_row, max_used_col), 0) << c.change;
        EXPECT_EQ(sheet_modified, 0) << c.change;
        EXPECT_TRUE(exists(dir / "#data.csv~")) << c.change;
    }
}

TEST(SaveBack, CurrentCsvFileIsKnownByAnyName) {
    scratch_dir dir;
    char saved_cwd[PATH_SIZE];
    ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_EQ(mkdir("sub", 0700), 0);
    // alias.csv is a symbolic link to data.csv, and HOME points at the directory, so each spelling
    // below names the same file.
    ASSERT_EQ(symlink("data.csv", "alias.csv"), 0);
    env_var home("HOME", dir.path.c_str());
    for (const char *name :
         {"data.csv", "./data.csv", "sub/../data.csv", "~/data.csv", "alias.csv", "FULL"}) {
        // "FULL" stands for the absolute path of data.csv.
        std::string spelling = strcmp(name, "FULL") == 0 ? dir / "data.csv" : name;
        fresh_sheet();
        forget_host_record();
        spit("data.csv", "1,2\n");
        run_line("get \"data.csv\"");
        run_line("let C0 = A0+B0");
        recalc_all();
        queue_answer(reply::no);
        run_line("put \"" + spelling + "\"");
        // Each spelling is known as the current file, so the put asks exactly one question, and
        // the answer no leaves the file as it was.
        EXPECT_EQ(questions_asked().size(), 1u) << spelling;
        EXPECT_EQ(slurp("data.csv"), "1,2\n") << spelling;
        // Nothing was saved, so quitting asks.
        EXPECT_GT(sheet_modified, 0) << spelling;
    }
    // Another file of values is an export: it asks nothing, existing or not.
    for (const char *other : {"sub/data.csv", "other.csv"}) {
        forget_host_record();
        // sub/data.csv is a different file even though it has the same last name, so writing to it
        // is an export.
        spit("sub/data.csv", "9\n");
        run_line(std::string("put \"") + other + "\"");
        EXPECT_TRUE(questions_asked().empty()) << other;
        EXPECT_EQ(slurp(other), "1,2,3\n") << other;
    }
    EXPECT_EQ(chdir(saved_cwd), 0);
}

TEST(SaveBack, NamedCsvOutputAsksNothing) {
    fresh_sheet();
    forget_host_record();
    scratch_dir dir;
    spit(dir / "data.csv", "1,2\n");
    run_line("get \"" + dir / "data.csv" + "\"");
    run_line("let C0 = A0+B0");
    recalc_all();
    // Writing to another CSV file asks nothing and writes C0's result as a value.
    run_line("put \"" + dir / "other.csv" + "\"");
    EXPECT_EQ(slurp(dir / "other.csv"), "1,2,3\n");
    // The data file keeps everything and becomes the current file.
    run_line("put \"" + dir / "data.dat" + "\"");
    EXPECT_EQ(current_file, dir / "data.dat");
    EXPECT_EQ(sheet_modified, 0);
    EXPECT_NE(slurp(dir / "data.dat").find("let C0 = A0+B0\n"), std::string::npos);
}

// A pipe's command line may end in ".csv", but the pipe carries a data file as it always has:
// values go to a program through tbl.
TEST(SaveBack, PipesCarryDataFilesWhateverTheCommandEndsWith) {
    fresh_sheet();
    scratch_dir dir;
    run_line("let A0 = 2");
    // The command after the pipe sign ends in ".csv", but what goes through the pipe is still the
    // data file's let lines. The pipe does not become the current file.
    run_line("put \"| cat > " + dir / "piped.csv" + "\"");
    EXPECT_NE(slurp(dir / "piped.csv").find("let A0 = 2\n"), std::string::npos);
    EXPECT_EQ(current_file, std::string());
}

// A record the cursor only passed over holds nothing: it adds no empty record or field.
TEST(WriteDelimited, EmptyRecordsPastTheDataAddNothing) {
    fresh_sheet();
    scratch_dir dir;
    run_line("let A0 = 1");
    run_line("leftstring B1 = \"x\"");
    // An empty cell at E6 is created; the output still ends at row 1 and column B.
    cell_at(6, 4); // as the cell cursor leaves behind
    run_line("put \"" + dir / "out.csv" + "\"");
    EXPECT_EQ(slurp(dir / "out.csv"), "1,\n,x\n");
}

// A label that begins with a byte order mark keeps it through a save and a read, also in the
// first field of the file, where a reader drops the mark of the file itself.
TEST(WriteDelimited, LabelBeginningWithAByteOrderMarkComesBack) {
    fresh_sheet();
    scratch_dir dir;
    const std::string mark = "\xef\xbb\xbf";
    // The file has two marks in a row: the first belongs to the file and is dropped, the second
    // stays part of A0's label. B0's label begins with its own mark.
    spit(dir / "in.csv", mark + mark + "x," + mark + "y\n");
    run_line("get \"" + dir / "in.csv" + "\"");
    ASSERT_STREQ(label_of("A0"), (mark + "x").c_str());
    run_line("put \"" + dir / "out.csv" + "\"");
    // The save and a second read must keep both marks, including the one in the file's first
    // field.
    run_line("get \"" + dir / "out.csv" + "\"");
    EXPECT_STREQ(label_of("A0"), (mark + "x").c_str());
    EXPECT_STREQ(label_of("B0"), (mark + "y").c_str());
}
