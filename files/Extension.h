#pragma once
#include <array>
#include <string>
#include <string_view>

namespace files {

// The extension rule of every file the programs save or open by name (.kqm3, .kqr3, .csv,
// .kqb): the end of a name is compared case-sensitively with seven spellings of the
// extension, and the extension is appended when none matches. Of the eight upper/lower
// case patterns of its three letters, the seven are: all lower, all upper, first upper,
// first two upper, last two upper, last upper, first and last upper ("kqm", "KQM",
// "Kqm", "KQm", "kQM", "kqM", "KqM"); the eighth, only the middle letter upper ("kQm"),
// counts as no extension. Characters after the three letters (the "3" of ".kqm3") are
// the same in every spelling.
class ExtensionRule {
public:
    // canonical: the extension as it is appended, a dot and three lower-case letters
    // with any further characters after them (".kqm3", ".csv").
    explicit ExtensionRule(std::string_view canonical);

    const std::string& Canonical() const { return spellings_[0]; }
    const std::array<std::string, 7>& Spellings() const { return spellings_; }

    // True when `name` ends in one of the seven spellings.
    bool Matches(std::string_view name) const;
    // `name` itself when it matches, else `name` with the canonical extension appended.
    std::string Apply(const std::string& name) const;

private:
    std::array<std::string, 7> spellings_;
};

// The rules of the programs' files.
inline const ExtensionRule& MeasurementExtension()
{
    static const ExtensionRule rule(".kqm3");
    return rule;
}
inline const ExtensionRule& RecordExtension()
{
    static const ExtensionRule rule(".kqr3");
    return rule;
}
inline const ExtensionRule& CsvExtension()
{
    static const ExtensionRule rule(".csv");
    return rule;
}
inline const ExtensionRule& RecorderBlockExtension()
{
    static const ExtensionRule rule(".kqb");
    return rule;
}

// A file dialog's remembered state: the name chosen last (or the initial one) and its
// filter in the "Description|pattern" form. Both the save and the open dialogs start
// with the name chosen last.
struct FileDialogState {
    std::string FileName;
    std::string Filter;
};

// The filter in the dialogs' form: "Description (pattern)" entries joined by ";;"; a
// description that already ends in "(pattern)" is not given it twice.
std::string DialogFilter(const std::string& filter);

// A command-line file argument as the programs take it: trimmed of blanks (and control
// characters) at both ends, then of one pair of surrounding double quotes.
std::string CommandLineFileName(const std::string& argument);

} // namespace files
