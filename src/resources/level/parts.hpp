// The parts of the Level class, one file each: the class with its cells, the map text
// and construction (resources/level.cpp), and in resources/level/ the grid and the
// surface array (grid.cpp), reading the file pair (load.cpp, file.*), the fogs
// (fog.cpp), the assets (assets.cpp), the entities (entities.cpp), writing (save.cpp)
// and the claim of a load (loading.cpp). level.cpp lists every method in the class's one table; the
// parts call nothing of it.
#pragma once

#include "py/ref.hpp"
#include "py/signature.hpp"

#include <span>
#include <vector>

struct Level;

// grid.cpp: the two arrays whose invariants every reader of a level relies on.
namespace levelParts {

// The grid becomes width x height (neither negative); its cells are replaced by zeroed
// ones unless it has that size already. MemoryError when they cannot be had.
bool resizeGrid(Level* level, int32_t width, int32_t height);
// A header read apart becomes the level's, in one step that runs no Python code: the
// `metadata` dict (not None) is emptied and given the items of `items` (a plain dict),
// and the grid becomes width x height as resizeGrid makes it. MemoryError, the level as
// it was, when the cells cannot be had.
bool installHeader(Level* level, PyObject* items, int32_t width, int32_t height);
// The surface array becomes `textures` (Texture objects, in texture-index order); the
// old one is released.
bool setSurfaceTextures(Level* level, std::vector<py::Ref> textures);

} // namespace levelParts

// loading.cpp: which thread loads a level, and what that keeps from the other calls on
// it. A load (the level's __init__, or _loadFromFile called on its own) runs the level's
// steps, which Python subclasses override and which run Python code and wait for files
// without the interpreter lock; they work on the level itself, so the load cannot be
// built apart and installed whole, and other threads see the level part-loaded while it
// runs. So a load claims the level for its thread: a second load is refused while the
// claim holds, on any thread (it would take over the first one's state); and from other
// threads, so are the loading steps that Python can call (they would mix two loads) and
// saving (it would keep the part-loaded level). A step called on its own claims the level
// too, for its own run.
namespace levelParts {

// A load of a level, claimed for the calling thread for as long as the claim lives.
//   - a whole load (__init__, _loadFromFile) is refused (RuntimeError `message`; the claim
//     converts to false) while any claim holds, unless __init__ has handed its own load
//     over to the _loadFromFile it calls (HandOver): that call goes on under its claim;
//   - a step (_loadMetadata, _loadAssets) goes on under the claim of a load on its own
//     thread, is refused while another thread holds one, and claims the level otherwise.
class LoadClaim {
  public:
    enum Kind { whole, step };
    LoadClaim(Level* level, Kind kind, const char* message) noexcept;
    ~LoadClaim();
    LoadClaim(const LoadClaim&) = delete;
    LoadClaim& operator=(const LoadClaim&) = delete;

    explicit operator bool() const noexcept { return granted_; }

  private:
    Level* level_;
    bool owner_ = false;
    bool granted_ = false;
};

// For as long as it lives, the next LoadClaim of the level on this thread (the first
// step of __init__'s call of _loadFromFile, however a subclass reaches it) goes on under
// the claim that __init__ holds.
class HandOver {
  public:
    explicit HandOver(Level* level) noexcept;
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

  private:
    Level* level_;
};

// Whether a thread of this process loads the level.
bool isLoading(const Level* level);
// Whether another thread loads the level.
bool loadedElsewhere(const Level* level);
// False with RuntimeError `message` while another thread loads the level.
bool notLoadedElsewhere(const Level* level, const char* message);

} // namespace levelParts

// --- methods, by part -------------------------------------------------------------------

// load.cpp
PyObject* Level_loadFromFile(PyObject* self, PyObject* filename);
PyObject* Level_loadMetadata(PyObject* self, py::Arguments<2>& a); // (filename, header)
PyObject* Level_convertPath(PyObject* self, PyObject* path);

// fog.cpp
void Level_loadFogSettings(Level* self);
// The computed properties fogColor and groundFogColor.
std::span<const PyGetSetDef> levelFogProperties();

// assets.cpp
PyObject* Level_loadAssets(PyObject* self, PyObject*);

// entities.cpp
PyObject* Level_loadEntity(Level* self, PyObject* entityData);
void Level_loadEntities(Level* self);
PyObject* Level_createComponent(PyObject* self, py::Arguments<2>& a); // (componentName, component)
PyObject* Level_loadFromDict(PyObject* self, py::Arguments<2>& a);    // (component, input)
PyObject* Level_addEntity(PyObject* self, PyObject* entity);
PyObject* Level_removeEntity(PyObject* self, PyObject* entity);
PyObject* Level_removeAllEntities(PyObject* self, PyObject*);
PyObject* Level_getEntities(PyObject* self, PyObject* types, PyObject* kwargs);
PyObject* Level_addEntityFromJson(PyObject* self, PyObject* entityData);
PyObject* Level_removeEntityFromJson(PyObject* self, PyObject* entity);
PyObject* Level_syncEntitiesToEcs(PyObject* self, PyObject* ecs);
PyObject* Level_syncEntitiesFromEcs(PyObject* self, PyObject* ecs);

// save.cpp
PyObject* Level_saveFile(PyObject* self, PyObject* filename);
PyObject* Level_updateEntityMetadata(PyObject* self, PyObject*);
PyObject* Level_dumpToDict(PyObject* self, PyObject* obj);
