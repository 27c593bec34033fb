#pragma once
// Opening files along the library path: scene and include files, and pictures read as maps.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t FILE_NAME_LENGTH = 149;  // longest input, output or combined library file name

// The name as given, then each library path + "/" + name, in order; the first file that opens,
// or null. A directory does not count as a file that opens. A combined name longer than
// FILE_NAME_LENGTH is not tried. When found_name is given it receives the name the file opened
// under ("lib/colours.dat" for "colours.dat" found under "lib").
std::FILE* Open_On_Library_Path(const std::vector<std::string>& library_paths,
                                const std::string& name, const char* mode,
                                std::string* found_name = nullptr);
