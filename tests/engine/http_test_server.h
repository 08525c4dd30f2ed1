// A small HTTP/1.1 server on 127.0.0.1 for tests: scripted responses by path (status, body,
// known or unknown length, a body cut short, slow drips, stalls). It serves one connection at a
// time on its own thread and stops by itself after its lifetime, or when destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

class HttpTestServer {
public:
    struct Response {
        Response(int status_ = 200, std::string reason_ = "OK", std::string body_ = {})
            : status(status_), reason(std::move(reason_)), body(std::move(body_)) {}
        int status;
        std::string reason;
        std::string body;
        bool contentLength = true; // false: no length, the body ends when the server closes
        size_t cutAfter = std::string::npos; // close after this many body bytes
        size_t chunk = 0;                 // with dripMs: send the body in pieces of this size ...
        int dripMs = 0;                   // ... this many milliseconds apart
        int stallMs = 0;                  // wait this long after the headers
        int headerDripMs = 0;             // send the headers a byte at a time, this far apart
        std::vector<std::string> headers; // extra header lines, e.g. "Location: /x"
    };

    explicit HttpTestServer(std::map<std::string, Response> routes,
                            std::chrono::milliseconds lifetime = std::chrono::seconds(20))
        : routes_(std::move(routes)), deadline_(std::chrono::steady_clock::now() + lifetime) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) throw std::runtime_error("socket failed");
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener_, 16) != 0)
            throw std::runtime_error("bind/listen failed");
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~HttpTestServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int served() const { return served_; }

    // A port on which nothing listens (bound, then closed again).
    static int closedPort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        close(s);
        return ntohs(addr.sin_port);
    }

private:
    bool over() const { return stop_ || std::chrono::steady_clock::now() > deadline_; }

    // Sleeps in small steps so a stop is noticed quickly; false when the server is to stop.
    bool pause(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (over()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !over();
    }

    bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void run() {
        while (!over()) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd);
            close(fd);
            ++served_;
        }
    }

    void serve(int fd) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && !over()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        const auto sp1 = request.find(' ');
        const auto sp2 = request.find(' ', sp1 + 1);
        const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        auto it = routes_.find(path);
        const Response r =
            it != routes_.end() ? it->second : Response{404, "Not Found", "no route"};

        std::string head = "HTTP/1.1 " + std::to_string(r.status) +
                           (r.reason.empty() ? "" : " " + r.reason) + "\r\nConnection: close\r\n";
        if (r.contentLength) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        for (const auto& h : r.headers)
            head += h + "\r\n";
        head += "\r\n";
        if (r.headerDripMs > 0) {
            for (size_t at = 0; at < head.size(); ++at)
                if ((at > 0 && !pause(r.headerDripMs)) || !sendAll(fd, head.data() + at, 1)) return;
        } else if (!sendAll(fd, head.data(), head.size())) {
            return;
        }
        if (r.stallMs > 0 && !pause(r.stallMs)) return;
        const size_t total = std::min(r.body.size(), r.cutAfter);
        const size_t step = r.chunk > 0 ? r.chunk : std::max<size_t>(total, 1);
        for (size_t at = 0; at < total; at += step) {
            if (at > 0 && r.dripMs > 0 && !pause(r.dripMs)) return;
            if (!sendAll(fd, r.body.data() + at, std::min(step, total - at))) return;
        }
        shutdown(fd, SHUT_WR);
    }

    std::map<std::string, Response> routes_;
    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

} // namespace testutil
