#pragma once
// The scene parser: reads the whole scene from the tokenizer into the frame, or ends the run
// through the tokenizer's error reporters with the file and line of the trouble.

class Tokenizer;
struct Frame;
struct Scene_Settings;

// Fills the frame from the scene the tokenizer has open: the view point, the objects and
// composites (in the reverse of the file's order), the light sources and the fog. The frame's
// screen size is left as the driver set it.
void Parse_Scene(Tokenizer& tokenizer, Frame& frame, const Scene_Settings& settings);
