/*
 * Test helper that opens a TCP listener on an IPv4 address and port, and runs a background thread
 * that accepts, closes and counts each incoming connection. The constructor starts the thread only
 * after bind and listen succeed, so Listening tells whether the address could be taken.
 * ConnectOnce lets a test reach the listener itself. The destructor sets the stop flag and joins
 * the thread before it closes the socket, so Serve never polls a closed descriptor.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace apptest {

// A listener on an address and port that accepts every connection, closes
// it, and counts it.
class ConnectionCounter {
public:
    ConnectionCounter(const char* address, unsigned port) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_address.sin_family = AF_INET;
        m_address.sin_port = htons(static_cast<uint16_t>(port));
        // If the address does not parse, bind fails or listen fails, m_listening stays false and
        // no thread starts; the destructor still closes the socket.
        if (::inet_pton(AF_INET, address, &m_address.sin_addr) != 1 ||
            ::bind(m_listener, Address(), sizeof m_address) != 0 || ::listen(m_listener, 16) != 0) {
            return;
        }
        m_listening = true;
        m_thread = std::thread([this] { Serve(); });
    }
    ~ConnectionCounter() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    bool Listening() const { return m_listening; }
    int Count() const { return m_count; }

    // Connects to the listener once, as anyone reaching the address would.
    bool ConnectOnce() {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool connected = ::connect(client, Address(), sizeof m_address) == 0;
        ::close(client);
        return connected;
    }

private:
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&m_address); }

    void Serve() {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor waits: the loop checks m_stop again
            // at least that often, even when no one connects.
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) continue;
            ++m_count;
            ::close(connection);
        }
    }

    int m_listener = -1;
    sockaddr_in m_address{};
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    // Atomic because Serve increments it on its own thread while Count reads it on the test's
    // thread.
    std::atomic<int> m_count{0};
    std::thread m_thread;
};

}  // namespace apptest
