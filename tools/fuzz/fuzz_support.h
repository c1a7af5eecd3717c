// Shared by the fuzz targets: a scratch folder per process, alerts that
// never end the process, the log sent nowhere, and a loud stop for a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// A fatal alert: the real program would have ended here on purpose (a
// listing line it cannot take, say), so the target stops its run quietly.
struct fuzz_fatal_alert : std::runtime_error {
	explicit fuzz_fatal_alert(const std::string& what) : std::runtime_error(what) {}
};

// Once per process: a fresh folder under the temporary folder, ending in
// '/', removed at exit; alerts caught; Log.txt to /dev/null; PATH emptied so that
// nothing the reader does can start a program (a browser, say).
const std::string& fuzz_setup();

// Removes path and everything below it, never following a link.
void fuzz_remove_tree(const std::string& path);

// The input as the file at path.
void fuzz_write(const std::string& path, const uint8_t* data, size_t size);

// Stops the run with the finding's words: libFuzzer keeps the input.
[[noreturn]] void fuzz_finding(const std::string& what);
