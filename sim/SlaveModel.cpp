/*
 * Helpers the device models and transports share: Finish seals a built frame with its CRC,
 * ExceptionReply builds a Modbus exception through it, and HexDump renders frames for the log.
 */
#include "sim/SlaveModel.h"

#include <cstdio>

#include "protocol/Crc.h"

namespace sim {

Bytes Finish(Bytes frame)
{
    const std::size_t n = frame.size();
    // The frame grows by the two CRC bytes before AppendCrc is given the first n bytes.
    frame.resize(n + 2);
    protocol::AppendCrc(frame.data(), n);
    return frame;
}

Bytes ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    return Finish({address, static_cast<std::uint8_t>(function | 0x80), code});
}

std::string HexDump(const Bytes& bytes, std::size_t limit)
{
    std::string out;
    char buf[4];
    auto put = [&](std::size_t i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (!out.empty())
            out += ' ';
        out += buf;
    };
    if (bytes.size() <= limit) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            put(i);
        return out;
    }
    // A long frame keeps its first limit/2 and last limit/4 bytes: with the default 48, a 100-byte
    // frame shows bytes 0 to 23, the count, then 88 to 99.
    for (std::size_t i = 0; i < limit / 2; ++i)
        put(i);
    out += " ... (" + std::to_string(bytes.size()) + " bytes) ...";
    for (std::size_t i = bytes.size() - limit / 4; i < bytes.size(); ++i)
        put(i);
    return out;
}

} // namespace sim
