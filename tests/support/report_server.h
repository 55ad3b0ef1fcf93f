#pragma once
// A one-request crash-report service on 127.0.0.1, plain or TLS: records the request's bytes and
// answers with a chosen status. Also makes a throw-away CA and server certificate with the
// openssl program.
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace terrakit::testing {

// Runs a program with an argument vector; true when it exits with 0.
inline bool runProgram(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// A CA in folder: ca.pem and ca.key.
inline bool makeTestCa(const std::string& folder)
{
    return runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/ca.key",
        "-out", folder + "/ca.pem", "-days", "2", "-subj", "/CN=Mapwright Test CA"});
}

// A server certificate for subjectAltName (e.g. "IP:127.0.0.1") signed by folder's CA.
inline bool makeServerCertificate(
    const std::string& folder, const std::string& name, const std::string& subjectAltName, TestCertificates& out)
{
    out = {folder + "/ca.pem", folder + "/" + name + ".pem", folder + "/" + name + ".key"};
    std::string request = folder + "/" + name + ".csr";
    std::string extensions = folder + "/" + name + ".ext";
    FILE* ext = fopen(extensions.c_str(), "w");
    if (!ext)
        return false;
    fprintf(ext, "subjectAltName=%s\n", subjectAltName.c_str());
    fclose(ext);
    return runProgram({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", out.keyFile, "-out", request,
               "-subj", "/CN=Mapwright test server"}) &&
        runProgram({"openssl", "x509", "-req", "-in", request, "-CA", out.caFile, "-CAkey", folder + "/ca.key",
            "-CAcreateserial", "-out", out.certFile, "-days", "2", "-extfile", extensions});
}

inline sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A socket listening on 127.0.0.1 at a port the system chose, which goes to port.
inline int listenOnLoopback(int backlog, int& port, int socketFlags = 0)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    sockaddr_in address = loopbackAddress(0);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    listen(listener, backlog);
    return listener;
}

class ReportServer {
public:
    // tls: null for plain HTTP. Status 0: hang up without reading the request.
    ReportServer(int status, const TestCertificates* tls = nullptr) : status_(status)
    {
        listener_ = listenOnLoopback(4, port_);
        if (tls) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context_, tls->certFile.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context_, tls->keyFile.c_str(), SSL_FILETYPE_PEM);
        }
        thread_ = std::thread([this] { serveOne(); });
    }
    ~ReportServer()
    {
        finish();
        close(listener_);
        if (context_)
            SSL_CTX_free(context_);
    }
    int port() const { return port_; }
    // What was received; stops waiting for a client that has not come.
    std::string request()
    {
        finish();
        return request_;
    }
    bool contacted()
    {
        finish();
        return contacted_;
    }

private:
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    void serveOne()
    {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, 100) == 0) { }
        if (stop_ && !(waiting.revents & POLLIN))
            return;
        int peer = accept(listener_, nullptr, nullptr);
        if (peer < 0)
            return;
        contacted_ = true;
        timeval timeout{5, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL* session = nullptr;
        if (context_) {
            session = SSL_new(context_);
            SSL_set_fd(session, peer);
            if (SSL_accept(session) != 1) {
                SSL_free(session);
                close(peer);
                return;
            }
        }
        if (status_ == 0) {
            if (session)
                SSL_free(session);
            close(peer);
            return;
        }
        readRequest(peer, session);
        std::string answer = "HTTP/1.1 " + std::to_string(status_) + " Status\r\nContent-Length: 0\r\n\r\n";
        if (session) {
            SSL_write(session, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(session);
            SSL_free(session);
        } else {
            send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(peer);
    }

    // Headers, the body of Content-Length bytes and the three line ends that follow it.
    void readRequest(int peer, SSL* session)
    {
        char buffer[4096];
        for (;;) {
            if (request_.size() >= 4 && request_.compare(0, 4, "POST") != 0)
                return; // not our request (a TLS hello, say)
            size_t headerEnd = request_.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                size_t lengthAt = request_.find("Content-Length: ");
                size_t length = lengthAt == std::string::npos ? 0 : std::stoul(request_.substr(lengthAt + 16));
                if (request_.size() >= headerEnd + 4 + length + 3)
                    return;
            }
            int n = session ? SSL_read(session, buffer, sizeof buffer)
                            : static_cast<int>(recv(peer, buffer, sizeof buffer, 0));
            if (n <= 0)
                return;
            request_.append(buffer, static_cast<size_t>(n));
        }
    }

    int status_;
    int listener_ = -1;
    int port_ = 0;
    SSL_CTX* context_ = nullptr;
    std::thread thread_;
    std::string request_;
    std::atomic<bool> stop_{false};
    bool contacted_ = false; // written by the server thread before finish() joins it
};

} // namespace terrakit::testing
