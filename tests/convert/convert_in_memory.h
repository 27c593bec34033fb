#pragma once
// Runs the converter on in-memory text, and the properties every conversion keeps whatever its
// input. Shared by the property test and the fuzzer.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/convert.h"

namespace convert_test {

struct Conversion {
    bool Complete = false;
    std::string Out;  // the new scene
    std::string Err;  // banner and messages
};

// Feeds `input` to Convert_Scene through memory streams.
inline Conversion Convert_In_Memory(const std::string& input) {
    // A memory stream cannot be empty, so an empty input is read from /dev/null instead.
    std::FILE* in = input.empty() ? std::fopen("/dev/null", "rb")
                                  : fmemopen(const_cast<char*>(input.data()), input.size(), "rb");
    char* out_text = nullptr;
    char* err_text = nullptr;
    std::size_t out_size = 0, err_size = 0;
    std::FILE* out = open_memstream(&out_text, &out_size);
    std::FILE* err = open_memstream(&err_text, &err_size);
    if (in == nullptr || out == nullptr || err == nullptr) std::abort();

    Conversion result;
    result.Complete = Convert_Scene(in, out, err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    result.Out.assign(out_text, out_size);
    result.Err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return result;
}

inline std::size_t Count_Line_Feeds(const std::string& text) {
    std::size_t count = 0;
    for (char ch : text) count += ch == '\n';
    return count;
}

// True if every "*/" of `text` closes an open "/*" and none stays open. Only meaningful for the
// output of an input without '/' or '*' of its own, where every such pair is the converter's.
inline bool Comments_Balanced(const std::string& text) {
    long open = 0;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == '/' && text[i + 1] == '*') {
            ++open;
            i += 2;
        } else if (text[i] == '*' && text[i + 1] == '/') {
            if (--open < 0) return false;
            i += 2;
        } else {
            ++i;
        }
    }
    return open == 0;
}

}  // namespace convert_test
