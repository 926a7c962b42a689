#pragma once

// The folders and tools of this build, for tests that read the source tree or drive the
// build. They live in one generated source file, so every other test source compiles
// the same in every clone of the project (and the compiler cache reuses it).
namespace testpaths {

const char* SourceDir();    // the project's source folder
const char* BinaryDir();    // the build folder
const char* CMakeCommand(); // the cmake and cpack this build was configured with
const char* CPackCommand();

} // namespace testpaths
