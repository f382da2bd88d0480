#pragma once
// What spindra-cli checks before it reads or writes anything. Each returns why the file
// cannot be used, or an empty string.

#include <string>
#include <vector>

// Devices, pipes and folders are refused before any reader waits on them or reads without end.
std::string InputProblem(const std::string& path);
// Saving replaces the target through a temporary file in its folder, so the folder must
// exist and be writable, and an existing target must be a regular file.
std::string OutputProblem(const std::string& path);
// A batch's output folder: it must exist, be a folder and be writable.
std::string OutputFolderProblem(const std::string& folder);

// The first pair among `outputs`, or of an output and one of `inputs`, that names the same
// path or the same file (device and inode), as a reason line; empty when there is none.
std::string SameFileProblem(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);
