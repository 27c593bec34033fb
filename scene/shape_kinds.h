#pragma once
// The scene language's table of shape kinds: a row per kind says how the language names it (its
// keyword, its END keyword, what a DECLARE of it records) and how its statement is read.
// Everything else a kind does is in its Methods table (trace/scene_model.h), which the parse
// function's records carry. Adding a kind is its file pair under shapes/, its parse function and
// its row here.

struct Object;
struct Parser;
struct Shape;

struct Shape_Kind_Row {
    int Keyword;      // the token that opens the statement
    int End_Keyword;  // the token that closes it
    int Declared_As;  // the Constant_Kind a DECLARE of it records
    // Reads the statement from after its keyword up to its END keyword. Every primitive it makes
    // reports owner (null for a declared shape or a composite's bounds and clips).
    Shape* (*Parse)(Parser& parser, Object* owner);
};

// The row whose statement the token opens, or null.
const Shape_Kind_Row* Shape_Row_For_Keyword(int token);
