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
// of copied values, a list or a tuple (or a subclass) a new list of copied items, read
// from what they store; every other object is shared (strings and numbers do not change,
// and what the caller cannot use it refuses itself).
//
// The new dict hashes and compares its keys as it takes them, which runs no code only
// for the exact classes of the keys that JSON writes: str, int, float, bool and None. A
// key of a subclass of str, int or float (whose __hash__ or __eq__ may be Python code)
// is copied as the plain value it holds, which JSON writes the same, so two such keys of
// one value become one. A key of any other class, which JSON refuses, is refused here
// with the same TypeError.
//
// ValueError "Circular reference detected" for a container that holds itself, as the
// host's json refuses it; RecursionError past the host's depth; MemoryError.
Ref plainCopy(PyObject* value);

} // namespace py
