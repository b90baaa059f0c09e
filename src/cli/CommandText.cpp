#include "cli/CommandText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/FileCheck.h"
#include "stack/CommandFields.h"
#include "stack/LoadCheck.h"
#include "stack/StatusInfo.h"

namespace tarvel::cli {

namespace {

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The listing shows the objects a command looks for by name and the amounts it works with, so
// every kind's parameters appear without a list to keep up. It leaves to the JSON form what
// only finds the objects again fast (indices, Ids other than the start vertex's) and the
// caption formats.
bool Listed(std::string_view key) {
  auto ends = [&](std::string_view tail) {
    return key.size() >= tail.size() && key.substr(key.size() - tail.size()) == tail;
  };
  if (key == "vertex-id") return true;
  return !ends("-index") && !ends("-id") && !ends("caption-format") && key != "caption-text" &&
         key.substr(0, 5) != "base-";
}

// Writes the listed keys as "name=value" pairs.
class TListing : public ICommandFields {
 public:
  bool Reading() const override { return false; }
  void Field(const char* key, std::int32_t& v) override { Add(key, std::to_string(v)); }
  void Field(const char* key, float& v) override { Add(key, Number(v)); }
  void Field(const char* key, double& v) override { Add(key, Number(v)); }
  void Field(const char* key, bool& v) override { Add(key, v ? "yes" : "no"); }
  void Field(const char* key, std::string& v) override { Add(key, Quoted(v)); }
  void Vector(const char* key, float& x, float& y, float& z) override {
    Add(key, Number(x) + "," + Number(y) + "," + Number(z));
  }
  void Choice(const char* key, std::int32_t& v, std::span<const char* const> names) override {
    const bool named = v >= 0 && static_cast<std::size_t>(v) < names.size();
    Add(key, named ? std::string(names[static_cast<std::size_t>(v)]) : std::to_string(v));
  }
  // A list of records shows as its length.
  void Records(const char* key, std::size_t count, const std::function<void(std::size_t)>&,
               const std::function<void(ICommandFields&, std::size_t)>&) override {
    Add(key, std::to_string(count));
  }
  std::string Text;

 private:
  void Add(const char* key, const std::string& value) {
    if (!Listed(key)) return;
    if (!Text.empty()) Text += ' ';
    Text += std::string(key) + "=" + value;
  }
};

// The names a command looks its objects up by: its listed string fields.
class TNames : public TListing {
 public:
  void Field(const char* key, std::string& v) override {
    if (Listed(key)) Names.emplace_back(key, v);
  }
  using TListing::Field;
  std::vector<std::pair<std::string, std::string>> Names;
};

}  // namespace

std::string UnresolvedCaption(const TStackCommand& command) {
  TNames names;
  const_cast<TStackCommand&>(command).Fields(names);
  std::string caption = command.PlainCaption();
  const std::size_t unknown = caption.find("???");
  // The caption names one object, the one looked for in the mesh (a group, a material, a
  // target): its name takes the place of the question marks; all names follow.
  for (const auto& [key, value] : names.Names)
    if (unknown != std::string::npos && key != "mesh") {
      caption.replace(unknown, 3, value);
      break;
    }
  std::string looked;
  for (const auto& [key, value] : names.Names)
    looked += (looked.empty() ? "" : " ") + key + "=\"" + value + "\"";
  return looked.empty() ? caption : caption + " (looks for " + looked + ")";
}

std::string NonFiniteNumber(const TStackMng& stack) {
  const std::vector<TNonFiniteNumber> found = NonFiniteNumbers(stack);
  return found.empty() ? std::string() : found.front().Text;
}

std::string StoredParameters(const TStackCommand& c) {
  // The walk only looks at the fields.
  TListing listing;
  const_cast<TStackCommand&>(c).Fields(listing);
  return listing.Text;
}

namespace {

// `text` cut to at most `bytes`, never inside a UTF-8 sequence.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string HashTag(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

}  // namespace

std::string UniqueFileStem(std::set<std::string>& used, const std::string& name,
                           std::initializer_list<std::string_view> extensions) {
  std::size_t longest = 0;
  for (const std::string_view e : extensions) longest = std::max(longest, e.size());
  // Room for "-" and a number of up to 7 digits after the stem.
  const std::size_t room = kMaxFileName - longest - 8;
  std::string base = SafeFileName(name);
  if (base.size() > room) base = CutUtf8(base, room - 9) + "-" + HashTag(name);
  auto free = [&](const std::string& stem) {
    for (const std::string_view e : extensions)
      if (used.count(stem + std::string(e))) return false;
    return true;
  };
  std::string stem = base;
  for (int k = 2; !free(stem); ++k) stem = base + "-" + std::to_string(k);
  for (const std::string_view e : extensions) used.insert(stem + std::string(e));
  return stem;
}

}  // namespace tarvel::cli
