#pragma once
// Message boxes. Every modal question of the program goes through one service, so tests can
// script the answers and read the texts; the real service shows a Qt message box whose nested
// loop keeps timers and posted engine messages running.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// Buttons, icons and answers: the runtime's constants, combinable as buttons | icon.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

struct MsgBoxRequest {
    std::string prompt;
    int style = vbOKOnly; // buttons | icon
    std::string title;    // App.Title when the caller gave none
    int buttons() const { return style & 0x0F; }
    int icon() const { return style & 0x70; }
};

class MsgBoxService {
public:
    virtual ~MsgBoxService() = default;
    // Shows the box and answers one of MsgBoxResult.
    virtual int Ask(const MsgBoxRequest& request) = 0;
};

// Replaces the service; nullptr restores the real message boxes.
void SetMsgBoxService(std::shared_ptr<MsgBoxService> service);

// Shows a message box; the answer is one of MsgBoxResult.
int MsgBox(std::string_view prompt, int style = vbOKOnly, std::string_view title = {});

// The answer a box gives when it is simply confirmed: its first button.
int FirstButtonAnswer(int style);

// A scripted service for tests: answers from a queue (the first button once it is empty) and
// records every request.
class ScriptedMsgBoxes : public MsgBoxService {
public:
    void answer(int result) { answers_.push_back(result); }
    int Ask(const MsgBoxRequest& request) override;
    const std::vector<MsgBoxRequest>& asked() const { return asked_; }
    void clear()
    {
        asked_.clear();
        answers_.clear();
    }

private:
    std::deque<int> answers_;
    std::vector<MsgBoxRequest> asked_;
};

} // namespace forms
