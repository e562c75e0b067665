#pragma once
// The temporary folders of a benchmark program: velnor-<name>-bench-<pid>-<n> under the temporary directory
// (TMPDIR decides where). Every folder made here is removed when the program ends: when main returns, on
// exit(), on an uncaught exception, and when a case gives up through bench_fail. Databases still open in a
// folder at that point stay usable to the end, as their files are only unlinked.

#include <filesystem>
#include <string_view>

namespace velnor::native::bench {

/// A new empty folder for one benchmark fixture.
std::filesystem::path bench_folder(std::string_view name);

/// Removes every folder made so far (each once); safe to call more than once.
void remove_bench_folders();

/// Writes "<program>: <what>" on standard error, removes the folders and aborts.
[[noreturn]] void bench_fail(std::string_view program, std::string_view what);

}  // namespace velnor::native::bench
