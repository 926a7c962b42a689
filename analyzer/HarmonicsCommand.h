#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace analyzer {

// The headless "harmonics" command: `power-analyzer harmonics FILE.kqm3`.
// args are the arguments after the command's name (normally one: the measurement file).
// Writes CSV to out: the header "input,n,rms,percent", then for each of U1, I1, U2, I2, U3,
// I3 and each harmonic n = 0 .. 53 the input's name, n, the RMS value of harmonic n (the DC
// value for n = 0) and its percentage of the fundamental. Numbers are the shortest text that
// reads back to the same single, with "." as decimal point whatever the locale.
// Returns 0 on success, 1 when the file cannot be read as a measurement (the message on err
// names the file and the problem), 2 for wrong arguments (usage on err).
int RunHarmonicsCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);

} // namespace analyzer
