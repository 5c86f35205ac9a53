/*
 * Unpacks a gzip file into a target while hashing the unpacked bytes with SHA-256, and copies a
 * plain file with the same hashing. gunzipTo reads the source in kUnpackBuffer chunks through the
 * caller's Scratch buffers and feeds a zlib inflater set up for gzip framing. It handles several
 * concatenated members and opens the target only after the first inflate call succeeds. Output is
 * capped by `limit`, and zlib failures become short messages through inflateError.
 */
#include <zlib.h>

#include "crypto/crypto.h"
#include "installer/fetch.h"
#include "sys/file.h"

namespace ostrel {
namespace {

// Sorts zlib failures by zlib's message text: header problems, trailer check failures, out of
// memory, and anything else as corrupt input.
Error inflateError(const z_stream& z, int rc) {
  std::string msg = z.msg ? z.msg : "";
  if (rc == Z_DATA_ERROR && (msg == "incorrect header check" || msg == "unknown compression method" ||
                             msg == "unknown header flags set"))
    return Error("gzip: invalid header");
  if (rc == Z_DATA_ERROR && (msg == "incorrect data check" || msg == "incorrect length check"))
    return Error("gzip: invalid checksum");
  if (rc == Z_MEM_ERROR) return Error("gzip: out of memory");
  return Error("flate: corrupt input");
}

struct Inflater {
  z_stream z{};
  bool ready = false;
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer, not a raw zlib stream.
  Inflater() { ready = inflateInit2(&z, 16 + MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&z);
  }
};

}  // namespace

Result<std::string> gunzipTo(const std::string& source, const std::string& target, int64_t limit,
                             Scratch& scratch) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle in, FileHandle::open(source, FileHandle::Mode::Read));
  char* inBuf = scratch.in(kUnpackBuffer);
  char* outBuf = scratch.out(kUnpackBuffer);
  Inflater inf;
  if (!inf.ready) return fail("gzip: out of memory");
  z_stream& z = inf.z;
  Sha256 sha;
  FileHandle out;
  bool inMember = true;  // a member started (or must start) and has not ended
  bool sawInput = false, eof = false;
  int64_t written = 0;
  for (;;) {
    if (z.avail_in == 0 && !eof) {
      OSTREL_ASSIGN_OR_RETURN(size_t n, in.read(inBuf, kUnpackBuffer));
      if (n == 0) {
        eof = true;
      } else {
        sawInput = true;
        z.next_in = reinterpret_cast<Bytef*>(inBuf);
        z.avail_in = static_cast<uInt>(n);
        if (!inMember) {
          // More bytes after a finished member: another member follows.
          inflateReset(&z);
          inMember = true;
        }
      }
    }
    // The normal end: the source is exhausted and the last member has finished.
    if (eof && z.avail_in == 0 && !inMember) break;
    // The source file was empty.
    if (eof && !sawInput) return fail("unexpected EOF");
    z.next_out = reinterpret_cast<Bytef*>(outBuf);
    z.avail_out = static_cast<uInt>(kUnpackBuffer);
    int rc = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means this call could make no progress; the no-progress branch below
    // decides whether that is a cut-short stream.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return fail(inflateError(z, rc));
    size_t produced = kUnpackBuffer - z.avail_out;
    if (!out.isOpen()) {
      // The header was good: only now is the target touched.
      OSTREL_ASSIGN_OR_RETURN(out, FileHandle::open(target, FileHandle::Mode::Truncate));
    }
    if (produced) {
      // A small object may inflate to any size: past the declared size it cannot be the file.
      if (static_cast<int64_t>(produced) > limit - written)
        return fail(ErrorKind::Integrity, "checksum mismatch");
      written += static_cast<int64_t>(produced);
      sha.update(outBuf, produced);
      OSTREL_TRY(out.writeAll(outBuf, produced));
    }
    if (rc == Z_STREAM_END) {
      inMember = false;
      // Input left after a member's end starts the next member; inflateReset keeps next_in and
      // avail_in, so those bytes are used.
      if (z.avail_in > 0) {
        inflateReset(&z);
        inMember = true;
      }
    } else if (produced == 0 && (eof || z.avail_in != 0)) {
      // No progress although input is there (or none will come): the stream is cut short.
      if (eof && z.avail_in == 0) return fail("unexpected EOF");
      if (rc == Z_BUF_ERROR) return fail("unexpected EOF");
    }
  }
  if (!out.isOpen()) {
    OSTREL_ASSIGN_OR_RETURN(out, FileHandle::open(target, FileHandle::Mode::Truncate));
  }
  OSTREL_TRY(out.close());
  return sha.hexDigest();
}

Result<std::string> copyFileHashed(const std::string& source, const std::string& target, Scratch& scratch) {
  OSTREL_ASSIGN_OR_RETURN(FileHandle in, FileHandle::open(source, FileHandle::Mode::Read));
  // The target is truncated before any byte is read, so a failed read or write leaves it partly
  // written.
  OSTREL_ASSIGN_OR_RETURN(FileHandle out, FileHandle::open(target, FileHandle::Mode::Truncate));
  char* buf = scratch.in(kUnpackBuffer);
  Sha256 sha;
  for (;;) {
    OSTREL_ASSIGN_OR_RETURN(size_t n, in.read(buf, kUnpackBuffer));
    if (n == 0) break;
    sha.update(buf, n);
    OSTREL_TRY(out.writeAll(buf, n));
  }
  OSTREL_TRY(out.close());
  return sha.hexDigest();
}

}  // namespace ostrel
