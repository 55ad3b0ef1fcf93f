#pragma once
// The runtime's error model. A failing statement raises a RuntimeError (number, source,
// description, line); a procedure that traps its errors runs its statements through an
// ErrorTrap, which shows the five-line error box and goes on with the next statement.
#include <functional>
#include <stdexcept>
#include <string>

namespace forms {

// Error numbers the layer raises itself; the values are the runtime's own.
enum ErrorNumber : int {
    vbErrInvalidCall = 5,          // "Invalid procedure call or argument"
    vbErrOverflow = 6,             // "Overflow"
    vbErrSubscript = 9,            // "Subscript out of range"
    vbErrTypeMismatch = 13,        // "Type mismatch"
    vbErrNoArrayElement = 340,     // "Control array element doesn't exist"
    vbErrInvalidProperty = 380,    // "Invalid property value"
    vbErrInvalidArrayIndex = 381,  // "Invalid property array index"
    vbErrTextReadOnly = 383,       // "'Text' property is read-only"
    vbErrPathNotFound = 76,        // "Path not found"
    cdlCancel = 32755,             // "Cancel was selected." (a common dialog with CancelError)
    vbErrIndexOutOfBounds = 35600, // "Index out of bounds" (the common controls' collections)
    vbErrElementNotFound = 35601,  // "Element not found"
    vbErrKeyNotUnique = 35602,     // "Key is not unique in collection"
};

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, std::string description, std::string source = {}, int line = 0);
    int Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }
    int Line() const { return line_; }
    void setLine(int line) { line_ = line; }

private:
    int number_;
    std::string source_;
    std::string description_;
    int line_;
};

// Throws RuntimeError with the runtime's standard description for the number.
[[noreturn]] void Raise(int number, std::string source = {}, std::string description = {});
std::string StandardDescription(int number);

// The text of the error box: five lines joined by CR LF.
std::string ErrorBoxText(
    const std::string& module, const std::string& procedure, int line, int number, const std::string& description);
// Shows the error box (error icon, OK only, titled with App.Title) for the error.
void ReportError(const std::string& module, const std::string& procedure, const RuntimeError& error);

// "Trap, report and go on with the next statement":
//     ErrorTrap trap("frmWMS", "cmdUpdate_Click");
//     trap([&] { n = CInt(numText.Text()); });
//     trap(120, [&] { ... });            // the statement's line number, shown as "Line Number"
// Any exception a statement throws is reported; a std::exception that is not a RuntimeError is
// shown as error 5 with its message.
class ErrorTrap {
public:
    ErrorTrap(std::string module, std::string procedure);
    // Runs one statement; false when it failed (and was reported).
    bool operator()(const std::function<void()>& statement) { return run(0, statement); }
    bool operator()(int line, const std::function<void()>& statement) { return run(line, statement); }
    // The last error the trap reported (number 0 when none).
    int lastNumber() const { return lastNumber_; }

private:
    bool run(int line, const std::function<void()>& statement);
    std::string module_;
    std::string procedure_;
    int lastNumber_ = 0;
};

// Runs the statement and ignores every error it raises ("On Error Resume Next" over one
// statement). False when it failed.
bool IgnoreErrors(const std::function<void()>& statement);

// Turns whatever was thrown into a RuntimeError (for callers that must not let exceptions
// escape into Qt's event loop).
RuntimeError CurrentExceptionAsError();

} // namespace forms
