// Reading a body's parts as the movement pass and the ray queries do: an entity's
// components, a flag test, and what was read of a components dict. Each reader says whether
// it may have run Python code (or allocated an object the collector follows, or released a
// last reference), since a snapshot of the bodies must be checked again after any of that.
#pragma once

#include "py/dictVersion.hpp"
#include "py/ref.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

// entity.getComponent(componentType): the stored component of an entity that is exactly
// an Entity, by attribute lookup for any other object. `pythonMayRun` is set when the
// lookup went by name, or was made in a dict whose keys may compare by Python code. Null
// with the error set on failure.
py::Ref componentOf(PyObject* entity, PyTypeObject* componentType, bool& pythonMayRun);
// A fetched component must be None or of the class: TypeError "Cannot convert ..." else.
bool checkComponent(PyObject* component, PyTypeObject* componentType);

// Whether a flag list can be searched without running Python code or failing: exactly a
// list of str, int, float, bool and None.
bool plainFlags(PyObject* flags);
// Whether a value of `ignoreFlags` is among `hasFlags`, both plain flag lists, as the plain
// walk's test (list membership by equality) answers: 1, 0, or -1 with the error set (only
// when memory runs out). By index: no iterator is made, and no comparison of such values
// runs Python code.
int plainFlagsMeet(PyObject* ignoreFlags, PyObject* hasFlags);

// The components dict of `entity` when it is exactly an Entity holding exactly a dict,
// else null.
PyObject* plainComponents(PyObject* entity);

// What was read from a components dict, and how to tell that it still holds: the dict and
// its version tag (py/dictVersion.hpp), and whether lookups in it run no Python code.
struct DictSeen {
    PyObject* dict = nullptr; // compared only
    uint64_t version = 0;
    bool tagged = false;    // the tag is known (on 3.12+: the engine's watcher follows the dict)
    bool classKeys = false; // every key a plain class (py/plainKeys.hpp)

    // Lookups of classes in it run no Python code, and it is the dict read, unchanged.
    bool holds(PyObject* liveDict) const { return dict == liveDict && unchanged(); }
    // The same, where the dict read is known to be the one its entity still holds (no
    // write of the entity's components since): only its tag is read.
    bool unchanged() const { return tagged && classKeys && py::dictVersionAgain(dict) == version; }
    void seen(PyObject* liveDict);
};

// The components of the entities of a list, remembered by each entity's place in it
// under the same rule as the bodies' components: looked up again only when the entity's
// dict has changed. A movement pass keeps the three of its movers, a ray query the two of
// its bodies. What it remembers it does not hold: the dict holds it while its tag holds,
// which is checked before anything remembered is read.
template <size_t Count> class ComponentsSeen {
  public:
    static constexpr size_t nowhere = SIZE_MAX; // an entity outside any list

    // The components of `entity` of each type, as getComponent gives them, looked up and
    // checked in order; false with the error set on failure. `pythonMayRun` is set when a
    // lookup may have run Python code.
    bool fetch(size_t place, PyObject* entity, PyTypeObject* const (&types)[Count],
               py::Ref (&found)[Count], bool& pythonMayRun) {
        PyObject* components = place != nowhere ? plainComponents(entity) : nullptr;
        DictSeen before; // tagged before the lookups, as for the bodies
        if (components) {
            if (place >= seen_.size()) seen_.resize(place + 1);
            Seen& seen = seen_[place];
            if (seen.components.holds(components)) {
                for (size_t k = 0; k < Count; ++k)
                    found[k] = py::Ref::borrow(seen.found[k]);
                return true;
            }
            before.seen(components);
            seen.components = DictSeen{}; // until every one is fetched and checked
        }
        bool ran = false;
        for (size_t k = 0; k < Count; ++k) {
            found[k] = componentOf(entity, types[k], ran);
            pythonMayRun = pythonMayRun || ran;
            if (!found[k] || !checkComponent(found[k].get(), types[k])) return false;
        }
        // Found again by its place: code run by a lookup may have used this memory.
        if (components && !ran && place < seen_.size()) {
            Seen& seen = seen_[place];
            for (size_t k = 0; k < Count; ++k)
                seen.found[k] = found[k].get();
            seen.components = before;
        }
        return true;
    }

  private:
    struct Seen {
        DictSeen components;
        PyObject* found[Count] = {}; // borrowed: held by the dict while its tag holds
    };
    std::vector<Seen> seen_;
};

using MoverComponents = ComponentsSeen<3>;
