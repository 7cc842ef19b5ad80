#pragma once
// Reading a safetensors file: a snapshot of the file with its header parsed
// by a strict JSON subset and its byte ranges proven to tile the data area,
// then the elements of one tensor decoded to doubles, to check them or to
// keep them. Nothing here creates a tensor. Every failure is a JitThrow
// "autograd_load_safetensors(): ..." at line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stdlib/autograd/tensor_object.h"

class ZevoRegularFileReader;

namespace ZevoStd {

struct SafetensorsRecord {
    std::string name;
    TensorDType dtype = TensorDType::float64;
    std::vector<uint64_t> shape;  // outermost first; empty for one element
    uint64_t data_begin = 0;      // relative to the data area, end exclusive
    uint64_t data_end = 0;
    uint64_t element_count = 0;
};

struct SafetensorsFileInfo {
    uint64_t file_size = 0;
    uint64_t header_length = 0;
    uint64_t data_start = 0;
    uint64_t data_length = 0;
    uint64_t max_temporary_bytes = 0;  // the largest list of doubles a load needs
    int64_t modified_time = 0;         // nanoseconds since the epoch
    std::vector<SafetensorsRecord> records;  // header order
};

// One pass over the header bytes without building a JSON tree.
class SafetensorsHeaderParser {
public:
    SafetensorsHeaderParser(std::string_view text, int32_t line) : text_(text), line_(line) {}
    // The tensor records in header order; "__metadata__" is checked and
    // dropped.
    std::vector<SafetensorsRecord> parse();

private:
    SafetensorsRecord parse_tensor(const std::string& name);
    void parse_metadata();
    std::string parse_string();
    uint64_t parse_integer();
    uint32_t parse_hex4();
    void skip_whitespace() noexcept;
    // The next byte after whitespace, or -1 at the end.
    int peek() noexcept;
    void expect(char c);
    // After a member or field: true at ',', false at '}' (both consumed).
    bool next_member();
    [[noreturn]] void fail(std::string_view message) const;

    std::string_view text_;
    uint64_t position_ = 0;
    int32_t line_;
};

// Opens path (a symbolic link is refused), reads and parses the header and
// checks the byte ranges. The file stays open, positioned after the header.
SafetensorsFileInfo safetensors_read_file_info(const std::string& path, ZevoRegularFileReader& stream,
                                               int32_t line);

// Reads one record's bytes as they are into dest (element count times the
// element size) and checks that every element is finite.
void safetensors_read_record_bytes(ZevoRegularFileReader& stream, const SafetensorsFileInfo& info,
                                   const SafetensorsRecord& record, unsigned char* dest, int32_t line);

}  // namespace ZevoStd
