#pragma once
// PNG files built byte by byte for tests, with nothing of zlib or libpng: the CRC-32 and
// Adler-32 sums worked out bit by bit, and the image data as a zlib stream of stored (not
// compressed) deflate blocks, so every byte of such a file follows from the format's layout alone.
// Also a walk over the chunks of any PNG file, to look at what a writer put there.

#include <cstdint>
#include <string>
#include <vector>

namespace png_bytes {

using Bytes = std::vector<uint8_t>;

// The CRC-32 of the PNG and zlib formats (reflected polynomial EDB88320), bit by bit.
inline uint32_t Crc_32(const uint8_t* bytes, size_t count, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline uint32_t Adler_32(const Bytes& bytes) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

inline void Big_32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}
inline uint32_t Get_Big_32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// A chunk: length, type, data, and the CRC of type and data.
inline Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes chunk;
    Big_32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    Big_32(chunk, Crc_32(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

// A zlib stream holding bytes in stored deflate blocks of at most 65535 bytes: the header 78 01,
// each block's final bit and type byte, its length and the length's complement (little-endian),
// the bytes, then the Adler-32 of all of them (big-endian).
inline Bytes Stored_Zlib(const Bytes& raw) {
    Bytes stream = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t size = raw.size() - at < 65535 ? raw.size() - at : 65535;
        stream.push_back(at + size == raw.size() ? 1 : 0);
        stream.push_back(static_cast<uint8_t>(size & 0xFF));
        stream.push_back(static_cast<uint8_t>(size >> 8));
        stream.push_back(static_cast<uint8_t>(~size & 0xFF));
        stream.push_back(static_cast<uint8_t>((~size >> 8) & 0xFF));
        stream.insert(stream.end(), raw.begin() + static_cast<long>(at),
                      raw.begin() + static_cast<long>(at + size));
        at += size;
    } while (at < raw.size());
    Big_32(stream, Adler_32(raw));
    return stream;
}

inline const Bytes SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline Bytes Header_Data(uint32_t width, uint32_t height, int depth, int colour_type,
                         int interlace = 0) {
    Bytes data;
    Big_32(data, width);
    Big_32(data, height);
    data.insert(data.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colour_type), 0, 0,
                             static_cast<uint8_t>(interlace)});
    return data;
}

// A whole file: the header, the chunks given (a PLTE, say), the scanlines (each row's filter
// byte, then its samples, as the format stores them) in one IDAT, and the IEND.
inline Bytes Png_File(uint32_t width, uint32_t height, int depth, int colour_type,
                      const Bytes& scanlines, const std::vector<Bytes>& chunks = {},
                      int interlace = 0) {
    Bytes file = SIGNATURE;
    Bytes header = Chunk("IHDR", Header_Data(width, height, depth, colour_type, interlace));
    file.insert(file.end(), header.begin(), header.end());
    for (const Bytes& chunk : chunks) file.insert(file.end(), chunk.begin(), chunk.end());
    Bytes data = Chunk("IDAT", Stored_Zlib(scanlines));
    file.insert(file.end(), data.begin(), data.end());
    Bytes end = Chunk("IEND", {});
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

// One chunk of a file as found by walking the lengths.
struct Found_Chunk {
    std::string Type;
    Bytes Data;
    size_t End = 0;  // the offset just past its CRC
    bool Crc_Right = false;
};

// The chunks after the signature, as far as the file holds whole ones.
inline std::vector<Found_Chunk> Chunks_Of(const Bytes& file) {
    std::vector<Found_Chunk> chunks;
    size_t at = SIGNATURE.size();
    while (at + 12 <= file.size()) {
        const uint32_t length = Get_Big_32(file.data() + at);
        if (file.size() - at - 12 < length) break;
        Found_Chunk chunk;
        chunk.Type.assign(file.begin() + static_cast<long>(at + 4),
                          file.begin() + static_cast<long>(at + 8));
        chunk.Data.assign(file.begin() + static_cast<long>(at + 8),
                          file.begin() + static_cast<long>(at + 8 + length));
        chunk.End = at + 12 + length;
        chunk.Crc_Right =
            Get_Big_32(file.data() + at + 8 + length) == Crc_32(file.data() + at + 4, length + 4);
        chunks.push_back(chunk);
        at = chunk.End;
    }
    return chunks;
}

}  // namespace png_bytes
