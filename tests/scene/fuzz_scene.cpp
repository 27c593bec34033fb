// A libFuzzer target: any bytes as a scene file held in memory. Built by scripts/fuzz-scene.sh,
// which defines HALVO_FUZZ_PARSER when the parser is there to read the scene; otherwise the
// tokens are read to the end of the scene. A run that ends with a fatal error of the program is a
// normal end; a crash, a hang or a sanitizer report is a finding.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fatal_error.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#ifdef HALVO_FUZZ_PARSER
#include "scene/parser.h"
#include "trace/scene_model.h"
#endif

namespace {

// Include files and pictures are opened for real, so keep the inputs away from device and
// system files, which could block or never end ("/dev/zero", "../../dev/stdin").
bool Names_A_Device(const std::string& text) {
    for (const char* part : {"dev/", "proc/", "sys/", "run/"}) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

#ifndef HALVO_FUZZ_PARSER
// What the caller may rely on for every token it is handed.
void Check(const Token& token) {
    if (token.Text == nullptr || std::strlen(token.Text) >= TOKEN_TEXT_SIZE) std::abort();
    if (token.Token_Id < 0 || token.Token_Id >= TOKEN_KIND_COUNT) std::abort();
    if (token.Token_Id == IDENTIFIER_TOKEN &&
        (token.Symbol_Number < 1 || token.Symbol_Number >= MAX_SYMBOLS)) {
        std::abort();
    }
}

// Every token, each read twice through the look-ahead, which must give it back unchanged.
void Read_All(Tokenizer& tokenizer) {
    do {
        tokenizer.Get_Token();
        Token first = tokenizer.Current();
        std::string text = first.Text;
        Check(first);
        tokenizer.Unget_Token();
        tokenizer.Get_Token();
        const Token& again = tokenizer.Current();
        if (again.Token_Id != first.Token_Id || text != again.Text ||
            again.Line_Number != first.Line_Number || again.File_Name != first.File_Name) {
            std::abort();
        }
    } while (!tokenizer.Current().End_Reached);
    // After the end, the end again, without reading.
    tokenizer.Get_Token();
    if (tokenizer.Current().Token_Id != END_OF_FILE_TOKEN) std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (Names_A_Device(text)) return -1;  // not worth keeping in the corpus
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    try {
        tokenizer.Open_Scene_Text("fuzz.dat", text);
#ifdef HALVO_FUZZ_PARSER
        Frame frame;
        Parse_Scene(tokenizer, frame, settings);
#else
        Read_All(tokenizer);
#endif
        tokenizer.Close_Scene();
    } catch (const Fatal_Error&) {
        // The program's own end of a run: its message, then exit status 1.
    } catch (const Out_Of_Memory&) {
    }
    return 0;
}
