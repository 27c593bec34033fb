// The browser playground's door to the renderer, called by the page's Web Worker (web/src/
// worker.js): one render of a scene text, run through the same steps as the program's (options,
// scene, render loop, statistics), with each final line handed to the page as the bytes the PNG
// file holds, and the picture written to /output/halvo.png by the program's own PNG writer. The
// include files and pictures are in /include, put there by the worker, and found along the
// library path as the program finds them.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "display/display.h"
#include "driver/keyboard.h"
#include "driver/render.h"
#include "driver/run.h"
#include "driver/sinks.h"
#include "imagefiles/output_common.h"
#include "scene/keywords.h"

namespace {

// Where the picture file is written and where the include files are looked for.
constexpr const char* OUTPUT_WORD = "-o/output/halvo.png";
constexpr const char* LIBRARY_WORD = "-l/include";

// The page hears each final line as red, green, blue and alpha bytes (alpha always 255), the
// view of the module's memory valid only during the call.
EM_JS(void, Hand_Line_To_Page, (int y, const uint8_t* rgba, int width),
      { Module["onLine"](y, HEAPU8.subarray(rgba, rgba + width * 4)); });

// The error that ended the run, as the program would print it.
EM_JS(void, Hand_Error_To_Page, (const char* text), { Module["onError"](UTF8ToString(text)); });

// Each final line in the bytes of the PNG file (floor(component x 255)), then to the page.
class Page_Sink : public Line_Sink {
  public:
    explicit Page_Sink(int width) : bytes_(static_cast<size_t>(width) * 4) {}
    void Line_Final(int y, const Colour* line) override {
        const size_t width = bytes_.size() / 4;
        for (size_t x = 0; x < width; ++x) {
            uint8_t* pixel = &bytes_[4 * x];
            pixel[0] = Component_Byte(line[x].red);
            pixel[1] = Component_Byte(line[x].green);
            pixel[2] = Component_Byte(line[x].blue);
            pixel[3] = 255;
        }
        Hand_Line_To_Page(y, bytes_.data(), static_cast<int>(width));
    }

  private:
    std::vector<uint8_t> bytes_;
};

// The page stops a render by ending its worker: no key ever comes.
class No_Keys : public Keyboard {
  public:
    bool Key_Waiting() override { return false; }
    int Read_Key() override { return -1; }
    bool Wait_For_Key() override { return false; }
};

// The options, the scene and everything up to the first ray, then the lines and the statistics.
int Render(Run_State& run, std::vector<char*>& words, Page_Sink*& sink) {
    Read_Options(static_cast<int>(words.size()), words.data(), run.Options);
    Prepare_Run(run);
    sink = new Page_Sink(run.Frame.Screen_Width);
    run.More_Sinks.push_back(sink);
    run.Start_Time = std::time(nullptr);
    return Finish_Run(run, Render_Frame(run));
}

// The words of the command line: the program's name, the fixed ones, then the page's.
std::vector<std::string> Command_Words(const std::string& name, const std::string& page_words) {
    std::vector<std::string> words = {"halvo", "-i" + name, "+fp", OUTPUT_WORD, LIBRARY_WORD};
    size_t at = 0;
    while (at < page_words.size()) {
        const size_t end = page_words.find(' ', at);
        const std::string word =
            page_words.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!word.empty()) words.push_back(word);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

}  // namespace

extern "C" {

// Renders the scene text under the name given (messages name it as the scene file) with the
// page's option words ("+w320 +h240 +a0.3 +q9 +n4"). The exit status the program would end with;
// an error's text goes to the page's onError first, and the lines to its onLine as they become
// final.
EMSCRIPTEN_KEEPALIVE int Halvo_Render(const char* name, const char* text, const char* page_words) {
    Memory_Display screen;
    No_Keys keys;
    Page_Sink* sink = nullptr;
    int status = 1;
    {
        Run_State run(screen, keys);
        run.Scene_Text = text;
        run.Scene_From_Text = true;
        std::vector<std::string> words = Command_Words(name, page_words);
        std::vector<char*> arguments;
        for (std::string& word : words) arguments.push_back(&word[0]);
        std::string error;
        try {
            status = Render(run, arguments, sink);
        } catch (const Fatal_Error& fatal) {
            error = fatal.Text;
            if (fatal.Shut_Down) Shut_Down_Outputs(run);
            status = fatal.Status;
        } catch (const Out_Of_Memory& memory) {
            error = std::string(memory.Message) + "\n";
            Shut_Down_Outputs(run);
        } catch (const std::bad_alloc&) {
            error = "Out of memory\n";
            Shut_Down_Outputs(run);
        }
        std::fflush(stdout);
        std::fflush(stderr);
        if (!error.empty()) Hand_Error_To_Page(error.c_str());
    }
    delete sink;
    return status;
}

// The keywords of the scene language, one after another with a space between, for the editor's
// highlighting.
EMSCRIPTEN_KEEPALIVE const char* Halvo_Keywords() {
    static const std::string words = [] {
        std::string text;
        for (const Keyword& keyword : Keyword_Table) {
            // Punctuation and the names of the kinds no word spells are not words to find.
            if (Find_Keyword(keyword.Text, false) < 0) continue;
            if (!text.empty()) text += ' ';
            text += keyword.Text;
        }
        return text;
    }();
    return words.c_str();
}

}  // extern "C"
