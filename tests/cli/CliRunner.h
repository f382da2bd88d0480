#pragma once
// Runs the real spindra-cli and collects its exit status and output.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct CliResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// The lines of a program's output, without their newlines.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline still counts, and a final newline adds no empty line: both
    // "a\nb" and "a\nb\n" give two lines.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Binary mode keeps every byte, so pictures can be compared too. A file that cannot be opened
// gives an empty string, not an error.
inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Starts spindra-cli with its standard output and error going to files in `scratch` and its
// standard input read from `input`; the process id, or -1. `env` entries ("NAME=value") are
// added to, or replace, the test's own environment. The program runs in `workingDir` when one
// is given.
inline pid_t StartCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                      const std::vector<std::string>& env = {}, const std::filesystem::path& workingDir = {},
                      const std::filesystem::path& input = "/dev/null") {
  const std::filesystem::path outPath = scratch / "cli-stdout.txt";
  const std::filesystem::path errPath = scratch / "cli-stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());

  std::vector<std::string> argStrings{SPINDRA_CLI_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry; ++entry) {
    const std::string current = *entry;
    bool replaced = false;
    for (const std::string& extra : env) {
      if (current.substr(0, current.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) replaced = true;
    }
    if (!replaced) envStrings.push_back(current);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for a spindra-cli that StartCli started and collects what it wrote.
inline CliResult FinishCli(pid_t pid, const std::filesystem::path& scratch) {
  CliResult result;
  if (pid < 0) return result;
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid) {
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  }
  result.out = ReadWhole(scratch / "cli-stdout.txt");
  result.err = ReadWhole(scratch / "cli-stderr.txt");
  return result;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                        const std::vector<std::string>& env = {}, const std::filesystem::path& workingDir = {},
                        const std::filesystem::path& input = "/dev/null") {
  return FinishCli(StartCli(args, scratch, env, workingDir, input), scratch);
}

// Runs spindra-cli with its standard error on a terminal (a pseudo-terminal this test reads),
// and returns what the terminal received.
inline CliResult RunCliOnTerminal(const std::vector<std::string>& args) {
  CliResult result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  // ptsname may return a static buffer, so the name is copied at once.
  const std::string terminal = ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  std::vector<std::string> argStrings{SPINDRA_CLI_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    close(master);
    return result;
  }
  // Read while the program runs, so that a full terminal buffer never stalls it.
  int wstatus = 0;
  bool exited = false;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // POLLIN is tested by itself because poll also returns for a hang-up, when there may be
    // nothing to read.
    if (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.err.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    // This is reached only when a pass read nothing. Once the exit has been seen, the loop
    // therefore polls again and takes what the child wrote last before it ends.
    if (exited) break;
    exited = waitpid(pid, &wstatus, WNOHANG) == pid;
  }
  close(master);
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  return result;
}
