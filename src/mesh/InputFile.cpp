#include "mesh/InputFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "mesh/FileCheck.h"
#include "mesh/ObjReader.h"
#include "mesh/Platform.h"
#include "mesh/ReadLimits.h"

namespace tarvel {

namespace {

constexpr std::size_t kCompressedChunk = std::size_t{1} << 18;

bool EndsWithObz(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".obz";
}

}  // namespace

struct TInputFile::TInflater {
  z_stream Stream{};
  std::vector<unsigned char> In = std::vector<unsigned char>(kCompressedChunk);
  bool Ready = false;
  bool Ended = false;  // the last member ended and no input follows

  bool Start() {
    Stream = z_stream{};
    // 16 + MAX_WBITS: gzip framing only.
    Ready = inflateInit2(&Stream, 16 + MAX_WBITS) == Z_OK;
    Ended = false;
    return Ready;
  }
  ~TInflater() {
    if (Ready) inflateEnd(&Stream);
  }
};

// Opens only a regular file; anything else is refused before a read could block or never end.
int OpenForReading(const std::string& fileName) {
  try {
    return OpenRegularFile(fileName);
  } catch (const EFileOpen& e) {
    throw EObjRead(fileName, 0, e.Reason(), e.Sentence());
  }
}

TInputFile::TInputFile(const std::string& name) : name_(name), fd_(OpenForReading(name)) {
  unsigned char magic[2] = {0, 0};
  const long got = ReadRaw(reinterpret_cast<char*>(magic), 2);
  compressed_ = (got == 2 && magic[0] == 0x1F && magic[1] == 0x8B) || EndsWithObz(name);
  platform::SeekTo(fd_, 0);
  if (compressed_) {
    // A small file must not inflate into all of memory: at most so many times its size (and
    // never below 1 MiB, so that short, very regular files still read), never beyond the
    // ceiling.
    const TReadLimits& limits = ReadLimits();
    const std::int64_t size = std::max<std::int64_t>(platform::RegularFileSize(fd_), 0);
    const std::int64_t floor = std::min<std::int64_t>(std::int64_t{1} << 20, limits.InflatedBytes);
    const std::int64_t relative = size > limits.InflatedBytes / limits.InflateRatio
                                      ? limits.InflatedBytes
                                      : size * limits.InflateRatio;
    inflateLimit_ = std::min(limits.InflatedBytes, std::max(relative, floor));
    z_ = std::make_unique<TInflater>();
    if (!z_->Start()) throw EObjRead(name_, 0, "the gzip decompressor cannot start");
  }
}

TInputFile::~TInputFile() {
  if (fd_ >= 0) platform::CloseFile(fd_);
}

bool TInputFile::LooksBinary() const {
  if (compressed_) return false;
  std::array<char, 4096> probe;
  const std::int64_t got = platform::ReadAt(fd_, probe.data(), probe.size(), 0);
  return got > 0 && std::memchr(probe.data(), 0, static_cast<std::size_t>(got)) != nullptr;
}

std::int64_t TInputFile::Size() const {
  const std::int64_t size = fd_ < 0 ? -1 : platform::RegularFileSize(fd_);
  if (size < 0) return 0;
  if (!compressed_ || size < 18) return size;
  unsigned char trailer[4];
  if (platform::ReadAt(fd_, trailer, 4, size - 4) != 4) return size;
  return static_cast<std::int64_t>(trailer[0]) | static_cast<std::int64_t>(trailer[1]) << 8 |
         static_cast<std::int64_t>(trailer[2]) << 16 | static_cast<std::int64_t>(trailer[3]) << 24;
}

bool TInputFile::Rewind() {
  if (fd_ < 0 || !platform::SeekTo(fd_, 0)) return false;
  if (!compressed_) return true;
  inflateEnd(&z_->Stream);
  z_->Ready = false;
  produced_ = 0;
  return z_->Start();
}

long TInputFile::ReadRaw(char* dst, std::size_t count) {
  return static_cast<long>(platform::ReadSome(fd_, dst, count));
}

long TInputFile::Read(char* dst, std::size_t count) {
  return compressed_ ? Inflate(dst, count) : ReadRaw(dst, count);
}

// Whether the input from here to the end of the file is zero bytes only: the padding some
// tools and tapes leave after the last member, which gzip(1) accepts too. Reads on from the
// file; anything else is left in the input for the next member.
bool TInputFile::OnlyZerosFollow() {
  z_stream& s = z_->Stream;
  for (;;) {
    while (s.avail_in > 0 && *s.next_in == 0) ++s.next_in, --s.avail_in;
    if (s.avail_in > 0) return false;
    const long got = ReadRaw(reinterpret_cast<char*>(z_->In.data()), z_->In.size());
    if (got < 0) throw EObjRead(name_, 0, std::strerror(errno));
    if (got == 0) return true;
    s.next_in = z_->In.data();
    s.avail_in = static_cast<uInt>(got);
  }
}

long TInputFile::Inflate(char* dst, std::size_t count) {
  z_stream& s = z_->Stream;
  if (z_->Ended || count == 0) return 0;
  // zlib counts in 32 bits: one call fills at most 1 GiB, and reports what it filled.
  const std::size_t want = std::min<std::size_t>(count, std::size_t{1} << 30);
  s.next_out = reinterpret_cast<Bytef*>(dst);
  s.avail_out = static_cast<uInt>(want);
  while (s.avail_out > 0) {
    if (s.avail_in == 0) {
      const long got = ReadRaw(reinterpret_cast<char*>(z_->In.data()), z_->In.size());
      if (got < 0) return -1;
      if (got == 0) {
        // The input ended inside a member.
        throw EObjRead(name_, 0, "the gzip stream is truncated");
      }
      s.next_in = z_->In.data();
      s.avail_in = static_cast<uInt>(got);
    }
    const uInt before = s.avail_out;
    const int rc = inflate(&s, Z_NO_FLUSH);
    produced_ += before - s.avail_out;
    if (produced_ > inflateLimit_)
      throw EObjRead(name_, 0,
                     "the gzip stream inflates to more than " + std::to_string(inflateLimit_) +
                         " bytes, beyond what a file of its size may hold");
    if (rc == Z_STREAM_END) {
      // Another member may follow (concatenated gzip files), or zero bytes of padding;
      // otherwise the text ends here.
      if (OnlyZerosFollow()) {
        z_->Ended = true;
        break;
      }
      if (inflateReset(&s) != Z_OK) throw EObjRead(name_, 0, "the gzip stream is damaged");
      continue;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR)
      throw EObjRead(
          name_, 0,
          std::string("the gzip stream is damaged (") + (s.msg ? s.msg : "no reason") + ")");
  }
  return static_cast<long>(want - s.avail_out);
}

}  // namespace tarvel
