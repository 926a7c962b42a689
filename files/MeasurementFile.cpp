#include "files/MeasurementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace files {

namespace {

constexpr std::string_view kAcceptedSpellings[] = {".kqm3", ".KQM3", ".Kqm3", ".KQm3",
                                                  ".kQM3", ".kqM3", ".KqM3"};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void ThrowSystemError(const char* what, const std::string& path, int error)
{
    throw FileError(std::string(what) + " " + Quoted(path) + ": " + std::strerror(error));
}

// Closes the descriptor on the way out unless it was closed (and checked) already.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now; false with errno set when the system reports a failure.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

bool HasMeasurementExtension(std::string_view name)
{
    if (name.size() < kMeasurementExtension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kMeasurementExtension.size());
    for (std::string_view spelling : kAcceptedSpellings)
        if (tail == spelling)
            return true;
    return false;
}

std::string WithMeasurementExtension(const std::string& name)
{
    if (HasMeasurementExtension(name))
        return name;
    return name + std::string(kMeasurementExtension);
}

void WriteMeasurementFile(const std::string& path, const protocol::SamplingDataType& data)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        ThrowSystemError("Cannot create", path, errno);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&data);
    std::size_t done = 0;
    while (done < sizeof data) {
        const ssize_t n = ::write(file.get(), bytes + done, sizeof data - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError("Cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk or a network file system may report the failure only here.
    if (!file.close())
        ThrowSystemError("Cannot write", path, errno);
}

void ReadMeasurementFile(const std::string& path, protocol::SamplingDataType& data)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        ThrowSystemError("Cannot open", path, errno);
    auto scratch = std::make_unique<protocol::SamplingDataType>();
    auto* bytes = reinterpret_cast<unsigned char*>(scratch.get());
    std::size_t done = 0;
    while (done < sizeof data) {
        const ssize_t n = ::read(file.get(), bytes + done, sizeof data - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError("Cannot read", path, errno);
        }
        if (n == 0)
            throw FileError("Read beyond end of file: " + Quoted(path) + " holds " +
                            std::to_string(done) + " bytes, a measurement " +
                            std::to_string(sizeof data));
        done += static_cast<std::size_t>(n);
    }
    std::memcpy(&data, scratch.get(), sizeof data);
}

std::string DialogFilter(const std::string& filter)
{
    // "Description|pattern|Description|pattern" becomes "Description (pattern);;...".
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string result;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!result.empty())
            result += ";;";
        result += parts[i] + " (" + parts[i + 1] + ")";
    }
    return result;
}

TMeasurementFile::TMeasurementFile(protocol::SamplingDataType& Sampling_Data,
                                   toolkit::Dialogs& dialogs,
                                   const std::array<std::string, 51>& dString,
                                   std::function<void()> RefreshRequest)
    : Sampling_Data_(Sampling_Data), dialogs_(dialogs), dString_(dString),
      refreshRequest_(std::move(RefreshRequest))
{
}

void TMeasurementFile::sSpeedButton21Click()
{
    const auto chosen = dialogs_.saveFile("", DialogFilter(SaveDialog1.Filter), SaveDialog1.FileName);
    if (!chosen)
        return;
    const std::string name = WithMeasurementExtension(*chosen);
    SaveDialog1.FileName = name;
    if (::access(name.c_str(), F_OK) == 0 && !dialogs_.question(dString_[18], dString_[19]))
        return;
    WriteMeasurementFile(name, Sampling_Data_);
}

void TMeasurementFile::sSpeedButton22Click()
{
    const auto chosen = dialogs_.openFile("", DialogFilter(OpenDialog1.Filter));
    if (!chosen)
        return;
    OpenDialog1.FileName = *chosen;
    Open(*chosen);
}

void TMeasurementFile::Open(const std::string& path)
{
    ReadMeasurementFile(path, Sampling_Data_);
    if (refreshRequest_)
        refreshRequest_();
}

void TMeasurementFile::OpenCommandLineFile(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return;
    std::string name = arguments.front();
    std::size_t first = 0, last = name.size();
    while (first < last && IsBlank(name[first]))
        ++first;
    while (last > first && IsBlank(name[last - 1]))
        --last;
    name = name.substr(first, last - first);
    if (!name.empty() && name.front() == '"')
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    if (HasMeasurementExtension(name))
        Open(name);
}

} // namespace files
