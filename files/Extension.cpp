/*
 * Builds the seven accepted spellings of a file extension from the kUpper table and uses them to
 * test names or add the extension to them. It also turns the programs' "Description|pattern"
 * filters and command-line arguments into the forms that the dialogs and the openers take. The
 * constructor fills every spelling once, Matches compares a name's tail with them, and Apply
 * builds on Matches.
 */
#include "files/Extension.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace files {

namespace {

// Which of the three letters are upper case, for each accepted spelling in order.
constexpr bool kUpper[7][3] = {{false, false, false}, {true, true, true},  {true, false, false},
                               {true, true, false},   {false, true, true}, {false, false, true},
                               {true, false, true}};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

ExtensionRule::ExtensionRule(std::string_view canonical)
{
    // Only the length and the dot are checked, so ".CSV" is accepted too, and its letters are
    // recased: spelling 0, the canonical, comes out all lower, ".csv".
    if (canonical.size() < 4 || canonical[0] != '.')
        throw std::invalid_argument("an extension is a dot and three letters");
    for (std::size_t s = 0; s < spellings_.size(); ++s) {
        std::string spelling(canonical);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = static_cast<unsigned char>(spelling[i + 1]);
            // Characters after the third letter are copied unchanged, so for ".kqm3" row 3 gives
            // ".KQm3".
            spelling[i + 1] = static_cast<char>(kUpper[s][i] ? std::toupper(c) : std::tolower(c));
        }
        spellings_[s] = spelling;
    }
}

bool ExtensionRule::Matches(std::string_view name) const
{
    const std::size_t n = Canonical().size();
    if (name.size() < n)
        return false;
    // Every spelling has the canonical's length, so one tail serves every comparison: "a.KQm3"
    // gives ".KQm3", which equals spelling 3.
    const std::string_view tail = name.substr(name.size() - n);
    for (const std::string& spelling : spellings_)
        if (tail == spelling)
            return true;
    return false;
}

std::string ExtensionRule::Apply(const std::string& name) const
{
    // A name ending in ".kQm3" matches no spelling, so "a.kQm3" becomes "a.kQm3.kqm3".
    return Matches(name) ? name : name + Canonical();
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
    // A trailing description without a pattern is dropped, and an empty filter yields one empty
    // part and an empty result; "Data|*.dat" gives "Data (*.dat)".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (!result.empty())
            result += ";;";
        // A description that already ends in its pattern ("CSV File(*.csv)") stands alone.
        const std::string own = "(" + parts[i + 1] + ")";
        const std::string& d = parts[i];
        if (d.size() >= own.size() && d.compare(d.size() - own.size(), own.size(), own) == 0)
            result += d;
        else
            result += d + " (" + parts[i + 1] + ")";
    }
    return result;
}

std::string CommandLineFileName(const std::string& argument)
{
    std::size_t first = 0, last = argument.size();
    while (first < last && IsBlank(argument[first]))
        ++first;
    while (last > first && IsBlank(argument[last - 1]))
        --last;
    std::string name = argument.substr(first, last - first);
    if (!name.empty() && name.front() == '"')
        name = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    return name;
}

} // namespace files
