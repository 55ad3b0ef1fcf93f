#pragma once
// A fixture whose common dialogs (file, folder, colour, font, print) are answered from a script
// for the test's whole life: `dialogs` takes the answers and keeps the questions asked.
#include <memory>

#include "platform/forms/forms.h"

namespace apptest {

template <typename Fixture>
class WithScriptedDialogs : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        forms::SetDialogService(dialogs);
    }
    void TearDown() override
    {
        Fixture::TearDown();
        forms::SetDialogService(nullptr);
    }

    std::shared_ptr<forms::ScriptedDialogs> dialogs = std::make_shared<forms::ScriptedDialogs>();
};

} // namespace apptest
