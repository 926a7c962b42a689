// Replays saved fuzz inputs through a target without libFuzzer: every file under the
// folders (or the files) given is passed to LLVMFuzzerTestOneInput once. A crash or a
// sanitizer report fails the run, as it failed the fuzzer; so does a folder or file that
// does not exist, and a run that finds no input at all: either would pass checking nothing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: %s FOLDER|FILE...\n"
                    "Passes every saved input to the fuzz target once; exit 0 when none fails.\n",
                    argv[0]);
        return argc < 2 ? 2 : 0;
    }
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            for (const auto &e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.')
                    inputs.push_back(e.path());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back(p);
        } else {
            std::fprintf(stderr, "%s: no such folder or file\n", p.c_str());
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input to replay in the folders given: nothing was checked\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto &p : inputs) {
        std::ifstream f(p, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)),
                                               std::istreambuf_iterator<char>());
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", p.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
