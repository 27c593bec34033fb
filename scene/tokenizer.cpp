// The scanner of scene files. Characters are read one at a time from buffered files; a token is
// assembled in a text buffer of fixed size and handed to the caller in the shared Token.

#include "scene/tokenizer.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "scene/keywords.h"
#include "scene/source_excerpt.h"

namespace {

// A dot on the error stream once the token count exceeds this, so one dot per 1001 tokens, and a
// line break once the dot count exceeds the second, so one after every 79th dot.
constexpr int TOKENS_PER_DOT = 1000;
constexpr int DOTS_PER_LINE = 78;

constexpr int CTRL_Z = 26;  // the end-of-text mark some editors leave at the end of a file

bool Is_White_Space(int c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}
// Skipped like white space, without counting lines.
bool Is_Ignored(int c) {
    return c == '\0' || c == CTRL_Z || c == '#' || c == ';';
}
bool Is_Digit(int c) {
    return c >= '0' && c <= '9';
}
bool Is_Letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool Is_Word_Character(int c) {
    return Is_Letter(c) || Is_Digit(c) || c == '_';
}

// The kind of a character that is a token by itself, or -1. "/" is handled with the comments.
int Single_Character_Kind(int c) {
    switch (c) {
        case '&':
            return AMPERSAND_TOKEN;
        case '@':
            return AT_TOKEN;
        case '`':
            return BACK_QUOTE_TOKEN;
        case '\\':
            return BACK_SLASH_TOKEN;
        case '|':
            return BAR_TOKEN;
        case ':':
            return COLON_TOKEN;
        case ',':
            return COMMA_TOKEN;
        case '-':
            return DASH_TOKEN;
        case '$':
            return DOLLAR_TOKEN;
        case '=':
            return EQUALS_TOKEN;
        case '!':
            return EXCLAMATION_TOKEN;
        case '^':
            return HAT_TOKEN;
        case '<':
            return LEFT_ANGLE_TOKEN;
        case '(':
            return LEFT_PAREN_TOKEN;
        case '[':
            return LEFT_SQUARE_TOKEN;
        case '%':
            return PERCENT_TOKEN;
        case '+':
            return PLUS_TOKEN;
        case '?':
            return QUESTION_TOKEN;
        case '>':
            return RIGHT_ANGLE_TOKEN;
        case ')':
            return RIGHT_PAREN_TOKEN;
        case ']':
            return RIGHT_SQUARE_TOKEN;
        case '\'':
            return SINGLE_QUOTE_TOKEN;
        case '*':
            return STAR_TOKEN;
        case '~':
            return TILDE_TOKEN;
        default:
            return -1;
    }
}

// ASCII letters fold onto each other; nothing else does.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same_Ignoring_Case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (Fold(*a) != Fold(*b)) return false;
    }
    return *a == *b;
}

// The value of a number's text (digits, a point, digits, then perhaps an exponent) as
// std::strtod gives it, the nearest double. Most numbers of a scene have few digits and no
// exponent: their digits then make an integer a double holds exactly, and the powers of ten up
// to 1e22 are exact too, so one division, rounded to nearest as every operation is, gives that
// nearest double at once. Any other text goes to std::strtod.
double Number_Value(const char* text) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t digits = 0;
    int significant = 0, fraction = 0;
    bool point = false;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.') {
            point = true;
            continue;
        }
        if (*c < '0' || *c > '9') return std::strtod(text, nullptr);
        if (digits != 0 || *c != '0') ++significant;
        if (significant > 19) return std::strtod(text, nullptr);
        digits = digits * 10 + static_cast<uint64_t>(*c - '0');
        if (point) ++fraction;
    }
    if (digits > (uint64_t{1} << 53) || fraction > 22) return std::strtod(text, nullptr);
    const double whole = static_cast<double>(digits);
    return fraction == 0 ? whole : whole / powers[fraction];
}

// Where the text of a file that was read can be found again, for the source line of a message.
struct Source {
    std::string Path;        // the name the file opened under, along the library path
    bool In_Memory = false;  // the scene held in memory: its text is the tokenizer's own
};

// Bytes of a scene file read at a time.
constexpr size_t SCENE_BUFFER_SIZE = 8192;

// One open scene or include file, read a buffer at a time: the offset of every byte read is then
// known without counting, for the source line of a message.
struct Scene_File {
    std::FILE* Handle = nullptr;
    const char* Name = "";         // points into the tokenizer's list of file names
    const Source* From = nullptr;  // points into the tokenizer's list of sources
    int16_t Line_Number = 0;       // line feeds read outside strings
    char* Buffer = nullptr;        // SCENE_BUFFER_SIZE bytes of the tokenizer's, one per slot
    size_t Position = 0;           // of the next byte in the buffer
    size_t Filled = 0;             // bytes in the buffer
    long Buffer_Start = 0;         // the offset in the file of the buffer's first byte
    // The offset the line being read starts at (every line feed starts one, those inside strings
    // too), and the one before it, for a line feed handed back.
    long Line_Start = 0;
    long Previous_Line_Start = 0;
    bool Ended = false;  // the end of the file has been read

    // The offset of the next byte to be read.
    long Offset() const { return Buffer_Start + static_cast<long>(Position); }
};

// Where a token stands in its file: its line, and the offsets of its first byte and of the byte
// after it.
struct Token_Place {
    const Source* From = nullptr;  // null before the first token
    long Line_Start = 0;
    long Start = 0;
    long End = 0;
};

// The bytes of a file from offset to the end of that line, at most limit of them; empty when the
// file can no longer be read as it was. Only a plain file is opened again: a pipe or a device
// would not give the same bytes twice, and opening one could wait for ever.
std::string Line_From_File(const std::string& path, long offset, size_t limit) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return "";
    std::string line;
    if (std::fseek(file, offset, SEEK_SET) == 0) {
        for (int c = std::getc(file); c != EOF && c != '\n' && c != '\r' && line.size() < limit;
             c = std::getc(file))
            line += static_cast<char>(c);
    }
    std::fclose(file);
    return line;
}

}  // namespace

struct Tokenizer::Impl {
    Impl(const Scene_Settings& settings, Token& token)
        : library_paths(settings.Library_Paths),
          read_files(settings.Read_Files),
          case_sensitivity(settings.Case_Sensitivity),
          installed_folder(settings.Installed_Include_Folder),
          token(token) {}

    std::vector<std::string> library_paths;
    Files_Read* read_files;    // where the files opened are recorded, if anywhere
    int16_t case_sensitivity;  // switched by the scene's own directives
    // Include files not found along the library path are looked for beside the file including
    // them, and then in the installed folder (when there is one: the last library path).
    std::string installed_folder;
    Token& token;
    bool open = false;

    // Slot 0 is the main scene file, slots 1 to 10 the nested include files.
    Scene_File Include_Stack[MAX_INCLUDE_DEPTH + 1];
    char Buffers[MAX_INCLUDE_DEPTH + 1][SCENE_BUFFER_SIZE];
    int Include_Depth = 0;
    // Every name a file was opened under. They all stay until the scene is closed, because the
    // End of File token keeps pointing at the file of the token before it, which may be an
    // include file that has ended.
    std::deque<std::string> file_names;
    std::deque<Source> sources;  // one for every file opened, for as long as the names
    std::string scene_text;      // a scene read from memory
    // Where the last token handed out stands, for the source line of a message about it. The End
    // of File token keeps the place of the token before it.
    Token_Place token_place;

    std::unique_ptr<std::string[]> Symbol_Table;  // slot 0 unused
    int Symbol_Count = 0;

    // The token being read, and the text handed to the caller, kept apart so that comments and
    // directives read after a token never change what the caller sees.
    char Text_Buffer[TOKEN_TEXT_SIZE] = {};
    int text_length = 0;
    char token_text[TOKEN_TEXT_SIZE] = {};
    double token_value = 0;
    int16_t token_symbol = 0;

    int token_count = 0;  // not reset between files
    int dot_count = 0;

    Scene_File& Current_File() { return Include_Stack[Include_Depth]; }
    // The file of a slot, opened, at its start.
    void Begin_File(int depth, std::FILE* handle, const char* name, const Source* from) {
        Scene_File& file = Include_Stack[depth];
        file = Scene_File{};
        file.Handle = handle;
        file.Name = name;
        file.From = from;
        file.Buffer = Buffers[depth];
    }
    // The next byte, or EOF at the end of the file (met again by every later read).
    int Next() {
        Scene_File& file = Current_File();
        if (file.Position == file.Filled && !Refill(file)) return EOF;
        const int c = static_cast<unsigned char>(file.Buffer[file.Position++]);
        if (c == '\n') {
            file.Previous_Line_Start = file.Line_Start;
            file.Line_Start = file.Offset();
        }
        return c;
    }
    // The next bytes into the buffer; false at the end of the file (or when it cannot be read).
    static bool Refill(Scene_File& file) {
        file.Buffer_Start += static_cast<long>(file.Filled);
        file.Position = 0;
        file.Filled = std::fread(file.Buffer, 1, SCENE_BUFFER_SIZE, file.Handle);
        if (file.Filled == 0) file.Ended = true;
        return file.Filled > 0;
    }
    // The byte just read handed back (the end of the file is never handed back: it is met
    // again); it still stands in the buffer.
    void Back(int c) {
        if (c == EOF) return;
        Scene_File& file = Current_File();
        --file.Position;
        if (c == '\n') file.Line_Start = file.Previous_Line_Start;
    }
    void Count_Line() {
        Scene_File& file = Current_File();
        file.Line_Number = static_cast<int16_t>(file.Line_Number + 1);
    }
    // Whether the character just read ends a line: a line feed, or a carriage return that no
    // line feed follows, as lines end in the files of old Macintosh editors (whose lines would
    // otherwise all be line 0, and whose line comments would run to the end of the file). A CR
    // LF pair ends one line, at its line feed.
    bool Ends_Line(int c) { return c == '\n' || (c == '\r' && Lone_Carriage_Return()); }
    // After a carriage return: true, and the line starts after it, when no line feed follows.
    // Rare, so kept out of the loops that read white space.
    [[gnu::noinline, gnu::cold]] bool Lone_Carriage_Return();

    void Start(std::FILE* handle, const std::string& name, const Source& source);
    void Close();

    [[noreturn]] void Lexical_Error(const char* message) const;
    // The line of the source from line_start, as far as a message needs of it for the column.
    std::string Source_Line(const Source& source, long line_start, long column) const;
    // The source line of the current token with a caret under it (after the last token, for the
    // End of File), or the empty text when the line cannot be read again.
    std::string Token_Excerpt() const;
    // The include file, opened and recorded; found is the name it opened under, refusal why a
    // device was passed over.
    std::FILE* Open_Include(const std::string& name, std::string& found, std::string& refusal);

    int Read_Past_White_Space();
    int Read_Token(int c);
    void Skip_Brace_Comment();
    void Skip_C_Comment();
    void Skip_Line_Comment();
    void Empty_Text() {
        text_length = 0;
        Text_Buffer[0] = '\0';
    }
    void Append(int c);
    void Read_String();
    void Read_Number(int first);
    int Read_Word(int first);
    int Look_Up_Symbol();
    void Include();
    void Count_Progress();
};

void Tokenizer::Impl::Start(std::FILE* handle, const std::string& name, const Source& source) {
    try {
        file_names.push_back(name);
        sources.push_back(source);
    } catch (const std::bad_alloc&) {
        std::fclose(handle);
        throw Fatal("Cannot open input file\n");
    }
    Include_Depth = 0;
    Begin_File(0, handle, file_names.back().c_str(), &sources.back());
    token_place = Token_Place{};
    open = true;
    Symbol_Table.reset(new (std::nothrow) std::string[MAX_SYMBOLS]);
    if (Symbol_Table == nullptr) throw Fatal("Cannot allocate space for symbol table\n");
    Symbol_Count = 0;
    token = Token{};
}

void Tokenizer::Impl::Close() {
    // After an error inside an include file several files are still open.
    for (int depth = 0; depth <= MAX_INCLUDE_DEPTH; ++depth) {
        if (Include_Stack[depth].Handle != nullptr) std::fclose(Include_Stack[depth].Handle);
        Include_Stack[depth] = Scene_File{};
    }
    Include_Depth = 0;
    Symbol_Table.reset();
    Symbol_Count = 0;
    token.File_Name = "";
    token.Text = "";
    file_names.clear();
    sources.clear();
    token_place = Token_Place{};
    scene_text.clear();
    open = false;
}

// The source line shows the place being read: the character just read, or the end of the file.
void Tokenizer::Impl::Lexical_Error(const char* message) const {
    const Scene_File& file = Include_Stack[Include_Depth];
    std::string excerpt;
    if (file.From != nullptr) {
        long column = file.Offset() - file.Line_Start - (file.Ended ? 0 : 1);
        if (column < 0) column = 0;
        excerpt = Source_Excerpt(Source_Line(*file.From, file.Line_Start, column),
                                 static_cast<size_t>(column));
    }
    throw Fatal(Format_Text("Error in %s line %d\n", file.Name, file.Line_Number) + excerpt +
                message + "\n\n");
}

std::string Tokenizer::Impl::Source_Line(const Source& source, long line_start, long column) const {
    // Enough of a long line to fill the window shown around the column, and to see it goes on.
    const size_t limit = static_cast<size_t>(column) + EXCERPT_WIDTH + 1;
    if (!source.In_Memory) return Line_From_File(source.Path, line_start, limit);
    if (line_start < 0 || static_cast<size_t>(line_start) > scene_text.size()) return "";
    const size_t start = static_cast<size_t>(line_start);
    const size_t end = scene_text.find_first_of("\r\n", start);
    const size_t length = (end == std::string::npos ? scene_text.size() : end) - start;
    return scene_text.substr(start, length < limit ? length : limit);
}

std::string Tokenizer::Impl::Token_Excerpt() const {
    if (token_place.From == nullptr) return "";
    const bool at_end = token.Token_Id == END_OF_FILE_TOKEN;
    const long column = (at_end ? token_place.End : token_place.Start) - token_place.Line_Start;
    if (column < 0) return "";
    return Source_Excerpt(Source_Line(*token_place.From, token_place.Line_Start, column),
                          static_cast<size_t>(column));
}

bool Tokenizer::Impl::Lone_Carriage_Return() {
    const int next = Next();
    Back(next);
    if (next == '\n') return false;
    Scene_File& file = Current_File();
    file.Previous_Line_Start = file.Line_Start;
    file.Line_Start = file.Offset();
    return true;
}

int Tokenizer::Impl::Read_Past_White_Space() {
    for (;;) {
        int c = Next();
        if (Ends_Line(c)) Count_Line();
        if (!Is_White_Space(c)) return c;
    }
}

// The kind of the token that starts with c, or -1 when the character gives none (a comment, an
// ignored or illegal character, a case directive).
int Tokenizer::Impl::Read_Token(int c) {
    Empty_Text();
    if (Is_Ignored(c)) return -1;
    if (c == '{') {
        Skip_Brace_Comment();
        return -1;
    }
    if (c == '/') {
        int next = Next();
        if (next == '*') {
            Skip_C_Comment();
            return -1;
        }
        if (next == '/') {
            Skip_Line_Comment();
            return -1;
        }
        Back(next);
        return SLASH_TOKEN;
    }
    if (c == '"') {
        Read_String();
        return STRING_TOKEN;
    }
    if (Is_Digit(c)) {
        Read_Number(c);
        return FLOAT_TOKEN;
    }
    if (Is_Letter(c) || c == '_') return Read_Word(c);
    int kind = Single_Character_Kind(c);
    if (kind >= 0) return kind;
    // Not worth ending the run for: say where it was and go on without it.
    const Scene_File& file = Current_File();
    std::fprintf(stderr, "Error in %s line %d\n", file.Name, file.Line_Number);
    std::fprintf(stderr, "Illegal character in input file, value is %02x\n", c);
    return -1;
}

// Brace comments nest: each "{" inside needs its own "}".
void Tokenizer::Impl::Skip_Brace_Comment() {
    int depth = 1;
    while (depth > 0) {
        int c = Next();
        if (c == EOF) Lexical_Error("No '}' closing comment found");
        if (Ends_Line(c)) Count_Line();
        if (c == '{') ++depth;
        if (c == '}') --depth;
    }
}

// Ends at the first "*" directly followed by "/"; a "/*" inside opens nothing.
void Tokenizer::Impl::Skip_C_Comment() {
    int c = Next();
    for (;;) {
        if (c == EOF) Lexical_Error("No C style closing comment found");
        if (Ends_Line(c)) Count_Line();
        if (c == '*') {
            c = Next();
            if (c == '/') return;
            continue;  // the character after the "*" may itself be a "*" or a line feed
        }
        c = Next();
    }
}

// Runs to the end of the line, which is consumed and counted. A file that ends inside the
// comment ends it there; the end of the file is then met again by the caller.
void Tokenizer::Impl::Skip_Line_Comment() {
    for (;;) {
        int c = Next();
        if (c == EOF) return;
        if (Ends_Line(c)) {
            Count_Line();
            return;
        }
    }
}

// The 40th character of a token would take the terminator's place: the buffer is never
// written past its end.
void Tokenizer::Impl::Append(int c) {
    if (text_length + 1 >= TOKEN_TEXT_SIZE) Lexical_Error("String too long");
    Text_Buffer[text_length++] = static_cast<char>(c);
    Text_Buffer[text_length] = '\0';
}

// Everything up to the next double quote, as it stands: no escapes, and a line feed inside is
// part of the string and not counted.
void Tokenizer::Impl::Read_String() {
    for (;;) {
        int c = Next();
        if (c == EOF) Lexical_Error("No end quote for string");
        if (c == '"') return;
        Append(c);
    }
}

// Digits, then an optional fraction, then an optional exponent of digits and minus signs in any
// order. The text is converted by its longest valid leading part, so "1e" is 1 and "1e5-3" is
// 100000. Numbers have no sign: the parser reads "-" and "+" as tokens.
void Tokenizer::Impl::Read_Number(int first) {
    enum { INTEGER_PART, FRACTION, EXPONENT } state = INTEGER_PART;
    Append(first);
    for (;;) {
        int c = Next();
        if (c == EOF) Lexical_Error("Unexpected end of file");
        bool taken = false;
        switch (state) {
            case INTEGER_PART:
                if (Is_Digit(c)) {
                    taken = true;
                } else if (c == '.') {
                    state = FRACTION;
                    taken = true;
                } else if (c == 'e' || c == 'E') {
                    state = EXPONENT;
                    taken = true;
                }
                break;
            case FRACTION:
                if (Is_Digit(c)) {
                    taken = true;
                } else if (c == 'e' || c == 'E') {
                    state = EXPONENT;
                    taken = true;
                }
                break;
            case EXPONENT:
                taken = Is_Digit(c) || c == '-';
                break;
        }
        if (!taken) {
            Back(c);
            break;
        }
        Append(c);
    }
    token_value = Number_Value(Text_Buffer);
}

// A keyword's kind, IDENTIFIER for any other word, or -1 for a case directive, which switches
// the mode for everything read after it, include files too.
int Tokenizer::Impl::Read_Word(int first) {
    Append(first);
    for (;;) {
        int c = Next();
        if (c == EOF) Lexical_Error("Unexpected end of file");
        if (!Is_Word_Character(c)) {
            Back(c);
            break;
        }
        Append(c);
    }
    if (Same_Ignoring_Case(Text_Buffer, "CASE_SENSITIVE_YES")) {
        case_sensitivity = CASE_SENSITIVE_YES;
        return -1;
    }
    if (Same_Ignoring_Case(Text_Buffer, "CASE_SENSITIVE_NO")) {
        case_sensitivity = CASE_SENSITIVE_NO;
        return -1;
    }
    if (Same_Ignoring_Case(Text_Buffer, "CASE_SENSITIVE_OPT")) {
        case_sensitivity = CASE_SENSITIVE_OPT;
        return -1;
    }
    int kind = Find_Keyword(Text_Buffer, case_sensitivity != CASE_SENSITIVE_YES);
    if (kind >= 0) return kind;
    token_symbol = static_cast<int16_t>(Look_Up_Symbol());
    return IDENTIFIER_TOKEN;
}

// The first symbol with this name (ignoring case only in mode no), or a new one.
int Tokenizer::Impl::Look_Up_Symbol() {
    bool ignore_case = case_sensitivity == CASE_SENSITIVE_NO;
    for (int n = 1; n <= Symbol_Count; ++n) {
        const char* name = Symbol_Table[n].c_str();
        if (ignore_case ? Same_Ignoring_Case(name, Text_Buffer)
                        : std::strcmp(name, Text_Buffer) == 0) {
            return n;
        }
    }
    // The count stays at the last number that has a slot.
    if (Symbol_Count + 1 >= MAX_SYMBOLS) throw Fatal("\nToo many symbols\n");
    try {
        Symbol_Table[Symbol_Count + 1] = Text_Buffer;
    } catch (const std::bad_alloc&) {
        Lexical_Error("Cannot allocate space for identifier");
    }
    return ++Symbol_Count;
}

// After an INCLUDE keyword: a quoted file name, whose tokens then continue the stream.
void Tokenizer::Impl::Include() {
    if (Read_Past_White_Space() != '"') Lexical_Error("Expecting a string after INCLUDE\n");
    Empty_Text();
    Read_String();
    // Reported while the including file is still the one being read.
    if (Include_Depth >= MAX_INCLUDE_DEPTH) Lexical_Error("Too many nested include files\n");
    Source source;
    try {
        file_names.push_back(Text_Buffer);
    } catch (const std::bad_alloc&) {
        throw Fatal(Format_Text("Out of memory opening include file: %s\n", Text_Buffer));
    }
    std::string refusal;
    std::FILE* handle = Open_Include(file_names.back(), source.Path, refusal);
    if (handle == nullptr) {
        throw Fatal(
            With_Refusal(Format_Text("Cannot open include file: %s\n", Text_Buffer), refusal));
    }
    try {
        sources.push_back(std::move(source));
    } catch (const std::bad_alloc&) {
        std::fclose(handle);
        throw Fatal(Format_Text("Out of memory opening include file: %s\n", Text_Buffer));
    }
    ++Include_Depth;
    Begin_File(Include_Depth, handle, file_names.back().c_str(), &sources.back());
}

// The name as written, then along the library paths the options gave, then in the folder of the
// file that includes it, then in the installed include folder. The places before the last two
// keep their order, so an include found today is still the same file.
std::FILE* Tokenizer::Impl::Open_Include(const std::string& name, std::string& found,
                                         std::string& refusal) {
    std::vector<std::string> paths = library_paths;
    const bool installed =
        !installed_folder.empty() && !paths.empty() && paths.back() == installed_folder;
    if (installed) paths.pop_back();
    const Source* including = Current_File().From;
    const std::string& including_name =
        including != nullptr && !including->In_Memory ? including->Path : Current_File().Name;
    const std::string::size_type slash = including_name.rfind('/');
    if (slash != std::string::npos) paths.push_back(including_name.substr(0, slash));
    if (installed) paths.push_back(installed_folder);
    return Open_On_Library_Path({paths, read_files}, name, "r", &refusal, &found);
}

void Tokenizer::Impl::Count_Progress() {
    if (++token_count <= TOKENS_PER_DOT) return;
    token_count = 0;
    std::fputc('.', stderr);
    std::fflush(stderr);
    if (++dot_count <= DOTS_PER_LINE) return;
    dot_count = 0;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

Tokenizer::Tokenizer(const Scene_Settings& settings) : impl_(nullptr) {
    impl_ = new Impl(settings, token_);
}

int16_t Tokenizer::Case_Sensitivity() const {
    return impl_->case_sensitivity;
}

Tokenizer::~Tokenizer() {
    impl_->Close();
    delete impl_;
}

void Tokenizer::Open_Scene(const std::string& name) {
    impl_->Close();
    Source source;
    std::string refusal;
    std::FILE* handle = Open_On_Library_Path({impl_->library_paths, impl_->read_files}, name, "r",
                                             &refusal, &source.Path);
    if (handle == nullptr) throw Fatal(With_Refusal("Cannot open input file\n", refusal));
    impl_->Start(handle, name, source);
}

void Tokenizer::Open_Scene_Text(const std::string& name, const std::string& text) {
    impl_->Close();
    impl_->scene_text = text;
    std::FILE* handle = fmemopen(&impl_->scene_text[0], impl_->scene_text.size(), "r");
    if (handle == nullptr) throw Fatal("Cannot open input file\n");
    Source source;
    source.In_Memory = true;
    impl_->Start(handle, name, source);
}

void Tokenizer::Close_Scene() {
    impl_->Close();
}

void Tokenizer::Get_Token() {
    Impl& impl = *impl_;
    if (token_.Unget_Pending) {
        token_.Unget_Pending = false;
        return;
    }
    if (token_.End_Reached) return;
    if (!impl.open) {  // nothing to read: as if the scene had ended, without a word about it
        token_.Token_Id = END_OF_FILE_TOKEN;
        token_.End_Reached = true;
        return;
    }
    for (;;) {
        int c = impl.Read_Past_White_Space();
        if (c == EOF) {
            if (impl.Include_Depth == 0) {
                // The rest of the token stays as it was, so errors at the end of the scene name
                // the place of the last token.
                token_.Token_Id = END_OF_FILE_TOKEN;
                token_.End_Reached = true;
                std::fputs("\n", stdout);
                return;
            }
            std::fclose(impl.Current_File().Handle);
            impl.Current_File() = Scene_File{};
            --impl.Include_Depth;
            continue;
        }
        const Scene_File& read = impl.Current_File();
        Token_Place place{read.From, read.Line_Start, read.Offset() - 1, 0};
        int kind = impl.Read_Token(c);
        if (kind < 0) continue;
        if (kind == INCLUDE_TOKEN) {
            impl.Include();
            continue;
        }
        const Scene_File& file = impl.Current_File();
        place.End = file.Offset();
        impl.token_place = place;
        token_.Token_Id = static_cast<int16_t>(kind);
        token_.Line_Number = file.Line_Number;
        token_.File_Name = file.Name;
        std::memcpy(impl.token_text, impl.Text_Buffer, sizeof impl.token_text);
        token_.Text = impl.token_text;
        if (kind == FLOAT_TOKEN) token_.Value = impl.token_value;
        if (kind == IDENTIFIER_TOKEN) token_.Symbol_Number = impl.token_symbol;
        impl.Count_Progress();
        return;
    }
}

void Tokenizer::Unget_Token() {
    token_.Unget_Pending = true;
}

void Tokenizer::Lexical_Error(const char* message) const {
    impl_->Lexical_Error(message);
}

// Every message about a token starts with its place, then its source line with a caret under
// it; the message itself stays the last line, as scripts that read the endings expect.
std::string Tokenizer::Token_Heading() const {
    return Format_Text("Error in file %s line %d\n", token_.File_Name, token_.Line_Number) +
           impl_->Token_Excerpt();
}

void Tokenizer::Parse_Error(const char* message) const {
    throw Fatal(Token_Heading() + message);
}

void Tokenizer::Expected_Error(int kind) const {
    throw Fatal(Token_Heading() + Format_Text("%s expected but %s found instead\n",
                                              Token_Name(kind), Token_Name(token_.Token_Id)));
}

void Tokenizer::Wrong_Type_Error() const {
    throw Fatal(Token_Heading() + Format_Text("Identifier %s is the wrong type\n", token_.Text));
}

void Tokenizer::Undeclared_Error() const {
    throw Fatal(Token_Heading() + Format_Text("Undeclared identifier %s\n", token_.Text));
}

const std::string& Tokenizer::Symbol_Name(int n) const {
    static const std::string none;
    if (n < 1 || n > impl_->Symbol_Count) return none;
    return impl_->Symbol_Table[n];
}

int Tokenizer::Symbol_Count() const {
    return impl_->Symbol_Count;
}
