// Names of parameterised cases that read as the case and are the same in every build: the
// case's printed form (its PrintTo) with what may not stand in a test's name spelled out or
// turned into '_' (1.5 as "1p5", -2 as "minus2"). A case type without a PrintTo would print
// as raw bytes, so every case type used here has one.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>

namespace test_names {

inline std::string Clean(const std::string& printed) {
    std::string out;
    for (size_t i = 0; i < printed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(printed[i]);
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else if (c == '.' && i > 0 && std::isdigit(static_cast<unsigned char>(printed[i - 1])) &&
                   i + 1 < printed.size() && std::isdigit(static_cast<unsigned char>(printed[i + 1]))) {
            out += 'p';
        } else if (c == '-' && i + 1 < printed.size() && std::isdigit(static_cast<unsigned char>(printed[i + 1]))) {
            out += "minus";
        } else if (!out.empty() && out.back() != '_') {
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "none" : out;
}

// The generator for INSTANTIATE_TEST_SUITE_P: the case's printed form, cleaned, after a word
// that says what a bare number is ("scale" makes 0.5 read "scale_0p5").
struct Printed {
    std::string what;
    Printed() = default;
    explicit Printed(std::string word) : what(std::move(word)) {}
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        const std::string name = Clean(::testing::PrintToString(info.param));
        return what.empty() ? name : what + "_" + name;
    }
};

}  // namespace test_names
