/*
 * Shared helpers for the JSON form of a stack. They build the dotted paths, such as "a.b[2]", that
 * name a value's place in messages, and describe a value's JSON type. They check UTF-8 and convert
 * Latin-1 to it, and turn floats and doubles into JSON numbers. They lay out JSON text within a
 * width and turn a byte position into a line and column.
 */
#include "stack/JsonFields.h"

#include <charconv>

namespace tarvel::json {

// An empty path gives the bare key, so a top-level member reads "stack" rather than ".stack".
std::string Member(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Element(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

const char* TypeName(const TJson& j) {
  switch (j.type()) {
    case TJson::value_t::object:
      return "an object";
    case TJson::value_t::array:
      return "an array";
    case TJson::value_t::string:
      return "a string";
    case TJson::value_t::boolean:
      return "a boolean";
    case TJson::value_t::null:
      return "null";
    case TJson::value_t::number_float:
      return "a number with a fraction";
    default:
      return "a whole number";
  }
}
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Each following byte must be 10xxxxxx.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Each byte of 0x80 or above becomes two bytes: for example 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {
[[noreturn]] void NotFinite(const std::string& path) {
  throw EStackJson(path + ": holds a value that is not a finite number, which JSON cannot write");
}
}  // namespace

TJson SingleJson(float f, const std::string& path) {
  if (!std::isfinite(f)) NotFinite(path);
  // Whole values below 9e15 become integers, so 3.0f is written as 3. Negative zero stays a float
  // so that its sign survives.
  if (f == std::trunc(f) && std::fabs(f) < 9.0e15f && !(f == 0 && std::signbit(f)))
    return TJson(static_cast<std::int64_t>(f));
  char buf[32];
  // The shortest text that gives back the float is parsed as a double. So 0.1f is written as 0.1,
  // not as 0.100000001490116.
  const auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = 0;
  std::from_chars(buf, end, d);
  return TJson(d);
}

TJson DoubleJson(double d, const std::string& path) {
  if (!std::isfinite(d)) NotFinite(path);
  if (d == std::trunc(d) && std::fabs(d) < 9.0e15 && !(d == 0 && std::signbit(d)))
    return TJson(static_cast<std::int64_t>(d));
  return TJson(d);
}

namespace {
// The value on one line, with a blank after every comma and colon.
std::string Flat(const TJson& j) {
  if (!j.is_structured()) return j.dump(-1, ' ', false, TJson::error_handler_t::strict);
  std::string out = j.is_object() ? "{" : "[";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    if (j.is_object()) out += TJson(it.key()).dump() + ": ";
    out += Flat(*it);
  }
  return out + (j.is_object() ? "}" : "]");
}
}  // namespace

void Layout(const TJson& j, std::string& out, int indent) {
  constexpr std::size_t kWidth = 100;
  const std::string flat = Flat(j);
  // The flat form is kept when it fits within 100 columns counting the indent. At indent 4, an
  // array whose flat text is 98 characters goes to 102 and is split.
  if (!j.is_structured() || j.empty() || flat.size() + static_cast<std::size_t>(indent) <= kWidth) {
    out += flat;
    return;
  }
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  // A split value puts one member per line, two columns deeper, and each member is laid out again
  // by the same rule.
  out += j.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    out += pad;
    if (j.is_object()) out += TJson(it.key()).dump() + ": ";
    Layout(*it, out, indent + 2);
  }
  out += '\n';
  out.append(static_cast<std::size_t>(indent), ' ');
  out += j.is_object() ? '}' : ']';
}

[[noreturn]] void Fail(const std::string& source, const std::string& path,
                       const std::string& what) {
  // The message is "SOURCE: PATH: WHAT", with the path and its colon left out when the path is
  // empty.
  throw EStackJson(source + ": " + (path.empty() ? "" : path + ": ") + what);
}

std::string LineAndColumn(std::string_view text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace tarvel::json
