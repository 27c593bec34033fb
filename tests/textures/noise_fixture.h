#pragma once
// A render context with the noise tables built, as the run sequence has them before the first ray.

#include <gtest/gtest.h>

#include "textures/noise.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

class Noise_Fixture : public ::testing::Test {
  protected:
    // The run sequence counts the set-up's calls into the render's counters.
    void SetUp() override { Count_Noise_Setup(context.Stats); }

    Frame frame;
    Render_Context context{frame, Noise_Setup(), Render_Settings{}};
    const Noise_Tables& tables = context.Noise;
};
