// The scanner of scene files. Characters are read one at a time from buffered files; a token is
// assembled in a text buffer of fixed size and handed to the caller in the shared Token.

#include "scene/tokenizer.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "scene/keywords.h"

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

// One open scene or include file.
struct Scene_File {
    std::FILE* Handle = nullptr;
    const char* Name = "";    // points into the tokenizer's list of file names
    int16_t Line_Number = 0;  // line feeds read outside strings
};

}  // namespace

struct Tokenizer::Impl {
    Impl(const Scene_Settings& settings, Token& token)
        : library_paths(settings.Library_Paths),
          read_files(settings.Read_Files),
          case_sensitivity(settings.Case_Sensitivity),
          token(token) {}

    std::vector<std::string> library_paths;
    Files_Read* read_files;    // where the files opened are recorded, if anywhere
    int16_t case_sensitivity;  // switched by the scene's own directives
    Token& token;
    bool open = false;

    // Slot 0 is the main scene file, slots 1 to 10 the nested include files.
    Scene_File Include_Stack[MAX_INCLUDE_DEPTH + 1];
    int Include_Depth = 0;
    // Every name a file was opened under. They all stay until the scene is closed, because the
    // End of File token keeps pointing at the file of the token before it, which may be an
    // include file that has ended.
    std::deque<std::string> file_names;
    std::string scene_text;  // a scene read from memory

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
    // Only the parsing thread reads a scene file, and the threads tracing lines are started
    // while it does (which makes every locked read take the stream's lock): it reads unlocked.
    int Next() { return getc_unlocked(Current_File().Handle); }
    void Back(int c) { std::ungetc(c, Current_File().Handle); }
    void Count_Line() {
        Scene_File& file = Current_File();
        file.Line_Number = static_cast<int16_t>(file.Line_Number + 1);
    }

    void Start(std::FILE* handle, const std::string& name);
    void Close();

    [[noreturn]] void Lexical_Error(const char* message) const;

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

void Tokenizer::Impl::Start(std::FILE* handle, const std::string& name) {
    try {
        file_names.push_back(name);
    } catch (const std::bad_alloc&) {
        std::fclose(handle);
        throw Fatal("Cannot open input file\n");
    }
    Include_Depth = 0;
    Include_Stack[0] = Scene_File{handle, file_names.back().c_str(), 0};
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
    scene_text.clear();
    open = false;
}

void Tokenizer::Impl::Lexical_Error(const char* message) const {
    const Scene_File& file = Include_Stack[Include_Depth];
    throw Fatal(Format_Text("Error in %s line %d\n%s\n\n", file.Name, file.Line_Number, message));
}

int Tokenizer::Impl::Read_Past_White_Space() {
    for (;;) {
        int c = Next();
        if (c == '\n') Count_Line();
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
        if (c == '\n') Count_Line();
        if (c == '{') ++depth;
        if (c == '}') --depth;
    }
}

// Ends at the first "*" directly followed by "/"; a "/*" inside opens nothing.
void Tokenizer::Impl::Skip_C_Comment() {
    int c = Next();
    for (;;) {
        if (c == EOF) Lexical_Error("No C style closing comment found");
        if (c == '\n') Count_Line();
        if (c == '*') {
            c = Next();
            if (c == '/') return;
            continue;  // the character after the "*" may itself be a "*" or a line feed
        }
        c = Next();
    }
}

// Runs to the next line feed, which is consumed and counted. A file that ends inside the comment
// ends it there; the end of the file is then met again by the caller.
void Tokenizer::Impl::Skip_Line_Comment() {
    for (;;) {
        int c = Next();
        if (c == EOF) return;
        if (c == '\n') {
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
    token_value = std::strtod(Text_Buffer, nullptr);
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
    try {
        file_names.push_back(Text_Buffer);
    } catch (const std::bad_alloc&) {
        throw Fatal(Format_Text("Out of memory opening include file: %s\n", Text_Buffer));
    }
    std::string refusal;
    std::FILE* handle =
        Open_On_Library_Path({library_paths, read_files}, file_names.back(), "r", &refusal);
    if (handle == nullptr) {
        throw Fatal(
            With_Refusal(Format_Text("Cannot open include file: %s\n", Text_Buffer), refusal));
    }
    ++Include_Depth;
    Include_Stack[Include_Depth] = Scene_File{handle, file_names.back().c_str(), 0};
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
    std::string refusal;
    std::FILE* handle =
        Open_On_Library_Path({impl_->library_paths, impl_->read_files}, name, "r", &refusal);
    if (handle == nullptr) throw Fatal(With_Refusal("Cannot open input file\n", refusal));
    impl_->Start(handle, name);
}

void Tokenizer::Open_Scene_Text(const std::string& name, const std::string& text) {
    impl_->Close();
    impl_->scene_text = text;
    std::FILE* handle = fmemopen(&impl_->scene_text[0], impl_->scene_text.size(), "r");
    if (handle == nullptr) throw Fatal("Cannot open input file\n");
    impl_->Start(handle, name);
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
        int kind = impl.Read_Token(c);
        if (kind < 0) continue;
        if (kind == INCLUDE_TOKEN) {
            impl.Include();
            continue;
        }
        const Scene_File& file = impl.Current_File();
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

void Tokenizer::Parse_Error(const char* message) const {
    throw Fatal(
        Format_Text("Error in file %s line %d\n%s", token_.File_Name, token_.Line_Number, message));
}

void Tokenizer::Expected_Error(int kind) const {
    throw Fatal(Format_Text("Error in file %s line %d\n%s expected but %s found instead\n",
                            token_.File_Name, token_.Line_Number, Token_Name(kind),
                            Token_Name(token_.Token_Id)));
}

void Tokenizer::Wrong_Type_Error() const {
    throw Fatal(Format_Text("Error in file %s line %d\nIdentifier %s is the wrong type\n",
                            token_.File_Name, token_.Line_Number, token_.Text));
}

void Tokenizer::Undeclared_Error() const {
    throw Fatal(Format_Text("Error in file %s line %d\nUndeclared identifier %s\n",
                            token_.File_Name, token_.Line_Number, token_.Text));
}

const std::string& Tokenizer::Symbol_Name(int n) const {
    static const std::string none;
    if (n < 1 || n > impl_->Symbol_Count) return none;
    return impl_->Symbol_Table[n];
}

int Tokenizer::Symbol_Count() const {
    return impl_->Symbol_Count;
}
