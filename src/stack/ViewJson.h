// The JSON form of a view snapshot (TStatusInfo), as the commands of a stack's JSON form carry
// it under "view".
#pragma once

#include <memory>
#include <string>

#include "stack/JsonFields.h"
#include "stack/StatusInfo.h"

namespace tarvel::json {

TJson ViewJson(const TStatusInfo& view, const std::string& path);
// Raises EStackJson for a value out of place or range.
std::unique_ptr<TStatusInfo> ReadView(const TJson& j, const std::string& path,
                                      const std::string& source);

}  // namespace tarvel::json
