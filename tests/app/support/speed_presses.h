#pragma once
// The speed box of a window that plays tracks back, worked as a user does: a speed typed into it,
// then its "+" and "-" buttons pressed with the mouse; the box must then hold a number it takes.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/conversions.h"
#include "platform/forms/forms.h"

#include "tests/app/support/typed_keys.h"
#include "tests/support/user_input.h"

namespace apptest {

struct SpeedPresses {
    const char* typed;
    std::vector<forms::CommandButton*> pressed;
    double held; // the number the box holds afterwards
};

inline void expectSpeedsHeld(forms::TextBox& box, const std::vector<SpeedPresses>& rows)
{
    for (const SpeedPresses& row : rows) {
        SCOPED_TRACE(row.typed);
        typeOver(box, row.typed);
        for (forms::CommandButton* button : row.pressed)
            testinput::click(*button, testinput::centreOf(button->widget()));
        const std::optional<double> held = forms::ParseUserNumber(box.Text());
        ASSERT_TRUE(held.has_value()) << "the box holds \"" << box.Text() << "\"";
        EXPECT_EQ(*held, row.held);
    }
}

} // namespace apptest
