#pragma once
// The time texts of a long series of samples, kept once a minute rather than once a sample: a
// clock text in the C library's form ("Tue Jun  1 14:30:45 2010") changes from one sample to the
// next within a minute in its seconds alone. A million samples then keep some thousands of texts,
// and their records no text at all. Every text reads back exactly as it was given, whatever it is.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mapwright {

class TimeTextRuns {
public:
    void clear();
    // Keeps the text of sample `index`, whose time is `seconds` (since 1970). Samples come in
    // order as a rule; one given again, or before the last, is kept as well.
    void set(size_t index, int64_t seconds, std::string_view text);
    // The text kept for sample `index` (asked with the time it was given with); empty for a
    // sample never given one.
    std::string at(size_t index, int64_t seconds) const;
    // The texts kept whole: a run of samples shares one.
    size_t textsKept() const { return runs_.size() + givenAgain_.size(); }

private:
    // Samples [first, end): each one's text is this text, with its own seconds where
    // withSamplesSeconds says so.
    struct Run {
        size_t first = 0, end = 0;
        std::string text;
        bool withSamplesSeconds = false;
    };
    static bool fits(const Run& run, int64_t seconds, std::string_view text);
    std::vector<Run> runs_;
    std::map<size_t, std::string> givenAgain_;
};

} // namespace mapwright
