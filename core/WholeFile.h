// Reading a file whole, for the files the programs load once and parse as bytes (brin.ini,
// history.ini); the writers are in AtomicFile.h.
#pragma once

#include <string>

// The bytes of `path`, opened in binary mode (the parsers read the line ends themselves), into
// `bytes`. False, with `bytes` empty, when the file cannot be opened (missing, not readable).
// A read that fails part way ends the file there: what came before it is read as the whole,
// as a file cut short would be. The bytes leave no copy behind but `bytes` (brin.ini holds the
// scrambled password): the string gets the file's size at once, the buffer is wiped.
bool ReadWholeFile(const std::string& path, std::string* bytes);
