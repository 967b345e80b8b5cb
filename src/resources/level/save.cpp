// Writing a level to its file pair: the header is the stored `metadata` with its
// "entities" rebuilt from the live entity list, encoded as the host's json encodes it
// (sorted keys, an indent of four); the cell file is the live cell array. Both are
// copied in one step before the files are waited for without the interpreter lock, so
// the pair is the level as it was at one moment, whatever other threads do meanwhile.
#include "resources/level.hpp"

#include "py/cast.hpp"
#include "py/errors.hpp"
#include "py/module.hpp"
#include "py/plainCopy.hpp"
#include "resources/level/file.hpp"
#include "resources/level/parts.hpp"
#include "resources/sprite.hpp"

#include <vector>

namespace {

py::Name nUpdateEntityMetadata("_updateEntityMetadata");
py::Name nDumpToDictOfLevel("_dumpToDict");
py::Name nDumpToDict("dumpToDict");
py::Name nEntities("entities");
py::Name nId("id");
py::Name nGetComponents("getComponents");
py::Name nTypeName("typeName");
py::Name nInstanceDict("__dict__");
py::Name nIter("__iter__");
py::Name nStartsWith("startswith");
py::Name nUnderscore("_");
py::Name nDumps("dumps");
py::Name nHeaderSuffix(".json");
py::Name nWroteFile("wrote file ");

// The header text: json.dumps(metadata, sort_keys=True, indent=4).
py::Ref encodeHeader(PyObject* metadata) {
    py::Ref json = py::moduleGlobal("_json");
    py::Ref dumps = json ? py::getAttr(json.get(), nDumps) : py::Ref();
    py::Ref args(dumps ? PyTuple_Pack(1, metadata) : nullptr);
    py::Ref options(args ? Py_BuildValue("{sOsi}", "sort_keys", Py_True, "indent", 4) : nullptr);
    return py::Ref(options ? PyObject_Call(dumps.get(), args.get(), options.get()) : nullptr);
}

bool announceWritten(PyObject* path) {
    py::Ref line(PyNumber_Add(nWroteFile.get(), path));
    return line && py::print(line.get());
}

// The header's text as the file holds it: what the host's text files write for a str
// on this platform, its UTF-8 bytes.
bool headerBytes(PyObject* text, const char*& bytes, Py_ssize_t& size) {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %.100s",
                     Py_TYPE(text)->tp_name);
        return false;
    }
    bytes = PyUnicode_AsUTF8AndSize(text, &size);
    return bytes != nullptr;
}

// What a save writes, copied in one step (no Python code runs between the two copies,
// and none in them): the header's data (py/plainCopy.hpp) and the cells, whose array
// always holds width x height x 7 bytes. The copies are the save's own: other threads
// may change the level while the header is encoded and the files are written.
struct Snapshot {
    py::Ref header;
    std::vector<uint8_t> cells;
};

bool takeSnapshot(Level* level, const levelParts::NoLoadMeanwhile& saving, Snapshot& out) {
    // Asked again: the entities' conversion and the path ran Python code.
    if (!saving.stillSo()) return false;
    out.header = py::plainCopy(level->metadata);
    if (!out.header) return false;
    const levelGrid::Cells& cells = level->native.cells;
    out.cells.assign(cells.data(), cells.data() + cells.size());
    return true;
}

// A sprite component names its sprite by its place in the level's sprites, so one whose
// sprite is not there (made in code, or unpickled) has no level form: its search's
// ValueError becomes one that names entity `index` and the remedy.
void explainUnlistedSprite(Level* level, PyObject* component, Py_ssize_t index) {
    SpriteComponent* sprite = py::instanceOf<SpriteComponent>(component);
    if (!sprite || !PyErr_ExceptionMatches(PyExc_ValueError) || !PyList_Check(level->sprites))
        return;
    py::PendingError search;
    py::Ref held = py::Ref::borrow(sprite->sprite), sprites = py::Ref::borrow(level->sprites);
    if (PySequence_Contains(sprites.get(), held.get()) != 0) return; // another fault: keep it
    search.drop();
    PyErr_Format(PyExc_ValueError,
                 "entity %zd of the level has a SpriteComponent whose sprite is not in "
                 "level.sprites: add the sprite to level.sprites before saving",
                 index);
}

// The header form of entity `index`: its id, then each component's level form under its
// registered name (a component whose class is exactly DummyComponent under its own
// `typeName`).
py::Ref entityForm(PyObject* self, PyObject* entity, Py_ssize_t index, PyObject* dummyType) {
    py::Ref form(PyDict_New());
    py::Ref id = form ? py::getAttr(entity, nId) : py::Ref();
    if (!id || PyDict_SetItem(form.get(), nId.get(), id.get()) < 0) return py::Ref();
    py::Ref components = py::callMethod(entity, nGetComponents);
    py::Ref iterator(components ? PyObject_GetIter(components.get()) : nullptr);
    if (!iterator) return py::Ref();
    while (py::Ref component{PyIter_Next(iterator.get())}) {
        py::Ref name, value;
        if (py::asObject(Py_TYPE(component.get())) == dummyType) {
            name = py::getAttr(component.get(), nTypeName);
            value = name ? py::callMethod(self, nDumpToDictOfLevel, component.get()) : py::Ref();
        } else {
            py::Ref registry = py::moduleGlobal("_COMPONENTS");
            name = py::Ref(
                registry ? PyObject_GetItem(registry.get(), py::asObject(Py_TYPE(component.get())))
                         : nullptr);
            py::Ref dump = name ? py::attributeIfAny(component.get(), nDumpToDict) : py::Ref();
            if (!name || (!dump && PyErr_Occurred())) return py::Ref();
            value = dump ? py::Ref(PyObject_CallOneArg(dump.get(), self))
                         : py::callMethod(self, nDumpToDictOfLevel, component.get());
            if (!value) explainUnlistedSprite(py::cast<Level>(self), component.get(), index);
        }
        if (!value || PyObject_SetItem(form.get(), name.get(), value.get()) < 0) return py::Ref();
    }
    return PyErr_Occurred() ? py::Ref() : std::move(form);
}

// vars(obj) for an object that has a __dict__; then a dict becomes a new dict without
// the keys that start with "_", anything iterable but a str a new list, each value
// converted by self._dumpToDict; anything else stays as it is.
py::Ref plainData(PyObject* self, PyObject* obj) {
    py::Ref value = py::attributeIfAny(obj, nInstanceDict);
    if (!value) {
        if (PyErr_Occurred()) return value;
        value = py::Ref::borrow(obj);
    }
    if (PyDict_CheckExact(value.get())) {
        py::Ref items(PyDict_Items(value.get())); // a snapshot: the conversions run Python code
        py::Ref out(items ? PyDict_New() : nullptr);
        if (!out) return py::Ref();
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
            PyObject* key = PyTuple_GET_ITEM(PyList_GET_ITEM(items.get(), i), 0);
            PyObject* item = PyTuple_GET_ITEM(PyList_GET_ITEM(items.get(), i), 1);
            py::Ref hidden = py::callMethod(key, nStartsWith, nUnderscore.get());
            int skip = hidden ? PyObject_IsTrue(hidden.get()) : -1;
            if (skip < 0) return py::Ref();
            if (skip) continue;
            py::Ref converted = py::callMethod(self, nDumpToDictOfLevel, item);
            if (!converted || PyDict_SetItem(out.get(), key, converted.get()) < 0) return py::Ref();
        }
        return out;
    }
    if (PyUnicode_CheckExact(value.get())) return value;
    py::Ref iterable = py::attributeIfAny(value.get(), nIter);
    if (!iterable) return PyErr_Occurred() ? py::Ref() : std::move(value);
    py::Ref out(PyList_New(0));
    py::Ref iterator(out ? PyObject_GetIter(value.get()) : nullptr);
    if (!iterator) return py::Ref();
    while (py::Ref item{PyIter_Next(iterator.get())}) {
        py::Ref converted = py::callMethod(self, nDumpToDictOfLevel, item.get());
        if (!converted || PyList_Append(out.get(), converted.get()) < 0) return py::Ref();
    }
    return PyErr_Occurred() ? py::Ref() : std::move(out);
}

// The header's "entities" as a save finds it, so that a save that fails puts it back:
// null for a header without the key.
py::Ref entriesOf(PyObject* metadata) {
    if (!PyDict_Check(metadata)) return py::Ref();
    PyObject* entries = PyDict_GetItemWithError(metadata, nEntities.get());
    return py::Ref::borrow(entries);
}

// A failed save leaves the header as it was: the entities that the save rebuilt make way
// for those it found, unless something else has been stored there since (or the level has
// been loaded since, into that header). The save's error stays the one reported.
void restoreEntries(const levelParts::NoLoadMeanwhile& saving, PyObject* metadata, PyObject* found,
                    PyObject* rebuilt) {
    py::PendingError failure;
    py::Ref now = entriesOf(metadata);
    bool restored = rebuilt && now.get() == rebuilt && saving.heldSoFar() &&
                    (found ? PyDict_SetItem(metadata, nEntities.get(), found) == 0
                           : PyDict_DelItem(metadata, nEntities.get()) == 0);
    if (!restored) PyErr_Clear();
}

} // namespace

// Each file of the pair is written whole beside the old one before either takes its
// place, the cells first, so a save that fails at any step leaves the pair that was
// there (the header, which tells the cells' size, is the last to change), and the
// level's header as it was. The two take their places with no other save of the
// process between them, so that saves to one pair from several threads leave one whole.
PyObject* Level_saveFile(PyObject* self, PyObject* filename) {
    Level* level = py::cast<Level>(self);
    levelParts::NoLoadMeanwhile saving(level, "saveFile");
    if (!saving) return nullptr;
    py::Ref metadata = py::Ref::borrow(level->metadata);
    py::Ref found = entriesOf(metadata.get());
    if (PyErr_Occurred() || !py::callMethod(self, nUpdateEntityMetadata)) return nullptr;
    py::Ref rebuilt = entriesOf(metadata.get());
    if (!rebuilt && PyErr_Occurred()) return nullptr;
    py::Ref headerPath(PyNumber_Add(filename, nHeaderSuffix.get()));
    Snapshot snapshot;
    py::Ref header = headerPath && takeSnapshot(level, saving, snapshot)
                         ? encodeHeader(snapshot.header.get())
                         : py::Ref();
    const char* text;
    Py_ssize_t length;
    levelFile::FileWriter headerFile, cellFile;
    bool written = header && headerBytes(header.get(), text, length) &&
                   headerFile.open(headerPath.get()) && headerFile.write(text, size_t(length)) &&
                   headerFile.finish() && cellFile.open(filename) &&
                   cellFile.write(snapshot.cells.data(), snapshot.cells.size()) &&
                   cellFile.finish() && levelFile::commitTogether(cellFile, headerFile);
    if (!written) {
        restoreEntries(saving, metadata.get(), found.get(), rebuilt.get());
        return nullptr;
    }
    if (!announceWritten(headerPath.get())) return nullptr;
    return py::noneOrFailed(announceWritten(filename));
}

// The forms of every entity are made first and stored together, so that a dump that
// fails leaves the header's entities as they were.
PyObject* Level_updateEntityMetadata(PyObject* self, PyObject*) {
    Level* level = py::cast<Level>(self);
    levelParts::NoLoadMeanwhile converting(level, "_updateEntityMetadata");
    if (!converting) return nullptr;
    py::Ref dummyType = py::moduleGlobal("DummyComponent");
    py::Ref entities(dummyType ? PySequence_List(level->entities) : nullptr);
    py::Ref forms(entities ? PyList_New(0) : nullptr);
    if (!forms) return nullptr;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(entities.get()); ++i) {
        py::Ref form = entityForm(self, PyList_GET_ITEM(entities.get(), i), i, dummyType.get());
        if (!form || PyList_Append(forms.get(), form.get()) < 0) return nullptr;
    }
    // Asked again: the dumps ran Python code, and a load begun meanwhile, ended or not,
    // owns the header, whose entities are not the ones converted.
    if (!converting.stillSo()) return nullptr;
    py::Ref metadata = py::Ref::borrow(level->metadata);
    return py::noneOrFailed(PyObject_SetItem(metadata.get(), nEntities.get(), forms.get()) == 0);
}

PyObject* Level_dumpToDict(PyObject* self, PyObject* obj) {
    // The conversion recurses through attribute lookup; a cyclic object ends it here.
    if (Py_EnterRecursiveCall(" while converting an object to plain data")) return nullptr;
    py::Ref plain = plainData(self, obj);
    Py_LeaveRecursiveCall();
    return plain.release();
}
