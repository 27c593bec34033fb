#pragma once
// dat2hlv turns a scene written in the old ".dat" language into the block-structured language of
// version 1.0 (".hlv"): lower-case keywords, blocks in braces, '#' before include and declare,
// C comments. It works on the text with a few lexical rules and never parses the scene, so
// anything it does not recognise passes through unchanged.

#include <cstdio>

// Reads the old scene from `in` to its end and writes the new scene to `out`; the banner and every
// message go to `err`. True after a complete conversion; false when the input ended inside a brace
// comment, or when reading or writing failed (each reported on `err`).
bool Convert_Scene(std::FILE* in, std::FILE* out, std::FILE* err);
