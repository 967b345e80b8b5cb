// The level's grid and surface array, and the header that gives the grid its size,
// replaced only whole and only where their invariants hold at once (resources/level.hpp).
#include "resources/level.hpp"

#include "resources/level/parts.hpp"

#include "py/errors.hpp"

#include <new>
#include <utility>

namespace levelParts {

namespace {

// Zeroed cells for a grid of width x height, or false with MemoryError.
bool zeroedCells(int32_t width, int32_t height, levelGrid::Cells& cells) {
    size_t bytes;
    if (levelGrid::gridBytes(width, height, uint64_t(PY_SSIZE_T_MAX), bytes) &&
        levelGrid::Cells::allocate(bytes, cells))
        return true;
    PyErr_NoMemory();
    return false;
}

} // namespace

bool resizeGrid(Level* level, int32_t width, int32_t height) {
    if (width == level->width && height == level->height) return true;
    levelGrid::Cells cells;
    if (!zeroedCells(width, height, cells)) return false;
    level->width = width;
    level->height = height;
    level->native.cells = std::move(cells);
    return true;
}

bool installHeader(Level* level, PyObject* items, int32_t width, int32_t height) {
    PyObject* metadata = level->metadata;
    bool resized = width != level->width || height != level->height;
    levelGrid::Cells cells;
    py::Ref old(PyDict_Copy(metadata)); // holds the old items until the new ones are in
    if (!old || (resized && !zeroedCells(width, height, cells))) return false;
    PyDict_Clear(metadata);
    if (PyDict_Update(metadata, items) < 0) {
        // Only memory fails here: the old items go back, as far as they can.
        py::PendingError failure;
        PyDict_Clear(metadata);
        if (PyDict_Update(metadata, old.get()) < 0) PyErr_Clear();
        return false;
    }
    if (resized) {
        level->width = width;
        level->height = height;
        level->native.cells = std::move(cells);
    }
    return true;
}

bool setSurfaceTextures(Level* level, std::vector<py::Ref> textures) {
    std::vector<pixels::ConstArea> areas;
    try {
        areas.resize(textures.size());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return false;
    }
    std::swap(level->native.surfaceTextures, textures);
    level->native.surfaceAreas = std::move(areas);
    return true; // the old textures are released as `textures` ends
}

} // namespace levelParts
