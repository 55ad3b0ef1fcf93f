#include "app/shell/single_instance.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/port/numbers.h"

namespace mapwright {
namespace {

int heldInstanceLock = -1; // kept open for the life of the process

bool handOffAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());
    return true;
}

// Reads until the peer shuts its side down; false when the message is too long or stalls.
bool readHandOffMessage(int fd, std::string& text)
{
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // A peer that connects and sends nothing must not hold the UI thread.
        if (poll(&wait, 1, 2000) <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > kHandOffMaxBytes)
            return false;
    }
}

// The receiver's one-byte answer is there to read now.
bool answerArrived(int fd)
{
    char answer = 0;
    ssize_t n = 0;
    do
        n = recv(fd, &answer, 1, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

// Answers the sender that its message is taken; false when the sender is gone (it gave up waiting
// and said that nothing was opened). Never SIGPIPE: a sender that gave up must not end this
// program.
bool answerTaken(int peer)
{
    const char taken = '1';
    ssize_t n = 0;
    do
        n = send(peer, &taken, 1, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

} // namespace

std::string singleInstanceDir(const std::string& localAppDataDir)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (runtime && *runtime && std::filesystem::is_directory(runtime, ignored))
        return runtime;
    return localAppDataDir + "/Mapwright";
}

bool WeAreAlone(const std::string& folder, const std::string& name)
{
    const int fd = open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        heldInstanceLock = fd;
        return true;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
}

bool SendString(const std::string& folder, const std::string& text, int answerWaitMs)
{
    sockaddr_un address;
    if (text.size() > kHandOffMaxBytes || !handOffAddress(folder + "/" + kHandOffName, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool delivered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
        // The receiver answers one byte once it has the message.
        pollfd wait{fd, POLLIN, 0};
        delivered = sent == text.size() && poll(&wait, 1, answerWaitMs) == 1 && answerArrived(fd);
        // Given up: from here the receiver's answer fails, and so it drops the message; an answer
        // that came before the reading side closed is still read, and then the message was taken.
        if (!delivered && sent == text.size()) {
            shutdown(fd, SHUT_RD);
            delivered = answerArrived(fd);
        }
    }
    ::close(fd);
    return delivered;
}

std::string handOffText(const std::string& commandLine, const std::string& workingDir)
{
    std::string text = commandLine;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text.empty())
        return text;
    if (text.front() != '/')
        text = (std::filesystem::path(workingDir) / text).lexically_normal().string();
    return text;
}

std::vector<std::string> commandLineFiles(const std::vector<std::string>& arguments, const std::string& workingDir)
{
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (argument == "resetINI")
            continue;
        if (std::string path = handOffText(argument, workingDir); !path.empty())
            files.push_back(std::move(path));
    }
    return files;
}

std::string handOffMessage(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths) {
        if (!text.empty())
            text += '\n';
        text += path;
    }
    return text;
}

namespace {

bool holdsControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The lines of a message, empty ones left out.
std::vector<std::string> handOffLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

std::vector<std::string> acceptedHandOffPaths(const std::string& text)
{
    std::vector<std::string> paths;
    for (const std::string& line : handOffLines(text))
        if (std::string path = acceptedHandOffPath(line); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}

std::string handOffPathProblem(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return "no such file";
    if (status.type() == std::filesystem::file_type::directory)
        return "is a folder, not a file";
    if (error)
        return "cannot be read: " + error.message();
    if (status.type() != std::filesystem::file_type::regular)
        return "is not a regular file";
    if (access(path.c_str(), R_OK) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    return {};
}

std::string acceptedHandOffPath(const std::string& text)
{
    if (text.empty() || text.front() != '/' || holdsControlCharacter(text) || !handOffPathProblem(text).empty())
        return {};
    return text;
}

HandOffReceiver::HandOffReceiver(std::function<void(const std::string&)> handler) : handler_(std::move(handler)) { }

HandOffReceiver::~HandOffReceiver() { close(); }

bool HandOffReceiver::listen(const std::string& folder)
{
    close();
    sockaddr_un address;
    const std::string path = folder + "/" + kHandOffName;
    if (!handOffAddress(path, address))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    unlink(path.c_str());
    const mode_t previous = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(previous);
    if (!bound || chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { acceptOne(); });
    return true;
}

void HandOffReceiver::close()
{
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        unlink(path_.c_str());
        fd_ = -1;
    }
}

void HandOffReceiver::acceptOne()
{
    const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    std::string text;
    // Only a message whose sender heard that it was taken is opened: one whose sender gave up
    // waiting was reported to the user as not opened.
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid() &&
        readHandOffMessage(peer, text) && answerTaken(peer) && handler_)
        QTimer::singleShot(0, notifier_.get(), [handler = handler_, text] { handler(text); });
    ::close(peer);
}

} // namespace mapwright

namespace mapwright {

std::vector<std::string> refusedHandOffLines(const std::string& text)
{
    std::vector<std::string> refused;
    for (const std::string& line : handOffLines(text)) {
        if (!acceptedHandOffPath(line).empty())
            continue;
        const std::string problem = line.front() != '/' ? "is not a full path"
            : holdsControlCharacter(line)               ? "holds a control character"
                                                        : handOffPathProblem(line);
        refused.push_back(line + ": " + problem);
    }
    return refused;
}

std::string handOffRefusalMessage(const std::string& text)
{
    const std::vector<std::string> refused = refusedHandOffLines(text);
    if (refused.empty())
        return {};
    std::string message = "Another start of Mapwright handed over files that cannot be opened:";
    for (const std::string& line : refused)
        message += "\n" + line;
    return message;
}

StartClaim claimOrHandOff(const std::string& folder, const std::vector<std::string>& arguments,
    const std::string& workingDir, int answerWaitMs)
{
    if (WeAreAlone(folder, kAppMutexName))
        return {StartRole::First, {}};
    const std::vector<std::string> named = commandLineFiles(arguments, workingDir);
    // A file that cannot be opened is said here and handed over all the same, so that the running
    // instance says it too (a start from a launcher has no terminal). Only a path that cannot
    // travel as one line of the message stays here.
    std::vector<std::string> sent;
    size_t readable = 0;
    std::string leftOut;
    for (const std::string& path : named) {
        const std::string problem = handOffPathProblem(path);
        if (!problem.empty())
            leftOut += (leftOut.empty() ? "" : "\n") + path + ": " + problem;
        else
            ++readable;
        if (!holdsControlCharacter(path))
            sent.push_back(path);
    }
    if (!named.empty() && sent.empty())
        return {StartRole::Refused, leftOut + "; Mapwright is running and opened nothing."};
    const bool delivered = SendString(folder, handOffMessage(sent), answerWaitMs);
    if (delivered && !named.empty() && readable == 0)
        return {StartRole::Refused, leftOut + "; Mapwright is running and opened nothing."};
    if (delivered)
        return {StartRole::HandedOver, leftOut.empty() ? leftOut : leftOut + "; Mapwright opened the other files."};
    return {StartRole::NotReached,
        "Mapwright is running but did not take the file within " + port::cformat("%g", answerWaitMs / 1000.0) +
            " s; nothing was opened. Try again once it is free."};
}

} // namespace mapwright
