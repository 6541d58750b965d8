#pragma once
// Reads a fuzzer's input as a stream of small numbers; zero once it is used up.
#include <cstddef>
#include <cstdint>

namespace korvanta::fuzz {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace korvanta::fuzz
