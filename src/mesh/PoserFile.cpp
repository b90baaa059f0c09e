/*
 * Reads Poser brace text line by line into a TPoserFile that holds the figure resource, the read
 * scripts, the actors and their targetGeom channels. ReadPoserFile splits the stream into lines at
 * CR, LF or CR LF and hands each line to TParser::Line. That method either takes a plain delta
 * line directly or splits the line into words, braces and statements. A statement leaves in
 * pending_ the kind of block that a following "{" opens. Open pushes a frame of that kind, and
 * Close pops it and hands a finished morph to the current actor. Finish is called once after the
 * last line to check that the braces balanced and that a block was seen.
 */
#include "mesh/PoserFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "mesh/FileCheck.h"
#include "mesh/InputFile.h"
#include "mesh/NumberText.h"
#include "mesh/ObjData.h"
#include "mesh/ObjReader.h"
#include "mesh/Platform.h"

namespace tarvel {

// An explicit geomHandlerGeom wins. Otherwise the name is cut at its last colon, so "lForeArm:1"
// gives "lForeArm", and a name with no colon comes back whole.
std::string TPoserActor::GeometryGroup() const {
  if (!GeomHandlerGeom.empty()) return GeomHandlerGeom;
  const std::size_t colon = Name.rfind(':');
  return colon == std::string::npos ? Name : Name.substr(0, colon);
}

namespace {

// The longest line taken, counting any part of it carried over from an earlier chunk.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;
// 2 << 30 bytes, that is 2 GiB of text after inflating.
constexpr std::int64_t kMaxText = std::int64_t{2} << 30;

// A word as a pointer range into the text passed to TParser::Line, so it is usable only while that
// line is parsed.
struct TWord {
  const char* p;
  const char* e;
  std::string_view View() const { return {p, static_cast<std::size_t>(e - p)}; }
  bool Is(std::string_view s) const { return View() == s; }
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// Quotes are stripped only as a pair at both ends; a single character '"' is kept as it is.
std::string Unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return std::string(text);
}

// Compares the last suffix.size() characters with SameText; a name shorter than the suffix never
// matches.
bool EndsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         SameText(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

// What a block is for: only the blocks on the way to a morph's deltas are looked into.
enum class EFrame : std::uint8_t { Top, Actor, Channels, Morph, Keys, Deltas, Other };

// An open block: its kind, and the line of its "{" for the message when the file ends inside it.
struct TFrame {
  EFrame Kind;
  long Line;
};

// A statement waiting for the block that may follow it.
struct TPending {
  EFrame Opens = EFrame::Other;
  std::string Name;
  // Whether a statement came since the last brace; a "{" with none before it opens an Other block,
  // whose content is skipped.
  bool Set = false;
};

// Holds the state kept between lines: the stack of open blocks, the statement waiting for a block,
// the actor being filled, the channel being built, and how many value-operation fields remain to
// be skipped.
class TParser {
 public:
  // `size`: the file's size in bytes, which bounds the room made for deltas.
  TParser(const std::string& fileName, const TPoserReadOptions& options, std::int64_t size)
      : fileName_(fileName),
        options_(options),
        deltaRoom_(
            std::max<std::size_t>(1 << 16, size > 0 ? static_cast<std::size_t>(size) / 8 : 0)) {
    // The file name is copied into the result here, so Finish can hand the result over by move.
    result_.FileName = fileName;
  }

  void Line(const char* p, const char* e, long number) {
    line_ = number;
    // Most lines of a character file are deltas: a plain "d INDEX X Y Z" line is taken here
    // without splitting it into words. Anything else (braces, more words, text where a number
    // goes) takes the general way below, which has the messages.
    if (skipFields_ == 0 && Current() == EFrame::Deltas && PlainDelta(p, e)) return;
    // Each word points into [p, e), so nothing is copied per line.
    words_.clear();
    while (p < e) {
      while (p < e && IsBlank(*p)) ++p;
      if (p == e) break;
      const char* start = p;
      while (p < e && !IsBlank(*p)) ++p;
      words_.push_back({start, p});
    }
    // Blank lines and lines whose first word starts with '#' are dropped whole, braces in them
    // included.
    if (words_.empty() || *words_[0].p == '#') return;
    std::size_t i = 0;
    // Braces split the words: "actor X {" is the statement "actor X" and then an open. That is how
    // a block belongs to the last statement before it, wherever the brace stands.
    while (i < words_.size()) {
      if (words_[i].Is("{")) {
        Open();
        ++i;
      } else if (words_[i].Is("}")) {
        Close();
        ++i;
      } else {
        // A run of words up to the next brace or the end of the line is one statement.
        std::size_t j = i + 1;
        while (j < words_.size() && !words_[j].Is("{") && !words_[j].Is("}")) ++j;
        Statement(i, j);
        i = j;
      }
    }
  }

  TPoserFile Finish() {
    // A frame still open means an unmatched "{"; the message names where the innermost one began.
    if (!frames_.empty())
      Fail(line_, "the file ends inside the block opened at line " +
                      std::to_string(frames_.back().Line) + ": expected \"}\"");
    if (!sawBlock_) Fail(0, "holds no Poser block: expected \"{\"");
    return std::move(result_);
  }

  // Throws and never returns, which lets Number and DeltaNumber end on a Fail call without a
  // return.
  [[noreturn]] void Fail(long line, const std::string& reason) const {
    throw EObjRead(fileName_, line, reason);
  }

 private:
  // Outside every block this reports Other, so statements at file level before or after the first
  // block are ignored.
  EFrame Current() const { return frames_.empty() ? EFrame::Other : frames_.back().Kind; }

  void Open() {
    // The depth is checked before the push, so at most MaxDepth frames are ever open.
    if (static_cast<int>(frames_.size()) >= options_.MaxDepth)
      Fail(line_, "blocks are nested more than " + std::to_string(options_.MaxDepth) +
                      " deep: expected \"}\"");
    EFrame kind = EFrame::Other;
    // Only the first block at file level is Top; any later block at that level opens as Other, and
    // its content is skipped.
    if (frames_.empty() && !sawBlock_) {
      kind = EFrame::Top;
      sawBlock_ = true;
    } else if (pending_.Set) {
      kind = pending_.Opens;
    }
    switch (kind) {
      case EFrame::Actor: {
        // try_emplace merges repeated actors by name. A second "actor lHand:1" finds the index
        // stored at the first one, so both appearances fill the same TPoserActor, and Line stays
        // at the first.
        auto [it, added] = actorIndex_.try_emplace(pending_.Name, result_.Actors.size());
        if (added) {
          TPoserActor actor;
          actor.Name = pending_.Name;
          actor.Line = line_;
          result_.Actors.push_back(std::move(actor));
        }
        actor_ = &result_.Actors[it->second];
        break;
      }
      case EFrame::Morph:
        // A fresh channel for each morph block; binaryFile_ is reset so one morph's binary marker
        // does not carry over to the next.
        channel_ = TPoserChannel();
        channel_.Name = pending_.Name;
        channel_.Line = line_;
        binaryFile_ = false;
        break;
      case EFrame::Channels:
        // When an actor has several channels blocks, the last one opened sets ChannelsLine.
        if (actor_) actor_->ChannelsLine = line_;
        break;
      default:
        break;
    }
    // Cleared so that a later "{" with no statement of its own opens Other.
    pending_ = {};
    frames_.push_back({kind, line_});
  }

  void Close() {
    if (frames_.empty()) Fail(line_, "a \"}\" without a block to close");
    const EFrame kind = frames_.back().Kind;
    frames_.pop_back();
    pending_ = {};
    if (kind == EFrame::Morph && actor_) {
      // A morphBinaryFile or injectPMDFileMorphs line marks the morph binary only when it brought
      // no inline deltas.
      if (binaryFile_ && channel_.Deltas.empty()) channel_.BinaryMorph = true;
      // A morph is kept only while an actor is open; otherwise the channel is dropped at its "}".
      actor_->Morphs.push_back(std::move(channel_));
      channel_ = TPoserChannel();
    } else if (kind == EFrame::Actor) {
      // Leaving an actor block clears actor_, so channels met later outside an actor attach to
      // nothing.
      actor_ = nullptr;
    }
  }

  // The text of words [i, j) as written, without quotes around it.
  std::string Rest(std::size_t i, std::size_t j) const {
    // The span runs from the first word's start to the last word's end, keeping the blanks between
    // them as written. For example, figureResFile "a b.obj" gives a b.obj.
    if (i >= j) return {};
    return Unquoted(
        std::string_view(words_[i].p, static_cast<std::size_t>(words_[j - 1].e - words_[i].p)));
  }

  double Number(const TWord& w, const char* what) const {
    double v = 0;
    // The whole word must parse: "1.5x" is refused, not read as 1.5.
    if (ParseDouble(w.p, w.e, v) != w.e)
      Fail(line_, std::string("expected ") + what + ", not \"" + PrintableText(w.View()) + "\"");
    return v;
  }

  void Statement(std::size_t i, std::size_t j) {
    const TWord& key = words_[i];
    const std::size_t args = j - i - 1;
    // Each statement replaces what was pending, so only the last statement before a "{" decides
    // what that block is.
    pending_ = {};
    pending_.Set = true;
    // Value-operation fields are counted off whatever their words are, and they leave Set on like
    // any statement.
    if (skipFields_ > 0) {
      // The fields of a value operation: figure, actor and channel names, never keywords.
      --skipFields_;
      return;
    }
    switch (Current()) {
      case EFrame::Top:
        if (key.Is("actor") && args >= 1) {
          pending_.Opens = EFrame::Actor;
          // Only the first word after "actor" names it; further words are ignored.
          pending_.Name = std::string(words_[i + 1].View());
        } else if (key.Is("figureResFile")) {
          // Only the first figureResFile is kept, together with its line.
          if (result_.FigureResFile.empty() && args >= 1) {
            result_.FigureResFile = Rest(i + 1, j);
            result_.FigureResLine = line_;
          }
        } else if (key.Is("readScript") && args >= 1) {
          result_.ReadScripts.push_back({Rest(i + 1, j), line_});
        }
        break;
      case EFrame::Actor:
        if (key.Is("geomHandlerGeom") && args >= 1) {
          // The last word is taken, so with extra words the group is the final one.
          actor_->GeomHandlerGeom = std::string(words_[j - 1].View());
        } else if (key.Is("objFileGeom") || key.Is("geomCustom")) {
          actor_->OwnGeometry = true;
        } else if (key.Is("channels")) {
          pending_.Opens = EFrame::Channels;
        }
        break;
      case EFrame::Channels:
        // Every statement with an argument records its first argument as a channel name, whatever
        // its keyword; PoserChannelClashes and the replacing in the writer rely on this list.
        if (args >= 1 && actor_) actor_->ChannelNames.emplace_back(words_[i + 1].View());
        if (key.Is("targetGeom") && args >= 1) {
          pending_.Opens = EFrame::Morph;
          pending_.Name = std::string(words_[i + 1].View());
        }
        break;
      case EFrame::Morph:
        MorphStatement(key, i, j);
        break;
      case EFrame::Keys:
        // Only a key at frame 0 sets Key0, and once it is set, later k lines are not looked at.
        // For "k 5 0.3", the frame is checked as a number but its value is never parsed.
        if (key.Is("k") && !channel_.Key0) {
          if (args < 2) Fail(line_, "expected a frame and a value after \"k\"");
          if (Number(words_[i + 1], "a frame number") == 0)
            channel_.Key0 = Number(words_[i + 2], "a dial value");
        }
        break;
      case EFrame::Deltas:
        if (key.Is("d")) Delta(i, args);
        break;
      case EFrame::Other:
        break;
    }
  }

  void MorphStatement(const TWord& key, std::size_t i, std::size_t j) {
    const std::size_t args = j - i - 1;
    std::string_view k = key.View();
    if (k.starts_with("valueOp")) {
      // The next three statements are the operation's figure, actor and channel names, consumed by
      // the counter in Statement.
      skipFields_ = 3;
    } else if (k == "name") {
      channel_.Label = Rest(i + 1, j);
    } else if (k == "initValue" && args >= 1) {
      channel_.InitValue = Number(words_[i + 1], "a dial value");
    } else if ((k == "numbDeltas" || k == "numDeltas") && args >= 1) {
      std::int32_t n = 0;
      const TWord& w = words_[i + 1];
      // The count must be a whole int32 of 0 or more; anything else fails the read.
      if (ParseInt32(w.p, w.e, n) != w.e || n < 0)
        Fail(line_, "expected a vertex count, not \"" + PrintableText(w.View()) + "\"");
      channel_.NumbDeltas = n;
    } else if (k == "indexes" && args >= 1) {
      // The number of deltas that follow: room for them at once, though never more than the
      // file's bytes could hold, whatever a damaged count says.
      std::int32_t n = 0;
      const TWord& w = words_[i + 1];
      // A bad or non-positive count is ignored here, since it only sizes a reservation.
      if (ParseInt32(w.p, w.e, n) == w.e && n > 0)
        channel_.Deltas.reserve(std::min(static_cast<std::size_t>(n), deltaRoom_));
    } else if (k == "useBinaryMorph" && args >= 1) {
      // Any word other than exactly "0" sets the flag.
      if (!words_[i + 1].Is("0")) channel_.BinaryMorph = true;
    } else if (k == "morphBinaryFile" || k == "injectPMDFileMorphs") {
      binaryFile_ = true;
    } else if (k == "keys") {
      pending_.Opens = EFrame::Keys;
    } else if (k == "deltas") {
      pending_.Opens = EFrame::Deltas;
    }
  }

  // A number of a delta: a number, or one of the forms of "not a number" that writers leave
  // ("nan", "inf", "1.#INF", "-1.#IND"), which the morph cannot take.
  bool DeltaNumber(const TWord& w, double& v) const {
    // A parsed NaN or infinity gives false, which is a fault of the morph, not of the file.
    if (ParseDouble(w.p, w.e, v) == w.e) return std::isfinite(v);
    // Unparsed text with a '#' is taken as a Windows form such as "1.#INF".
    if (std::memchr(w.p, '#', static_cast<std::size_t>(w.e - w.p))) return false;
    Fail(line_, "expected a number in a delta, not \"" + PrintableText(w.View()) + "\"");
  }

  // A line of blanks, "d", an index and three finite numbers, each word ending at a blank,
  // nothing after them: added as the general way would, and true. False (nothing done) for
  // any other line.
  bool PlainDelta(const char* p, const char* e) {
    while (p < e && IsBlank(*p)) ++p;
    // Needs a 'd' followed by a blank; "dx" or a line holding only "d" goes the general way.
    if (e - p < 2 || p[0] != 'd' || !IsBlank(p[1])) return false;
    p += 2;
    auto word = [&]() {
      while (p < e && IsBlank(*p)) ++p;
      return p;
    };
    // A word ends well only when the parser consumed something (non-null) and stopped at a blank
    // or at the line's end, so "12abc" leaves the fast way.
    auto ended = [&](const char* q) { return q && (q == e || IsBlank(*q)); };
    TPoserDelta d;
    const char* q = ParseInt32(word(), e, d.Index);
    if (!ended(q)) return false;
    p = q;
    for (double* v : {&d.X, &d.Y, &d.Z}) {
      q = ParseDouble(word(), e, *v);
      if (!ended(q) || !std::isfinite(*v)) return false;
      p = q;
    }
    // Anything after Z, a brace or a '#' comment included, sends the line the general way.
    if (word() != e) return false;
    // Leaves pending_ as Statement would for a "d" line, so a "{" on the next line opens an Other
    // block.
    pending_.Opens = EFrame::Other;
    pending_.Set = true;
    AddDelta(d, true);
    return true;
  }

  void Delta(std::size_t i, std::size_t args) {
    // Words beyond the fourth argument are ignored.
    if (args < 4) Fail(line_, "expected a vertex index and three numbers after \"d\"");
    std::int32_t index = 0;
    const TWord& w = words_[i + 1];
    if (ParseInt32(w.p, w.e, index) != w.e)
      Fail(line_, "expected a vertex index, not \"" + PrintableText(w.View()) + "\"");
    TPoserDelta d;
    d.Index = index;
    // & rather than && evaluates all three, so a malformed Z still fails the read even after a NaN
    // in X.
    bool finite = true;
    finite &= DeltaNumber(words_[i + 2], d.X);
    finite &= DeltaNumber(words_[i + 3], d.Y);
    finite &= DeltaNumber(words_[i + 4], d.Z);
    AddDelta(d, finite);
  }

  void AddDelta(const TPoserDelta& d, bool finite) {
    const std::int32_t index = d.Index;
    // After the first fault, later deltas are neither checked nor kept, so Fault names the first
    // one.
    if (!channel_.Fault.empty()) return;
    // The order of the checks is: not finite, then beyond kCoordinateLimit on any axis, then a
    // negative index.
    if (!finite)
      channel_.Fault =
          "has a delta that is not a finite number (line " + std::to_string(line_) + ")";
    else if (std::fabs(d.X) > kCoordinateLimit || std::fabs(d.Y) > kCoordinateLimit ||
             std::fabs(d.Z) > kCoordinateLimit)
      channel_.Fault = "has a delta beyond 1e9 (line " + std::to_string(line_) + ")";
    else if (index < 0)
      channel_.Fault = "moves vertex " + std::to_string(index) + ", which no group has";
    else
      channel_.Deltas.push_back(d);
  }

  // Both references must outlive the parser; ReadPoserFile keeps them for the whole read.
  const std::string& fileName_;
  const TPoserReadOptions& options_;
  TPoserFile result_;
  // The actor name maps to its index in result_.Actors, the key of the merging by name.
  std::unordered_map<std::string, std::size_t> actorIndex_;
  std::vector<TWord> words_;
  std::vector<TFrame> frames_;
  TPending pending_;
  // The actor whose block is open, or null outside one.
  TPoserActor* actor_ = nullptr;
  TPoserChannel channel_;
  // The cap on a channel's up-front reservation: an eighth of the file's bytes, at least 65536.
  // For an 8 MiB file it is 1048576 deltas.
  std::size_t deltaRoom_;
  bool binaryFile_ = false;
  bool sawBlock_ = false;
  // The value-operation fields still to skip, set to 3 by a valueOp line.
  int skipFields_ = 0;
  long line_ = 0;
};

}  // namespace

TPoserFile ReadPoserFile(const std::string& fileName, const TPoserReadOptions& options) {
  TInputFile file(fileName);
  // Opening failed, so the message is errno's text and the line is 0.
  if (!file.Open()) throw EObjRead(fileName, 0, std::strerror(errno));
  if (file.LooksBinary()) throw EObjRead(fileName, 0, "is not a Poser text file", true);
  TParser parser(fileName, options, file.Size());
  IProgress* progress = options.Progress;
  if (progress) {
    // The range is in KiB, plus 1 so that even an empty file has a range above 0.
    progress->SetRange(0, static_cast<int>(file.Size() / 1024 + 1));
    progress->SetPosition(0);
  }
  // Lines end at CR, LF or CR LF, and files that mix them are taken as they come.
  std::vector<char> chunk(std::max<std::size_t>(options.ChunkSize, 16));
  std::string line;
  long number = 0;
  bool afterCr = false;
  std::int64_t total = 0;
  for (;;) {
    const long got = file.Read(chunk.data(), chunk.size());
    if (got < 0) throw EObjRead(fileName, number, std::strerror(errno));
    if (got == 0) break;
    total += got;
    if (total > kMaxText) throw EObjRead(fileName, number, "the text is larger than 2 GiB");
    const char* p = chunk.data();
    const char* e = p + got;
    // The next LF and the next CR at or after p, each found again only once p passed it, so
    // a chunk is scanned about twice whatever its line ends.
    const char* nextLf = p;
    const char* nextCr = p;
    auto next = [&](const char*& at, char c) {
      if (at < p) at = p;
      // When at already stands on c, no search is made; otherwise memchr finds the next c, or e
      // when there is none.
      if (at < e && *at != c) {
        const void* found = std::memchr(at, c, static_cast<std::size_t>(e - at));
        at = found ? static_cast<const char*>(found) : e;
      }
    };
    while (p < e) {
      if (afterCr && *p == '\n') {
        afterCr = false;
        ++p;
        continue;
      }
      afterCr = false;
      next(nextLf, '\n');
      next(nextCr, '\r');
      // The nearer of the two breaks ends the line.
      const char* brk = std::min(nextLf, nextCr);
      // The length counts the part carried over in line as well, so a line split across chunks is
      // limited the same way.
      if (line.size() + static_cast<std::size_t>(brk - p) > kMaxLine)
        throw EObjRead(fileName, number + 1, "a line longer than 1 MiB");
      // No break before the chunk's end: the text waits in line for the next chunk.
      if (brk == e) {
        line.append(p, brk);
        break;
      }
      ++number;
      // A line wholly inside the chunk is parsed in place, without a copy.
      if (line.empty()) {
        parser.Line(p, brk, number);
      } else {
        line.append(p, brk);
        parser.Line(line.data(), line.data() + line.size(), number);
        line.clear();
      }
      afterCr = *brk == '\r';
      p = brk + 1;
    }
    if (progress) progress->SetPosition(static_cast<int>(total / 1024));
  }
  // A last line without a line end is still parsed.
  if (!line.empty()) parser.Line(line.data(), line.data() + line.size(), ++number);
  if (progress) progress->SetPosition(0);
  return parser.Finish();
}

bool IsCharacterFileName(const std::string& fileName) {
  // A character file ends in ".cr2" or ".crz".
  return EndsWithIgnoringCase(fileName, ".cr2") || EndsWithIgnoringCase(fileName, ".crz");
}

bool IsPoserFileName(const std::string& fileName) {
  // A Poser file is a character file, or a pose file ending in ".pz2" or ".p2z".
  return IsCharacterFileName(fileName) || EndsWithIgnoringCase(fileName, ".pz2") ||
         EndsWithIgnoringCase(fileName, ".p2z");
}

}  // namespace tarvel
