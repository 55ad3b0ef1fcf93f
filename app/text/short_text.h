#pragma once
// A text kept inside the record that holds it while it is short (a time as the C library writes
// it, "Tue Jun  1 14:30:45 2010", fits), on the heap when longer: an array of a million records
// with one each makes no allocation a record, where a std::string would make one for every time.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace mapwright {

class ShortText {
public:
    static constexpr size_t kInline = 24;

    ShortText() = default;
    ShortText(std::string_view text) { assign(text); }
    ShortText(const ShortText& other) { assign(other.view()); }
    ShortText(ShortText&& other) noexcept { take(other); }
    ShortText& operator=(const ShortText& other)
    {
        assign(other.view());
        return *this;
    }
    ShortText& operator=(ShortText&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ShortText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    ~ShortText() { release(); }

    std::string_view view() const { return {onHeap() ? heap_ : inline_, size_}; }
    std::string str() const { return std::string(view()); }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }

private:
    bool onHeap() const { return size_ > kInline; }
    void release()
    {
        if (onHeap())
            delete[] heap_;
        size_ = 0;
    }
    void take(ShortText& other)
    {
        size_ = other.size_;
        std::memcpy(&inline_, &other.inline_, sizeof inline_);
        other.size_ = 0;
    }
    // The text may be this one's own: a longer one is copied before the old is let go.
    void assign(std::string_view text)
    {
        if (text.size() > kInline) {
            char* copy = new char[text.size()];
            std::memcpy(copy, text.data(), text.size());
            release();
            heap_ = copy;
        } else {
            char copy[kInline];
            if (!text.empty())
                std::memcpy(copy, text.data(), text.size());
            release();
            if (!text.empty())
                std::memcpy(inline_, copy, text.size());
        }
        size_ = text.size();
    }

    size_t size_ = 0;
    union {
        char inline_[kInline] = {};
        char* heap_;
    };
};

} // namespace mapwright
