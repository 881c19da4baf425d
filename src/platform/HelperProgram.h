#pragma once
// Starting a program of the desktop (gsettings, a settings window, a mixer, the URL opener)
// the one way every child of ours starts: from an argument vector (never a shell), the program
// found in fixed system folders (never through the inherited PATH, whose relative or empty
// entries name whatever folder we were started in), with the allow-listed environment
// (ChildEnvironment), stdin from /dev/null and no descriptor of ours beyond stdout and stderr.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nuvrel {

// The folders a helper program is looked up in.
inline constexpr const char* kHelperProgramPath = "/usr/local/bin:/usr/bin:/bin";

// A name without a slash is looked up in the absolute folders of `path` (empty and relative
// entries, which mean the current folder, are skipped); a name with one must itself be an
// executable file. The result is absolute.
std::optional<std::string> findExecutable(const std::string& name, const std::string& path);

// Starts `argv` (argv[0] looked up in kHelperProgramPath) and returns its pid; absent, with the
// reason in `error`, when the program is not there or cannot start.
std::optional<pid_t> spawnHelperProgram(const std::vector<std::string>& argv, std::string& error);

// Starts it and waits: true when it exits with code 0.
bool runHelperProgram(const std::vector<std::string>& argv);

// Starts it and leaves it running (a window of its own); it is reaped in the background.
bool startHelperProgram(const std::vector<std::string>& argv);

}  // namespace nuvrel
