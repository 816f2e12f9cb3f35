// Zip members through expat for the office readers, and the output side of the writers.
#include "io/office_zip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "model/progress.h"

namespace {

// A member may expand to this much plus a hundred times its compressed size: office XML packs
// some ten to thirty times, a member made to exhaust memory thousands of times.
const zip_uint64_t base_expansion = 64u << 20;
const zip_uint64_t expansion_ratio = 100;
// For example, a member of 10 MB compressed may expand to 64 MB + 100 × 10 MB = 1064 MB. From
// about 30 MB compressed upward the sum passes 3 GB, and most_expansion caps it there.
const zip_uint64_t most_expansion = 3ull << 30;

// Stopping at the start of any document type declaration ends the parse before anything in it is
// declared or expanded. refuse_entity also refuses entity declarations that expat reports on their
// own.
void XMLCALL refuse_doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
    static_cast<xml_context *>(data)->stop("it declares a document type");
}

void XMLCALL refuse_entity(void *data, const XML_Char *, int, const XML_Char *, int,
                           const XML_Char *, const XML_Char *, const XML_Char *, const XML_Char *) {
    static_cast<xml_context *>(data)->stop("it declares an entity");
}

} // namespace

// Archives that are not zips, or are inconsistent ones, get a plain message; other codes get
// libzip's text. The assignment copies that text before zip_error_fini releases it.
zip_t *open_office_zip(const char *path, std::string &error) {
    int code = 0;
    zip_t *z = zip_open(path, ZIP_RDONLY, &code);
    if (z == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS ? "not an office file (no zip)"
                                                              : zip_error_strerror(&e);
        zip_error_fini(&e);
    }
    return z;
}

bool has_member(zip_t *z, const char *member) {
    return zip_name_locate(z, member, 0) >= 0;
}

bool parse_member(zip_t *z, const char *member, const xml_handlers &h, xml_context &context) {
    zip_stat_t st;
    zip_file_t *f = nullptr;
    // zip_stat runs before the open because its compressed size sets the limit below. A missing
    // member and one that can't be opened give the same message.
    if (zip_stat(z, member, 0, &st) != 0 || (f = zip_fopen(z, member, 0)) == nullptr) {
        context.error = std::string("its part ") + member + " is missing or can't be opened";
        return false;
    }
    zip_uint64_t limit =
        base_expansion + expansion_ratio * ((st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0);
    if (limit > most_expansion) limit = most_expansion;
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Handlers stop the parser through context.parser, so it is set before the first XML_Parse
    // call and cleared once the parser is freed.
    context.parser = parser;
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, h.start, h.end);
    if (h.text != nullptr) XML_SetCharacterDataHandler(parser, h.text);
    XML_SetStartDoctypeDeclHandler(parser, refuse_doctype);
    XML_SetEntityDeclHandler(parser, refuse_entity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::vector<char> buffer(1 << 16);
    zip_uint64_t expanded = 0;
    bool ok = true;
    for (;;) {
        zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
        if (n < 0) {
            context.error = std::string("its part ") + member + " is damaged";
            ok = false;
            break;
        }
        expanded += static_cast<zip_uint64_t>(n);
        if (expanded > limit) {
            context.error = std::string("its part ") + member + " expands past " +
                            std::to_string(limit >> 20) + " MB";
            ok = false;
            break;
        }
        // A read of 0 bytes means the member has ended, and it is passed as the final call so that
        // expat reports a document left unfinished. The int cast stays in range because n is at
        // most the 65536-byte buffer.
        if (XML_Parse(parser, buffer.data(), static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
            // XML_StopParser, called from a handler's stop, also makes XML_Parse fail. The
            // handler's reason is kept over expat's generic message.
            if (context.error.empty())
                context.error = std::string("broken XML in ") + member + " at line " +
                                std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                                XML_ErrorString(XML_GetErrorCode(parser));
            ok = false;
            break;
        }
        if (n == 0) break;
    }
    XML_ParserFree(parser);
    context.parser = nullptr;
    zip_fclose(f);
    // Any reason left in context.error refuses the member, even when every read and parse call
    // succeeded.
    return ok && context.error.empty();
}

bool read_member(zip_t *z, const char *member, std::string &text, size_t limit) {
    zip_file_t *f = zip_fopen(z, member, 0);
    if (f == nullptr) return false;
    text.clear();
    char buffer[4096];
    zip_int64_t n;
    // The size is checked before each append, so text can overshoot limit by up to one buffer
    // before the loop ends. In that case n is still positive, so the return is false.
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0 && text.size() <= limit)
        text.append(buffer, static_cast<size_t>(n));
    zip_fclose(f);
    return n == 0 && text.size() <= limit;
}

const char *local_name(const char *name) {
    // The last colon is used, so "r:id" gives "id" and a name without a prefix is returned as it
    // is.
    const char *colon = strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// atts is expat's null-terminated list of name, value pairs. Matching by local name lets a search
// for "id" find a prefixed "r:id".
const char *attribute(const char **atts, const char *name) {
    for (; atts[0] != nullptr; atts += 2)
        if (strcmp(local_name(atts[0]), name) == 0) return atts[1];
    return nullptr;
}

void mark_output_failed(FILE *out) {
    // Reading from a stream opened for writing only sets its error mark, which the save's close
    // reports as a failed write.
    (void)fgetc(out);
}

void copy_file_into(const char *path, FILE *out) {
    // An input that can't be opened or read marks the output failed. A short fwrite leaves its own
    // error mark on out and ends the copy.
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        mark_output_failed(out);
        return;
    }
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, n, out) != n) break;
    if (ferror(in)) mark_output_failed(out);
    fclose(in);
}

std::string temporary_workbook_name() {
    const char *dir = getenv("TMPDIR");
    std::string name =
        std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/vela-book-XXXXXX";
    // mkstemp creates the file and fills in the XXXXXX in name. The empty file is closed but kept
    // for the workbook writer to overwrite, and the caller unlinks it.
    int fd = mkstemp(name.data());
    if (fd < 0) return "";
    close(fd);
    return name;
}
