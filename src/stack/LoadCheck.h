// What a stack made on another figure cannot find on the figures loaded now: the named mesh,
// group, material or morph target that no longer exists, and vertex numbers beyond the mesh.
#pragma once

#include <string>
#include <vector>

namespace tarvel {

class TMultiObjData;
class TStackCommand;
class TStackMng;

// The problems of one command, read from its stored fields.
struct TCommandProblems {
  // "Select Group "body": no such group", one per missing object.
  std::vector<std::string> Missing;
  // Vertex numbers the command stores that lie beyond its mesh (or name no mesh).
  int VerticesBeyond = 0;
  // The text of both, one problem a line; empty when there is none.
  std::string Text;
  bool Any() const { return !Missing.empty() || VerticesBeyond > 0; }
};

// The problems of a command on the meshes of `live`; `kind` names the command in the text.
TCommandProblems CheckCommandObjects(TStackCommand& command, const TMultiObjData& live,
                                     const std::string& kind);

// A command read from a file that holds a number that is not finite.
struct TNonFiniteNumber {
  int Line = 0;
  // "command 3 "Rotate": angles is not a finite number", naming the first such field, or
  // "view" for the positions of the command's view.
  std::string Text;
};

// Every command from line `first` on that holds a number that is not finite in its fields or
// in the positions of its view, in stack order.
std::vector<TNonFiniteNumber> NonFiniteNumbers(const TStackMng& stack, int first = 0);

// The stack-load warning: how many commands miss an object and each missing object, then the
// count of vertex numbers beyond the figure; empty when every command found its objects.
std::string LoadWarningText(const std::vector<TCommandProblems>& problems);

}  // namespace tarvel
