// A libFuzzer target: any bytes as the output file of an aborted trace, resumed by the run
// sequence itself (Prepare_Run, Render_Frame, Finish_Run) on a small scene. Built by
// scripts/fuzz-resume.sh. Besides crashes and sanitizer reports it checks what a resume promises
// for a file: one refused is left byte for byte as it was; one resumed ends a whole picture of
// the size its header (or, for raw planes, the options) gives, every line from where the picture
// starts to its bottom present once.
//
// The first byte chooses the format (Targa, dump, raw planes, PNG) and the options: antialiasing,
// a buffer of its own for the file, a start line of 0 to 3. The rest is the file; for raw planes
// the next two bytes are the lengths of the red and green planes and blue takes what is left.

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "display/display.h"
#include "driver/keyboard.h"
#include "driver/options.h"
#include "driver/render.h"
#include "driver/run.h"

namespace {

constexpr int WIDTH = 4, HEIGHT = 3;  // the options' picture; dump and Targa files bring theirs
constexpr long MOST_PIXELS = 64 * 64;

const char* const SCENE =
    "OBJECT SPHERE <0 0 3> 1 END_SPHERE TEXTURE COLOUR RED 1 AMBIENT 1 END_TEXTURE END_OBJECT\n";

class No_Keys : public Keyboard {
  public:
    bool Key_Waiting() override { return false; }
    int Read_Key() override { return -1; }
    bool Wait_For_Key() override { return false; }
};

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
long Word(const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                (static_cast<uint8_t>(bytes[at + 1]) << 8));
}
void Check(bool holds) {
    if (!holds) std::abort();
}

// A resumed Targa file: our header, and every line from its y origin to its bottom.
void Check_Targa(const std::string& file) {
    Check(file.size() >= 18);
    const int start = Word(file, 10), width = Word(file, 12), height = Word(file, 14);
    Check(file[2] == 2 && file[16] == 24 && file[17] == 32 && width > 0 && height > 0);
    Check(start >= 0 && start <= height);
    Check(file.size() == 18 + static_cast<size_t>(height - start) * 3 * width);
}

// A resumed dump file: records numbered upward to the bottom line, nothing cut short.
void Check_Dump(const std::string& file) {
    Check(file.size() >= 4);
    const int width = Word(file, 0), height = Word(file, 2);
    Check(width > 0 && height > 0);
    const size_t record = 2 + 3 * static_cast<size_t>(width);
    Check((file.size() - 4) % record == 0);
    int previous = -1;
    for (size_t at = 4; at < file.size(); at += record) {
        const int line = Word(file, at);
        Check(line > previous && line < height);
        previous = line;
    }
    Check(file.size() == 4 || previous == height - 1);
}

uint32_t Big(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// A resumed PNG file: whole chunks, each with its CRC, from the header to the end chunk, and image
// data that inflates to exactly the rows the header gives, each a filter byte and 3 x width bytes.
void Check_Png(const std::string& file) {
    const char signature[] = "\x89PNG\r\n\x1a\n";
    Check(file.size() >= 8 && file.compare(0, 8, signature, 8) == 0);
    std::string data, last;
    uint32_t width = 0, rows = 0;
    for (size_t at = 8; at < file.size();) {
        Check(file.size() - at >= 12);
        const uint32_t length = Big(file, at);
        Check(length <= file.size() - at - 12);
        const std::string type = file.substr(at + 4, 4);
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4));
        Check(Big(file, at + 8 + length) == crc);
        if (type == "IHDR") {
            Check(length == 13);
            width = Big(file, at + 8);
            rows = Big(file, at + 12);
        }
        if (type == "IDAT") data += file.substr(at + 8, length);
        last = type;
        at += 12 + length;
    }
    Check(last == "IEND" && width > 0 && rows > 0);
    std::vector<Bytef> pixels(static_cast<size_t>(rows) * (1 + 3 * width) + 1);
    uLongf size = pixels.size();
    Check(uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                     data.size()) == Z_OK);
    Check(size == static_cast<uLongf>(rows) * (1 + 3 * width));
}

// Several processes fuzz at once from one folder (-jobs): each resumes files of its own name.
const std::string base = "resume-" + std::to_string(getpid());
const std::string raw_files[] = {base + ".r8", base + ".g8", base + ".b8"};

// Leaves the folder as it was found.
void Remove_Files() {
    std::remove(base.c_str());
    for (const std::string& file : raw_files) std::remove(file.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(Remove_Files);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return -1;
    const uint8_t control = data[0];
    const char format = "tdrp"[control & 3];
    const bool antialias = (control & 4) != 0, buffered = (control & 8) != 0;
    const int start = (control >> 4) & 3;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> files;
    std::vector<std::string> before;
    if (format == 'r') {
        if (rest.size() < 2) return -1;
        const size_t red = static_cast<uint8_t>(rest[0]), green = static_cast<uint8_t>(rest[1]);
        rest.erase(0, 2);
        if (red + green > rest.size()) return -1;
        files.assign(std::begin(raw_files), std::end(raw_files));
        before = {rest.substr(0, red), rest.substr(red, green), rest.substr(red + green)};
    } else {
        files = {base};
        before = {rest};
    }
    // A header may ask for any picture up to 32767 x 32767, which renders as it should but far
    // too slowly to be worth fuzzing: such inputs are left out.
    if (format == 't' || format == 'd') {
        const size_t size_at = format == 't' ? 12 : 0;
        if (rest.size() >= size_at + 4 &&
            std::abs(Word(rest, size_at)) * std::abs(Word(rest, size_at + 2)) > MOST_PIXELS) {
            return -1;
        }
    }
    // A PNG file keeps its width and rows in its header, and the picture's height in a text.
    if (format == 'p') {
        if (rest.size() >= 24 && static_cast<uint64_t>(Big(rest, 16)) * Big(rest, 20) >
                                     static_cast<uint64_t>(MOST_PIXELS)) {
            return -1;
        }
        const std::string key("Picture height\0", 15);
        const size_t text = rest.find(key);
        if (text != std::string::npos && std::atol(rest.c_str() + text + key.size()) > 64) {
            return -1;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) Write(files[i], before[i]);

    Memory_Display screen;
    No_Keys keys;
    Run_State run(screen, keys);
    std::string words = std::string("+f") + format + " +c -o" + base + " +n1 +q9 +w" +
                        std::to_string(WIDTH) + " +h" + std::to_string(HEIGHT) + " +s" +
                        std::to_string(start) + (antialias ? " +a" : "") + (buffered ? " +b1" : "");
    Set_Default_Options(run.Options);
    Apply_Option_Words(run.Options, words.c_str());
    run.Scene_From_Text = true;
    run.Scene_Text = SCENE;
    run.Options.Input_File_Name = "resume.dat";
    bool refused = false;
    try {
        Prepare_Run(run);
        const bool completed = Render_Frame(run);
        Check(Finish_Run(run, completed) == 0);
    } catch (const Fatal_Error&) {
        Shut_Down_Outputs(run);
        refused = true;
    }

    std::vector<std::string> after;
    for (const std::string& file : files) after.push_back(Read(file));
    if (refused) {
        Check(after == before);
    } else if (format == 't') {
        Check_Targa(after[0]);
    } else if (format == 'd') {
        Check_Dump(after[0]);
    } else if (format == 'p') {
        Check_Png(after[0]);
    } else {
        // Raw planes hold the options' picture from the start line down, plane by plane alike.
        const size_t whole = static_cast<size_t>(HEIGHT - start) * WIDTH;
        for (const std::string& plane : after) Check(plane.size() == whole);
    }
    return 0;
}
