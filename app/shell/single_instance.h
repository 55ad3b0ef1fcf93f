#pragma once
// One Mapwright per user. The first start holds an flock on the lock file
// "Mapwright_APPLICATION_MUTEX" and listens on the Unix-domain socket "MapwrightInviso", both in
// $XDG_RUNTIME_DIR (or the per-user folder when it is not set). A later start sends its command
// line as one message on the socket, waits until the first has handled it, and ends.
//
// The socket is the user's alone: it is created mode 0600 in a folder only the user can reach,
// the peer's uid is checked, a message is bounded, and the receiver takes the text only as the
// path of an existing file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace mapwright {

inline constexpr const char* kAppMutexName = "Mapwright_APPLICATION_MUTEX";
inline constexpr const char* kHandOffName = "MapwrightInviso";
// Larger messages are refused; no path a user hands over comes near it.
inline constexpr size_t kHandOffMaxBytes = 16 * 1024;

// The folder of the lock file and the socket.
std::string singleInstanceDir(const std::string& localAppDataDir);

// True when this process now holds the named lock (kept until the process ends); false when
// another process holds it. Any other failure counts as alone.
bool WeAreAlone(const std::string& folder, const std::string& name);

// How long a later start waits for the running instance to take its message. The instance takes
// it at once, before opening the file, unless it is busy or hung.
inline constexpr int kHandOffAnswerWaitMs = 10000;

// Sends the text to the running instance and waits until it has taken it. False when no instance
// listens or none answers in time; the instance then drops the text when it comes to it, so that
// the two agree on whether it was taken. Several paths travel as one text, a line each
// (handOffMessage).
bool SendString(const std::string& folder, const std::string& text, int answerWaitMs = kHandOffAnswerWaitMs);

// The path a second start hands over: quotes are removed only when they enclose the text, and a
// relative path is made absolute against the sender's working folder. Empty for an empty text.
std::string handOffText(const std::string& commandLine, const std::string& workingDir);

// The files a command line names: every argument but the word "resetINI", each through
// handOffText. A shell's "mapwright *.gpx" gives one argument per file.
std::vector<std::string> commandLineFiles(const std::vector<std::string>& arguments, const std::string& workingDir);

// The paths as the one text a later start sends, and back: a path holds no line end (the receiver
// takes no path with a control character).
std::string handOffMessage(const std::vector<std::string>& paths);
std::vector<std::string> acceptedHandOffPaths(const std::string& text);

// What keeps a later start from handing the path over, in words ("no such file", "is a folder, not
// a file", "cannot be read: <reason>"); empty when it names a readable regular file.
std::string handOffPathProblem(const std::string& path);

// The running instance's end: takes each message, answers that it has it, and then calls the
// handler on the UI thread with the text (so a message box the handler shows never holds the
// sender). A message whose sender has given up waiting gets no handler: its answer finds the
// sender gone.
class HandOffReceiver {
public:
    explicit HandOffReceiver(std::function<void(const std::string&)> handler);
    ~HandOffReceiver();
    HandOffReceiver(const HandOffReceiver&) = delete;
    HandOffReceiver& operator=(const HandOffReceiver&) = delete;

    // Listens on the socket in the folder (replacing a stale one: the caller holds the lock).
    bool listen(const std::string& folder);
    void close();

private:
    void acceptOne();

    std::function<void(const std::string&)> handler_;
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// What the receiver accepts as a handed-over file: an absolute path of a readable regular file
// without control characters; empty otherwise.
std::string acceptedHandOffPath(const std::string& text);

// The lines of a message the receiver does not accept, each with what is wrong with it
// ("<path>: no such file"), and the message the running instance shows of them (empty when every
// line was accepted).
std::vector<std::string> refusedHandOffLines(const std::string& text);
std::string handOffRefusalMessage(const std::string& text);

} // namespace mapwright

namespace mapwright {

enum class StartRole { First, HandedOver, NotReached, Refused };
struct StartClaim {
    StartRole role = StartRole::First;
    std::string message; // for a later start that handed nothing over: what happened, in words
};
// Claims the instance lock in the folder; a later start hands the files of its command line
// (commandLineFiles) to the running instance and answers HandedOver, with a message naming any
// file that is no readable file. Such files are handed over too, so that the running instance
// names them in its own window; only a path holding a line end or another control character is
// not. Refused when none of the files named is readable (the running instance was told, when
// any could be sent), NotReached when the instance does not listen or does not answer within
// answerWaitMs; the running instance then opens nothing of it, not even once it runs again.
StartClaim claimOrHandOff(const std::string& folder, const std::vector<std::string>& arguments,
    const std::string& workingDir, int answerWaitMs = kHandOffAnswerWaitMs);

} // namespace mapwright
