#pragma once
// Bounds-checked little-endian reads over a byte span: our own readers never index raw memory.
#include <cstddef>
#include <cstdint>

namespace imaging {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) { }

    size_t size() const { return size_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool has(size_t count) const { return count <= remaining(); }
    // Moves to an absolute offset; false (position unchanged) past the end.
    bool seek(size_t offset)
    {
        if (offset > size_)
            return false;
        pos_ = offset;
        return true;
    }
    bool skip(size_t count) { return has(count) && seek(pos_ + count); }
    const uint8_t* current() const { return data_ + pos_; }

    // Each read answers false and leaves the position unchanged when the bytes are not there.
    bool u8(uint8_t& v)
    {
        if (!has(1))
            return false;
        v = data_[pos_++];
        return true;
    }
    bool u16(uint16_t& v)
    {
        if (!has(2))
            return false;
        v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (!has(4))
            return false;
        v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
            static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool i32(int32_t& v)
    {
        uint32_t u;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline uint32_t bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

} // namespace imaging
