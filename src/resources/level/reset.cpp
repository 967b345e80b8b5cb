// The level as __init__ finds it: taken out as the level is made new, and put back when
// the load fails (resources/level/parts.hpp).
#include "resources/level.hpp"

#include "resources/level/parts.hpp"

#include "py/errors.hpp"
#include "py/plainKeys.hpp"

#include <new>
#include <utility>

namespace levelParts {

// What can fail (the new lists, the copy of the header's items) comes first; then every
// field takes its new value with no Python code in between, and the old values stay
// here, held, so that letting them go runs no destructor.
bool FormerLevel::takeFrom(Level* level) {
    py::Ref textures(PyList_New(0)), sprites(PyList_New(0)), entities(PyList_New(0)),
        bodies(PyList_New(0));
    py::Ref found = py::Ref::borrow(level->metadata);
    bool sameDict = PyDict_CheckExact(found.get());
    py::Ref metadata(sameDict ? std::move(found) : py::Ref(PyDict_New()));
    // The last allocation, so that no Python code (a finalizer) runs between the copy and
    // the emptying, which lets go of nothing that the copy does not hold.
    py::Ref header(sameDict ? PyDict_Copy(metadata.get()) : nullptr);
    if (!textures || !sprites || !entities || !bodies || !metadata || (sameDict && !header))
        return false;
    if (sameDict) PyDict_Clear(metadata.get());
    header_ = std::move(header);
    metadata_ = py::exchange(level->metadata, metadata.get());
    filename_ = py::Ref::borrow(level->filename);
    assetsPath_ = py::Ref::borrow(level->assetsPath);
    sky_ = py::exchange(level->skyTexture, Py_None);
    textures_ = py::exchange(level->textures, textures.get());
    sprites_ = py::exchange(level->sprites, sprites.get());
    entities_ = py::exchange(level->entities, entities.get());
    bodies_ = py::exchange(level->collisionBodies, bodies.get());
    width_ = std::exchange(level->width, 0);
    height_ = std::exchange(level->height, 0);
    cells_ = std::exchange(level->native.cells, levelGrid::Cells());
    fogDensity_ = std::exchange(level->fogDensity, 0);
    groundFogDensity_ = std::exchange(level->groundFogDensity, 0);
    fogColor_ = std::exchange(level->fogColor, FogColor{0, false});
    groundFogColor_ = std::exchange(level->groundFogColor, FogColor{0, false});
    surfaces_ = std::exchange(level->native.surfaceTextures, {});
    areas_ = std::exchange(level->native.surfaceAreas, {});
    taken_ = true;
    return true;
}

// The header's items go back into the same dict where that runs no Python code: keys that
// are all exactly str, and what the dict holds now kept alive until the end. Otherwise (a
// key of another class, or no memory) the dict that holds the old items takes its place.
// Every other field is exchanged. What the failed load left is let go last, once the level
// is whole again: its destructors may run Python code, as may the collector.
void FormerLevel::putBack(Level* level) {
    if (!taken_) return;
    taken_ = false;
    py::PendingError failure;
    std::vector<py::Ref> leftItems;
    PyObject* metadata = level->metadata;
    bool inPlace = header_ && metadata == metadata_.get() && py::strKeysOnly(header_.get());
    if (inPlace) {
        try {
            leftItems.reserve(size_t(PyDict_GET_SIZE(metadata)) * 2);
        } catch (const std::bad_alloc&) {
            inPlace = false;
        }
    }
    if (inPlace) {
        Py_ssize_t at = 0;
        PyObject *key, *value;
        while (PyDict_Next(metadata, &at, &key, &value)) {
            leftItems.push_back(py::Ref::borrow(key));
            leftItems.push_back(py::Ref::borrow(value));
        }
        PyDict_Clear(metadata);
        inPlace = PyDict_Update(metadata, header_.get()) == 0;
        if (!inPlace) PyErr_Clear(); // only memory fails here
    }
    py::Ref left[] = {
        inPlace ? py::Ref()
                : py::exchange(level->metadata, header_ ? header_.get() : metadata_.get()),
        py::exchange(level->filename, filename_.get()),
        py::exchange(level->assetsPath, assetsPath_.get()),
        py::exchange(level->skyTexture, sky_.get()),
        py::exchange(level->textures, textures_.get()),
        py::exchange(level->sprites, sprites_.get()),
        py::exchange(level->entities, entities_.get()),
        py::exchange(level->collisionBodies, bodies_.get()),
    };
    level->width = width_;
    level->height = height_;
    std::swap(level->native.cells, cells_);
    level->fogDensity = fogDensity_;
    level->groundFogDensity = groundFogDensity_;
    level->fogColor = fogColor_;
    level->groundFogColor = groundFogColor_;
    std::swap(level->native.surfaceTextures, surfaces_);
    std::swap(level->native.surfaceAreas, areas_);
}

} // namespace levelParts
