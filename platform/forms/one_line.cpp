#include "platform/forms/one_line.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace forms::detail {
namespace {

// The editor hands every edit of the user's here with the caret at the end of what came in. What
// came in holds the first line break (the text before it held none): everything from that break
// to the caret goes.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    bool byCode = false;

    State validate(QString& input, int& pos) const override
    {
        if (byCode)
            return Acceptable;
        const qsizetype lineBreak = firstLineBreak(input);
        if (lineBreak < 0)
            return Acceptable;
        const qsizetype caret = std::clamp<qsizetype>(pos, lineBreak, input.size());
        input = input.left(lineBreak) + input.mid(caret);
        pos = static_cast<int>(lineBreak);
        return Acceptable;
    }

private:
    static qsizetype firstLineBreak(const QString& text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == QChar('\n') || text[i] == QChar('\r'))
                return i;
        return -1;
    }
};

} // namespace

void KeepToOneLine(QLineEdit* editor)
{
    if (editor && !dynamic_cast<const OneLine*>(editor->validator()))
        editor->setValidator(new OneLine(editor));
}

void SetByCode(QLineEdit* editor, const std::function<void()>& set)
{
    auto* oneLine = editor ? dynamic_cast<OneLine*>(const_cast<QValidator*>(editor->validator())) : nullptr;
    if (!oneLine) {
        set();
        return;
    }
    struct ByCode {
        OneLine& validator;
        explicit ByCode(OneLine& v) : validator(v) { validator.byCode = true; }
        ~ByCode() { validator.byCode = false; }
    } byCode(*oneLine);
    set();
}

} // namespace forms::detail
