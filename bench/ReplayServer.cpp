/*
 * Serves recorded HTTP answers on a loopback port that the kernel picks, one thread per accepted
 * connection. The acceptor thread hands each connection to Serve. Serve reads the request head,
 * looks up its target in m_answers, records the head and byte count under m_lock, writes the reply
 * and closes. The destructor raises m_bStop, which every poll loop sees within 50 ms. It joins the
 * acceptor before the connection threads, so m_connections no longer grows while it is being
 * joined.
 */
#include "bench/ReplayServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace bench {

CReplayServer::CReplayServer(std::map<std::string, std::string> answers)
    : m_answers(std::move(answers)) {
    // sin_port stays zero, so bind takes a free port and getsockname reads it back. On any failure
    // m_nPort stays 0 and no thread starts, so Port() returns 0.
    m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(m_listenFd, 16) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_nPort = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

CReplayServer::~CReplayServer() {
    m_bStop = true;
    // The acceptor goes first so that no connection thread is added while the loop below joins
    // them.
    if (m_acceptor.joinable()) m_acceptor.join();
    for (auto& connection : m_connections) connection.join();
    if (m_listenFd >= 0) close(m_listenFd);
}

// Both counters are reset, so each call reports only what arrived since the previous one.
void CReplayServer::TakeCounts(size_t& requests, size_t& bytes) {
    std::lock_guard guard(m_lock);
    requests = m_nRequests;
    bytes = m_nRequestBytes;
    m_nRequests = 0;
    m_nRequestBytes = 0;
}

std::vector<std::string> CReplayServer::TakeHeads() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_heads, {});
}

void CReplayServer::AcceptLoop() {
    pollfd listening{m_listenFd, POLLIN, 0};
    while (!m_bStop) {
        // The short timeout lets the loop notice m_bStop instead of blocking in accept.
        if (poll(&listening, 1, 50) <= 0) continue;
        const int fd = accept(m_listenFd, nullptr, nullptr);
        if (fd < 0) continue;
        // The engine may open connections it never uses; each gets a thread
        // so that an idle one holds up no other.
        std::lock_guard guard(m_lock);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void CReplayServer::Serve(int fd) {
    std::string request;
    char buffer[4096];
    pollfd readable{fd, POLLIN, 0};
    // Reading stops at the blank line that ends the head, which may span several recv calls; any
    // body is not read.
    while (!m_bStop && request.find("\r\n\r\n") == std::string::npos) {
        const int ready = poll(&readable, 1, 50);
        if (ready < 0) break;
        if (ready == 0) continue;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    // The target lies between the first two spaces, e.g. "GET /a HTTP/1.1" gives "/a". Without two
    // spaces nothing is counted or answered.
    const auto space = request.find(' ');
    const auto end = request.find(' ', space + 1);
    if (space != std::string::npos && end != std::string::npos) {
        const auto answer = m_answers.find(request.substr(space + 1, end - space - 1));
        const std::string reply = answer != m_answers.end()
                                      ? answer->second
                                      : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                        "Connection: close\r\n\r\n";
        {
            std::lock_guard guard(m_lock);
            ++m_nRequests;
            m_nRequestBytes += request.size();
            m_heads.push_back(request);
        }
        // send may write only part of the reply, so it loops. MSG_NOSIGNAL turns a closed peer
        // into an error instead of SIGPIPE.
        for (size_t done = 0; done < reply.size();) {
            const ssize_t n = send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    // Shutting down the write side marks the end of the answer for readers that do not rely on
    // Content-Length.
    shutdown(fd, SHUT_WR);
    close(fd);
}

}  // namespace bench
