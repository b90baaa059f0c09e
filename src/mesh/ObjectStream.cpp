/*
 * Implements a registry that maps 16-bit ids to class descriptions, and a binary object stream
 * over a growable memory buffer, a file read through a buffer, or a file or safe-file sink written
 * through a buffer. Put writes a class id and lets the object store itself; Get reads an id, finds
 * its class and calls its Load; PutHeader and GetHeader check ids against an expected class
 * through a small per-class cache. Reads and writes take a fast path inside the buffer and fall
 * back to slow paths that refill, flush or grow it. pos_, end_, bufStart_ and fileSize_ track the
 * buffer against the file, and damage is raised as EObjectStream with its byte offset.
 */
#include "mesh/ObjectStream.h"

#include "mesh/FileCheck.h"
#include "mesh/Platform.h"
#include "mesh/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvel {

namespace {

// Both file modes start with a 1 MiB buffer (1 << 20 = 1,048,576 bytes); WriteSpanSlow may grow it
// for a larger span.
constexpr std::size_t kFileBufferSize = 1 << 20;

// snprintf truncates into the 512-byte buffer, so a message with very long names is cut at 511
// characters.
std::string Format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// Reads errno, so it must run right after the failing call, before anything else can change it.
std::string SystemReason() { return std::strerror(errno); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry

void TStreamRegistry::Register(const TClassInfo* cls) { Register(cls, cls ? cls->DefaultId : 0); }

// Registering the same class again, by pointer or by equal type, under a taken id is a no-op; a
// different type under that id throws.
void TStreamRegistry::Register(const TClassInfo* cls, std::uint16_t id) {
  if (!cls)
    throw EObjectStream(Format("Attempt to register a NIL class with registration code %d", id));
  const std::string name(cls->Name);
  if (!id)
    throw EObjectStream(Format("Attempt to register %s with registration code 0", name.c_str()));
  if (!cls->Streamable)
    throw EObjectStream(Format(
        "Attempt to register non streamable class %s with registration code %d", name.c_str(), id));
  for (const Entry& e : entries_) {
    if (e.Id != id) continue;
    if (e.Class == cls || *e.Class->Type == *cls->Type) return;
    const std::string other(e.Class->Name);
    throw EObjectStream(Format("Attempt to register %s and %s under the same registration code %d",
                               name.c_str(), other.c_str(), id));
  }
  // The limit is checked only after the duplicate scan, so re-registering an existing id succeeds
  // even when the registry is full.
  if (Count() >= kMaxEntries) throw EObjectStream("Attempt to register over 50 types");
  entries_.push_back({id, cls});
}

// Linear search; nullptr for an unknown id, which Get and GetItemHeader turn into an "unregistered
// class" failure.
const TClassInfo* TStreamRegistry::ClassOfId(std::uint16_t id) const {
  for (const Entry& e : entries_)
    if (e.Id == id) return e.Class;
  return nullptr;
}

// Copies the entries in order, leaving out the listed ids; ids that are not registered are
// ignored.
TStreamRegistry TStreamRegistry::Without(std::initializer_list<std::uint16_t> ids) const {
  TStreamRegistry r;
  for (const Entry& e : entries_)
    if (std::find(ids.begin(), ids.end(), e.Id) == ids.end()) r.entries_.push_back(e);
  return r;
}

// Matches by type_info, so two descriptions of one type share an id; -1 when none matches, which
// callers test before narrowing to uint16_t.
int TStreamRegistry::IdOfClass(const std::type_info& type) const {
  for (const Entry& e : entries_)
    if (*e.Class->Type == type) return e.Id;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Stream

TObjectStream::TObjectStream()
    : mode_(TMode::Memory), writable_(true), registry_(&StreamRegistry()) {}

// The given bytes are all readable at once (end_ is their size); checkNumbers_ starts set here and
// for file reads, and Put into memory or Clear turns it off.
TObjectStream::TObjectStream(std::vector<std::uint8_t> bytes)
    : mode_(TMode::Memory),
      writable_(true),
      registry_(&StreamRegistry()),
      buf_(std::move(bytes)),
      end_(buf_.size()),
      checkNumbers_(true) {}

TObjectStream::TObjectStream(const std::string& fileName, TFileMode mode)
    : mode_(mode == TFileMode::Read ? TMode::FileRead : TMode::FileWrite),
      writable_(mode == TFileMode::Write),
      registry_(&StreamRegistry()),
      fileName_(fileName) {
  checkNumbers_ = mode == TFileMode::Read;
  if (mode == TFileMode::Read) {
    // Only a regular file: a FIFO or a device would block or never end.
    try {
      // Open errors are rethrown as EObjectStream so callers catch one exception type.
      fd_ = OpenRegularFile(fileName);
    } catch (const EFileOpen& e) {
      throw EObjectStream(e.what());
    }
    fileSize_ = platform::RegularFileSize(fd_);
    // The descriptor is closed and reset to -1 before throwing, so nothing closes it a second
    // time.
    if (fileSize_ < 0) {
      platform::CloseFile(fd_);
      fd_ = -1;
      throw EObjectStream("Cannot read file \"" + PrintableText(fileName) +
                          "\": " + SystemReason());
    }
    // The read buffer gets its size here; Refill fills it on demand.
    buf_.resize(kFileBufferSize);
  } else {
    fd_ = platform::OpenForWrite(fileName);
    if (fd_ < 0) throw EObjectStream("Cannot create file \"" + fileName + "\": " + SystemReason());
    buf_.resize(kFileBufferSize);
  }
}

TObjectStream::TObjectStream(TSafeFileWriter& sink)
    : mode_(TMode::FileWrite),
      writable_(true),
      registry_(&StreamRegistry()),
      sink_(&sink),
      fileName_(sink.FileName()) {
  // Bytes reach the sink only through FlushWrite, which Close calls; the destructor flushes only
  // an open descriptor, so a writer into a sink must call Close.
  buf_.resize(kFileBufferSize);
}

TObjectStream::~TObjectStream() {
  if (fd_ >= 0) {
    if (mode_ == TMode::FileWrite) {
      try {
        // Errors are swallowed because an exception leaving a destructor would end the program.
        FlushWrite();
      } catch (const EObjectStream&) {
        // A writer that cares calls Close() and sees the error there.
      }
    }
    platform::CloseFile(fd_);
  }
}

void TObjectStream::Close() {
  // A sink is flushed and detached; closing or keeping the sink itself is left to its owner.
  if (sink_) {
    FlushWrite();
    sink_ = nullptr;
    return;
  }
  if (fd_ < 0) return;
  if (mode_ == TMode::FileWrite) FlushWrite();
  const int fd = fd_;
  // fd_ is cleared before closing, so a second Close or the destructor does nothing; a failed
  // close is reported only for a written file.
  fd_ = -1;
  if (!platform::CloseFile(fd) && mode_ == TMode::FileWrite)
    throw EObjectStream("Cannot write file \"" + fileName_ + "\": " + SystemReason());
}

std::int64_t TObjectStream::Size() const {
  switch (mode_) {
    case TMode::Memory:
      return static_cast<std::int64_t>(end_);
    case TMode::FileRead:
      return fileSize_;
    case TMode::FileWrite:
      // fileSize_ remembers how far the file reached before a seek back. Example: 100 bytes
      // written, seek to 10, 5 bytes written: fileSize_ 100, bufStart_ 10, end_ 5, so the size is
      // max(100, 15) = 100.
      return std::max(fileSize_, bufStart_ + static_cast<std::int64_t>(end_));
  }
  return 0;
}

// Always throws; the message names the file only for a file stream.
void TObjectStream::FailAt(std::int64_t offset, std::string_view what) const {
  std::string msg = "Damaged object stream";
  if (!fileName_.empty()) msg += " \"" + PrintableText(fileName_) + "\"";
  msg += " at byte offset " + std::to_string(offset) + ": ";
  msg += what;
  throw EObjectStream(msg);
}

void TObjectStream::FailNotFinite(std::int64_t offset, double v, std::string_view record,
                                  std::string_view field) const {
  // v != v holds only for NaN; otherwise the sign picks "-inf" or "inf", so callers pass only a
  // non-finite value.
  FailAt(offset, std::string(record) + " field " + std::string(field) +
                     " is not a finite number (" +
                     (v != v  ? "nan"
                      : v < 0 ? "-inf"
                              : "inf") +
                     ")");
}

void TObjectStream::FailOutOfRange(std::int64_t offset, double v, std::string_view record,
                                   std::string_view field) const {
  char value[32];
  std::snprintf(value, sizeof value, "%g", v);
  FailAt(offset,
         std::string(record) + " field " + std::string(field) + " is out of range (" + value + ")");
}

void TObjectStream::Refill() {
  // Keep the unread tail, then read as much as fits.
  const std::size_t tail = end_ - pos_;
  std::memmove(buf_.data(), buf_.data() + pos_, tail);
  bufStart_ += static_cast<std::int64_t>(pos_);
  pos_ = 0;
  end_ = tail;
  while (end_ < buf_.size()) {
    const std::int64_t got = platform::ReadSome(fd_, buf_.data() + end_, buf_.size() - end_);
    if (got < 0) throw EObjectStream("Cannot read file \"" + fileName_ + "\": " + SystemReason());
    if (got == 0) break;
    end_ += static_cast<std::size_t>(got);
  }
}

void TObjectStream::ReadSlow(void* dst, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(dst);
  if (mode_ == TMode::FileWrite) Fail("the stream is open for writing");
  // The whole request is checked against the bytes left before copying, so a truncated stream
  // fails with both counts; a negative BytesLeft counts as 0.
  if (count > static_cast<std::uint64_t>(std::max<std::int64_t>(BytesLeft(), 0)))
    Fail("the stream ends " + std::to_string(BytesLeft()) + " bytes further, " +
         std::to_string(count) + " bytes were needed");
  while (count > 0) {
    if (pos_ == end_) {
      // Memory streams have nothing to refill, so running out there is damage.
      if (mode_ != TMode::FileRead) Fail("unexpected end of stream");
      Refill();
      if (pos_ == end_) Fail("unexpected end of file");
    }
    const std::size_t n = std::min(count, end_ - pos_);
    std::memcpy(out, buf_.data() + pos_, n);
    pos_ += n;
    out += n;
    count -= n;
  }
}

// Makes `count` bytes readable at pos_, or fails.
void TObjectStream::ReadSpanSlow(std::size_t count) {
  // A span must lie contiguously in the buffer, so a count larger than the buffer fails even when
  // the file holds that many bytes.
  if (mode_ == TMode::FileWrite) Fail("the stream is open for writing");
  if (static_cast<std::int64_t>(count) > BytesLeft())
    Fail("the stream ends " + std::to_string(std::max<std::int64_t>(BytesLeft(), 0)) +
         " bytes further, " + std::to_string(count) + " bytes were needed");
  if (mode_ != TMode::FileRead || count > buf_.size()) Fail("unexpected end of stream");
  Refill();
  if (end_ - pos_ < count) Fail("unexpected end of file");
}

// Makes room for `count` bytes at pos_.
void TObjectStream::WriteSpanSlow(std::size_t count) {
  if (!writable_) Fail("the stream is open for reading");
  if (mode_ == TMode::Memory) {
    // Grows to at least pos_ + count, otherwise doubles with a floor of 256. Example: empty
    // buffer, count 10 gives 256 bytes.
    buf_.resize(std::max(pos_ + count, std::max<std::size_t>(256, buf_.size() * 2)));
    return;
  }
  // In file mode flushing leaves pos_ at 0, so only a span larger than the whole buffer needs it
  // to grow.
  FlushWrite();
  if (buf_.size() < count) buf_.resize(count);
}

void TObjectStream::ReadBytes(void* dst, std::size_t count) {
  if (end_ - pos_ >= count) {
    // A zero count skips memcpy, since an empty vector's data() may be null.
    if (count) std::memcpy(dst, buf_.data() + pos_, count);
    pos_ += count;
  } else {
    ReadSlow(dst, count);
  }
}

void TObjectStream::FlushWrite() {
  if (sink_) {
    // A sink cannot seek, so the file size always equals the bytes handed over so far.
    sink_->Write(std::string_view(reinterpret_cast<const char*>(buf_.data()), end_));
    bufStart_ += static_cast<std::int64_t>(end_);
    fileSize_ = bufStart_;
    pos_ = end_ = 0;
    return;
  }
  if (fd_ < 0) throw EObjectStream("Cannot write file \"" + fileName_ + "\": already closed");
  std::size_t done = 0;
  // WriteSome may write part of the range, so the loop repeats until all end_ bytes are out.
  while (done < end_) {
    const std::int64_t put = platform::WriteSome(fd_, buf_.data() + done, end_ - done);
    if (put < 0) throw EObjectStream("Cannot write file \"" + fileName_ + "\": " + SystemReason());
    done += static_cast<std::size_t>(put);
  }
  // A seek back must not forget how far the file already reaches.
  fileSize_ = std::max(fileSize_, bufStart_ + static_cast<std::int64_t>(end_));
  bufStart_ += static_cast<std::int64_t>(end_);
  pos_ = end_ = 0;
}

void TObjectStream::WriteBytes(const void* src, std::size_t count) {
  if (!writable_) Fail("the stream is open for reading");
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (mode_ == TMode::Memory) {
    // After a seek back, memory writes overwrite in place and end_ stays at the furthest byte
    // written.
    if (buf_.size() - pos_ < count)
      buf_.resize(std::max(pos_ + count, std::max<std::size_t>(256, buf_.size() * 2)));
    if (count) std::memcpy(buf_.data() + pos_, in, count);
    pos_ += count;
    end_ = std::max(end_, pos_);
    return;
  }
  // File: the buffer only ever holds bytes not yet written, and pos_ == end_.
  while (count > 0) {
    // The buffer is flushed only when full, so a file is written in buffer-sized pieces plus the
    // rest at Close.
    if (pos_ == buf_.size()) FlushWrite();
    const std::size_t n = std::min(count, buf_.size() - pos_);
    std::memcpy(buf_.data() + pos_, in, n);
    pos_ += n;
    end_ = pos_;
    in += n;
    count -= n;
  }
}

std::string TObjectStream::ReadString() {
  const std::int64_t at = Position();
  const std::uint16_t len = ReadUInt16();
  // The length is checked before allocating, so a damaged length cannot allocate for bytes that do
  // not exist; at is the offset of the length itself.
  if (len > BytesLeft())
    FailAt(at, "a string of " + std::to_string(len) + " bytes runs past the end of the stream");
  std::string text(len, '\0');
  ReadBytes(text.data(), len);
  return text;
}

void TObjectStream::WriteString(std::string_view text) {
  // Text stops at a NUL character, and a length has 16 bits.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() > 65535) text = text.substr(0, 65535);
  WriteUInt16(static_cast<std::uint16_t>(text.size()));
  WriteBytes(text.data(), text.size());
}

void TObjectStream::Seek(std::int64_t position) {
  if (position < 0 || position > Size())
    FailAt(position, "seek outside the stream of " + std::to_string(Size()) + " bytes");
  switch (mode_) {
    case TMode::Memory:
      pos_ = static_cast<std::size_t>(position);
      return;
    case TMode::FileRead:
      // A target inside the buffered window, including its end, just moves pos_; otherwise the
      // descriptor seeks and the emptied buffer is refilled from there on the next read.
      if (position >= bufStart_ && position <= bufStart_ + static_cast<std::int64_t>(end_)) {
        pos_ = static_cast<std::size_t>(position - bufStart_);
        return;
      }
      if (!platform::SeekTo(fd_, position))
        throw EObjectStream("Cannot read file \"" + fileName_ + "\": " + SystemReason());
      bufStart_ = position;
      pos_ = end_ = 0;
      return;
    case TMode::FileWrite:
      if (sink_) Fail("a stream written into a safe file cannot seek");
      // The buffered bytes are flushed first so they land at their old offset, not the new one.
      FlushWrite();
      if (!platform::SeekTo(fd_, position))
        throw EObjectStream("Cannot write file \"" + fileName_ + "\": " + SystemReason());
      bufStart_ = position;
      return;
  }
}

std::int32_t TObjectStream::ReadCount(std::size_t minItemBytes, std::string_view what) {
  const std::int64_t at = Position();
  const std::int32_t count = ReadInt32();
  if (count < 0) FailAt(at, "negative count " + std::to_string(count) + " of " + std::string(what));
  // Each item needs at least minItemBytes, so a count that cannot fit fails before any allocation.
  // Example: 100 bytes left, 8 per item allows 12; 13 fails. A zero minItemBytes skips this check.
  if (minItemBytes > 0 &&
      static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(BytesLeft()) / minItemBytes)
    FailAt(at, "count " + std::to_string(count) + " of " + std::string(what) +
                   " is more than the " + std::to_string(BytesLeft()) + " bytes left could hold");
  return count;
}

TObjectStream::TNest::TNest(TObjectStream& s) : s_(s) {
  if (++s_.depth_ > kMaxNesting) {
    // The depth is restored before failing because a throwing constructor never runs its
    // destructor.
    --s_.depth_;
    s_.Fail("objects nested more than " + std::to_string(kMaxNesting) + " deep");
  }
}

const std::vector<std::uint8_t>& TObjectStream::Bytes() const {
  if (mode_ != TMode::Memory) throw EObjectStream("Bytes() of a file stream");
  // The buffer may be larger than what was written; callers see only the written part.
  const_cast<std::vector<std::uint8_t>&>(buf_).resize(end_);
  return buf_;
}

std::vector<std::uint8_t> TObjectStream::TakeBytes() {
  if (mode_ != TMode::Memory) throw EObjectStream("TakeBytes() of a file stream");
  buf_.resize(end_);
  // The stream is left empty; buf_ is moved out, and a later write grows it anew.
  pos_ = end_ = 0;
  return std::move(buf_);
}

void TObjectStream::Clear() {
  if (mode_ != TMode::Memory) throw EObjectStream("Clear() of a file stream");
  // Clears contents but keeps the buffer's storage for reuse.
  pos_ = end_ = 0;
  checkNumbers_ = false;
}

// ---------------------------------------------------------------------------------------------
// Objects

std::uint16_t TObjectStream::IdForClass(const TClassInfo* cls) const {
  if (registry_->Empty())
    throw EObjectStream("Attempt to write to stream, but no registered classes");
  // Same checks as Put, but for a class description; failures throw without an offset since
  // nothing was read.
  const int classId = registry_->IdOfClass(cls);
  if (classId < 0)
    throw EObjectStream(
        Format("Attempt to write unregistered class %s to stream", std::string(cls->Name).c_str()));
  return static_cast<std::uint16_t>(classId);
}

void TObjectStream::Put(const TStreamableObject& obj) {
  // What the program writes into memory it reads back as it is.
  if (mode_ == TMode::Memory) checkNumbers_ = false;
  if (registry_->Empty())
    throw EObjectStream("Attempt to write to stream, but no registered classes");
  // An unregistered class is named by type_info::name(), whose text depends on the compiler.
  const int classId = registry_->IdOfClass(obj.StreamClass());
  if (classId < 0) {
    // Name the class as the registry would; an unregistered class has no registry name.
    throw EObjectStream(
        Format("Attempt to write unregistered class %s to stream", obj.StreamClass().name()));
  }
  WriteUInt16(static_cast<std::uint16_t>(classId));
  obj.Store(*this);
}

std::unique_ptr<TStreamableObject> TObjectStream::Get() {
  // The nesting guard comes first so Loads that call Get again are bounded; at is the id's offset
  // for error messages.
  TNest nest(*this);
  const std::int64_t at = Position();
  if (registry_->Empty())
    throw EObjectStream("Attempt to read from stream, but no registered classes");
  const std::uint16_t id = ReadUInt16();
  const TClassInfo* cls = registry_->ClassOfId(id);
  if (!cls) FailAt(at, Format("Attempt to read unregistered class %d from stream", id));
  // A class without Load is read only through GetHeader by code that already knows its type.
  if (!cls->Load) FailAt(at, "class " + std::string(cls->Name) + " cannot be read on its own");
  return cls->Load(*this);
}

std::uint16_t TObjectStream::CachedIdForClass(const TClassInfo* cls) const {
  // Eight slots indexed by bits 4 to 6 of the class pointer; a collision just replaces the slot.
  // Example: pointer 0x1230 gives (0x123) & 7 = slot 3.
  TIdCacheEntry& e = idCache_[(reinterpret_cast<std::uintptr_t>(cls) >> 4) & 7];
  if (e.Class != cls) e = {cls, IdForClass(cls)};
  return e.Id;
}

void TObjectStream::PutHeader(const TClassInfo* cls) { WriteUInt16(CachedIdForClass(cls)); }

void TObjectStream::GetHeader(const TClassInfo* cls) {
  // The usual case: the id this stream would write for the class. Ids name one class each, so
  // a match needs no registry lookup.
  const TIdCacheEntry& e = idCache_[(reinterpret_cast<std::uintptr_t>(cls) >> 4) & 7];
  // On a miss 0 is passed, which GetItemHeader never accepts as a match, forcing the full registry
  // check.
  std::uint16_t expected = e.Class == cls ? e.Id : 0;
  GetItemHeader(cls, expected);
  // The id read is cached only when it is also the id this stream would write, keeping PutHeader
  // and GetHeader consistent.
  if (e.Class != cls && !registry_->Empty() && registry_->IdOfClass(cls) == expected)
    idCache_[(reinterpret_cast<std::uintptr_t>(cls) >> 4) & 7] = {cls, expected};
}

void TObjectStream::GetItemHeader(const TClassInfo* cls, std::uint16_t& cachedId) {
  const std::int64_t at = Position();
  const std::uint16_t id = ReadUInt16();
  // Id 0 is never registered, so a zero cachedId means "nothing cached" and never matches.
  if (id == cachedId && id != 0) return;
  if (registry_->Empty())
    throw EObjectStream("Attempt to read from stream, but no registered classes");
  const TClassInfo* found = registry_->ClassOfId(id);
  if (!found) FailAt(at, Format("Attempt to read unregistered class %d from stream", id));
  if (*found->Type != *cls->Type)
    FailAt(at, "expected an object of class " + std::string(cls->Name) + ", found " +
                   std::string(found->Name));
  // After a successful check the caller's cached id is updated, so the next header of this class
  // skips the lookup.
  cachedId = id;
}

}  // namespace tarvel
