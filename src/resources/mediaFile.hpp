// How the media loaders (textures, the window icon, sounds, music, fonts) read their
// files: each file through one kind of stream, and without the interpreter lock.
//
// A stream reads at most the size the file had when it was opened, so no source makes
// a loader read without end: a source without a size (a pipe, a socket) is refused, a
// directory too, and a device reports its own size (/dev/zero and /dev/urandom none,
// so they hold nothing). Opening a pipe waits for its writer, reading a file on a slow
// disk or share waits for the disk: the loaders do both without the interpreter lock,
// so that no other Python thread stalls, and a writer that is a Python thread of the
// same process can run. A signal that interrupts the opening runs its Python handlers,
// as it does for the host's open(): Ctrl-C ends the wait for a writer that never
// comes. The stream's reads retry where a signal interrupts them: the file has a size,
// so they end, and a music stream is read on the mixer's thread long after the load.
// SDL_image, SDL_mixer and SDL_ttf decode what the stream gives, also without the
// lock; Engine.quit shuts SDL down only between such decodes, and a decode that starts
// once a quit waits waits for the quit.
#pragma once

#include "core/processLock.hpp"
#include "py/unlocked.hpp"

#include <SDL.h>

#include <mutex>
#include <shared_mutex>
#include <utility>

// Opens the file at `path` (bytes for the system) for reading, as the host's open()
// does: without the interpreter lock, and again after a signal that interrupts the
// wait (for a pipe's writer, say) once its Python handlers have run, unless one raised.
// The descriptor, or -1 with SDL's error set (the system's reason), or -2 with the
// handler's Python error set. Called with the interpreter lock.
int openMediaFile(const char* path);

// A stream over the open file `fd`, which it takes over, reading at most the file's
// size at this moment; null with SDL's error set (the system's reason, or the refusal of
// a source without a size) and `fd` closed. Called without the interpreter lock.
SDL_RWops* mediaStream(int fd);

// The lock that keeps SDL's media libraries up: decodes share it, starting and shutting
// SDL down (the import, Engine.quit) take it alone, ahead of the decodes that start while
// they wait. Every holder waits for it without the interpreter lock.
ProcessLock& mediaLibraries();

// Opens the file at `path` and hands its stream to `decode(stream)`, which owns it from
// then on; the waits and the decoding run without the interpreter lock. Returns what
// `decode` returns (a pointer or an owning one), or null: with SDL's error set when the
// file cannot be opened or decoded, with a Python error set when a signal's handler
// raised while the opening waited (the caller tells them by PyErr_Occurred()).
template <class Decode> auto decodeMediaFile(const char* path, Decode&& decode) {
    using Result = decltype(decode(std::declval<SDL_RWops*>()));
    int fd = openMediaFile(path);
    if (fd < 0) return Result{};
    return py::withoutLock([&]() -> Result {
        SDL_RWops* stream = mediaStream(fd);
        if (!stream) return Result{};
        std::shared_lock libraries(mediaLibraries());
        return decode(stream);
    });
}
