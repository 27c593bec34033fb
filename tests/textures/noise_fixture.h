#pragma once
// A render context with the noise tables built, as the run sequence has them before the first ray.

#include <gtest/gtest.h>

#include "driver/options.h"
#include "textures/noise.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

class Noise_Fixture : public ::testing::Test {
  protected:
    void SetUp() override { Noise_Setup(context); }

    Frame frame;
    Options options;
    Render_Context context{frame, options};
    const Noise_Tables& tables = Noise_Data();
};
