// A file replaced as a whole or not at all. The new content goes to a temporary file in
// the target's own directory, which is flushed to the disk and closed, and only then
// renamed over the target: a save that fails half-way (a full disk, a file-size limit,
// an error from the disk, a process killed) leaves the previous file as it was. No
// Python, no SDL.
//
// The target keeps what it was: a symbolic link is followed (the file it names is
// replaced, or made where it names none yet, and the link stays), an existing file's
// permissions and, where allowed, its owner pass to the new one, and a new file gets the
// permissions that creating it would have given (0666 less the umask). A target that is
// neither a regular file nor absent (a device, a pipe) is written in place, as the
// temporary file could not take its place. The errors are errno values, 0 for success.
//
// The renames of the process's replacements take turns: where a save replaces two files
// (commitTogether), no other replacement of the process is renamed between them, so two
// saves to the same pair leave one save's pair whole. A rename that waits for its turn
// waits for renames only, never for the writing of a file.
#pragma once

#include <cstddef>
#include <string>

namespace atomicFile {

class Replacement {
  public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // A replacement that was not committed removes its temporary file.
    ~Replacement();

    // Prepares the replacement of the file at `path`: creates the temporary file.
    // EISDIR for a directory, the system's error where the directory cannot take a
    // new file. EINTR may be returned: the caller decides whether to try again.
    int open(const char* path);
    // Appends `bytes[written..size)` and adds what it wrote to `written`. EINTR when a
    // signal interrupts the write, and after a write that the system cut short (which a
    // signal does once part is written, without EINTR): called again with the same
    // arguments, it goes on where it stopped.
    int write(const void* bytes, size_t size, size_t& written);
    // Flushes the content to the disk and closes the temporary file, reporting what the
    // system reports. After this, only the rename is left.
    int finish();
    // Puts the finished file in the target's place.
    int commit();

  private:
    friend struct CommitErrors commitTogether(Replacement& first, Replacement& second);
    void discard();
    // The rename of commit, which the caller has made its turn.
    int putInPlace();
    void flushTargetFolder() const;

    int fd_ = -1;
    bool inPlace_ = false;
    bool finished_ = false;
    std::string target_;
    std::string temporary_;
};

struct CommitErrors {
    int first = 0;
    int second = 0;
};

// Puts `first`'s finished file in its target's place, then `second`'s, in one turn of the
// process's renames (see above); `second` is not tried where `first` fails.
CommitErrors commitTogether(Replacement& first, Replacement& second);

} // namespace atomicFile
