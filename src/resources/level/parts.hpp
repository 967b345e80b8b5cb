// The parts of the Level class, one file each: the class with its cells, the map text
// and construction (resources/level.cpp), and in resources/level/ the grid and the
// surface array (grid.cpp), reading the file pair (load.cpp, file.*), the fogs
// (fog.cpp), the assets (assets.cpp), the entities (entities.cpp), writing (save.cpp),
// the claim of a load (loading.cpp) and the level as __init__ finds it (reset.cpp).
// level.cpp lists every method in the class's one table; the parts call nothing of it.
#pragma once

#include "core/levelGrid.hpp"
#include "core/pixels.hpp"
#include "py/ref.hpp"
#include "py/signature.hpp"
#include "resources/level/fogColor.hpp"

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

// reset.cpp: the level as __init__ finds it. __init__ takes it out as it makes the level
// new, and puts it back whole when its load fails, so that a failed __init__, whatever
// stops it, leaves the level as it was: what is saved after it loads back.
namespace levelParts {

class FormerLevel {
  public:
    FormerLevel() = default;
    FormerLevel(const FormerLevel&) = delete;
    FormerLevel& operator=(const FormerLevel&) = delete;

    // The level becomes new, in one step that runs no Python code: an empty header (the
    // same dict, emptied, where it is one), no grid, no sky, unset fogs, no surface array,
    // four new empty lists; what it held is kept here, with its file name and assets path
    // (which __init__ then sets). False with the error set, the level as it was.
    bool takeFrom(Level* level);
    // What takeFrom took goes back in place of whatever the load left, in one step that
    // runs no Python code; the header's items go back into the same dict where that runs
    // none (keys that are all exactly str), otherwise the dict that holds them takes the
    // header's place. The error set stays the one reported.
    void putBack(Level* level);

  private:
    bool taken_ = false;
    py::Ref metadata_, header_; // the header dict as found; a copy of its items
    py::Ref filename_, assetsPath_, sky_, textures_, sprites_, entities_, bodies_;
    int32_t width_ = 0, height_ = 0;
    levelGrid::Cells cells_;
    int32_t fogDensity_ = 0, groundFogDensity_ = 0;
    FogColor fogColor_{}, groundFogColor_{};
    std::vector<py::Ref> surfaces_;
    std::vector<pixels::ConstArea> areas_;
};

} // namespace levelParts

// loading.cpp: which thread loads a level, and what that keeps from the other calls on
// it. A load (the level's __init__, or a loading method called on its own) runs the
// level's steps, which Python subclasses override and which run Python code and wait for
// files without the interpreter lock; they work on the level itself, so the load cannot
// be built apart and installed whole, and other threads see the level part-loaded while
// it runs. So a load claims the level for its thread, and what would mix two loads or
// keep a part-loaded level is refused with RuntimeError while the claim holds:
//   - on every thread, __init__ (it would take the level from under the running load)
//     and saving (it would write a part-loaded level, and store the entity forms of a
//     level that has not built its entities yet);
//   - on other threads, every loading method;
//   - on the loading thread, _loadFromFile inside a running loading method (its
//     _convertPath, a component's loadFromDict...), which would load one file into the
//     middle of another's load.
// The loading thread runs the steps one after another as often as its code calls them:
// __init__'s _loadFromFile (an override of it, say) may call the engine's _loadFromFile
// again once a first call has ended, failed or not, and any step at any time.
namespace levelParts {

// A load of a level, claimed for the calling thread for as long as the claim lives:
//   - `initialise` (__init__) is refused while any claim holds;
//   - `file` (_loadFromFile) goes on under the claim of its own thread where no loading
//     call of the level runs (between the files that __init__ loads in turn), and is
//     refused where one runs or another thread holds the claim;
//   - `step` (_loadMetadata, _loadAssets, building the empty level) goes on under the
//     claim of its own thread, and is refused while another thread holds one.
// Otherwise the call claims the level (RuntimeError `message` when refused; the claim
// converts to false).
class LoadClaim {
  public:
    enum Kind { initialise, file, step };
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

// For as long as it lives, __init__'s claim lets its thread load files into the level
// one after another: what __init__ runs meanwhile (its _loadFromFile) counts as no
// loading call of its own.
class LoadsInTurn {
  public:
    explicit LoadsInTurn(Level* level) noexcept;
    ~LoadsInTurn();
    LoadsInTurn(const LoadsInTurn&) = delete;
    LoadsInTurn& operator=(const LoadsInTurn&) = delete;

  private:
    Level* level_;
};

// Whether a thread of this process loads the level.
bool isLoading(const Level* level);

// A save, or a conversion of the level's entities, which runs Python code before it
// keeps what it made: refused while the level loads (on any thread), and asked again
// before it stores or writes, when a load that began meanwhile, ended or not, refuses it.
class NoLoadMeanwhile {
  public:
    // `method` names the call in the messages: "<method>() cannot start while ...".
    NoLoadMeanwhile(const Level* level, const char* method) noexcept;
    NoLoadMeanwhile(const NoLoadMeanwhile&) = delete;
    NoLoadMeanwhile& operator=(const NoLoadMeanwhile&) = delete;

    // False (with RuntimeError) when the level was loading as the call began.
    explicit operator bool() const noexcept { return !refused_; }
    // Whether no load runs now and none ran since the call began; RuntimeError if not.
    bool stillSo() const;
    // The same, without an error.
    bool heldSoFar() const noexcept;

  private:
    const Level* level_;
    const char* method_;
    uint64_t loads_;
    bool refused_;
};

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
