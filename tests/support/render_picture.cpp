/*
 * Joins the bytes of the files in the order asked for and cuts the time line from the output, so
 * that two renders can be compared.
 */
#include "tests/support/render_picture.h"

namespace test_support {

Rendered_Picture Render_Picture(const std::string& program, Program_Run run,
                                const std::vector<std::string>& files) {
    // run is a copy, so the caller's Unset list stays as it was.
    run.Unset.push_back("HALVOOPT");
    const Program_Result result = Run_Program(program, run);
    Rendered_Picture render;
    render.Status = result.Exit_Status;
    for (const std::string& file : files) {
        const std::string path = file.empty() || file[0] == '/' || run.Directory.empty()
                                     ? file
                                     : run.Directory + "/" + file;
        if (File_Exists(path)) render.Picture += Read_File(path);
    }
    render.Out = Without_Time(result.Out);
    render.Err = result.Err;
    return render;
}

}  // namespace test_support
