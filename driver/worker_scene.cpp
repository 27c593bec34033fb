#include "driver/worker_scene.h"

#include "accel/acceleration_build.h"
#include "driver/cluster_worker.h"
#include "driver/line_pool.h"
#include "driver/run.h"
#include "trace/scene_model.h"

namespace {

class Run_For_Worker final : public Worker_Scene {
  public:
    Run_For_Worker(int argc, char** argv, Display& screen, Keyboard& keys)
        : argc_(argc), argv_(argv), run_(screen, keys) {}

    void Prepare() override {
        if (argc_ < 2) Show_Usage();
        Read_Options(argc_, argv_, run_.Options);
        // Process 0 alone writes the file, shows the picture and listens to the keyboard.
        run_.Options.Switches &= static_cast<uint16_t>(
            ~(SW_FILE_OUTPUT | SW_DISPLAY | SW_KEY_STOP | SW_PROMPT_EXIT | SW_RESUME));
        Prepare_Run(run_);
        threads_ = Thread_Count(run_.Options.Threads);
    }
    Frame& Scene() override { return run_.Frame; }
    void Set_Picture_Size(int16_t width, int16_t height) override {
        Frame& frame = run_.Frame;
        if (frame.Screen_Width == width && frame.Screen_Height == height) return;
        frame.Screen_Width = width;
        frame.Screen_Height = height;
        // As Prepare_Run makes it, once the picture's size is known.
        if (run_.Options.Accelerate && !run_.Options.On(SW_DEBUG))
            Prepare_Acceleration(frame, Thread_Count(run_.Options.Threads));
    }
    const Noise_Tables& Noise() const override { return run_.Context->Noise; }
    int Threads() const override { return threads_; }
    Scene_Digest Digest() const override { return Scene_Digest_Of(run_.Scene_Files, run_.Options); }
    // Prepare_Run started them for as many threads as Thread_Count gives, unless the scene keeps
    // its own render on one thread.
    std::unique_ptr<Line_Pool> Started_Threads() override {
        return std::move(run_.Started_Threads);
    }

  private:
    const int argc_;
    char** const argv_;
    Run_State run_;
    int threads_ = 1;
};

}  // namespace

std::unique_ptr<Worker_Scene> Scene_For_Worker(int argc, char** argv, Display& screen,
                                               Keyboard& keys) {
    return std::make_unique<Run_For_Worker>(argc, argv, screen, keys);
}
