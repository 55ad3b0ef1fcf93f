/*
 * Carries a failure from the statement that raises it to the error box. Raise throws a
 * RuntimeError; ErrorTrap::run catches whatever its statement throws, has CurrentExceptionAsError
 * turn it into a RuntimeError and shows it through ReportError. IgnoreErrors drops the error
 * instead. Both answer false after a failure, so the caller can go on.
 */
#include "platform/forms/errors.h"

#include "platform/forms/app_screen.h"
#include "platform/forms/msgbox.h"

namespace forms {

// The base class is initialised before the members, so it copies the description before the move
// into description_ empties the parameter.
RuntimeError::RuntimeError(int number, std::string description, std::string source, int line)
    : std::runtime_error(description), number_(number), source_(std::move(source)),
      description_(std::move(description)), line_(line)
{
}

// Numbers without a case get the general text, so whoever raises one, as DriveListBox does with
// 68, passes its own description.
std::string StandardDescription(int number)
{
    switch (number) {
    case vbErrInvalidCall: return "Invalid procedure call or argument";
    case vbErrOverflow: return "Overflow";
    case vbErrSubscript: return "Subscript out of range";
    case vbErrTypeMismatch: return "Type mismatch";
    case vbErrNoArrayElement: return "Control array element doesn't exist";
    case vbErrInvalidProperty: return "Invalid property value";
    case vbErrInvalidArrayIndex: return "Invalid property array index";
    case vbErrTextReadOnly: return "'Text' property is read-only";
    case vbErrPathNotFound: return "Path not found";
    case cdlCancel: return "Cancel was selected.";
    case vbErrIndexOutOfBounds: return "Index out of bounds";
    case vbErrElementNotFound: return "Element not found";
    case vbErrKeyNotUnique: return "Key is not unique in collection";
    default: return "Application-defined or object-defined error";
    }
}

void Raise(int number, std::string source, std::string description)
{
    if (description.empty())
        description = StandardDescription(number);
    throw RuntimeError(number, std::move(description), std::move(source));
}

std::string ErrorBoxText(
    const std::string& module, const std::string& procedure, int line, int number, const std::string& description)
{
    return "Module: " + module + "\r\n" + "Procedure: " + procedure + "\r\n" + "Line Number: " + std::to_string(line) +
        "\r\n" + "Error Number: " + std::to_string(number) + "\r\n" + "Description: " + description;
}

void ReportError(const std::string& module, const std::string& procedure, const RuntimeError& error)
{
    MsgBox(ErrorBoxText(module, procedure, error.Line(), error.Number(), error.Description()), vbCritical | vbOKOnly,
        App.Title());
}

RuntimeError CurrentExceptionAsError()
{
    try {
        // Rethrowing sorts the current exception by type, so this may run only while one is being
        // handled; otherwise the program terminates. RuntimeError must be caught before its base
        // std::exception, or its number and line would be lost.
        throw;
    } catch (const RuntimeError& e) {
        return e;
    } catch (const std::exception& e) {
        return RuntimeError(vbErrInvalidCall, e.what());
    } catch (...) {
        return RuntimeError(vbErrInvalidCall, StandardDescription(vbErrInvalidCall));
    }
}

ErrorTrap::ErrorTrap(std::string module, std::string procedure)
    : module_(std::move(module)), procedure_(std::move(procedure))
{
}

bool ErrorTrap::run(int line, const std::function<void()>& statement)
{
    try {
        statement();
        return true;
    } catch (...) {
        RuntimeError error = CurrentExceptionAsError();
        if (line != 0)
            error.setLine(line);
        // A later success does not reset this number.
        lastNumber_ = error.Number();
        ReportError(module_, procedure_, error);
        return false;
    }
}

bool IgnoreErrors(const std::function<void()>& statement)
{
    try {
        statement();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace forms
