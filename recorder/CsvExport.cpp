#include "recorder/CsvExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "files/TextFileWriter.h"
#include "recorder/MainForm.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace recorder {

namespace {

std::int32_t Held(const RecordControlType &r, std::int64_t samples) {
    const auto capacity = static_cast<std::int64_t>(r.Times.size());
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(samples, 0, capacity));
}

char *TwoDigits(char *out, int v) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

} // namespace

std::int32_t LiveSamples(const RecordControlType &live) {
    return Held(live, live.Count);
}

std::int32_t OpenedSamples(const RecordControlType &opened) {
    // Before a file is opened LastIndex is 0 but there is no sample 0.
    if (opened.Active == 0)
        return 0;
    return Held(opened, static_cast<std::int64_t>(opened.LastIndex) + 1);
}

char *WriteDateTimeText(double value, char *out) {
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        value = 0;
    const toolkit::DateTimeFields f = toolkit::DecodeDateTime(value);
    if (f.year < 0 || f.year > 9999) {
        const int n = std::snprintf(out, kDateTimeChars, "%04d-%02d-%02d %02d:%02d:%02d", f.year,
                                    f.month, f.day, f.hour, f.minute, f.second);
        return out + std::min(n, kDateTimeChars - 1);
    }
    out = TwoDigits(out, f.year / 100);
    out = TwoDigits(out, f.year % 100);
    *out++ = '-';
    out = TwoDigits(out, f.month);
    *out++ = '-';
    out = TwoDigits(out, f.day);
    *out++ = ' ';
    out = TwoDigits(out, f.hour);
    *out++ = ':';
    out = TwoDigits(out, f.minute);
    *out++ = ':';
    return TwoDigits(out, f.second);
}

std::int32_t WriteRecordingCsv(const std::string &path, const RecordControlType &r,
                               std::int32_t samples, const CsvProgress &progress) {
    samples = Held(r, samples);
    files::TextFileWriter file(path);
    file.Write("Index,Time,");
    for (int c = 0; c < kChannels; ++c) {
        file.Write("CH");
        file.WriteInteger(static_cast<std::uint64_t>(c + 1));
        file.Write(':');
        file.Write(r.PlaceName[c]);
        file.Write(',');
    }
    file.EndLine();
    char time[kDateTimeChars];
    std::int32_t s = 0;
    for (; s < samples; ++s) {
        if (progress && s % kProgressSamples == 0 && s > 0 && !progress(s))
            break;
        const auto i = static_cast<std::size_t>(s);
        file.WriteInteger(static_cast<std::uint64_t>(s));
        file.Write(',');
        file.Write(std::string_view(
            time, static_cast<std::size_t>(WriteDateTimeText(r.Times[i], time) - time)));
        file.Write(',');
        for (int c = 0; c < kChannels; ++c) {
            const float v = r.Values[c][i];
            // A channel not refreshed holds NaN: "nan" whatever its sign bit.
            if (std::isnan(v))
                file.Write(std::string_view("nan"));
            else
                file.WritePrintfGeneral(v);
            file.Write(',');
        }
        file.EndLine();
    }
    file.Close();
    return s;
}

std::string ExportFailure(const std::string &path, const files::FileError &error) {
    // A file cut short would pass for the whole recording in a spreadsheet: it goes.
    // Only a plain file is removed, never a device such as /dev/stdout.
    std::string text = error.what();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::remove(path, ec))
        text += "\nThe incomplete file was removed.";
    return text;
}

bool ExportCsv(const RecordControlType &recording, std::int32_t samples,
               toolkit::Dialogs &dialogs) {
    const auto chosen =
        dialogs.saveFile("Export Excel", files::DialogFilter(kCsvFilter), kCsvDefaultName);
    if (!chosen || chosen->empty())
        return false;
    const std::string name = files::CsvExtension().Apply(*chosen);
    std::error_code ec;
    if (std::filesystem::exists(name, ec) && !dialogs.question(kOverwrite, "File exists"))
        return false;
    try {
        WriteRecordingCsv(name, recording, samples);
    } catch (const files::FileError &e) {
        dialogs.error(ExportFailure(name, e));
        return false;
    }
    dialogs.information(kExportCompleted);
    return true;
}

bool ExportShownRecording(TForm1 &form) {
    if (form.PageControl1.activePage() == TForm1::kOpenPage)
        return ExportCsv(form.state.OpenControl, OpenedSamples(form.state.OpenControl),
                         form.dialogs());
    return ExportCsv(form.state.RecordControl, LiveSamples(form.state.RecordControl),
                     form.dialogs());
}

} // namespace recorder
