#pragma once
// What reading a scene takes from the run's options: where files are looked for and the case mode
// the tokenizer starts in.

#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t CASE_SENSITIVE_YES = 0;  // keywords and identifiers compared exactly
constexpr int16_t CASE_SENSITIVE_NO = 1;   // both compared ignoring case
constexpr int16_t CASE_SENSITIVE_OPT = 2;  // keywords ignoring case, identifiers exactly

struct Scene_Settings {
    std::vector<std::string> Library_Paths;
    int16_t Case_Sensitivity = CASE_SENSITIVE_OPT;
};
