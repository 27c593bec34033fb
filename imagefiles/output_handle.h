#pragma once
// The output picture formats, each a family of five operations in one constant table, so the
// driver only calls through the handle's table (by the wrappers below). A line is an array of
// colours, x from 0 to width - 1; only red, green and blue reach the files, as bytes
// floor(component x 255).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/vector.h"

constexpr int16_t OPEN_READ = 0;
constexpr int16_t OPEN_WRITE = 1;
constexpr int16_t OPEN_APPEND = 2;

// What Open_Output answers.
constexpr int OPEN_FAILED = 0;  // the file could not be opened, created or read, or no buffer
constexpr int OPEN_DONE = 1;    // open (also for a mode that is none of the three)
// Reading only: the file opened but is not one of the family's pictures, or holds more than its
// header describes. It has been closed unchanged.
constexpr int OPEN_NOT_OURS = -1;

struct Output_Handle;

// The operations of one family, in this order.
struct Output_Methods {
    // The family's default name: "data", "data.dis", "data.tga" or "data.png".
    const char* (*Default_Name)(Output_Handle* handle);
    // One of the results above. Reading replaces width and height with the file's where the
    // format records them. A file read back must hold no more lines than its header (or, for the
    // raw planes, the caller's size from the handle's start line) describes, the last of them
    // possibly cut short.
    int (*Open_Output)(Output_Handle* handle, const std::string& name, int16_t& width,
                       int16_t& height, int16_t buffer_size, int16_t mode);
    // Appends one line; false when the data could not be written or committed to disk.
    bool (*Write_Line)(Output_Handle* handle, const Colour* line, int line_number);
    // 1: a whole line was read (and its number set); 0: the data ended cleanly before the line;
    // -1: the data ended inside the line.
    int (*Read_Line)(Output_Handle* handle, Colour* line, int& line_number);
    // Closes the file or files; false when buffered data could not be written. Closing a closed
    // handle does nothing.
    bool (*Close_Output)(Output_Handle* handle);

    // Write_Line in two halves, so that lines can be converted in one thread and written in
    // another; a family without them (both null) is written by Write_Line only. The first is a
    // pure function of its arguments: the bytes Write_Line would append for the line (width
    // pixels), into bytes (resized to fit). The second appends bytes so made, as Write_Line does.
    void (*Encode_Line)(const Colour* line, size_t width, int line_number,
                        std::vector<uint8_t>& bytes);
    bool (*Write_Encoded)(Output_Handle* handle, const uint8_t* bytes, size_t size,
                          int line_number);
    // Whether the encoded bytes of consecutive lines, joined, may be appended by one
    // Write_Encoded (given the first line's number): true of a family that writes each line's
    // bytes as they are to one file, so a writer can hand the system many lines at once.
    bool Lines_Join = false;
    // The files the family writes under a name, when they are not just the name itself: the raw
    // planes' three. Null for a family of one file.
    void (*File_Names)(const std::string& name, std::vector<std::string>& names) = nullptr;
};

// What every family keeps; a family with more files extends it (the raw planes below).
struct Output_Handle {
    explicit Output_Handle(const Output_Methods* methods) : Methods(methods) {}
    virtual ~Output_Handle() = default;
    Output_Handle(const Output_Handle&) = delete;
    Output_Handle& operator=(const Output_Handle&) = delete;

    const Output_Methods* Methods;
    const std::string* Name = nullptr;  // the options' output file name (raw family: base name)
    int16_t Mode = OPEN_WRITE;
    int16_t Width = 0, Height = 0;
    int16_t Buffer_Size = 0;  // 0: no buffer of our own, every line is committed to disk
    int16_t Start_Line = 0;   // the first line of the picture (Targa: read back from the header)
    char* Buffer = nullptr;   // the single file's stream buffer (dump, Targa)
    std::FILE* File = nullptr;

    // Lines read since the last open (every family); the raw and Targa families, whose files
    // store no line numbers, number the lines read back by it.
    int16_t Line_Counter = 0;

    // Bytes of the file (of each raw plane alike) up to the end of the last whole line, measured
    // when a read-back reaches the end of the data, so that appending after a line cut short
    // starts on a line boundary.
    // -1 until measured; an append uses the measure once.
    long Complete_Length = -1;

    // The bytes of the line being written or read (see Line_Bytes in output_common.h).
    std::vector<uint8_t> Line_Bytes;

    // Why the last open, or a write or close since, failed, in the system's words and with the
    // file it concerns ("data.tga: Permission denied", "data.tga: No space left on device", or
    // the family's own, "data.tga: the file ends inside its header"); emptied by each open.
    std::string Failure;
};

// Dispatch: the only places that reach into a family's table.
inline const char* Default_Name(Output_Handle* handle) {
    return handle->Methods->Default_Name(handle);
}
inline int Open_Output(Output_Handle* handle, const std::string& name, int16_t& width,
                       int16_t& height, int16_t buffer_size, int16_t mode) {
    return handle->Methods->Open_Output(handle, name, width, height, buffer_size, mode);
}
inline bool Write_Line(Output_Handle* handle, const Colour* line, int line_number) {
    return handle->Methods->Write_Line(handle, line, line_number);
}
inline int Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    return handle->Methods->Read_Line(handle, line, line_number);
}
inline bool Close_Output(Output_Handle* handle) {
    return handle->Methods->Close_Output(handle);
}
// Every file the handle's family writes under name, the name itself for a family of one file.
inline std::vector<std::string> Output_File_Names(const Output_Handle* handle,
                                                  const std::string& name) {
    std::vector<std::string> names;
    if (handle->Methods->File_Names == nullptr) {
        names.push_back(name);
    } else {
        handle->Methods->File_Names(name, names);
    }
    return names;
}
inline bool Can_Encode_Lines(const Output_Handle* handle) {
    return handle->Methods->Encode_Line != nullptr && handle->Methods->Write_Encoded != nullptr;
}
inline void Encode_Line(const Output_Handle* handle, const Colour* line, size_t width,
                        int line_number, std::vector<uint8_t>& bytes) {
    handle->Methods->Encode_Line(line, width, line_number, bytes);
}
inline bool Write_Encoded(Output_Handle* handle, const uint8_t* bytes, size_t size,
                          int line_number) {
    return handle->Methods->Write_Encoded(handle, bytes, size, line_number);
}

// The raw family writes three planes, each a file with a stream buffer of its own.
struct Raw_Handle : Output_Handle {
    using Output_Handle::Output_Handle;
    std::FILE* Red_File = nullptr;
    std::FILE* Green_File = nullptr;
    std::FILE* Blue_File = nullptr;
    char* Red_Buffer = nullptr;
    char* Green_Buffer = nullptr;
    char* Blue_Buffer = nullptr;
};

// A new handle of the family, or null after "Cannot allocate memory for output file handle\n".
// start_line is the first line of the picture, kept in the handle's Start_Line: a Targa file
// records it in its y origin field, and reading one back replaces it with the file's; raw planes
// record nothing, so their lines read back are numbered from the start line of the run that
// resumes them. A dump file records every line's number.
Output_Handle* Create_Dump_Handle(int16_t start_line);
Output_Handle* Create_Targa_Handle(int16_t start_line);
Output_Handle* Create_Raw_Handle(int16_t start_line);
// A PNG file holds the lines from start_line to end_line - 1, the render's range, and records
// start_line; a resume takes the range the file records.
Output_Handle* Create_Png_Handle(int16_t start_line, int16_t end_line);
// Closes the handle's files, if still open, and frees it; a null handle is ignored.
void Free_Output_Handle(Output_Handle* handle);
