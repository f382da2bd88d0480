/*
 * Judges paths with stat and access and words the first trouble found as a reason line.
 * OutputProblem ends in OutputFolderProblem for the target's folder, so a single output and a
 * batch's folder meet the same test. SameFileProblem compares whole sets of names, first as text
 * and then through FileIdentity. The functions hold no state and create nothing, so an answer
 * describes the disk at the moment of the call.
 */
#include "cli/FileChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cli/Console.h"
#include "platform/ErrorText.h"
#include "platform/PathErrors.h"
#include "platform/PathParts.h"

namespace {

// stat follows symbolic links, so a link and its target give the same pair. Nullopt covers a file
// that does not exist yet as well as one that cannot be looked up.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

std::string InputProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Quoted(path) + ": " + SystemErrorText(errno);
  if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder, not a picture";
  if (!S_ISREG(info.st_mode)) return Quoted(path) + " is not a regular file";
  if (access(path.c_str(), R_OK) != 0) return Quoted(path) + ": " + SystemErrorText(errno);
  return {};
}

std::string OutputProblem(const std::string& path) {
  if (!path.empty() && path.back() == '/') return Quoted(path) + " names a folder, not a file";
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Quoted(path) + " is a folder";
    if (!S_ISREG(info.st_mode)) return Quoted(path) + " is not a regular file";
  } else if (errno != ENOENT) {
    return Quoted(path) + ": " + PathErrorText(path, errno);
  }
  // A missing parent folder also gives ENOENT above, so it is this check that reports it.
  return OutputFolderProblem(DirectoryOf(path));
}

std::string OutputFolderProblem(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return "folder " + Quoted(folder) + ": " + SystemErrorText(errno);
  if (!S_ISDIR(info.st_mode)) return Quoted(folder) + " is not a folder";
  // Creating a file in a folder takes both rights, write to add the entry and search to reach it.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    // A read-only mount is no matter of permissions.
    if (errno == EROFS) return "folder " + Quoted(folder) + ": " + ErrorText(EROFS);
    return "folder " + Quoted(folder) + " is not writable";
  }
  return {};
}

std::string SameFileProblem(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  // Keeps each output's position, since outputs[i] belongs to inputs[i] and the message names both
  // inputs. There must be at least as many inputs as outputs.
  std::map<std::string, std::size_t> byPath;
  std::set<std::string> inputPaths(inputs.begin(), inputs.end());
  std::map<std::pair<dev_t, ino_t>, std::string> inputFiles;
  for (const std::string& input : inputs) {
    if (const auto id = FileIdentity(input)) inputFiles.emplace(*id, input);
  }
  std::map<std::pair<dev_t, ino_t>, std::string> outputFiles;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& output = outputs[i];
    if (const auto [at, added] = byPath.emplace(output, i); !added) {
      return Quoted(output) + " would be written for both " + Quoted(inputs[at->second]) + " and " +
             Quoted(inputs[i]);
    }
    if (inputPaths.count(output) != 0) return Quoted(output) + " is also an input";
    const auto id = FileIdentity(output);
    // An output that does not exist yet can clash only by its path, which was compared above.
    if (!id) continue;
    if (const auto input = inputFiles.find(*id); input != inputFiles.end()) {
      return Quoted(output) + " is the same file as the input " + Quoted(input->second);
    }
    if (const auto [other, added] = outputFiles.emplace(*id, output); !added) {
      return Quoted(output) + " and " + Quoted(other->second) + " are the same file";
    }
  }
  return {};
}
