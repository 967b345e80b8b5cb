// Text files that the engine reads whole through the host's open() as UTF-8 (a level's
// header, a UI theme), so that their paths and errors are the host's own. A regular file
// is read whole, whatever its size: the engine reads back every file it writes. A source
// without a size (a pipe, a device such as /dev/zero) is read up to a bound that no real
// file reaches, so that one whose writer goes on is not read into all the memory there
// is; the caller names the bound when it refuses such a source.
#pragma once

#include "py/ref.hpp"

namespace py {

// The bound of the engine's text files from sources without a size, in bytes: 64 MiB,
// far beyond any level header or theme, and the text that names it.
constexpr Py_ssize_t largestTextFile = Py_ssize_t(64) << 20;
constexpr const char largestTextFileText[] = "64 MiB";

struct TextFile {
    Ref text;              // the whole text; null when the reading failed or stopped
    bool tooLarge = false; // stopped at the bound: no error is set
};

// The text of the file at `path`, as open(path, encoding="utf-8").read() gives it (its
// line ends made "\n"); the file is closed again whether the reading succeeds or not. A
// source without a size is read at most `limit` bytes far: one that holds more is not
// read further, and is reported by `tooLarge` alone, for the caller to refuse it with its
// own error.
TextFile readTextFile(PyObject* path, Py_ssize_t limit);

} // namespace py
