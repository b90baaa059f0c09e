// A walk over the stored parameters of a stack command, key by key. One walk serves every text
// form of a stack: the batch tool's listing and the JSON form write through it, and the JSON
// reader fills a command through it. A walker that reads leaves a field whose key it does not
// find at the value the command already holds (a new command's start value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tarvel {

class ICommandFields {
 public:
  virtual ~ICommandFields() = default;

  // True when the walk fills the command from outside (a reader), false when it only looks.
  virtual bool Reading() const = 0;

  virtual void Field(const char* key, std::int32_t& value) = 0;
  virtual void Field(const char* key, float& value) = 0;
  virtual void Field(const char* key, double& value) = 0;
  virtual void Field(const char* key, bool& value) = 0;
  virtual void Field(const char* key, std::string& value) = 0;
  // Three singles written as one array ("offset": [0.25, -1.5, 3]).
  virtual void Vector(const char* key, float& x, float& y, float& z) = 0;
  // An integer stored as the index of one of named choices ("mode": "surface"). A value outside
  // the names is written as its number.
  virtual void Choice(const char* key, std::int32_t& value, std::span<const char* const> names) = 0;
  // The same for a choice stored in one byte. A walker that reads refuses a number above 255;
  // this default, for walkers that only look, goes through the 32-bit choice.
  virtual void Choice(const char* key, std::uint8_t& value, std::span<const char* const> names) {
    std::int32_t wide = value;
    Choice(key, wide, names);
    value = static_cast<std::uint8_t>(wide);
  }

  // The walks of a list of records. A kind with such lists (a brush's strokes) walks them
  // through these; a walker that does not know them leaves them as they are.
  // Three doubles written as one array ("drag": [0.5, 0, -1]).
  virtual void Vector(const char* key, double& x, double& y, double& z) {
    (void)key, (void)x, (void)y, (void)z;
  }
  // Points, x, y, z each, written as an array of arrays ("dabs": [[0, 1, 2], [0, 1, 3]]).
  virtual void Points(const char* key, std::vector<double>& xyz) { (void)key, (void)xyz; }
  // A list of records, each walked by `each` with a walker of its own. A reader calls `resize`
  // with the number it found before walking them; a walker that only looks walks `count`.
  virtual void Records(const char* key, std::size_t count,
                       const std::function<void(std::size_t)>& resize,
                       const std::function<void(ICommandFields&, std::size_t)>& each) {
    (void)key, (void)count, (void)resize, (void)each;
  }
  // Called by a command while reading, for the value of `key` it cannot keep (a brush radius
  // of 0), with why. The JSON reader refuses the text naming the value's place; this default,
  // for walkers that only fill fields, lets the command drop what it cannot keep.
  virtual void Refuse(const char* key, const std::string& why) { (void)key, (void)why; }
};

}  // namespace tarvel
