// The real window, under a virtual X server (Xvfb): a small scene rendered with option d and the
// 3-3-2 palette, a screenshot of the window taken while the program waits at the end prompt
// (option p) compared with the picture written to the file passed through the same palette, and
// keys typed into the window ending the prompt and stopping a render (option x).
//
// Skips, saying why, where Xvfb cannot start or the build has no window.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

extern char** environ;

namespace {

using test_support::File_Exists;
using test_support::File_Size;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const char* const SCENE = R"(
VIEW_POINT LOCATION <0 2 -6> LOOK_AT <0 0.5 0> END_VIEW_POINT
OBJECT PLANE <0 1 0> 0 END_PLANE
  TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 GREEN 0.3 BLUE 0.8 REFLECTION 0.3 END_TEXTURE
END_OBJECT
OBJECT SPHERE <-1 1 0> 1 END_SPHERE TEXTURE COLOUR RED 0.9 GREEN 0.3 REFLECTION 0.5 PHONG 0.6 END_TEXTURE END_OBJECT
OBJECT SPHERE <1.2 0.7 -0.5> 0.7 END_SPHERE TEXTURE COLOUR GREEN 0.8 BLUE 0.3 END_TEXTURE END_OBJECT
OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <4 8 -6> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT
)";

using Clock = std::chrono::steady_clock;

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A program started in the background, in a session of its own, its output going to files.
class Background_Program {
  public:
    Background_Program() = default;
    Background_Program(const Background_Program&) = delete;
    Background_Program& operator=(const Background_Program&) = delete;
    ~Background_Program() { Stop(); }

    // environment: entries added to (or replacing) the test's own; unset: names dropped.
    // extra_fd: a descriptor handed to the program as descriptor 3 (-1 for none).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::vector<std::string>& unset, const std::string& out_file,
               const std::string& err_file, int extra_fd = -1) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool dropped = false;
            for (const std::string& u : unset) dropped = dropped || u == name;
            for (const std::string& add : environment) {
                dropped = dropped || add.substr(0, add.find('=')) == name;
            }
            if (!dropped) env.push_back(entry);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<std::string> args = argv;
        std::vector<char*> arg_pointers, env_pointers;
        for (std::string& a : args) arg_pointers.push_back(&a[0]);
        arg_pointers.push_back(nullptr);
        for (std::string& e : env) env_pointers.push_back(&e[0]);
        env_pointers.push_back(nullptr);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || err < 0 || null < 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            // A test killed part-way leaves no X server or program behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(null, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (extra_fd >= 0) {
                dup2(extra_fd, 3);
            }
            execvpe(arg_pointers[0], arg_pointers.data(), env_pointers.data());
            _exit(127);
        }
        close(out);
        close(err);
        close(null);
        return pid_ > 0;
    }

    // True once the program has ended; its status is then in Status (-1 if killed).
    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return true;
    }

    bool Wait(double seconds) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (!Ended()) {
            if (Clock::now() > deadline) return false;
            Pause(20);
        }
        return true;
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!Wait(5)) {
            kill(pid_, SIGKILL);
            Wait(5);
        }
    }

    int Status = -1;

  private:
    pid_t pid_ = -1;
};

// An X screen of its own for each test: Xvfb picks a free display number and says it.
class Window_Test : public testing::Test {
  protected:
    void SetUp() override {
#ifndef HALVO_WINDOW_SDL2
        GTEST_SKIP() << "halvo is built without SDL2: option d opens no window";
#endif
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        const bool started = xvfb_.Start(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, {},
            directory_.File("xvfb.out"), directory_.File("xvfb.err"), pipe_fds[1]);
        close(pipe_fds[1]);
        std::string number;
        if (started) {
            // The display number, then a line end, once the server is ready.
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
                pollfd request = {pipe_fds[0], POLLIN, 0};
                if (poll(&request, 1, 100) <= 0) continue;
                char buffer[32];
                const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<size_t>(n));
            }
        }
        close(pipe_fds[0]);
        if (number.find('\n') == std::string::npos) {
            const bool missing = xvfb_.Wait(1) && xvfb_.Status == 127;
            xvfb_.Stop();
            GTEST_SKIP() << "Xvfb cannot start here: "
                         << (missing ? "it is not installed (scripts/install-deps installs xvfb)"
                                     : Read_File(directory_.File("xvfb.err")));
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    void TearDown() override {
        xvfb_.Stop();
    }

    // A tool of the X server's (xwd, xdotool) run to its end.
    Program_Result X_Tool(const std::string& tool, const std::vector<std::string>& arguments) {
        Program_Run run;
        run.Arguments = arguments;
        run.Environment = {"DISPLAY=" + display_};
        run.Timeout_Seconds = 20;
        for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
            if (File_Exists(dir + tool)) return Run_Program(dir + tool, run);
        }
        Program_Result missing;
        missing.Exit_Status = 127;
        missing.Err = tool + " is not installed (scripts/install-deps installs it)";
        return missing;
    }

    // A key pressed in halvo's window, until halvo ends (at most a few tries). Only the press
    // is sent: the program may be gone before a release could reach its window.
    bool Type_Until_Ended(Background_Program& halvo, const std::string& key, std::string& why) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Program_Result typed =
                X_Tool("xdotool", {"search", "--name", "^halvo$", "keydown", key});
            if (typed.Exit_Status == 127) {
                why = typed.Err;
                return false;
            }
            if (halvo.Wait(attempt == 2 ? 120 : 10)) return true;
            why = "still running after the key: " + typed.Err;
        }
        return false;
    }

    // halvo in the background on this X screen, in the test's directory with the scene.
    // environment: extra "NAME=value" entries for the program.
    void Start_Halvo(Background_Program& halvo, const std::vector<std::string>& options,
                     std::vector<std::string> environment = {}) {
        Write_File(directory_.File("scene.dat"), SCENE);
        std::vector<std::string> argv = {HALVO_BINARY, "-i" + directory_.File("scene.dat"), "+ft",
                                         "-o" + directory_.File("picture.tga")};
        argv.insert(argv.end(), options.begin(), options.end());
        environment.push_back("DISPLAY=" + display_);
        ASSERT_TRUE(halvo.Start(argv, environment,
                                {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "HALVO_VGA", "HALVOOPT"},
                                directory_.File("halvo.out"), directory_.File("halvo.err")));
    }

    std::string Halvo_Out() {
        return Read_File(directory_.File("halvo.out"));
    }
    std::string Halvo_Err() {
        return Read_File(directory_.File("halvo.err"));
    }

    Temporary_Directory directory_;
    Background_Program xvfb_;
    std::string display_;
};

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;  // 0xRRGGBB, row by row
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

uint32_t Big_Endian_32(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
    return v;
}

// A window dump of xwd: a header of 25 big-endian words and the window name, the colour map
// (12 bytes an entry), then the pixels in the server's byte order. DirectColor pixels go through
// the colour map channel by channel; TrueColor ones are taken as they are.
bool Read_Xwd(const std::string& data, Image& image, std::string& why) {
    if (data.size() < 100) {
        why = "short dump";
        return false;
    }
    uint32_t h[25];
    for (int i = 0; i < 25; ++i) h[i] = Big_Endian_32(data, 4 * i);
    const uint32_t header_size = h[0], format = h[2], width = h[4], height = h[5],
                   byte_order = h[7], bits_per_pixel = h[11], line_bytes = h[12],
                   visual_class = h[13], masks[3] = {h[14], h[15], h[16]}, colours = h[19];
    if (h[1] != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) {
        why = "not a 24 or 32 bit ZPixmap dump";
        return false;
    }
    const size_t pixels_at = header_size + colours * 12;
    if (data.size() < pixels_at + static_cast<size_t>(line_bytes) * height) {
        why = "dump cut short";
        return false;
    }
    std::vector<uint16_t> map[3];
    for (uint32_t i = 0; i < colours; ++i) {
        const size_t at = header_size + i * 12 + 4;
        for (int c = 0; c < 3; ++c) {
            map[c].push_back(static_cast<uint16_t>(static_cast<uint8_t>(data[at + 2 * c]) << 8 |
                                                   static_cast<uint8_t>(data[at + 2 * c + 1])));
        }
    }
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Pixels.assign(static_cast<size_t>(width) * height, 0);
    const uint32_t bytes = bits_per_pixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels_at + static_cast<size_t>(y) * line_bytes + x * bytes;
            uint32_t pixel = 0;
            for (uint32_t b = 0; b < bytes; ++b) {
                const uint32_t byte = static_cast<uint8_t>(data[at + b]);
                pixel |= byte_order == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
            }
            uint32_t rgb = 0;
            for (int c = 0; c < 3; ++c) {
                uint32_t mask = masks[c], shift = 0;
                while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
                const uint32_t value = (pixel >> shift) & mask;
                uint32_t channel = value;  // TrueColor with 8-bit channels
                if (visual_class == 5 && value < map[c].size()) channel = map[c][value] >> 8;
                rgb |= (channel & 0xFF) << (16 - 8 * c);
            }
            image.Pixels[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return true;
}

// A binary PPM (P6, maxval 255) as tgatoppm writes it.
bool Read_Ppm(const std::string& data, Image& image) {
    size_t at = 0;
    std::vector<int> numbers;
    if (data.compare(0, 2, "P6") != 0) return false;
    at = 2;
    while (numbers.size() < 3 && at < data.size()) {
        if (data[at] == '#') {
            while (at < data.size() && data[at] != '\n') ++at;
        } else if (std::isdigit(static_cast<unsigned char>(data[at]))) {
            int n = 0;
            while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) {
                n = n * 10 + (data[at++] - '0');
            }
            numbers.push_back(n);
            continue;
        }
        ++at;
    }
    if (numbers.size() != 3 || numbers[2] != 255) return false;
    ++at;  // the one whitespace after the maximum
    image.Width = numbers[0];
    image.Height = numbers[1];
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    if (data.size() < at + 3 * count) return false;
    image.Pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        image.Pixels[i] = static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3 * i])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3 * i + 1])) << 8 |
                          static_cast<uint8_t>(data[at + 3 * i + 2]);
    }
    return true;
}

// What the 3-3-2 palette shows for a pixel's bytes: 3 bits of red and green, 2 of blue chosen
// by truncation, the colour registers holding 9 r, 9 g and 21 b in 6 bits, and the window
// widening 6 bits to 8 by repeating the top bits (63 is 255).
uint32_t Through_332(uint32_t rgb) {
    const uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    const uint32_t r = 9 * (red * 7 / 255), g = 9 * (green * 7 / 255), b = 21 * (blue * 3 / 255);
    auto widen = [](uint32_t v) { return (v << 2) | (v >> 4); };
    return widen(r) << 16 | widen(g) << 8 | widen(b);
}

constexpr int WIDTH = 64, HEIGHT = 48;

// The screen of mode 13h (320 x 200) with the picture centred (option j) at 160 - 32, 100 - 24.
Image Expected_Screen(const Image& picture) {
    Image screen;
    screen.Width = 320;
    screen.Height = 200;
    screen.Pixels.assign(320 * 200, 0);
    for (int y = 0; y < picture.Height; ++y) {
        for (int x = 0; x < picture.Width; ++x) {
            screen.Pixels[static_cast<size_t>(y + 76) * 320 + x + 128] =
                Through_332(picture.At(x, y));
        }
    }
    return screen;
}

bool Wait_For(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (!done()) {
        if (Clock::now() > deadline) return false;
        Pause(50);
    }
    return true;
}

TEST_F(Window_Test, Shows_The_Picture_Through_The_Palette_And_Ends_The_Prompt_By_A_Key) {
    Background_Program halvo;
    Start_Halvo(halvo, {"+w64", "+h48", "+d03", "+j", "+p"});
    // The two bells of the end prompt: the picture is finished and the window up to date.
    const bool prompted = Wait_For(
        [&] { return Halvo_Out().find("\a\a") != std::string::npos || halvo.Ended(); }, 120);
    ASSERT_TRUE(prompted) << "no prompt; error stream:\n" << Halvo_Err();
    ASSERT_FALSE(halvo.Ended()) << "ended before the prompt:\n" << Halvo_Out() << Halvo_Err();
    EXPECT_EQ(Halvo_Err().find("nothing can be shown"), std::string::npos) << Halvo_Err();

    // The picture the file holds, read by netpbm; lines are written before the prompt.
    const Program_Result converted = X_Tool("tgatoppm", {directory_.File("picture.tga")});
    ASSERT_EQ(converted.Exit_Status, 0) << converted.Err;
    Image picture;
    ASSERT_TRUE(Read_Ppm(converted.Out, picture));
    ASSERT_EQ(picture.Width, WIDTH);
    ASSERT_EQ(picture.Height, HEIGHT);
    const Image expected = Expected_Screen(picture);

    // The server draws what it was sent in its own time: look again for a moment if need be.
    Image shot;
    int differing = -1;
    std::string why;
    for (int attempt = 0; attempt < 20 && differing != 0; ++attempt) {
        if (attempt > 0) Pause(100);
        const Program_Result dump = X_Tool("xwd", {"-silent", "-name", "halvo"});
        ASSERT_EQ(dump.Exit_Status, 0) << dump.Err;
        ASSERT_TRUE(Read_Xwd(dump.Out, shot, why)) << why;
        ASSERT_EQ(shot.Width, 320);
        ASSERT_EQ(shot.Height, 200);
        differing = 0;
        for (size_t i = 0; i < shot.Pixels.size(); ++i)
            differing += shot.Pixels[i] != expected.Pixels[i];
    }
    EXPECT_EQ(differing, 0);
    for (int y = 0; y < 200 && differing > 0; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (shot.At(x, y) != expected.At(x, y)) {
                ADD_FAILURE() << "first difference at " << x << ", " << y << ": window " << std::hex
                              << shot.At(x, y) << ", expected " << expected.At(x, y);
                y = 200;
                break;
            }
        }
    }
    // Some of the picture is neither black nor one colour: the comparison saw a real picture.
    int distinct = 0;
    for (uint32_t p : expected.Pixels) distinct += p != 0 && p != expected.At(128, 76);
    EXPECT_GT(distinct, 100);

    // A key typed into the window ends the prompt; the run then finishes normally.
    ASSERT_TRUE(Type_Until_Ended(halvo, "q", why)) << why;
    EXPECT_EQ(halvo.Status, 0) << Halvo_Err();
    EXPECT_NE(Halvo_Out().find(" Statistics\n"), std::string::npos);
    // The window closed with the display.
    const Program_Result gone = X_Tool("xdotool", {"search", "--name", "^halvo$"});
    EXPECT_NE(gone.Exit_Status, 0) << gone.Out;
}

// Option x: a key typed into the window stops the render, which then ends without statistics.
// The render holds at line 10 until the key is there (a test-only hold), so the key always lands
// in the middle of it.
TEST_F(Window_Test, A_Key_In_The_Window_Stops_The_Render) {
    Background_Program halvo;
    const std::string held = directory_.File("held");
    Start_Halvo(halvo, {"+w320", "+h200", "+d", "+x", "+a0.0", "+n1"},
                {"HALVO_TEST_HOLD=10:" + held});
    const bool holding = Wait_For(
        [&] {
            return halvo.Ended() ||
                   (File_Exists(held) &&
                    X_Tool("xdotool", {"search", "--name", "^halvo$"}).Exit_Status == 0);
        },
        120);
    ASSERT_TRUE(holding) << "no window; error stream:\n" << Halvo_Err();
    ASSERT_FALSE(halvo.Ended()) << Halvo_Out() << Halvo_Err();
    std::string why;
    ASSERT_TRUE(Type_Until_Ended(halvo, "x", why)) << why;
    EXPECT_EQ(Halvo_Out().find(" Statistics\n"), std::string::npos) << Halvo_Out();
    EXPECT_EQ(halvo.Status, 0) << Halvo_Err();
    // Stopped at the start of line 10: lines 0 to 8 are in the file.
    EXPECT_EQ(File_Size(directory_.File("picture.tga")), 18 + 9 * 3 * 320);
}

}  // namespace
