#pragma once
// Where an installed halvo keeps the files it brings: the scene include files (and the pictures
// the example scenes use) under share/halvo/include beside the bin folder it runs from.

#include <string>

// The installed include folder of this program, "/usr/share/halvo/include" for /usr/bin/halvo,
// found from where the program itself lies (so an install moved to another prefix still finds
// its own); empty when the program does not run from an installed bin folder, as in the build
// tree.
const std::string& Installed_Include_Folder();
// The same worked out for a program at program_path, for the folders given.
std::string Installed_Include_Folder_For(const std::string& program_path,
                                         const std::string& bin_folder,
                                         const std::string& include_folder);
