#pragma once
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "sim/FaultInjector.h"
#include "sim/SlaveModel.h"

namespace sim {

struct TcpServerConfig {
    int port = 0; // 0: a free port, which Port() then tells
    FaultConfig faults;
    unsigned delayMs = 0;
    // The n-th request (counted over every connection) is not answered: the server
    // closes its connection instead, once (0: never).
    unsigned closeAfter = 0;
};

// Serves a device model over Modbus TCP on 127.0.0.1: MBAP frames in, the model's
// replies out under the same transaction identifier, with the same fault injection as
// the serial line. A fault is played on the reply as the line would carry it, then
// put in MBAP terms: a flipped bit lands in the header's protocol identifier (TCP has
// no CRC that would tell one in the data), a cut or padded reply is cut or padded, a
// reply of the wrong slave carries its unit identifier.
class TcpServer {
public:
    TcpServer(SlaveModel& model, const TcpServerConfig& config, std::FILE* log,
              std::chrono::steady_clock::time_point origin);
    ~TcpServer();

    // Binds and listens; false with the reason otherwise.
    bool Listen(std::string& error);
    int Port() const { return port_; }

    // Serves until `stop` becomes non-zero. Returns a process exit code.
    int Run(volatile std::sig_atomic_t& stop);

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    double Now() const;

    SlaveModel& model_;
    TcpServerConfig config_;
    std::FILE* log_;
    std::chrono::steady_clock::time_point origin_;
    int listener_ = -1;
    int port_ = 0;
};

} // namespace sim
