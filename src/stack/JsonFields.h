// The JSON text handling that the JSON forms of stacks and of view snapshots share: the value
// type, paths of values in messages, numbers and 8-bit text as JSON writes them, the layout of
// the text, and the field walkers that write a command's fields into an object and read them
// back with every mistake refused by its place.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/FileCheck.h"
#include "stack/CommandFields.h"
#include "stack/StackJson.h"

namespace tarvel::json {

using TJson = nlohmann::ordered_json;

// The name keys a command cannot do without: the objects it looks for.
inline bool IsRequiredName(std::string_view key) {
  return key == "group" || key == "material" || key == "target";
}

// "path.key" and "path[index]", the places of values in messages.
std::string Member(const std::string& path, std::string_view key);
std::string Element(const std::string& path, std::size_t index);
// "an object", "a string", ... for messages.
const char* TypeName(const TJson& j);

// Raises EStackJson naming the source and the place.
[[noreturn]] void Fail(const std::string& source, const std::string& path, const std::string& what);

bool IsUtf8(std::string_view s);
// 8-bit text (names, captions) as JSON text: every byte is the Latin-1 character of its value,
// as the window shows it; the reader turns the characters back into the same bytes.
std::string Latin1ToUtf8(std::string_view s);
// A single in its shortest form that reads back to the same bits: a whole number as an
// integer, anything else as the double nearest to the single's shortest decimal, which the
// library writes with those same digits. Raises EStackJson for a value that is not finite.
TJson SingleJson(float f, const std::string& path);
TJson DoubleJson(double d, const std::string& path);

// The text of a value: one line for a value that fits, else one line per member or element.
void Layout(const TJson& j, std::string& out, int indent);
// "line 3, column 14" of a byte position counted from 1.
std::string LineAndColumn(std::string_view text, std::size_t byte);

// Collects a command's fields as JSON values, in walking order.
class TJsonOut : public ICommandFields {
 public:
  explicit TJsonOut(std::string path) : path_(std::move(path)) {}
  bool Reading() const override { return false; }
  void Field(const char* key, std::int32_t& v) override { Object[key] = v; }
  void Field(const char* key, float& v) override {
    Object[key] = SingleJson(v, Member(path_, key));
  }
  void Field(const char* key, double& v) override {
    Object[key] = DoubleJson(v, Member(path_, key));
  }
  void Field(const char* key, bool& v) override { Object[key] = v; }
  void Field(const char* key, std::string& v) override { Object[key] = Latin1ToUtf8(v); }
  void Vector(const char* key, float& x, float& y, float& z) override {
    const std::string at = Member(path_, key);
    Object[key] = TJson::array({SingleJson(x, Element(at, 0)), SingleJson(y, Element(at, 1)),
                                SingleJson(z, Element(at, 2))});
  }
  void Choice(const char* key, std::int32_t& v, std::span<const char* const> names) override {
    if (v >= 0 && static_cast<std::size_t>(v) < names.size())
      Object[key] = names[static_cast<std::size_t>(v)];
    else
      Object[key] = v;
  }
  void Vector(const char* key, double& x, double& y, double& z) override {
    const std::string at = Member(path_, key);
    Object[key] = TJson::array({DoubleJson(x, Element(at, 0)), DoubleJson(y, Element(at, 1)),
                                DoubleJson(z, Element(at, 2))});
  }
  void Points(const char* key, std::vector<double>& xyz) override {
    const std::string at = Member(path_, key);
    TJson list = TJson::array();
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
      const std::string point = Element(at, i / 3);
      list.push_back(TJson::array({DoubleJson(xyz[i], Element(point, 0)),
                                   DoubleJson(xyz[i + 1], Element(point, 1)),
                                   DoubleJson(xyz[i + 2], Element(point, 2))}));
    }
    Object[key] = std::move(list);
  }
  void Records(const char* key, std::size_t count, const std::function<void(std::size_t)>&,
               const std::function<void(ICommandFields&, std::size_t)>& each) override {
    const std::string at = Member(path_, key);
    TJson list = TJson::array();
    for (std::size_t i = 0; i < count; ++i) {
      TJsonOut record(Element(at, i));
      each(record, i);
      list.push_back(std::move(record.Object));
    }
    Object[key] = std::move(list);
  }
  TJson Object = TJson::object();

 private:
  std::string path_;
};

class TJsonIn : public ICommandFields {
 public:
  TJsonIn(const TJson& object, std::string path, const std::string& source, std::string what)
      : object_(object), path_(std::move(path)), source_(source), what_(std::move(what)) {
    if (!object_.is_object())
      Fail(source_, path_, "expected an object, found " + std::string(TypeName(object_)));
  }

  bool Reading() const override { return true; }
  void Field(const char* key, std::int32_t& v) override {
    if (const TJson* j = Take(key))
      v = Int(*j, At(key), std::numeric_limits<std::int32_t>::min(),
              std::numeric_limits<std::int32_t>::max());
  }
  void Field(const char* key, float& v) override {
    if (const TJson* j = Take(key)) v = Single(*j, At(key));
  }
  void Field(const char* key, double& v) override {
    if (const TJson* j = Take(key)) v = Double(*j, At(key));
  }
  void Field(const char* key, bool& v) override {
    if (const TJson* j = Take(key)) v = Bool(*j, At(key));
  }
  void Field(const char* key, std::string& v) override {
    const TJson* j = Take(key);
    if (!j && IsRequiredName(key))
      Fail(
          source_, path_,
          "a \"" + what_ + "\" command needs \"" + key + "\", the name of the object it looks for");
    if (j) v = String(*j, At(key));
  }
  void Vector(const char* key, float& x, float& y, float& z) override {
    const TJson* j = Take(key);
    if (!j) return;
    const TJson& a = Array(*j, At(key), 3);
    x = Single(a[0], Element(At(key), 0));
    y = Single(a[1], Element(At(key), 1));
    z = Single(a[2], Element(At(key), 2));
  }
  void Choice(const char* key, std::int32_t& v, std::span<const char* const> names) override {
    if (const TJson* j = Take(key))
      v = ChoiceOf(*j, At(key), names, std::numeric_limits<std::int32_t>::min(),
                   std::numeric_limits<std::int32_t>::max());
  }
  void Choice(const char* key, std::uint8_t& v, std::span<const char* const> names) override {
    if (const TJson* j = Take(key))
      v = static_cast<std::uint8_t>(ChoiceOf(*j, At(key), names, 0, 255));
  }

  void Vector(const char* key, double& x, double& y, double& z) override {
    const TJson* j = Take(key);
    if (!j) return;
    const TJson& a = Array(*j, At(key), 3);
    x = Double(a[0], Element(At(key), 0));
    y = Double(a[1], Element(At(key), 1));
    z = Double(a[2], Element(At(key), 2));
  }
  void Points(const char* key, std::vector<double>& xyz) override {
    const TJson* j = Take(key);
    if (!j) return;
    const TJson& list = Array(*j, At(key));
    xyz.clear();
    xyz.reserve(3 * list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string point = Element(At(key), i);
      const TJson& a = Array(list[i], point, 3);
      for (std::size_t k = 0; k < 3; ++k) xyz.push_back(Double(a[k], Element(point, k)));
    }
  }
  void Records(const char* key, std::size_t, const std::function<void(std::size_t)>& resize,
               const std::function<void(ICommandFields&, std::size_t)>& each) override {
    const TJson* j = Take(key);
    if (!j) return;
    const TJson& list = Array(*j, At(key));
    resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      TJsonIn record(list[i], Element(At(key), i), source_, what_);
      each(record, i);
      record.CheckAllUsed();
    }
  }

  void Refuse(const char* key, const std::string& why) override { Fail(source_, At(key), why); }

  const TJson* Take(std::string_view key) {
    const auto it = object_.find(key);
    if (it == object_.end()) return nullptr;
    used_.insert(std::string(key));
    return &*it;
  }
  std::string At(std::string_view key) const { return Member(path_, key); }
  const std::string& Path() const { return path_; }

  // Refuses keys that nothing asked for, so that a misspelt key is not silently dropped.
  void CheckAllUsed() const {
    for (auto it = object_.begin(); it != object_.end(); ++it)
      if (!used_.count(it.key()))
        Fail(source_, At(it.key()), "not a key of " + Article(what_) + " \"" + what_ + "\"");
  }

  std::int64_t Int(const TJson& j, const std::string& at, std::int64_t lo, std::int64_t hi) const {
    if (!j.is_number_integer())
      Fail(source_, at, "expected a whole number, found " + std::string(TypeName(j)));
    if (j.is_number_unsigned() ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                               : j.get<std::int64_t>() < lo || j.get<std::int64_t>() > hi)
      Fail(source_, at,
           j.dump() + " is outside what the field can hold (" + std::to_string(lo) + " to " +
               std::to_string(hi) + ")");
    return j.get<std::int64_t>();
  }
  float Single(const TJson& j, const std::string& at) const {
    const double d = Double(j, at);
    // Up to half a step beyond the largest single still rounds to it.
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::fabs(d) >= 0x1.ffffffp127)
      Fail(source_, at, j.dump() + " is outside what a single can hold");
    if (std::fabs(d) > kLargest) return static_cast<float>(std::copysign(kLargest, d));
    return static_cast<float>(d);
  }
  double Double(const TJson& j, const std::string& at) const {
    if (!j.is_number()) Fail(source_, at, "expected a number, found " + std::string(TypeName(j)));
    const double d = j.get<double>();
    if (!std::isfinite(d)) Fail(source_, at, "expected a finite number");
    return d;
  }
  bool Bool(const TJson& j, const std::string& at) const {
    if (!j.is_boolean())
      Fail(source_, at, "expected true or false, found " + std::string(TypeName(j)));
    return j.get<bool>();
  }
  std::string String(const TJson& j, const std::string& at) const {
    if (!j.is_string()) Fail(source_, at, "expected a string, found " + std::string(TypeName(j)));
    // The parser has checked the UTF-8; each character becomes one byte.
    const auto& s = j.get_ref<const std::string&>();
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if ((c == 0xC2 || c == 0xC3) && i + 1 < s.size()) {
        out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(s[++i]) & 0x3F));
      } else {
        Fail(source_, at,
             "a character beyond Latin-1 in " + j.dump() + ": names and captions are 8-bit text");
      }
    }
    if (out.size() > 0xFFFF) Fail(source_, at, "a text longer than 65535 bytes");
    return out;
  }
  const TJson& Array(const TJson& j, const std::string& at, std::size_t size = 0) const {
    if (!j.is_array()) Fail(source_, at, "expected an array, found " + std::string(TypeName(j)));
    if (size && j.size() != size)
      Fail(source_, at,
           "expected an array of " + std::to_string(size) + " values, found " +
               std::to_string(j.size()));
    return j;
  }
  std::int32_t ChoiceOf(const TJson& j, const std::string& at, std::span<const char* const> names,
                        std::int64_t lo, std::int64_t hi) const {
    if (j.is_string()) {
      for (std::size_t i = 0; i < names.size(); ++i)
        if (j.get_ref<const std::string&>() == names[i]) return static_cast<std::int32_t>(i);
    } else if (j.is_number_integer()) {
      return static_cast<std::int32_t>(Int(j, at, lo, hi));
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i)
      expected +=
          std::string(i ? (i + 1 == names.size() ? " or " : ", ") : "") + "\"" + names[i] + "\"";
    Fail(source_, at,
         "expected " + expected + ", found " + (j.is_structured() ? TypeName(j) : j.dump()));
  }
  const std::string& Source() const { return source_; }

 private:
  static std::string Article(const std::string& word) {
    return word.find_first_of("aeiou") == 0 ? "an" : "a";
  }

  const TJson& object_;
  std::string path_;
  const std::string& source_;
  std::string what_;
  std::set<std::string> used_;
};

// The library's parser into a document, keeping where and why it stopped: a syntax error, or
// a number too large for any field (1e999), which the library reports the same way.
class TParser : public nlohmann::detail::json_sax_dom_parser<TJson> {
 public:
  using TBase = nlohmann::detail::json_sax_dom_parser<TJson>;
  explicit TParser(TJson& document) : json_sax_dom_parser(document, false) {}
  // A key given twice in one object is refused: the library would keep the last one silently.
  bool key(std::string& k) {
    TFrame& f = frames_.back();
    f.Key = k;
    if (!f.Keys.insert(k).second) {
      Duplicate = Path();
      return false;
    }
    return TBase::key(k);
  }
  bool start_object(std::size_t n) {
    Value();
    frames_.push_back({false, 0, {}, {}});
    return TBase::start_object(n);
  }
  bool end_object() {
    frames_.pop_back();
    return TBase::end_object();
  }
  bool start_array(std::size_t n) {
    Value();
    frames_.push_back({true, 0, {}, {}});
    return TBase::start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return TBase::end_array();
  }
  bool null() { return Value(), TBase::null(); }
  bool boolean(bool v) { return Value(), TBase::boolean(v); }
  bool number_integer(TJson::number_integer_t v) { return Value(), TBase::number_integer(v); }
  bool number_unsigned(TJson::number_unsigned_t v) { return Value(), TBase::number_unsigned(v); }
  bool number_float(TJson::number_float_t v, const std::string& t) {
    return Value(), TBase::number_float(v, t);
  }
  bool string(std::string& v) { return Value(), TBase::string(v); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& e) {
    // The position is the token's last character; the message points at its first.
    Position = position >= token.size() ? position + 1 - token.size() : position;
    // The library's own words after its position prefix.
    Error = e.what();
    if (const auto at = Error.find(": ", Error.find("column")); at != std::string::npos)
      Error = Error.substr(at + 2);
    else if (const auto end = Error.find("] "); end != std::string::npos)
      Error = Error.substr(end + 2);
    if (Error.empty()) Error = "not JSON";
    // The library quotes the token it stopped at, which may be a number of a million digits.
    if (Error.size() > 200) Error = ShortText(Error, 200);
    return false;
  }
  std::size_t Position = 0;
  std::string Error;
  std::string Duplicate;  // the path of a key given twice

 private:
  struct TFrame {
    bool Array;
    std::size_t Count;  // elements of an array begun
    std::string Key;    // the object's latest key
    std::set<std::string> Keys;
  };
  void Value() {
    if (!frames_.empty() && frames_.back().Array) ++frames_.back().Count;
  }
  std::string Path() const {
    std::string path;
    for (const TFrame& f : frames_)
      path = f.Array ? Element(path, f.Count - 1) : Member(path, f.Key);
    return path;
  }
  std::vector<TFrame> frames_;
};

}  // namespace tarvel::json
