// upgradelog.dll (upgradelog_text): short texts written into a caller's fixed buffer.
//
// The time prefix, the size notice and a record's tail are written through
// this one writer, which never passes the end of its buffer and keeps room
// for the terminator. Pure: no Windows headers, no heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upgradelog {

class TextWriter {
public:
    template <std::size_t N>
    explicit TextWriter(char (&buffer)[N]) : buffer_(buffer), capacity_(N) {}

    void Put(char c) {
        if (length_ + 1 < capacity_) buffer_[length_++] = c;
    }
    void Put(const char* text) {
        while (*text != '\0') Put(*text++);
    }
    // `value` in decimal, at least `width` digits (zeros in front).
    void Number(std::uint32_t value, int width = 1);
    // `pattern`, each byte from 1 to 4 in it standing for the next of
    // `numbers` with at least that many digits:
    //   "\2:\2", {9, 5} -> "09:05"     "[\1]", {4711} -> "[4711]"
    void Fill(const char* pattern, const std::uint32_t* numbers);
    // Zero-terminates what was written; returns its length.
    std::size_t Finish() {
        buffer_[length_] = '\0';
        return length_;
    }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace upgradelog
