// The raw format: three headerless planes, base + ".r8", ".g8" and ".b8", each line adding its
// width bytes of red, green or blue to its plane. The size comes from the caller, never the
// files, and lines read back are counted.

#include "imagefiles/output_common.h"
#include "imagefiles/output_formats.h"

namespace {

constexpr int PLANES = 3;
const char* const PLANE_SUFFIX[PLANES] = {".r8", ".g8", ".b8"};

std::FILE*& Plane_File(Raw_Handle& handle, int plane) {
    return plane == 0 ? handle.Red_File : plane == 1 ? handle.Green_File : handle.Blue_File;
}
char*& Plane_Buffer(Raw_Handle& handle, int plane) {
    return plane == 0 ? handle.Red_Buffer : plane == 1 ? handle.Green_Buffer : handle.Blue_Buffer;
}
double& Plane_Component(Colour& colour, int plane) {
    return plane == 0 ? colour.red : plane == 1 ? colour.green : colour.blue;
}

// Every handle of this family is a Raw_Handle: Create_Raw_Handle makes no other.
Raw_Handle& Planes_Of(Output_Handle* handle) {
    return *static_cast<Raw_Handle*>(handle);
}

bool Raw_Close_Output(Output_Handle* handle) {
    Raw_Handle& raw = Planes_Of(handle);
    bool closed = true;
    for (int plane = 0; plane < PLANES; ++plane) {
        closed = Close_Stream(Plane_File(raw, plane), Plane_Buffer(raw, plane), handle->Failure,
                              Name_Of(*handle), PLANE_SUFFIX[plane]) &&
                 closed;
    }
    return closed;
}

// All three planes open, or none. Reading refuses planes that hold more than the lines from the
// handle's start line to the bottom of the caller's picture (the last possibly cut short): the
// planes have no header, so their length is all that can tell them from other files. Their
// lengths are not held to the order they are written in, since after a crash of the system any
// of them may have kept more than another. An append first cuts every plane to the lines that
// the read-back found whole in all three.
int Raw_Open_Output(Output_Handle* handle, const std::string& name, int16_t& width, int16_t& height,
                    int16_t buffer_size, int16_t mode) {
    Raw_Handle& raw = Planes_Of(handle);
    handle->Name = &name;
    handle->Mode = mode;
    const char* access = Access_For(mode);
    if (access == nullptr) return OPEN_DONE;
    handle->Line_Counter = 0;
    handle->Buffer_Size = buffer_size;
    handle->Width = width;
    handle->Height = height;
    handle->Failure.clear();
    const long lines = height > handle->Start_Line ? height - handle->Start_Line : 0;
    const long most = lines * static_cast<long>(Pixel_Count(*handle));
    int result = OPEN_DONE;
    for (int plane = 0; plane < PLANES && result == OPEN_DONE; ++plane) {
        std::string path = name + PLANE_SUFFIX[plane];
        bool cut =
            mode != OPEN_APPEND || Cut_To_Length(path, handle->Complete_Length, handle->Failure);
        std::FILE*& file = Plane_File(raw, plane);
        if (cut) {
            file =
                Open_Stream(path, access, buffer_size, Plane_Buffer(raw, plane), handle->Failure);
        }
        if (!cut || file == nullptr) {
            result = OPEN_FAILED;
        } else if (mode == OPEN_READ && File_Length(file) > most) {
            result = OPEN_NOT_OURS;
        }
    }
    handle->Complete_Length = -1;
    if (result != OPEN_DONE) Raw_Close_Output(handle);
    return result;
}

// A line's bytes are its red plane's, then its green's, then its blue's.
void Raw_Encode_Line(const Colour* line, size_t width, int, std::vector<uint8_t>& encoded) {
    encoded.resize(PLANES * width);
    uint8_t* bytes = encoded.data();
    for (size_t x = 0; x < width; ++x) {
        bytes[x] = Component_Byte(line[x].red);
        bytes[width + x] = Component_Byte(line[x].green);
        bytes[2 * width + x] = Component_Byte(line[x].blue);
    }
}

bool Raw_Write_Encoded(Output_Handle* handle, const uint8_t* bytes, size_t size, int) {
    Raw_Handle& raw = Planes_Of(handle);
    const size_t width = size / PLANES;
    for (int plane = 0; plane < PLANES; ++plane) {
        if (!Write_Bytes(Plane_File(raw, plane), bytes + plane * width, width,
                         handle->Buffer_Size == 0, handle->Failure, Name_Of(*handle),
                         PLANE_SUFFIX[plane])) {
            return false;
        }
    }
    return true;
}

// Lines are numbered 0, 1, 2... in the order read. The data ends cleanly only at the first red
// byte of a line; the line is changed only when all three planes held it. At the end of the data
// every plane's length of the lines whole in all three is noted, for an append to go on from
// there (the planes are written one after another, so a stop can leave them uneven).
int Raw_Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    size_t width = Pixel_Count(*handle);
    if (width == 0) return 0;
    Raw_Handle& raw = Planes_Of(handle);
    uint8_t* bytes = Line_Bytes(*handle, PLANES * width);
    for (int plane = 0; plane < PLANES; ++plane) {
        size_t got = Read_Bytes(Plane_File(raw, plane), bytes + plane * width, width);
        if (got < width) {
            handle->Complete_Length = handle->Line_Counter * static_cast<long>(width);
            return plane == 0 && got == 0 ? 0 : -1;
        }
    }
    for (int plane = 0; plane < PLANES; ++plane) {
        for (size_t x = 0; x < width; ++x) {
            Plane_Component(line[x], plane) = Byte_Component(bytes[plane * width + x]);
        }
    }
    line_number = handle->Start_Line + handle->Line_Counter++;
    return 1;
}

void Raw_File_Names(const std::string& name, std::vector<std::string>& names) {
    for (const char* suffix : PLANE_SUFFIX) names.push_back(name + suffix);
}

}  // namespace

const Output_Methods Raw_Methods = {
    Format_Default_Name, Raw_Open_Output, Write_By_Encoding, Raw_Read_Line,
    Raw_Close_Output,    Raw_Encode_Line, Raw_Write_Encoded, false,
    Raw_File_Names,
};

Output_Handle* Create_Raw_Handle(int16_t start_line) {
    Output_Handle* handle = New_Output_Handle<Raw_Handle>(Raw_Methods);
    if (handle != nullptr) handle->Start_Line = start_line;
    return handle;
}
