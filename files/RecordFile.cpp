#include "files/RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace files {

namespace {

constexpr std::string_view kAcceptedSpellings[] = {".kqr3", ".KQR3", ".Kqr3", ".KQr3",
                                                  ".kQR3", ".kqR3", ".KqR3"};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void ThrowSystemError(const char* what, const std::string& path, int error)
{
    throw FileError(std::string(what) + " " + Quoted(path) + ": " + std::strerror(error));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

bool HasRecordExtension(std::string_view name)
{
    if (name.size() < kRecordExtension.size())
        return false;
    const std::string_view tail = name.substr(name.size() - kRecordExtension.size());
    return std::find(std::begin(kAcceptedSpellings), std::end(kAcceptedSpellings), tail) !=
           std::end(kAcceptedSpellings);
}

std::string WithRecordExtension(const std::string& name)
{
    return HasRecordExtension(name) ? name : name + std::string(kRecordExtension);
}

void WriteRecordFile(const std::string& path, const protocol::RecordFileType& file)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        ThrowSystemError("Cannot create", path, errno);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&file);
    std::size_t done = 0;
    while (done < sizeof file) {
        const ssize_t n = ::write(fd.get(), bytes + done, sizeof file - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowSystemError("Cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!fd.close())
        ThrowSystemError("Cannot write", path, errno);
}

void ReadRecordFile(const std::string& path, protocol::RecordFileType& file)
{
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        ThrowSystemError("Cannot open", path, errno);
    const double before = file.data;
    auto* bytes = reinterpret_cast<unsigned char*>(&file);
    std::size_t done = 0;
    const auto fail = [&](auto&& thrower) {
        file.data = before;
        thrower();
    };
    while (done < sizeof file) {
        const ssize_t n = ::read(fd.get(), bytes + done, sizeof file - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            fail([&] { ThrowSystemError("Cannot read", path, error); });
        }
        if (n == 0)
            fail([&] {
                throw FileError("Read beyond end of file: " + Quoted(path) + " holds " + std::to_string(done) +
                                " bytes, a recording " + std::to_string(sizeof file));
            });
        done += static_cast<std::size_t>(n);
    }
}

TRecordFile::TRecordFile(protocol::RecordDataType& RecordData, protocol::RecordFileType& RecordDataTemp,
                         toolkit::ScrollBar& sScrollBar1, toolkit::Dialogs& dialogs,
                         const std::array<std::string, 51>& dString, std::function<void()> RedrawRequest)
    : RecordData_(RecordData), RecordDataTemp_(RecordDataTemp), sScrollBar1_(sScrollBar1), dialogs_(dialogs),
      dString_(dString), redrawRequest_(std::move(RedrawRequest))
{
}

void TRecordFile::sSpeedButton16Click()
{
    std::memcpy(&RecordDataTemp_.RecordData, &RecordData_, sizeof RecordData_);
    const auto chosen = dialogs_.saveFile("", DialogFilter(SaveDialog4.Filter), SaveDialog4.FileName);
    if (!chosen)
        return;
    const std::string name = WithRecordExtension(*chosen);
    SaveDialog4.FileName = name;
    if (::access(name.c_str(), F_OK) == 0 && !dialogs_.question(dString_[18], dString_[19]))
        return;
    WriteRecordFile(name, RecordDataTemp_);
}

void TRecordFile::Save(const std::string& path)
{
    std::memcpy(&RecordDataTemp_.RecordData, &RecordData_, sizeof RecordData_);
    WriteRecordFile(path, RecordDataTemp_);
}

void TRecordFile::sSpeedButton11Click()
{
    const auto chosen = dialogs_.openFile("", DialogFilter(OpenDialog2.Filter));
    if (!chosen)
        return;
    OpenDialog2.FileName = *chosen;
    Open(*chosen);
}

void TRecordFile::Open(const std::string& path)
{
    ReadRecordFile(path, RecordDataTemp_);
    std::memcpy(&RecordData_, &RecordDataTemp_.RecordData, sizeof RecordData_);
    if (redrawRequest_)
        redrawRequest_();
    // The scroll bar clamps the start into its range and reports it back to the view.
    const auto toInt = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, INT_MAX)); };
    const std::uint32_t start = RecordData_.Point_Start;
    sScrollBar1_.setMax(toInt(RecordData_.Total_Record_quantity));
    sScrollBar1_.setPosition(toInt(start));
}

std::string CommandLineFileName(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return {};
    const std::string& raw = arguments.front();
    std::size_t first = 0, last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= ' ')
        --last;
    std::string name = raw.substr(first, last - first);
    if (!name.empty() && name.front() == '"')
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    return name;
}

} // namespace files
