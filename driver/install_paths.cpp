/*
 * Works out the installed include folder from the program's own path. Installed_Include_Folder
 * asks the system for that path once and hands it to Installed_Include_Folder_For, which works on
 * strings alone and never checks that the folder exists.
 */
#include "driver/install_paths.h"

#include <unistd.h>

#include <climits>

// The build gives the install's folders relative to its prefix (CMake's GNUInstallDirs).
#ifndef HALVO_INSTALL_BINDIR
#define HALVO_INSTALL_BINDIR "bin"
#endif
#ifndef HALVO_INSTALL_INCLUDEDIR
#define HALVO_INSTALL_INCLUDEDIR "share/halvo/include"
#endif

std::string Installed_Include_Folder_For(const std::string& program_path,
                                         const std::string& bin_folder,
                                         const std::string& include_folder) {
    const std::string::size_type slash = program_path.rfind('/');
    if (slash == std::string::npos || bin_folder.empty()) return "";
    const std::string folder = program_path.substr(0, slash);
    // The program's folder must be the prefix's bin folder: "/opt/x/bin" for "bin".
    const std::string tail = "/" + bin_folder;
    // The size test keeps the subtraction from wrapping below zero. The slash in tail makes
    // "/opt/sbin" fail for "bin".
    if (folder.size() < tail.size() ||
        folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0) {
        return "";
    }
    if (!include_folder.empty() && include_folder[0] == '/') return include_folder;
    // "/usr/bin" less the four characters of "/bin" leaves "/usr", giving
    // "/usr/share/halvo/include".
    return folder.substr(0, folder.size() - tail.size()) + "/" + include_folder;
}

const std::string& Installed_Include_Folder() {
    static const std::string folder = [] {
        char path[PATH_MAX];
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) return std::string();
        return Installed_Include_Folder_For(std::string(path, static_cast<size_t>(length)),
                                            HALVO_INSTALL_BINDIR, HALVO_INSTALL_INCLUDEDIR);
    }();
    return folder;
}
