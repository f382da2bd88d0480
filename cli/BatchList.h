#pragma once
// A batch's inputs past the command line: a list file, and the share of them one worker of
// several takes.

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"

// The whole of the list `file` ("-": standard input); nullopt with `*error` set to a reason
// line when it cannot be read.
std::optional<std::string> ReadInputList(const std::string& file, std::string* error);

// The names in `list`, each ended by `separator` (the last one may lack it); empty names are
// left out. Nullopt with `*error` set when names end in newlines and the list holds a NUL
// byte, which no name can hold.
std::optional<std::vector<std::string>> SplitInputList(const std::string& list, char separator, std::string* error);

// The positions of `count` inputs that `shard` takes: index, index + shard count, ...
std::vector<std::size_t> ShardPositions(std::size_t count, const std::optional<Shard>& shard);
