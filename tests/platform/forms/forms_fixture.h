#pragma once
// Test support: one QApplication on the offscreen platform for the whole test program, and a
// fixture that scripts message boxes and leaves no form loaded behind.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/forms.h"

namespace forms_test {

// The offscreen platform cannot raise windows and says so at every Show; the rest is kept.
inline QtMessageHandler& standardMessageHandler()
{
    static QtMessageHandler standard = nullptr;
    return standard;
}

inline void quietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    if (standardMessageHandler())
        standardMessageHandler()(type, context, message);
}

inline QApplication& application()
{
    static QApplication* app = [] {
        standardMessageHandler() = qInstallMessageHandler(quietOffscreenNotices);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Pixels are the screen's own, so a screen of another DPI shows in the twips ratio.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        static int argc = 1;
        static char name[] = "platform_forms_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Every handler of the sample forms appends "<form>.<handler>[:values]" here.
inline std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

inline void note(const std::string& event) { events().push_back(event); }

// Runs the event loop for a while (Qt timers, posted messages, deferred deletions).
inline void pumpFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    do {
        forms::DoEvents();
        QTest::qWait(1);
    } while (clock.elapsed() < milliseconds);
}

// Runs the event loop until the condition holds or the time is up; answers the condition.
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        forms::DoEvents();
        QTest::qWait(1);
    }
    return true;
}

// The runtime error number a statement raises; 0 when it raises none.
inline int RaisedErrorNumber(const std::function<void()>& statement)
{
    try {
        statement();
    } catch (const forms::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        forms::StartRuntime();
        boxes = std::make_shared<forms::ScriptedMsgBoxes>();
        forms::SetMsgBoxService(boxes);
        events().clear();
    }

    void TearDown() override
    {
        for (int attempt = 0; attempt < 3 && !forms::Forms().empty(); ++attempt) {
            allowUnload();
            forms::UnloadAllForms(forms::vbFormCode);
        }
        EXPECT_TRUE(forms::Forms().empty());
        for (int i = 0; i < 5; ++i)
            forms::DoEvents();
        forms::SetMsgBoxService(nullptr);
    }

    // Sample forms that refuse to unload are told to let go.
    virtual void allowUnload() { }

    std::shared_ptr<forms::ScriptedMsgBoxes> boxes;
};

} // namespace forms_test
