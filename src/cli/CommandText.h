// A stack command as one line of text: its caption without markup and the parameters it
// stores.
#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "mesh/TargetFiles.h"
#include "stack/StackCommand.h"
#include "stack/StackMng.h"

namespace tarvel::cli {

// "name=value" pairs separated by blanks; empty for kinds that store nothing of their own.
std::string StoredParameters(const TStackCommand& command);

// The caption of a command that cannot find its objects, with the names it looked for in place
// of the caption's "???": "Select group lLowerArm" for a caption "Select group ???" ... or, when
// the caption does not show them, after it: "... (mesh=\"figure\" group=\"lLowerArm\")".
std::string UnresolvedCaption(const TStackCommand& command);

// Where a stack read from a file holds a number that is not finite, as "command 3 \"Rotate\":
// angles is not a finite number", or empty when every number is finite: its commands' fields
// and the positions of their views.
std::string NonFiniteNumber(const TStackMng& stack);

// The longest file name the batch tool makes, in bytes.
constexpr std::size_t kMaxFileName = 200;

// A stem for `name` such that stem + each of `extensions` is a safe file name of at most
// kMaxFileName bytes that is not yet in `used`; all of them are added to `used`. A long name
// is cut and given a short hash of itself, so two long names that begin alike stay apart;
// names already taken get "-2", "-3" ...
std::string UniqueFileStem(std::set<std::string>& used, const std::string& name,
                           std::initializer_list<std::string_view> extensions);

}  // namespace tarvel::cli
