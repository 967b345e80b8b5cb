// A copy of plain data, such as a level's header (dicts, lists and tuples of strings,
// numbers, True, False and None), taken in one step: it runs no Python code and lets the
// collector start no collection (whose finalizers would be Python code), so no other
// thread runs while it is taken, and the copy is the data as it was at one moment
// between two Python statements of the others. A save copies what it writes so, before
// it waits for a file without the interpreter lock:
//   py::Ref header = py::plainCopy(level->metadata);   // then encoded and written
#pragma once

#include "py/ref.hpp"

namespace py {

// `value` with its containers copied, deeply: a dict (or a subclass) becomes a new dict
// of the same keys with copied values, a list or a tuple (or a subclass) a new list of
// copied items, read from what they store; every other object is shared (strings and
// numbers do not change, and what the caller cannot use it refuses itself). The keys are
// hashed again as the new dict takes them, which runs Python code only for a key whose
// class defines its own __hash__ or __eq__ (none that JSON writes). ValueError "Circular
// reference detected" for a container that holds itself, as the host's json refuses it;
// RecursionError past the host's depth; MemoryError.
Ref plainCopy(PyObject* value);

} // namespace py
