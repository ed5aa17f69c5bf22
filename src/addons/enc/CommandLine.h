#pragma once
// Splits an encoder command line into arguments the way a user writes one: blanks separate,
// double quotes group (and may sit inside a word), a backslash before a double quote or
// another backslash takes it literally. Nothing else is special: no variables, globs,
// redirections or command separators.

#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const std::string& line);
