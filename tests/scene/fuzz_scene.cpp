// A libFuzzer target: any bytes as a scene file held in memory. Built by scripts/fuzz-build twice:
// as fuzz_scene with HALVO_FUZZ_PARSER, which parses the whole scene, and as fuzz_render with
// HALVO_FUZZ_RENDER too: a scene that parses, and is small enough to render quickly, is then
// rendered as an 8 x 6 picture at quality 9 with antialiasing. Without either, the tokens are
// read to the end of the scene. A run that ends with a fatal error of the
// program is a normal end; a crash, a hang or a sanitizer report is a finding.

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
#ifdef HALVO_FUZZ_RENDER
#include <algorithm>

#include "driver/line_renderer.h"
#include "shapes/bicubic_patch.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/render_context.h"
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

#ifdef HALVO_FUZZ_RENDER
// Scenes with more records than this are only parsed: every pixel asks every object.
constexpr int MOST_RECORDS = 256;

int Count_Shapes(const Shape* list, int count);

// A patch that subdivides for every ray with more than 2^12 pieces may have each ray test all of
// them (a flatness of 0 with steps 1 and 202 makes strips whose spheres every ray meets, two
// million a ray): slow by the counts' own choice, so such scenes are only parsed too.
constexpr int MOST_HALVINGS = 12;

bool Subdivides_Deeply(const Shape* shape) {
    if (shape->Kind != BICUBIC_PATCH_KIND) return false;
    const auto* patch = static_cast<const Bicubic_Patch*>(shape);
    // Each way halves at most 20 times, whatever the counts.
    return patch->Patch_Type == 2 &&
           std::min<int>(patch->U_Steps, 20) + std::min<int>(patch->V_Steps, 20) > MOST_HALVINGS;
}

int Count_Shape(const Shape* shape, int count) {
    if (count > MOST_RECORDS) return count;
    if (Subdivides_Deeply(shape)) return MOST_RECORDS + 1;
    ++count;
    if (Is_Csg(shape)) count = Count_Shapes(static_cast<const CSG_Shape*>(shape)->Children, count);
    return count;
}

int Count_Shapes(const Shape* list, int count) {
    for (const Shape* shape = list; shape != nullptr && count <= MOST_RECORDS; shape = shape->Next)
        count = Count_Shape(shape, count);
    return count;
}

// The records a ray may meet: objects and composites, their shapes, bounds and clips.
int Count_Entries(const Frame_Entry* list, int count) {
    for (const Frame_Entry* entry = list; entry != nullptr && count <= MOST_RECORDS;
         entry = entry->Next) {
        count = Count_Shapes(entry->Clips, Count_Shapes(entry->Bounds, count + 1));
        if (entry->Kind == OBJECT_KIND) {
            const Object* object = static_cast<const Object*>(entry);
            if (object->Shape != nullptr) count = Count_Shape(object->Shape, count);
        } else if (entry->Kind == COMPOSITE_KIND) {
            count = Count_Entries(static_cast<const Composite*>(entry)->Children, count);
        }
    }
    return count;
}

// The reference line above and the six lines of the picture, as the render loop traces them.
void Render_Tiny(Frame& frame) {
    if (Count_Entries(frame.Objects, 0) > MOST_RECORDS) return;
    Render_Settings settings;
    settings.Quality = 9;
    Render_Context context(frame, Noise_Setup(), settings);
    Initialise_Queues(context.Queues);
    Fill_Primary_Caches(frame);
    Line_Renderer renderer(frame, context, true, 0);
    for (int y = -1; y < frame.Screen_Height; ++y) {
        renderer.Trace_Line(y, false, [](int, const Colour&) {});
        context.Messages.Clear();
        renderer.Next_Line();
    }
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
        frame.Screen_Width = 8;
        frame.Screen_Height = 6;
        Parse_Scene(tokenizer, frame, settings);
#ifdef HALVO_FUZZ_RENDER
        Render_Tiny(frame);
#endif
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
