/*
 * Opens web addresses, pictures and folders through a replaceable launcher, and feeds synthetic
 * key events to one registered widget. Each opening function checks its input first and answers
 * false without starting anything when the check fails. What passes goes to launcher(), which
 * picks the installed ShellLauncher or else the desktop's own. KeySender keeps its receiver in a
 * process-wide slot, so SendKeys has no effect until Target has set one.
 */
#include "platform/forms/shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QWidget>

#include "platform/forms/keys.h"

namespace forms {
namespace {

class DesktopLauncher : public ShellLauncher {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool run(const std::vector<std::string>& argv, bool wait) override
    {
        if (argv.empty())
            return false;
        QStringList arguments;
        for (size_t i = 1; i < argv.size(); ++i)
            arguments << QString::fromStdString(argv[i]);
        QString program = QString::fromStdString(argv[0]);
        if (!wait)
            return QProcess::startDetached(program, arguments);
        QProcess process;
        process.start(program, arguments);
        constexpr int kAnswerBoundMs = 5000;
        // Blocks the caller for up to five seconds. A program that cannot start, crashes, exits
        // with a code other than 0 or is still running at the bound counts as failed; one still
        // running is killed when process is destroyed.
        return process.waitForFinished(kAnswerBoundMs) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0;
    }
};

std::shared_ptr<ShellLauncher>& launcherSlot()
{
    static std::shared_ptr<ShellLauncher> launcher;
    return launcher;
}

ShellLauncher& launcher()
{
    static DesktopLauncher desktop;
    auto& installed = launcherSlot();
    return installed ? *installed : desktop;
}

// A text literal of D-Bus's argument notation: backslashes and quotes escaped.
std::string dbusTextLiteral(const std::string& text)
{
    std::string out = "'";
    // The text it's becomes 'it\'s', so a quote inside it cannot end the literal early.
    for (char c : text) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// QPointer turns null when the widget is destroyed, so SendKeys then finds no target instead of a
// dangling pointer.
QPointer<QWidget>& keyTarget()
{
    static QPointer<QWidget> target;
    return target;
}

struct NamedKey {
    const char* name;
    Qt::Key key;
};
// Names are in capitals because SendKeys upper-cases what it finds between braces. A one-character
// name would be delivered twice, by the table and by the single-character case.
const NamedKey kNamedKeys[] = {
    {"ENTER", Qt::Key_Return},
    {"ESC", Qt::Key_Escape},
    {"TAB", Qt::Key_Tab},
    {"PGUP", Qt::Key_PageUp},
    {"PGDN", Qt::Key_PageDown},
    {"LEFT", Qt::Key_Left},
    {"RIGHT", Qt::Key_Right},
    {"UP", Qt::Key_Up},
    {"DOWN", Qt::Key_Down},
    {"HOME", Qt::Key_Home},
    {"END", Qt::Key_End},
    {"DEL", Qt::Key_Delete},
    {"BACKSPACE", Qt::Key_Backspace},
};

void deliverKey(QWidget* target, int key, const QString& text, bool wait)
{
    // postEvent takes ownership of an event and deletes it after delivery, so both come from the
    // heap; sendEvent does not, so the waiting branch deletes them itself.
    auto press = new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text);
    auto release = new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text);
    if (wait) {
        QApplication::sendEvent(target, press);
        QApplication::sendEvent(target, release);
        delete press;
        delete release;
    } else {
        QApplication::postEvent(target, press);
        QApplication::postEvent(target, release);
    }
}

} // namespace

void SetShellLauncher(std::shared_ptr<ShellLauncher> launcher) { launcherSlot() = std::move(launcher); }

bool IsWebAddress(const std::string& address)
{
    // Strict parsing refuses malformed text instead of repairing it. Text without a scheme fails
    // the comparison below, and so does an http address without a host.
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool OpenWebAddress(const std::string& address)
{
    if (!IsWebAddress(address))
        return false;
    return launcher().openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

bool OpenPhotoFile(const std::string& path)
{
    QFileInfo file(QString::fromStdString(path));
    static const QStringList kPictureSuffixes = {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff"};
    // Only the last suffix counts, in either case: holiday.JPG passes, photo.jpg.txt does not.
    if (path.empty() || !file.isFile() || !kPictureSuffixes.contains(file.suffix().toLower()))
        return false;
    return launcher().openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool RevealInFolder(const std::string& path)
{
    QFileInfo file(QString::fromStdString(path));
    QString folder = file.absolutePath();
    if (path.empty() || !QFileInfo(folder).isDir())
        return false;
    std::string uri = QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded).toStdString();
    std::vector<std::string> showItems = {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
        "[" + dbusTextLiteral(uri) + "]", "''"};
    // Waits for the answer because the fallback depends on it. For a file that does not exist,
    // only its folder is opened.
    if (file.exists() && launcher().run(showItems, true))
        return true;
    return launcher().run({"xdg-open", folder.toStdString()}, false);
}

bool OpenFolder(const std::string& folder)
{
    QFileInfo info(QString::fromStdString(folder));
    if (folder.empty() || !info.isDir())
        return false;
    return launcher().run({"xdg-open", info.absoluteFilePath().toStdString()}, false);
}

void KeySender::Target(QWidget* widget) { keyTarget() = widget; }
QWidget* KeySender::Target() { return keyTarget(); }

void KeySender::SendKeys(const std::string& keys, bool wait)
{
    QWidget* target = keyTarget();
    if (!target)
        return;
    QString text = QString::fromStdString(keys);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            qsizetype close = text.indexOf('}', i + 1);
            if (close > i) {
                QString name = text.mid(i + 1, close - i - 1).toUpper();
                for (const NamedKey& named : kNamedKeys)
                    if (name == named.name)
                        deliverKey(
                            target, named.key, TypesCarriageReturn(named.key) ? QStringLiteral("\r") : QString(), wait);
                // Braces around one character send that character, as in {+}; an unknown longer
                // name sends nothing.
                if (name.size() == 1)
                    deliverKey(target, name[0].unicode(), name, wait);
                i = close;
                continue;
            }
        }
        QChar c = text[i];
        // Qt numbers letter keys by their capitals: g (103) gets key code 71, Qt::Key_G, while the
        // event's text stays g.
        int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        deliverKey(target, key, QString(c), wait);
    }
}

} // namespace forms
