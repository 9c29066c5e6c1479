// The --print-save tool: shows what a saved-game or counters file holds, as one JSON line.
#pragma once

#include <ostream>
#include <string>

// Prints the record in the file at `path` to `out` and returns 0; for a file that cannot be
// read as either record, writes an error line to `err` and returns 1.
int PrintSave(const std::string& path, std::ostream& out, std::ostream& err);
