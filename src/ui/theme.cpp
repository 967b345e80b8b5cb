// UITheme: reads the theme file once; widgets read their skins from it at every use.
#include "ui/theme.hpp"

#include "py/args.hpp"
#include "py/call.hpp"
#include "py/cast.hpp"
#include "py/methods.hpp"
#include "py/module.hpp"
#include "py/textFile.hpp"
#include "resources/font.hpp"
#include "resources/texture.hpp"

#include <cerrno>

namespace {

// Names looked up at each use: the module globals _json and _ospath through py::moduleGlobal, and
// the methods loads, dirname, join and keys called on them or on parsed JSON.
py::Name nJson("_json");
py::Name nOsPath("_ospath");
py::Name nLoads("loads");
py::Name nDirname("dirname");
py::Name nJoin("join");
py::Name nKeys("keys");

// Builds a str key from `key` and subscripts with it, so a missing key raises the mapping's own
// error (KeyError for a dict); null means an error is set, and callers chain on that null.
py::Ref item(PyObject* mapping, const char* key) {
    py::Ref name(PyUnicode_FromString(key));
    return py::Ref(name ? PyObject_GetItem(mapping, name.get()) : nullptr);
}

// The whole file parsed as JSON. It is read as UTF-8, whatever the locale says; a source
// without a size that holds more than any theme (py/textFile.hpp) is refused as the host
// refuses a file it cannot take, with OSError EFBIG naming it and the bound.
py::Ref readThemeFile(PyObject* filename) {
    // The size bound matters only for a source without a size; file.tooLarge marks that case, and
    // the error for it is built here because it is not already set.
    py::TextFile file = py::readTextFile(filename, py::largestTextFile);
    if (file.tooLarge) {
        py::Ref message(PyUnicode_FromFormat(
            "File too large: a theme from a source without a size is read to %s at most",
            py::largestTextFileText));
        // OSError called with (errno, message, filename) fills errno, strerror and filename;
        // raising it by its own type keeps whatever class the constructor returned.
        py::Ref error(
            message ? PyObject_CallFunction(PyExc_OSError, "iOO", EFBIG, message.get(), filename)
                    : nullptr);
        if (error) PyErr_SetObject(py::asObject(Py_TYPE(error.get())), error.get());
    }
    // Both a failed read and a too-large source end here, with the error raised above or by the
    // read.
    if (!file.text) return py::Ref();
    py::Ref json = py::moduleGlobal(nJson);
    return json ? py::callMethod(json.get(), nLoads, file.text.get()) : py::Ref();
}

// Calls step(name) for each member name of a JSON object, in file order, through its
// keys() (so null gives the host's AttributeError).
template <class Step> bool forEachName(PyObject* object, Step step) {
    py::Ref keys = py::callMethod(object, nKeys);
    py::Ref iterator(keys ? PyObject_GetIter(keys.get()) : nullptr);
    if (!iterator) return false;
    // PyIter_Next gives null both at the end and on an error, so the loop alone cannot tell them
    // apart; the PyErr_Occurred check below does.
    while (py::Ref name{PyIter_Next(iterator.get())})
        if (!step(name.get())) return false;
    return !PyErr_Occurred();
}

// A colour text's value: hexadecimal digits with or without "0x", so that six digits
// are the low three bytes and give alpha 0.
py::Ref convertHex(PyObject* value) {
    // Any value is first turned into its str, so a number in the file is read by its decimal text
    // as hex digits.
    py::Ref text(PyObject_Str(value));
    if (!text) return text;
    py::Ref lower(PyUnicode_FromString("0x")), upper(PyUnicode_FromString("0X"));
    if (!lower || !upper) return py::Ref();
    // Direction -1 matches at the start, so this is a prefix test; it returns -1 on error, which
    // the check below passes on.
    Py_ssize_t prefixed = PyUnicode_Tailmatch(text.get(), lower.get(), 0, PY_SSIZE_T_MAX, -1);
    if (prefixed == 0)
        prefixed = PyUnicode_Tailmatch(text.get(), upper.get(), 0, PY_SSIZE_T_MAX, -1);
    if (prefixed < 0) return py::Ref();
    // Text without a prefix gets "0x" put in front, so a leading sign or space ends up after the
    // prefix and the base-16 parse refuses it, as it refuses any prefixed text that is not all hex
    // digits. For example "FF8000" becomes "0xFF8000", giving 0x00FF8000.
    py::Ref digits =
        prefixed ? std::move(text) : py::Ref(PyUnicode_Concat(lower.get(), text.get()));
    return py::Ref(digits ? PyLong_FromUnicodeObject(digits.get(), 16) : nullptr);
}

// (value & mask) >> shift, with the host's operators.
py::Ref channel(PyObject* value, unsigned long mask, int shift) {
    // Host integers, not C ones: a value wider than 32 bits is cut by the mask, so only the
    // selected byte survives the shift.
    py::Ref maskValue(PyLong_FromUnsignedLong(mask)), shiftValue(PyLong_FromLong(shift));
    py::Ref masked(maskValue && shiftValue ? PyNumber_And(value, maskValue.get()) : nullptr);
    return py::Ref(masked ? PyNumber_Rshift(masked.get(), shiftValue.get()) : nullptr);
}

// A packed 0xAARRGGBB as (r, g, b, a).
py::Ref convertColor(PyObject* value) {
    // For example 0x80FF8000 gives red 0xFF (255), green 0x80 (128), blue 0 and alpha 0x80 (128),
    // returned as (255, 128, 0, 128).
    py::Ref red = channel(value, 0xFF0000, 16), green = channel(value, 0xFF00, 8);
    py::Ref blue = channel(value, 0xFF, 0), alpha = channel(value, 0xFF000000, 24);
    if (!red || !green || !blue || !alpha) return py::Ref();
    return py::Ref(PyTuple_Pack(4, red.get(), green.get(), blue.get(), alpha.get()));
}

} // namespace

// --- construction -------------------------------------------------------------------------

static bool UITheme_allocated(PyObject* self) {
    // Runs right after allocation, so each of the four dict members holds an empty dict before
    // __init__ runs, or when it fails early.
    UITheme* theme = py::cast<UITheme>(self);
    for (PyObject** table : {&theme->fonts, &theme->intColors, &theme->colors, &theme->widgets}) {
        py::Ref empty(PyDict_New());
        if (!empty) return false;
        py::assign(*table, empty.get());
    }
    return true;
}

static bool loadFonts(UITheme* theme, PyObject* fonts, PyObject* folder, PyObject* osPath) {
    // Each font entry needs "file" and "size"; the file is joined to the theme's folder and passed
    // with the size to the Font class, and the result is stored under the entry's name. The first
    // failing entry stops the walk with its error set.
    return forEachName(fonts, [&](PyObject* name) {
        py::Ref record(PyObject_GetItem(fonts, name));
        py::Ref file = record ? item(record.get(), "file") : py::Ref();
        py::Ref path = file ? py::callMethod(osPath, nJoin, folder, file.get()) : py::Ref();
        py::Ref size = path ? item(record.get(), "size") : py::Ref();
        py::Ref font(size ? PyObject_CallFunctionObjArgs(py::asObject(Font::type), path.get(),
                                                         size.get(), nullptr)
                          : nullptr);
        return font && PyObject_SetItem(theme->fonts, name, font.get()) == 0;
    });
}

// Each colour is stored twice under the same name: the packed integer in intColors and its (r, g,
// b, a) tuple in colors.
static bool loadColors(UITheme* theme, PyObject* colors) {
    return forEachName(colors, [&](PyObject* name) {
        py::Ref text(PyObject_GetItem(colors, name));
        py::Ref packed = text ? convertHex(text.get()) : py::Ref();
        if (!packed || PyObject_SetItem(theme->intColors, name, packed.get()) < 0) return false;
        py::Ref unpacked = convertColor(packed.get());
        return unpacked && PyObject_SetItem(theme->colors, name, unpacked.get()) == 0;
    });
}

// Steps run in file order: widgets, then the tileset, fonts and colours, each needing the previous
// one to have succeeded. Any missing key ("widgets", "tileset", "fonts", "colors") fails the call
// with the mapping's error.
static int UITheme_init(PyObject* self, py::Arguments<1>& a) {
    PyObject* filename = a[0];
    UITheme* theme = py::cast<UITheme>(self);
    py::Ref parsed = readThemeFile(filename);
    py::Ref widgets = parsed ? item(parsed.get(), "widgets") : py::Ref();
    if (!widgets) return -1;
    // The widgets value must be None or exactly a dict; a dict subclass is refused too.
    if (widgets.get() != Py_None && !PyDict_CheckExact(widgets.get()))
        return py::expectedType("dict", widgets.get());
    py::assign(theme->widgets, widgets.get());
    // Paths in the file are relative to its folder; absolute ones stay as they are.
    py::Ref osPath = py::moduleGlobal(nOsPath);
    py::Ref folder = osPath ? py::callMethod(osPath.get(), nDirname, filename) : py::Ref();
    py::Ref tilesetName = folder ? item(parsed.get(), "tileset") : py::Ref();
    py::Ref tilesetPath = tilesetName
                              ? py::callMethod(osPath.get(), nJoin, folder.get(), tilesetName.get())
                              : py::Ref();
    // The tileset is loaded by calling the Texture class with the joined path, so it goes through
    // Texture's own __init__ and its image loading.
    py::Ref tileset(tilesetPath
                        ? PyObject_CallOneArg(py::asObject(Texture::type), tilesetPath.get())
                        : nullptr);
    if (!tileset) return -1;
    py::assign(theme->tileset, tileset.get());
    py::Ref fonts = item(parsed.get(), "fonts");
    if (!fonts || !loadFonts(theme, fonts.get(), folder.get(), osPath.get())) return -1;
    py::Ref colors = item(parsed.get(), "colors");
    return colors && loadColors(theme, colors.get()) ? 0 : -1;
}

// --- methods ------------------------------------------------------------------------------

static PyObject* UITheme_getFont(PyObject* self, PyObject* name) {
    // Only an exact str or None reaches the lookup; a name absent from the fonts dict raises
    // KeyError.
    if (name != Py_None && !PyUnicode_CheckExact(name))
        return py::argumentTypeError("name", &PyUnicode_Type, name);
    return PyObject_GetItem(py::cast<UITheme>(self)->fonts, name);
}

// No type check here: an unhashable name raises TypeError from the dict, a missing one KeyError.
static PyObject* UITheme_getColor(PyObject* self, PyObject* name) {
    return PyObject_GetItem(py::cast<UITheme>(self)->colors, name);
}

static PyObject* UITheme_getIntColor(PyObject* self, PyObject* name) {
    return PyObject_GetItem(py::cast<UITheme>(self)->intColors, name);
}

// b | (g << 8) | (r << 16) | (a << 24) on the host's integers: a component beyond a
// byte spills into its neighbours.
static PyObject* UITheme_convertRgbaToIntColor(PyObject*, PyObject* color) {
    // For example (255, 128, 0) gets alpha 255 and gives 0 | 128<<8 | 255<<16 | 255<<24 =
    // 0xFFFF8000 (4294934528). A length other than 3 or 4 fails in unpackExactly.
    Py_ssize_t length = PyObject_Length(color);
    if (length < 0) return nullptr;
    py::Ref parts[4];
    if (length == 3) {
        if (!py::unpackExactly(color, parts, 3)) return nullptr;
        parts[3] = py::Ref(PyLong_FromLong(255));
    } else if (!py::unpackExactly(color, parts, 4)) {
        return nullptr;
    }
    // Blue needs no shift, so it seeds the result; the loop below ORs in the other three and stops
    // at the first failure, leaving result null with the error set.
    py::Ref result = py::Ref::borrow(parts[2].get()); // blue
    static const int shifts[] = {8, 16, 24};
    // Indices into parts (r, g, b, a), paired one to one with `shifts` above.
    static const int components[] = {1, 0, 3}; // green, red, alpha
    for (int i = 0; i < 3 && result; ++i) {
        py::Ref shift(PyLong_FromLong(shifts[i]));
        py::Ref shifted(shift ? PyNumber_Lshift(parts[components[i]].get(), shift.get()) : nullptr);
        result = py::Ref(shifted ? PyNumber_Or(result.get(), shifted.get()) : nullptr);
    }
    return result.release();
}

// Exposes the file-local helpers to Python unchanged, with the same results and errors.
static PyObject* UITheme_convertHex(PyObject*, PyObject* value) {
    return convertHex(value).release();
}

static PyObject* UITheme_convertColor(PyObject*, PyObject* value) {
    return convertColor(value).release();
}

static const PyMethodDef uiThemeMethods[] = {
    py::oneArg<"getFont", UITheme_getFont, "name">(py::doc<"@param(name, str)", "@returns(Font)">),
    py::oneArg<"getColor", UITheme_getColor, "name">(
        py::doc<"Returns the RGBA color as a tuple", "@param(name, str)">),
    py::oneArg<"getIntColor", UITheme_getIntColor, "name">(
        py::doc<"Returns the RGB color as an int with one byte per color", "@param(name, str)">),
    py::oneArg<"_convertRgbaToIntColor", UITheme_convertRgbaToIntColor, "color">(),
    py::oneArg<"__convertHex", UITheme_convertHex, "value">(),
    py::oneArg<"__convertColor", UITheme_convertColor, "value">(),
};

// The tileset member only takes a Texture and the dict members only exact dicts; widgets is
// read-only from Python.
static const py::Member uiThemeMembers[] = {
    py::member<&UITheme::tileset>().typed<&Texture::type>(),
    py::member<&UITheme::fonts>().exactly<py::Dict>(),
    py::member<&UITheme::intColors>().exactly<py::Dict>(),
    py::member<&UITheme::colors>().exactly<py::Dict>(),
    py::member<&UITheme::widgets>().readonly("widgets").exactly<py::Dict>(),
};

py::ClassDef& uiThemeClass() {
    return py::define<UITheme>("UITheme", {.members = uiThemeMembers,
                                           .init = py::init<UITheme_init, "filename">,
                                           .methods = uiThemeMethods,
                                           .initDoc = py::doc<>,
                                           .allocated = UITheme_allocated});
}
