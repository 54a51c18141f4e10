#include "support/OAuthTestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace toppeek::test {

namespace {

// One HTTP/1.0 exchange with the server, the whole answer as it came.
std::string httpExchange(int port, const std::string& request) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string answer;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        pollfd readable{socket, POLLIN, 0};
        char chunk[4096];
        while (::poll(&readable, 1, 10000) > 0) {
            const ssize_t got = ::read(socket, chunk, sizeof chunk);
            if (got <= 0)
                break;
            answer.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(socket);
    return answer;
}

std::string bodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

} // namespace

OAuthTestServer::OAuthTestServer(std::string user, std::string clientId, int accessLifetime)
    : user_(std::move(user)), clientId_(std::move(clientId)), accessLifetime_(accessLifetime) {}

OAuthTestServer::~OAuthTestServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string OAuthTestServer::scriptPath() {
    return TOPPEEK_TEST_SOURCE_DIR "/support/oauth2/authorization_server.py";
}

std::string OAuthTestServer::browserScriptPath() {
    return TOPPEEK_TEST_SOURCE_DIR "/support/oauth2/headless-browser.sh";
}

bool OAuthTestServer::start() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        failure_ = "no pipe";
        return false;
    }
    const std::string lifetime = std::to_string(accessLifetime_);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // Its request log would bury the test's own output.
        if (const int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        // Debian's own Python, where Authlib and Flask are installed.
        ::execl("/usr/bin/python3", "python3", scriptPath().c_str(), "--user", user_.c_str(),
                "--client-id", clientId_.c_str(), "--access-lifetime", lifetime.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd readable{out[0], POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && ::poll(&readable, 1, 15000) > 0 &&
           ::read(out[0], &c, 1) == 1)
        line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
        failure_ = "the authorization server did not start (python3-authlib, python3-flask?)";
        return false;
    }
    return true;
}

std::string OAuthTestServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string OAuthTestServer::introspectionUrlForDovecot() const {
    return "http://dovecot:dovecot-secret@127.0.0.1:" + std::to_string(port_) + "/introspect";
}

std::string OAuthTestServer::post(const std::string& path, const std::string& contentType,
                                  const std::string& body) {
    return bodyOf(httpExchange(port_, "POST " + path +
                                          " HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: " +
                                          contentType + "\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body));
}

bool OAuthTestServer::configure(const std::string& json) {
    return !post("/test/settings", "application/json", json).empty();
}

bool OAuthTestServer::revoke(const std::string& token) {
    post("/revoke", "application/x-www-form-urlencoded",
         "token=" + token + "&client_id=" + clientId_);
    return true;
}

OAuthTestServer::Issued OAuthTestServer::issueTokens() {
    const std::string body = post("/test/issue", "application/json", "{}");
    const auto field = [&body](const std::string& name) -> std::string {
        const std::size_t key = body.find("\"" + name + "\"");
        const std::size_t colon = body.find(':', key);
        const std::size_t start = body.find('"', colon);
        if (key == std::string::npos || colon == std::string::npos || start == std::string::npos)
            return {};
        return body.substr(start + 1, body.find('"', start + 1) - start - 1);
    };
    return {field("access_token"), field("refresh_token")};
}

int OAuthTestServer::count(const std::string& endpoint) {
    const std::string body =
        bodyOf(httpExchange(port_, "GET /test/counts HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string key = "\"" + endpoint + "\":";
    const std::size_t at = body.find(key);
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + key.size());
}

} // namespace toppeek::test
