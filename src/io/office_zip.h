// The parts both office formats are made of: a zip of XML members, each streamed through expat
// with what a hostile file could use against the reader refused (document type declarations and
// their entities, members that expand past a limit), and the finished file copied to the output
// a save opened.
#pragma once
#include <cstdio>
#include <expat.h>
#include <string>
#include <zip.h>

// What every member's handlers share: the parser, to stop it, and why it was stopped.
struct xml_context {
    XML_Parser parser = nullptr;
    std::string error;
    void stop(std::string why) {
        if (error.empty()) error = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

struct xml_handlers {
    XML_StartElementHandler start;
    XML_EndElementHandler end;
    XML_CharacterDataHandler text; // may be null
};

// The zip of an office file, or null with the reason in error.
zip_t *open_office_zip(const char *path, std::string &error);
// Whether the zip holds the member.
bool has_member(zip_t *z, const char *member);
// Streams the member through expat into the handlers, whose user data is context. False with
// the reason in context.error when the member is missing, its XML is broken, it declares a
// document type, or it expands past its limit.
bool parse_member(zip_t *z, const char *member, const xml_handlers &h, xml_context &context);
// The member whole, for small ones (the list of a package's parts); false when missing or
// larger than limit bytes.
bool read_member(zip_t *z, const char *member, std::string &text, size_t limit);

// An element's or attribute's name without its namespace prefix.
const char *local_name(const char *name);
// The value of the attribute of that local name, or null.
const char *attribute(const char **atts, const char *name);

// The finished file into the output of the save; a failure marks the output failed, so that
// the save reports it and keeps the old file.
void copy_file_into(const char *path, FILE *out);
void mark_output_failed(FILE *out);
// A file name for a workbook being made, in $TMPDIR or /tmp; empty when none could be made.
std::string temporary_workbook_name();
