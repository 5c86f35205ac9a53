/*
 * Implements the file layer on Win32 and guards against links standing at a name. openRegular
 * opens the name itself and keeps only a regular disk file; FileHandle builds on it, while
 * plainFileSize and FileLock repeat the same attribute checks. Handles live in UniqueWin32Handle
 * and UniqueFindHandle, whose traits close them with CloseHandle and FindClose. winError tags each
 * error NoSpace for a full disk and Io otherwise. A Truncate open removes whatever holds the name
 * before it creates a new file, and clears the read-only bit when the removal is refused.
 */
#include <windows.h>

#include "sys/file.h"
#include "sys/os_error.h"
#include "sys/wide.h"

namespace ostrel {

Error winError(std::string_view op, const std::string& path, unsigned long code) {
  // Both disk-full codes map to NoSpace; every other code is Io.
  ErrorKind kind =
      (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) ? ErrorKind::NoSpace : ErrorKind::Io;
  return Error(kind, std::string(op) + " " + path + ": " + win32ErrorText(code));
}

// These traits give the unique handle wrappers their close call, each returning whether the close
// succeeded.
bool Win32HandleTraits::close(Handle h) { return CloseHandle(h) != 0; }
bool FindHandleTraits::close(Handle h) { return FindClose(h) != 0; }

namespace {

// FILETIME counts 100 ns steps since 1601-01-01.
int64_t fileTimeToUnixNs(const FILETIME& ft) {
  int64_t t = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (t - 116444736000000000LL) * 100;
}

// Readers, writers and deleters may all share the file; AppendFile, readFile and plainFileSize
// open with it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the name itself (FILE_FLAG_OPEN_REPARSE_POINT: a link is opened, not followed) and
// keeps the handle only for a regular disk file (plain: also one link).
Result<UniqueWin32Handle> openRegular(const std::string& path, DWORD access, DWORD share, DWORD disp,
                                      DWORD flags, bool plain) {
  // FILE_FLAG_OPEN_REPARSE_POINT is added to every caller's flags, so the checks below see a link
  // itself and not its target.
  UniqueWin32Handle h(CreateFileW(widen(path).c_str(), access, share, nullptr, disp,
                                  flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h) return fail(winError("open", path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION bi;
  // The attributes come from the open handle, not from the name, so the object checked is the one
  // kept.
  if (!GetFileInformationByHandle(h.get(), &bi)) return fail(winError("stat", path, GetLastError()));
  // A reparse point, folder or device attribute, or a handle that is not a disk file, fails the
  // open; h closes the handle as it goes out of scope.
  if ((bi.dwFileAttributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
      GetFileType(h.get()) != FILE_TYPE_DISK)
    return fail("open " + path + ": not a regular file");
  // With plain, exactly one link is required, so a file that is also reachable by another name is
  // refused.
  if (plain && bi.nNumberOfLinks != 1) return fail("open " + path + ": a file with other links");
  return h;
}

Status writeAllHandle(HANDLE h, const std::string& path, const char* data, size_t n) {
  while (n > 0) {
    DWORD put = 0;
    // Each call is capped so its count fits a DWORD; the loop goes on until all n bytes are
    // written.
    DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    if (!WriteFile(h, data, want, &put, nullptr)) return fail(winError("write", path, GetLastError()));
    if (put == 0) return fail(winError("write", path, ERROR_WRITE_FAULT));
    data += put;
    n -= put;
  }
  return ok();
}

}  // namespace

std::optional<AppendFile> AppendFile::open(const std::string& path, bool truncate) {
  // FILE_APPEND_DATA without GENERIC_WRITE makes every write go to the end of the file; truncate
  // uses write access with CREATE_ALWAYS to empty or create the file.
  DWORD access = truncate ? GENERIC_WRITE : FILE_APPEND_DATA;
  UniqueWin32Handle h(CreateFileW(widen(path).c_str(), access, kShareAll, nullptr,
                                  truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // Any open failure yields nullopt, with no error detail.
  if (!h) return std::nullopt;
  return AppendFile(std::move(h));
}

// The write status is discarded and an empty path goes into any error text, so a failed write here
// is not reported.
void AppendFile::write(std::string_view s) { (void)writeAllHandle(h_.get(), "", s.data(), s.size()); }

Result<std::string> readFile(const std::string& path) {
  UniqueWin32Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return fail(winError("open", path, GetLastError()));
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    // Reads in 64 KiB blocks until ReadFile reports 0 bytes, the end of the file.
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return fail(winError("read", path, GetLastError()));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing target.
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return fail(winError("rename", from, GetLastError()));
  return ok();
}

Status makeDirs(const std::string& path) {
  std::wstring w = widen(path);
  // Walk down from the root, creating each missing level.
  for (size_t i = 0; i <= w.size(); ++i) {
    // Each separator, and the end of the string, marks one prefix to create, e.g. C:\a\b gives C:,
    // C:\a and C:\a\b in that order.
    if (i == w.size() || w[i] == L'\\' || w[i] == L'/') {
      std::wstring part = w.substr(0, i);
      // The empty prefix of a leading separator and a bare drive such as C: are skipped.
      if (part.empty() || (part.size() == 2 && part[1] == L':')) continue;
      if (!CreateDirectoryW(part.c_str(), nullptr)) {
        DWORD e = GetLastError();
        // A level that already exists is fine; access denied is passed over too, and the final
        // check decides whether the folder is there.
        if (e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return fail(winError("mkdir", path, e));
      }
    }
  }
  // Success depends on the end result: the whole path must now be a folder, whatever the loop met
  // on the way.
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
    return fail(winError("mkdir", path, GetLastError()));
  return ok();
}

Status makeRealDir(const std::string& path) {
  DWORD a = GetFileAttributesW(widen(path).c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    // Only a real folder is kept; a folder link or a file at the name is removed and a real folder
    // is made in its place.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return ok();
    // removeFile removes a link to a folder as a folder, without touching its target.
    if (!removeFile(path)) return fail(winError("remove", path, GetLastError()));
  }
  return makeDirs(path);
}

Result<FileInfo> fileInfo(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &d))
    return fail(winError("stat", path, GetLastError()));
  FileInfo fi;
  fi.dir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Regular means neither a folder nor a device; a reparse point is not excluded here, unlike in
  // FileHandle::info, and links is left unset.
  fi.regular = !fi.dir && (d.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  fi.size = (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  fi.mtimeNs = fileTimeToUnixNs(d.ftLastWriteTime);
  return fi;
}

bool plainFile(const std::string& path) { return plainFileSize(path) >= 0; }

int64_t plainFileSize(const std::string& path) {
  // The handle only reads attributes. FILE_FLAG_BACKUP_SEMANTICS lets the call open a folder so it
  // can be seen and refused, and OPEN_REPARSE_POINT opens a link itself.
  UniqueWin32Handle h(CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
  BY_HANDLE_FILE_INFORMATION bi;
  // Any failure, including a missing name, gives -1, which plainFile reads as false.
  if (!h || !GetFileInformationByHandle(h.get(), &bi)) return -1;
  // A link, folder, device or file with more than one link also gives -1; otherwise the size is
  // returned, which is 0 for an empty file.
  if ((bi.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
      bi.nNumberOfLinks != 1)
    return -1;
  return (static_cast<int64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
}

std::map<std::string, int64_t> listFileSizes(const std::string& folder) {
  std::map<std::string, int64_t> out;
  WIN32_FIND_DATAW fd;
  UniqueFindHandle h(FindFirstFileExW(widen(folder + "\\*").c_str(), FindExInfoBasic, &fd,
                                      FindExSearchNameMatch, nullptr, 0));
  if (!h) return out;
  do {
    // Folders (with . and ..), reparse points and devices are dropped.
    if (fd.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
      continue;
    out[narrow(fd.cFileName)] = (static_cast<int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  } while (FindNextFileW(h.get(), &fd));
  // The listing carries no link count: a name with other links is left out by a query of
  // its own, cheap next to the rare resume it guards.
  for (auto it = out.begin(); it != out.end();) {
    // Each kept name is checked again by plainFileSize and erased if it fails; erase returns the
    // next iterator, so the loop advances either way.
    if (plainFile(folder + "\\" + it->first))
      ++it;
    else
      it = out.erase(it);
  }
  return out;
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeFile(const std::string& path) {
  std::wstring w = widen(path);
  if (DeleteFileW(w.c_str())) return true;
  // A link to a folder (symbolic link or junction) is removed as a folder; the folder it
  // points to is not touched.
  DWORD e = GetLastError();
  // The first error is saved before further calls, so a caller still sees why DeleteFileW failed.
  DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) && (a & FILE_ATTRIBUTE_DIRECTORY))
    return RemoveDirectoryW(w.c_str()) != 0;
  // Restores DeleteFileW's error, which FileHandle::open then reads through GetLastError.
  SetLastError(e);
  return false;
}

bool removeDir(const std::string& path) { return RemoveDirectoryW(widen(path).c_str()) != 0; }

void clearReadOnly(const std::string& path) {
  std::wstring w = widen(path);
  DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(w.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

Result<FileHandle> FileHandle::open(const std::string& path, Mode mode) {
  FileHandle f;
  f.path_ = path;
  // While this handle is open, others may read or delete the file but not open it for writing.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
  if (mode == Mode::Read) {
    OSTREL_ASSIGN_OR_RETURN(f.h_, openRegular(path, GENERIC_READ, kShare, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, false));
  } else if (mode == Mode::Truncate) {
    // Whatever sits at the name goes (a link itself, never its target), then a new file.
    if (!removeFile(path)) {
      DWORD e = GetLastError();
      // Access denied can come from the read-only bit, so the bit is cleared and removal is tried
      // once more with its result unchecked; if the name is still taken, CREATE_NEW below fails.
      if (e == ERROR_ACCESS_DENIED) {
        clearReadOnly(path);
        removeFile(path);
      } else if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
        return fail(winError("remove", path, e));
      }
    }
    // CREATE_NEW fails if anything has reappeared at the name, so the handle always refers to a
    // newly created file.
    OSTREL_ASSIGN_OR_RETURN(
        f.h_, openRegular(path, GENERIC_WRITE, kShare, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, true));
  } else {
    // Append opens or creates the file, requires a single-link regular file, and then moves to the
    // end once.
    OSTREL_ASSIGN_OR_RETURN(
        f.h_, openRegular(path, GENERIC_WRITE, kShare, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, true));
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(f.h_.get(), zero, nullptr, FILE_END))
      return fail(winError("seek", path, GetLastError()));
  }
  return f;
}

Result<FileInfo> FileHandle::info() const {
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(h_.get(), &bi)) return fail(winError("stat", path_, GetLastError()));
  FileInfo fi;
  fi.dir = (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Unlike fileInfo, a reparse point is not regular here, and the link count is filled in.
  fi.regular = !fi.dir && !(bi.dwFileAttributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT));
  fi.size = (static_cast<int64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
  fi.mtimeNs = fileTimeToUnixNs(bi.ftLastWriteTime);
  fi.links = bi.nNumberOfLinks;
  return fi;
}

Result<size_t> FileHandle::read(char* buf, size_t n) {
  DWORD got = 0;
  // A request above the cap is cut to it, so fewer bytes than n can come back; 0 means end of
  // file.
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!ReadFile(h_.get(), buf, want, &got, nullptr)) return fail(winError("read", path_, GetLastError()));
  return static_cast<size_t>(got);
}

Status FileHandle::writeAll(const char* data, size_t n) { return writeAllHandle(h_.get(), path_, data, n); }

Status FileHandle::close() {
  if (!h_) return ok();
  // A failed close is reported with the path.
  if (!h_.close()) return fail(winError("close", path_, GetLastError()));
  return ok();
}

Result<std::optional<FileLock>> FileLock::tryLock(const std::string& path) {
  // At most two tries are made: a link found at the name is removed once and the open is repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // No sharing at all: a second open, in this process or another, fails with a sharing
    // violation while the first is held.
    UniqueWin32Handle h(CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
    if (!h) {
      DWORD e = GetLastError();
      // A sharing violation means another holder has the file open, so the answer is an empty
      // optional, not an error.
      if (e == ERROR_SHARING_VIOLATION) return std::optional<FileLock>();
      return fail(winError("lock", path, e));
    }
    BY_HANDLE_FILE_INFORMATION bi;
    // If the attributes cannot be read, or they show a link, folder or device, the name is treated
    // as not a regular file.
    if (GetFileInformationByHandle(h.get(), &bi) &&
        !(bi.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
      return std::optional<FileLock>(FileLock(std::move(h)));
    // A link holds the name: it goes, never followed, and a real file takes its place.
    h.reset();
    // The result of the removal is not checked; the second try decides.
    removeFile(path);
  }
  // Reached only when both tries found something other than a regular file.
  return fail("lock " + path + ": not a regular file");
}

}  // namespace ostrel
