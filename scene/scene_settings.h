#pragma once
// What reading a scene takes from the run's options: where files are looked for and the case mode
// the tokenizer starts in; and where the files it opens are recorded.

#include <cstdint>
#include <string>
#include <vector>

#include "base/library_path.h"

constexpr int16_t CASE_SENSITIVE_YES = 0;  // keywords and identifiers compared exactly
constexpr int16_t CASE_SENSITIVE_NO = 1;   // both compared ignoring case
constexpr int16_t CASE_SENSITIVE_OPT = 2;  // keywords ignoring case, identifiers exactly

struct Scene_Settings {
    // Where scene, include and picture files not found under their own names are looked for, in
    // order: the paths of option l, then the installed include folder when there is one.
    std::vector<std::string> Library_Paths;
    int16_t Case_Sensitivity = CASE_SENSITIVE_OPT;
    // The record of the scene, include and picture files opened; none is kept when null.
    Files_Read* Read_Files = nullptr;

    // Where the scene's files are found and recorded.
    Library_Path Library() const { return {Library_Paths, Read_Files}; }
    // The installed include folder, when it is the last of Library_Paths (empty otherwise): an
    // include file is looked for beside the file including it before it is looked for there.
    std::string Installed_Include_Folder;
};
