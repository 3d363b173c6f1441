#pragma once
// Files written whole to a sibling "tmp" file, flushed to disk and renamed over the target, so a crash
// leaves either the old or the new file (the settings and queue files); lines appended to a file
// (the queue's journal); and files the user chose, written beside them and renamed over.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lro/util/result.h"

namespace lro {

// The sibling temporary file: the extension replaced by "tmp", or ".tmp" appended.
std::filesystem::path temp_sibling(const std::filesystem::path& file);

// Writes the content to a fresh temporary sibling (readable by the user only; a file or link that
// stood at its name is removed first, never written through), flushes it to disk and renames it over
// the file. On failure the file is left as it was and the error is Local with the system's reason
// (for something at the temporary name that cannot be removed, such as a folder, why it could not
// be); a half-written temporary file is removed, a complete one stays when only the rename failed.
Status write_file_atomically_status(const std::filesystem::path& file, const std::string& content);
// The same without the flushes: the writing to the disk is left to the system (a program that reads
// the file still sees either the old or the new one).
Status write_file_atomically_unflushed(const std::filesystem::path& file, const std::string& content);

// The content of a file made piece by piece, so that a large file is never held whole: appends the next
// piece to out (empty at each call), and nothing once the content is complete. False when the content
// cannot be made; nothing is then written over the file.
using PieceSource = std::function<bool(std::string& out)>;
// write_file_atomically_status for content made in pieces: each is written as it comes. When the
// source fails the temporary file is removed and the error says the content could not be made.
Status write_file_atomically_pieces(const std::filesystem::path& file, const PieceSource& next);
// The same, with before_rename run once the temporary file is complete and flushed, before it takes the
// file's place: its error stops the save there (the temporary file is removed).
Status write_file_atomically_pieces(const std::filesystem::path& file, const PieceSource& next,
                                    const std::function<Status()>& before_rename);

// Appends the bytes to the file, creating it readable by the user only; a link at its name is not
// followed, and a FIFO without a reader fails at once instead of blocking. Flushed to disk when asked.
// On failure the error is Local with the system's reason; part of the bytes may have been written.
Status append_to_file(const std::filesystem::path& file, std::string_view bytes, bool flush);

// How bytes reach a descriptor (write_all, unless a test puts a failing one in its place): true when
// all were written, else false with errno set.
using DescriptorWriter = std::function<bool(int fd, std::string_view bytes)>;

// Writes the content as the file the user named, so that the name holds either the old file or the
// whole new one: the content goes to a new file beside it (a hidden name of its own in the same folder,
// 0666 before the umask, or the permission bits of the file it replaces), is flushed to disk and
// renamed over the name. A link at the name is replaced, never written through. A FIFO, a device, a
// socket or a folder is refused at once (not_a_regular_file, named by the file's name) before anything
// is opened, and a file the user may not write is not replaced. Other failures are Local with the
// system's reason; the old file then stays as it was and nothing is left beside it.
Status replace_file(const std::filesystem::path& file, std::string_view content,
                    const DescriptorWriter& write = {});

// Makes a file's creation, rename or removal in the folder durable; not every system can sync a folder,
// so failures are ignored.
void sync_folder(const std::filesystem::path& dir);

// Writes all the bytes at the descriptor's offset, going on after interrupted or short writes; false
// (errno set) on the first failure.
bool write_all(int fd, std::string_view bytes);

// How the settings and queue files are written: write_file_atomically_status, unless a caller (a test
// that stalls the disk) puts another writer in its place.
using FileWriter = std::function<Status(const std::filesystem::path& file, const std::string& content)>;

// The same, for callers that only need to know whether it worked.
bool write_file_atomically(const std::filesystem::path& file, const std::string& content);

}  // namespace lro
