/*
 * Writes a recording as CSV and runs the window's Export Excel command. Held caps every sample
 * count by the arrays' length, and WriteRecordingCsv streams the header and rows through a
 * TextFileWriter. ExportCsv adds the save dialog, the overwrite question and the messages, and
 * turns a FileError into ExportFailure's text. With a progress callback it first copies the
 * samples (Snapshot), because ExportShownRecording's callback runs the event loop through
 * WindowProgress while the file is written.
 */
#include "recorder/CsvExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/Extension.h"
#include "files/RecordIo.h"
#include "files/TextFileWriter.h"
#include "recorder/MainForm.h"
#include "toolkit/Dialogs.h"
#include "toolkit/EventLoop.h"

namespace recorder {

namespace {

// The count is clamped to 0 .. Times.size() in 64 bits, so LastIndex + 1 cannot overflow. For
// example, Count -1 gives 0, and 5000 with 4000 times held gives 4000.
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
    // A year outside 0..9999 does not fit four digits, so snprintf formats it with its sign or
    // fifth digit. Because snprintf returns the untruncated length, min keeps the returned end
    // inside the buffer when the text was cut.
    if (f.year < 0 || f.year > 9999) {
        const int n = std::snprintf(out, kDateTimeChars, "%04d-%02d-%02d %02d:%02d:%02d", f.year,
                                    f.month, f.day, f.hour, f.minute, f.second);
        return out + std::min(n, kDateTimeChars - 1);
    }
    // This path writes no terminator: 2026 splits into "20" and "26", giving 19 characters in all.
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
    // Clamped first, so the loop never reads past Times or Values.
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
        // Progress is asked at 10000, 20000 and so on, never at 0. A false answer breaks before
        // sample s is written, so the return value is the number of rows written: stopping at
        // 20000 returns 20000.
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
    // The error_code overloads stop a failed check or removal from throwing; the message is then
    // returned without the removal line.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::remove(path, ec))
        text += "\nThe incomplete file was removed.";
    return text;
}

namespace {

// A copy of the first `samples` samples with the names: what an export that lets the
// window's events run writes.
std::unique_ptr<RecordControlType> Snapshot(const RecordControlType &r, std::int32_t samples) {
    // The copy's Count n and LastIndex n - 1 make LiveSamples give n, and OpenedSamples give n as
    // well whenever the copied Active is nonzero.
    auto copy = std::make_unique<RecordControlType>();
    const auto n = static_cast<std::size_t>(Held(r, samples));
    for (int c = 0; c < kChannels; ++c) {
        copy->Values[c].allocate(n);
        std::copy_n(r.Values[c].data(), n, copy->Values[c].data());
    }
    copy->Times.allocate(n);
    std::copy_n(r.Times.data(), n, copy->Times.data());
    copy->PlaceName = r.PlaceName;
    copy->UnitName = r.UnitName;
    copy->Active = r.Active;
    copy->Count = static_cast<std::int32_t>(n);
    copy->LastIndex = static_cast<std::int32_t>(n) - 1;
    return copy;
}

// The window's side of an export: the status bar's progress bar counts the samples
// written, the events run between steps, and "Export Excel" waits for the end. What the
// bar showed before (the acquisition's poll cycle) comes back afterwards.
class WindowProgress {
public:
    WindowProgress(TForm1 &form, std::int32_t total) : form_(form), total_(total) {}
    // Nothing is restored if Step never ran, as when the save dialog was cancelled, since neither
    // the bar nor the menu item was touched.
    ~WindowProgress() {
        if (!started_)
            return;
        form_.ProgressBar1.setMax(oldMax_);
        form_.ProgressBar1.setPosition(oldPosition_);
        form_.MainMenu1.ExportExcel.setEnabled(true);
    }
    WindowProgress(const WindowProgress &) = delete;
    WindowProgress &operator=(const WindowProgress &) = delete;

    void Step(std::int32_t written) {
        // Taken over at the first step: nothing runs before it.
        if (!started_) {
            started_ = true;
            oldMax_ = form_.ProgressBar1.max();
            oldPosition_ = form_.ProgressBar1.position();
            form_.MainMenu1.ExportExcel.setEnabled(false);
            form_.ProgressBar1.setMax(total_);
        }
        form_.ProgressBar1.setPosition(written);
        // The window's events run here, which is why ExportCsv writes from a snapshot whenever it
        // has a progress callback.
        form_.loop().processEvents();
    }

private:
    TForm1 &form_;
    std::int32_t total_;
    bool started_ = false;
    int oldMax_ = 0;
    int oldPosition_ = 0;
};

} // namespace

bool ExportCsv(const RecordControlType &recording, std::int32_t samples,
               toolkit::Dialogs &dialogs, const ExportProgress &progress) {
    const auto chosen =
        dialogs.saveFile("Export Excel", files::DialogFilter(kCsvFilter), kCsvDefaultName);
    // A cancelled dialog or an empty name ends the export without any message.
    if (!chosen || chosen->empty())
        return false;
    const std::string name = files::CsvExtension().Apply(*chosen);
    std::error_code ec;
    // A failed existence check (ec set) reads as "absent", so no question is asked.
    if (std::filesystem::exists(name, ec) && !dialogs.question(kOverwrite, "File exists"))
        return false;
    try {
        if (!progress) {
            // No events run during this write, so the recording is read in place without a copy.
            WriteRecordingCsv(name, recording, samples);
        } else {
            const auto copy = Snapshot(recording, samples);
            const std::int32_t written =
                WriteRecordingCsv(name, *copy, samples, [&progress](std::int32_t done) {
                    progress(done);
                    return true;
                });
            // Steps come only every kProgressSamples samples, so this last call brings the bar to
            // the full count.
            progress(written);
        }
    } catch (const files::FileError &e) {
        dialogs.error(ExportFailure(name, e));
        return false;
    }
    dialogs.information(kExportCompleted);
    return true;
}

bool ExportShownRecording(TForm1 &form) {
    const bool opened = form.PageControl1.activePage() == TForm1::kOpenPage;
    const RecordControlType &shown = opened ? form.state.OpenControl : form.state.RecordControl;
    const std::int32_t samples = opened ? OpenedSamples(shown) : LiveSamples(shown);
    // Declared before the export, so the bar and the menu item are restored only when this
    // function returns, after the closing message has been shown.
    WindowProgress window(form, samples);
    return ExportCsv(shown, samples, form.dialogs(),
                     [&window](std::int32_t written) { window.Step(written); });
}

} // namespace recorder
