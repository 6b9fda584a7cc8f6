// The platform layer: what differs between operating systems, the console
// device, the log file's open mode, reading standard input, clearing the
// screen, the closing pause and writing a file safely. One POSIX and one
// Windows file implement it, chosen by the build; it uses no other layer.
// Output targets are integer descriptors; -1 stands for none.
#ifndef RODELAK_PLATFORM_PLATFORM_H
#define RODELAK_PLATFORM_PLATFORM_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The closing pause's prompt, where the system does not supply its own.
inline constexpr char kPausePrompt[] =
    "Tryck pa valfri tangent for att fortsatta . . . ";

// Run once at start. Standard streams that are closed are held open on the
// null device, so that no file opened later takes their place; SIGPIPE and
// SIGXFSZ are ignored, so that a reader that goes away and a file-size limit
// show as failed writes.
void start();

// The inherited standard output; -1 when it was closed at start.
int standard_output();

// Opens `name` for appending, creating it when absent. Returns -1 on failure.
int open_log(const char* name);

// Opens the console device for writing. Returns -1 when there is none.
int open_console();

void close_fd(int fd);

// Writes all `n` bytes, waiting also when `fd` is non-blocking; false when
// any of them could not be written. What a failed call wrote to the end of
// a regular file is cut off again, so that the file keeps whole lines.
bool write_all(int fd, const char* data, std::size_t n);

bool is_terminal(int fd);

// Whether a terminal shows text as UTF-8, judged by the user's locale.
bool utf8_terminal();

// Reads up to `n` bytes of standard input, waiting also when it is
// non-blocking. Returns the count, 0 at the end of input, -1 on a read
// error (errno tells which).
long read_input(char* buf, std::size_t n);

// Whether standard input is a terminal, where the closing pause waits for a
// key.
bool input_is_terminal();

// Clears the screen that `console` shows.
void clear_screen(int console);

// When standard input is a terminal, prompts on `console`, waits there for one
// key (all of its bytes) and returns true. Returns false at once otherwise.
bool wait_for_key(int console);

// Writes `n` bytes as the file `name`. An absent name or a regular file (also
// one that a symbolic link leads to) is replaced whole, by renaming a
// temporary file from the same folder over it; any other target (a device,
// a FIFO) is written in place and never replaced. Returns 0, or the errno of
// the failure; no temporary file is left behind.
int write_file(const char* name, const char* data, std::size_t n);

struct FileToWrite {
  std::string name;
  std::string contents;
};

// Writes all of `files` or none: each regular one to its temporary first,
// the devices in place once every temporary is complete, and the
// temporaries renamed last. On failure the temporaries are removed, the old
// files stay, `failed` is the index of the file that failed and its errno is
// returned; 0 when all were written.
int write_files(const std::vector<FileToWrite>& files, std::size_t& failed);

// Whether `a` and `b` name the same file: the same file system object where
// both exist, otherwise the same path once resolved.
bool same_file(const std::string& a, const std::string& b);

// Whether `name` exists and is no regular file or folder: a device or a
// FIFO, written in place.
bool is_device(const std::string& name);

// 0 when the user may write `name` (an existing file, or a new one in its
// folder); otherwise why not, as an errno (EACCES for a file that is read-only
// to the user, EISDIR for a folder).
int may_write(const std::string& name);

// Reads the file `name` from start to end, handing each piece to `piece`
// as it is read, so that a reader need not hold the whole text. Returns 0,
// or the errno of the failure: EISDIR for a folder, EFBIG when it holds
// more than `max_bytes` (the pieces handed on then hold its first
// `max_bytes`). At most `max_bytes` + 1 bytes are read, so that a device or
// a FIFO that never ends is not read for ever; a FIFO without a writer
// reads as empty.
int read_file_pieces(const char* name, std::size_t max_bytes,
                     const std::function<void(std::string_view)>& piece);

// The file `name` whole in `text`, as read_file_pieces reads it; `text` is
// empty on failure.
int read_file(const char* name, std::size_t max_bytes, std::string& text);

// From a file's folder to the working folder: `written`, a path as the
// file `file` names it (relative to the file's folder), as the working
// folder reaches it; unchanged when absolute or when `file` names no
// folder.
std::string file_path_to_working(const std::string& file,
                                 const std::string& written);

// From the working folder to a file's folder, the other way: `path`, as
// the working folder reaches it, as the file `file` would name it:
// relative to the file's folder, or absolute when no relative path leads
// there (another drive); '/' between the parts.
std::string working_path_to_file(const std::string& file,
                                 const std::string& path);

// The names of the entries of the folder `folder` ("" for the working
// folder), without the folder, in no order, in `names`. Returns 0, or the
// errno of the failure: ENOENT or ENOTDIR for no such folder, E2BIG when
// it holds more than `max_entries` (`names` is then empty).
int list_folder(const std::string& folder, std::size_t max_entries,
                std::vector<std::string>& names);

}  // namespace platform

#endif
