#pragma once
// Runs a test under a comma-decimal locale and a pinned time zone, as the program runs once Qt
// has switched the process to the user's locale: texts written to files and numbers read from
// them must not change, and local-time texts must come out the same on every machine.
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace testing_support {

class CommaLocaleAndZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLocale_ = std::setlocale(LC_ALL, nullptr);
        if (const char* tz = std::getenv("TZ"))
            previousZone_ = tz;
        setenv("TZ", zone(), 1);
        tzset();
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    void TearDown() override
    {
        std::setlocale(LC_ALL, previousLocale_.c_str());
        if (previousZone_)
            setenv("TZ", previousZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A zone with daylight saving and a non-zero offset, so local and UTC texts differ.
    virtual const char* zone() const { return "CET-1CEST,M3.5.0,M10.5.0/3"; }

private:
    std::string previousLocale_;
    std::optional<std::string> previousZone_;
};

} // namespace testing_support
