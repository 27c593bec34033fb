/*
 * Compares each output name with the scene and option files already read, by device and inode
 * rather than by path, and only then takes the locks; any conflict leaves as a Fatal_Error.
 */
#include "driver/output_claim.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "driver/run.h"
#include "imagefiles/output_handle.h"
#include "imagefiles/output_lock.h"

void Claim_Output_Files(Run_State& run, bool resume) {
    const std::vector<std::string> names =
        Output_File_Names(run.Output, run.Options.Output_File_Name);
    for (const std::string& name : names) {
        struct stat status;
        // stat follows symbolic links, and hard links share an inode, so an alias of an input
        // still matches. A name it cannot resolve is skipped.
        if (stat(name.c_str(), &status) != 0) continue;
        const auto device = static_cast<uint64_t>(status.st_dev);
        const auto inode = static_cast<uint64_t>(status.st_ino);
        if (const File_Read* read = run.Scene_Files.Find(device, inode)) {
            throw Fatal_Error{
                Format_Text("Output file %s would overwrite %s, a file the scene reads\n",
                            name.c_str(), read->Path.c_str()),
                Message_Stream::Error, 1, true};
        }
        if (const File_Read* read = run.Options.Option_Files.Find(device, inode)) {
            throw Fatal_Error{
                Format_Text("Output file %s would overwrite %s, an option file of this run\n",
                            name.c_str(), read->Path.c_str()),
                Message_Stream::Error, 1, true};
        }
    }
    std::string busy;
    // Must follow the loop: without resume, taking the locks empties the files, which would
    // destroy an input before it was recognised.
    if (!run.Output_Locks.Take(names, !resume, busy)) {
        throw Fatal_Error{Format_Text("Output file %s is locked by another run\n", busy.c_str()),
                          Message_Stream::Error, 1, true};
    }
}
